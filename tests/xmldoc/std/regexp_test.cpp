// Tests of the query regular expressions: matches with group spans, compile
// failures with their messages, match-time failures and hostile input.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "capture.h"
#include "xmldoc/std/regexp.h"

namespace {

struct RegexpDeleter {
    void operator()(regexp *r) const { kxregfree(r); }
};
using Regexp = std::unique_ptr<regexp, RegexpDeleter>;

// Offsets into the searched text, with the end one past the last character: "abc" found in
// "xxabcxx" is {2, 5}, and an empty match has equal ends.
struct Span {
    int start, end;  // -1, -1 when the group did not take part
    bool operator==(const Span &o) const { return start == o.start && end == o.end; }
};
// Lets a failed comparison print the offsets instead of raw bytes.
std::ostream &operator<<(std::ostream &os, const Span &s) {
    return os << "(" << s.start << "," << s.end << ")";
}

// The matcher leaves pointers into the text it was given, so text must be the very string passed
// to kxregexec, still unchanged. A copy would give meaningless differences. A null pointer marks a
// group that took no part.
std::vector<Span> spans(const regexp *r, const std::string &text, size_t groups) {
    std::vector<Span> out;
    for (size_t i = 0; i < groups; ++i) {
        if (!r->startp[i] || !r->endp[i]) {
            out.push_back({-1, -1});
        } else {
            out.push_back({static_cast<int>(r->startp[i] - text.c_str()),
                           static_cast<int>(r->endp[i] - text.c_str())});
        }
    }
    return out;
}

// For a case that must not match, groups stays empty and is not looked at.
struct MatchCase {
    std::string pattern;
    std::string text;
    bool matches;
    std::vector<Span> groups;  // whole match first
};

// Some rows pin down choices that are easy to alter by accident. "cat|category" stops at {0, 3},
// since the first fitting alternative wins over the longer one. In "((a)|b)*" on "ab" the outer
// group holds the last round, {1, 2}, while the inner one keeps {0, 1} from the round before.
const MatchCase kMatchCases[] = {
    // literals, anchors, any character
    {"abc", "xxabcxx", true, {{2, 5}}},
    {"abc", "abxabd", false, {}},
    {"^abc", "xabc", false, {}},
    {"^abc", "abcd", true, {{0, 3}}},
    {"abc$", "abcabc", true, {{3, 6}}},
    {"a.c", "a\nc", true, {{0, 3}}},
    {"^$", "", true, {{0, 0}}},
    {"^$", "a", false, {}},
    {"", "abc", true, {{0, 0}}},
    {"a{2}", "xa{2}", true, {{1, 5}}},
    // alternatives: leftmost, first alternative first
    {"a|b|c", "xxc", true, {{2, 3}}},
    {"a|", "b", true, {{0, 0}}},
    {"cat|category", "category", true, {{0, 3}}},
    // repetition of single characters, greedy
    {"a*", "bbb", true, {{0, 0}}},
    {"x*$", "abc", true, {{3, 3}}},
    {"a+", "bbaaab", true, {{2, 5}}},
    {"b+$", "abbb", true, {{1, 4}}},
    {"ba?c", "bc", true, {{0, 2}}},
    {"ba?c", "bac", true, {{0, 3}}},
    {"a*ab", "aaab", true, {{0, 4}}},
    {".*foo", "xfooyfoo", true, {{0, 8}}},
    {"ab+", "abbbc", true, {{0, 4}}},  // the repetition applies to the last character only
    {"ab+", "ababab", true, {{0, 2}}},
    // sets
    {"[a-c]+", "xxcabd", true, {{2, 5}}},
    {"[^a-c]+", "abcxyzab", true, {{3, 6}}},
    {"[]a]+", "x]a]b", true, {{1, 4}}},
    {"[-a]+", "b-a-c", true, {{1, 4}}},
    {"[a-]+", "b-a-c", true, {{1, 4}}},
    {"[^]a]", "]ab", true, {{2, 3}}},
    {"[a-a]", "ba", true, {{1, 2}}},
    {"[0-9]+\\.[0-9]*", "v 3.14 x", true, {{2, 6}}},
    {"[\x80-\xff]+", "ab\xc3\xa9z", true, {{2, 4}}},
    {"\xc3\xa9+", "caf\xc3\xa9\xa9", true, {{3, 6}}},
    {"[^a]", "a", false, {}},
    // groups
    {"(a)(b)(c)", "abc", true, {{0, 3}, {0, 1}, {1, 2}, {2, 3}}},
    {"(a|ab)(c|bcd)", "abcd", true, {{0, 4}, {0, 1}, {1, 4}}},
    {"(a*)b", "aaab", true, {{0, 4}, {0, 3}}},
    {"(ab)*c", "ababc", true, {{0, 5}, {2, 4}}},
    {"(a|b)*b", "aab", true, {{0, 3}, {1, 2}}},
    {"(a|b)+", "xxabba", true, {{2, 6}, {5, 6}}},
    {"x(a|b)?y", "xy", true, {{0, 2}, {-1, -1}}},
    {"x(a|b)?y", "xby", true, {{0, 3}, {1, 2}}},
    {"(((a)))", "a", true, {{0, 1}, {0, 1}, {0, 1}, {0, 1}}},
    {"((a)|b)*", "ab", true, {{0, 2}, {1, 2}, {0, 1}}},
    {"(a)(b)(c)(d)(e)(f)(g)(h)(i)", "abcdefghi", true,
     {{0, 9}, {0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 6}, {6, 7}, {7, 8}, {8, 9}}},
    // escapes and word boundaries
    {"\\<the\\>", "other the", true, {{6, 9}}},
    {"\\<the", "bathe the", true, {{6, 9}}},
    {"the\\>", "thee the", true, {{5, 8}}},
    {"\\<_x1\\>", "a _x1.", true, {{2, 5}}},
    {"\\>", "", false, {}},
    {"a\\nb", "a\nb", true, {{0, 3}}},
    {"a\\.b", "axb a.b", true, {{4, 7}}},
    {"\\(x\\)", "(x)", true, {{0, 3}}},
    {"\\*+", "a**", true, {{1, 3}}},
};

// Readable parameter names in failure reports.
std::string shown(const std::string &s) { return s.size() > 60 ? s.substr(0, 60) + "..." : s; }
// GoogleTest finds this function through the namespace of its argument, so it has to stay beside
// MatchCase.
void PrintTo(const MatchCase &c, std::ostream *os) { *os << "/" << shown(c.pattern) << "/ on \"" << shown(c.text) << "\""; }

class StdRegexpMatch : public ::testing::TestWithParam<MatchCase> {};

TEST_P(StdRegexpMatch, MatchesWithGroupSpans) {
    const MatchCase &c = GetParam();
    ErrorCapture capture;
    Regexp r(kxregcomp(c.pattern.c_str()));
    // The captured text goes into the failure report, so a pattern that unexpectedly does not
    // compile shows its reason.
    ASSERT_NE(r, nullptr) << capture.text();
    EXPECT_EQ(kxregexec(r.get(), c.text.c_str()), c.matches ? 1 : 0);
    if (c.matches) {
        // Compares as many groups as the case lists. They are read only after a match.
        EXPECT_EQ(spans(r.get(), c.text, c.groups.size()), c.groups);
    }
    // A text that simply does not match is no error: neither a message nor a code may appear.
    EXPECT_EQ(capture.text(), "");
    EXPECT_TRUE(capture.errors().empty());
}

INSTANTIATE_TEST_SUITE_P(Table, StdRegexpMatch, ::testing::ValuesIn(kMatchCases));

// The pattern is a std::string because the longest ones are built at run time. The message is the
// part between the fixed prefix and the newline.
struct BadCase {
    std::string pattern;
    const char *message;
};

// Operands of * and + that can match nothing are refused, because repeating them need not advance
// in the text. "[]" counts as unclosed since a bracket right after the opening one is a member of
// the set. Ten groups are too many, while the match table has a case with nine.
const BadCase kBadCases[] = {
    {"a**", "nested *?+"},
    {"a*?", "nested *?+"},
    {"a+*", "nested *?+"},
    {"(ab)*+", "nested *?+"},
    {"a?*", "nested *?+"},
    {"()*", "*+ operand could be empty"},
    {"(a*)*", "*+ operand could be empty"},
    {"(a|)+", "*+ operand could be empty"},
    {"x(a?)+", "*+ operand could be empty"},
    {"^*", "*+ operand could be empty"},
    {"\\<+", "*+ operand could be empty"},
    {"(a", "unmatched ()"},
    {"a)", "unmatched ()"},
    {"(a))", "unmatched ()"},
    {"((((((((((a))))))))))", "too many ()"},
    {"(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)", "too many ()"},
    {"[abc", "unmatched []"},
    {"[]", "unmatched []"},
    {"[^", "unmatched []"},
    {"[z-a]", "invalid [] range"},
    {"[ab-a]", "invalid [] range"},
    {"*a", "?+* follows nothing"},
    {"a|*b", "?+* follows nothing"},
    {"(+a)", "?+* follows nothing"},
    {"abc\\", "trailing \\"},
    {std::string(40000, 'a') + ")", "unmatched ()"},  // syntax is checked before size
    {std::string(40000, 'a'), "regexp too big"},
    {std::string(2000, '.') + std::string(1000, '[') , "unmatched []"},
};

// Shortens the pattern through shown, as some are tens of thousands of characters long.
void PrintTo(const BadCase &c, std::ostream *os) { *os << "/" << shown(c.pattern) << "/"; }

class StdRegexpBad : public ::testing::TestWithParam<BadCase> {};

TEST_P(StdRegexpBad, FailsWithItsMessage) {
    const BadCase &c = GetParam();
    ErrorCapture capture;
    // A failed compile returns null, so there is nothing to free.
    EXPECT_EQ(kxregcomp(c.pattern.c_str()), nullptr);
    EXPECT_EQ(capture.text(), std::string("kxregexp failure: ") + c.message + "\n");
    EXPECT_EQ(capture.errors(), std::vector<int>{11});
}

INSTANTIATE_TEST_SUITE_P(Table, StdRegexpBad, ::testing::ValuesIn(kBadCases));

TEST(StdRegexp, NullPatternAndSizeLimit) {
    ErrorCapture capture;
    EXPECT_EQ(kxregcomp(nullptr), nullptr);
    EXPECT_EQ(capture.text(), "kxregexp failure: NULL argument\n");
    capture.clear();
    // The largest literal that still fits, and one more character.
    size_t fits = 0;
    // The limit is searched for and not written down as a number. The loop ends at the first
    // length that fails, so exactly one "too big" message is in the capture when it is compared
    // below.
    for (size_t n = 32000; n < 33000; ++n) {
        Regexp r(kxregcomp(std::string(n, 'q').c_str()));
        if (!r) break;
        EXPECT_LT(r->progsize, 32767);
        fits = n;
    }
    // More than 32000 means that at least the first two lengths compiled. Otherwise fits could
    // still be 0 and the test would go on with an empty pattern.
    ASSERT_GT(fits, 32000u);
    EXPECT_EQ(capture.text(), "kxregexp failure: regexp too big\n");
    Regexp big(kxregcomp(std::string(fits, 'q').c_str()));
    ASSERT_NE(big, nullptr);
    // The leading "x" moves the match to offset 1, so the largest program also has to fail at one
    // position and succeed at the next.
    std::string text = "x" + std::string(fits, 'q');
    EXPECT_EQ(kxregexec(big.get(), text.c_str()), 1);
}

TEST(StdRegexp, QuickTestFields) {
    // What the compiler notes for quick rejection: a character that a match must begin with, a
    // flag for a leading ^, and a literal that a match must contain. Zero or null means that
    // nothing is known.
    struct Case {
        const char *pattern;
        char start;
        char anchored;
        const char *must;
    };
    // In "x*ab.*longer" both "ab" and "longer" are required, and the longer one is kept. "a|b"
    // allows two beginnings, so neither a start character nor a required literal is set.
    const Case cases[] = {
        {"abc", 'a', 0, nullptr},
        {"^x", 0, 1, nullptr},
        {"a|b", 0, 0, nullptr},
        {".*needle", 0, 0, "needle"},
        {"x*ab.*longer", 0, 0, "longer"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.pattern);
        Regexp r(kxregcomp(c.pattern));
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->regstart, c.start);
        EXPECT_EQ(r->reganch, c.anchored);
        if (c.must) {
            ASSERT_NE(r->regmust, nullptr);
            // The literal is read with its stored length, without relying on a terminator after
            // it.
            EXPECT_EQ(std::string(r->regmust, r->regmlen), c.must);
        } else {
            EXPECT_EQ(r->regmust, nullptr);
        }
    }
    Regexp r(kxregcomp(".*needle"));
    EXPECT_EQ(kxregexec(r.get(), "haystack"), 0);
    EXPECT_EQ(kxregexec(r.get(), "hay needle"), 1);
}

