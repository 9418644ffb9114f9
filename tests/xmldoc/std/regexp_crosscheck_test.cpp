// Cross-check of the backtracking matcher against the C library's POSIX
// extended regular expressions on random small patterns and texts.  The two
// choose different matches among alternatives, but whether a text matches at
// all, and where the leftmost match starts, must agree.
#include <gtest/gtest.h>
#include <regex.h>

#include <random>
#include <string>

#include "capture.h"
#include "xmldoc/std/regexp.h"

namespace {

class PatternMaker {
public:
    explicit PatternMaker(unsigned seed) : rng_(seed) {}

    std::string pattern(int depth = 0) {
        std::string out = branch(depth);
        while (pick(6) == 0) out += "|" + branch(depth);
        return out;
    }
    std::string text() {
        std::string t;
        int n = pick(9);
        for (int i = 0; i < n; ++i) t += "ab c"[pick(4)];
        return t;
    }

private:
    std::mt19937 rng_;
    int pick(int n) { return static_cast<int>(rng_() % static_cast<unsigned>(n)); }

    std::string branch(int depth) {
        std::string out;
        int pieces = 1 + pick(4);
        for (int i = 0; i < pieces; ++i) out += piece(depth);
        return out;
    }
    std::string piece(int depth) {
        std::string a = atom(depth);
        switch (pick(5)) {
        case 0: return a + "*";
        case 1: return a + "+";
        case 2: return a + "?";
        default: return a;
        }
    }
    std::string atom(int depth) {
        switch (pick(depth < 2 ? 12 : 10)) {
        case 0: return ".";
        case 1: return "[ab]";
        case 2: return "[^a]";
        case 3: return "^";
        case 4: return "$";
        case 5: return "c";
        case 6: return " ";
        case 7: return "b";
        case 8:
        case 9: return "a";
        default: return "(" + pattern(depth + 1) + ")";
        }
    }
};

TEST(StdRegexpCrossCheck, AgreesWithPosixOnMatchAndLeftmostStart) {
    ErrorCapture capture;  // patterns that do not compile here are skipped
    PatternMaker maker(20261218);
    int compared = 0, matched = 0;
    for (int i = 0; i < 3000; ++i) {
        std::string pattern = maker.pattern();
        regexp *ours = kxregcomp(pattern.c_str());
        if (!ours) continue;
        regex_t posix;
        if (regcomp(&posix, pattern.c_str(), REG_EXTENDED) != 0) {
            kxregfree(ours);
            continue;
        }
        for (int j = 0; j < 6; ++j) {
            std::string text = maker.text();
            regmatch_t m[1];
            bool posix_match = regexec(&posix, text.c_str(), 1, m, 0) == 0;
            bool our_match = kxregexec(ours, text.c_str()) == 1;
            ASSERT_EQ(our_match, posix_match) << "/" << pattern << "/ on \"" << text << "\"";
            if (our_match) {
                ++matched;
                ASSERT_EQ(ours->startp[0] - text.c_str(), m[0].rm_so)
                    << "/" << pattern << "/ on \"" << text << "\"";
                ASSERT_LE(ours->endp[0] - text.c_str(), m[0].rm_eo)  // POSIX takes the longest
                    << "/" << pattern << "/ on \"" << text << "\"";
            }
            ++compared;
        }
        regfree(&posix);
        kxregfree(ours);
    }
    // enough patterns were accepted by both, with matches and non-matches
    EXPECT_GT(compared, 3000);
    EXPECT_GT(matched, compared / 10);
    EXPECT_LT(matched, compared - compared / 10);
    // Only compile failures were reported, never a match-time failure.
    EXPECT_EQ(capture.text().find("kxregexp failure: too much"), std::string::npos);
}

}  // namespace