TEST(StdRegexp, MatchTimeFailures) {
    ErrorCapture capture;
    Regexp r(kxregcomp("a(b|c)d"));
    ASSERT_NE(r, nullptr);
    // A null program or text gives 0, the same result as no match, so only the message and error
    // 11 tell the two apart.
    EXPECT_EQ(kxregexec(nullptr, "abd"), 0);
    EXPECT_EQ(kxregexec(r.get(), nullptr), 0);
    EXPECT_EQ(capture.text(), "kxregexp failure: NULL parameter\nkxregexp failure: NULL parameter\n");
    EXPECT_EQ(capture.errors(), (std::vector<int>{11, 11}));

    struct Damage {
        int offset;       // byte of the program to overwrite
        unsigned char value;
        const char *message;
    };
    const Damage damages[] = {
        {0, 'x', "corrupted program"},
        {1, 99, "memory corruption"},      // the first node's opcode
        {2, 0x7F, "corrupted pointers"},   // its next offset far beyond the program
    };
    for (const Damage &d : damages) {
        SCOPED_TRACE(d.message);
        // Each round damages a newly compiled program, so just one fault is present at a time and
        // its own message can be expected.
        Regexp damaged(kxregcomp("a(b|c)d"));
        ASSERT_NE(damaged, nullptr);
        damaged->program[d.offset] = static_cast<char>(d.value);
        capture.clear();
        // An intact program would find "acd" at offset 2 in this text, so the 0 comes from the
        // damage and not from a missing match.
        EXPECT_EQ(kxregexec(damaged.get(), "xxacd"), 0);
        EXPECT_EQ(capture.text(), std::string("kxregexp failure: ") + d.message + "\n");
        EXPECT_EQ(capture.errors(), std::vector<int>{11});
    }
}

// Restores the default matching limits.
class StdRegexpLimits : public ::testing::Test {
protected:
    // The limits are global to the process. Restoring them here works even when an assertion has
    // ended the test early, and the long text test below relies on the defaults.
    void TearDown() override { kxregsetlimits(KXREG_DEFAULT_STACK, KXREG_DEFAULT_STEPS); }
};

TEST_F(StdRegexpLimits, ExponentialBacktrackingStopsWithMessage) {
    ErrorCapture capture;
    // The second argument bounds the matching steps, the first the space for backtracking entries.
    kxregsetlimits(0, 200000);
    // Both alternatives match the same letter, so 60 of them can be consumed in 2^60 ways before
    // the "x" defeats each one. The final "c" would match on its own at offset 61, so the 0 below
    // reports the step limit and not a text without a match.
    Regexp r(kxregcomp("(a|a)*c"));
    ASSERT_NE(r, nullptr);
    std::string text = std::string(60, 'a') + "xc";
    EXPECT_EQ(kxregexec(r.get(), text.c_str()), 0);
    EXPECT_EQ(capture.text(), "kxregexp failure: too much backtracking\n");
    EXPECT_EQ(capture.errors(), std::vector<int>{11});
}

TEST_F(StdRegexpLimits, DeepRepetitionOnLongTextStopsWithMessage) {
    ErrorCapture capture;
    // One entry is needed per round of the group, so 5000 rounds cannot fit into 1000 entries. The
    // text as a whole would match if there were room.
    kxregsetlimits(1000, 0);
    Regexp r(kxregcomp("(ab)*c"));
    ASSERT_NE(r, nullptr);
    std::string text;
    for (int i = 0; i < 5000; ++i) text += "ab";
    text += "c";
    EXPECT_EQ(kxregexec(r.get(), text.c_str()), 0);
    EXPECT_EQ(capture.text(), "kxregexp failure: out of space\n");
    EXPECT_EQ(capture.errors(), std::vector<int>{11});
}

TEST(StdRegexp, LongTextsMatchWithoutDeepRecursion) {
    ErrorCapture capture;
    // One backtracking entry per group iteration: 200000 iterations fit the
    // default limits, and nothing here uses the call stack per character.
    Regexp r(kxregcomp("^(ab|cd)*e$"));
    ASSERT_NE(r, nullptr);
    std::string text;
    // Each "abcd" takes two rounds of the group, which makes 200000 rounds over 400000 characters
    // before the final "e".
    for (int i = 0; i < 100000; ++i) text += "abcd";
    text += "e";
    EXPECT_EQ(kxregexec(r.get(), text.c_str()), 1);
    EXPECT_EQ(r->endp[0] - r->startp[0], static_cast<long>(text.size()));
    // The group keeps its last round. The text ends in "cde", so that "cd" begins three characters
    // before the end.
    EXPECT_EQ(r->startp[1] - text.c_str(), static_cast<long>(text.size()) - 3);
    EXPECT_EQ(capture.text(), "");
}

using StdRegexpDeathTest = ::testing::Test;

TEST(StdRegexpDeathTest, FailureWithoutHandlerEndsWithErrorEleven) {
    // Without an ErrorCapture the failure ends the process with the error number 11 as its status.
    // EXPECT_EXIT runs the call in a child process, so the test program itself goes on.
    EXPECT_EXIT(kxregcomp("a**"), ::testing::ExitedWithCode(11),
                "kxregexp failure: nested \\*\\?\\+\nFatal QXSTD error \\(severity 1\\) at .*: Regexp failure\n");
}

}  // namespace
