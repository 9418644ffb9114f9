// Parser of rule expressions: tables of (expression, input, accepting codes),
// anchors, and (bad expression, message).
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "fsa/core_test_util.h"
#include "fsa/regex_parser.h"

namespace {

constexpr uint32_t Code(int k) { return 1u << k; }

struct AcceptCase {
  std::string expression;
  std::string input;
  uint32_t polarity;  // 0: rejected
};

std::string S(const char* s, size_t n) { return std::string(s, n); }

TEST(FsaRegexParser, AcceptsTheLanguageWithItsCodes) {
  const std::vector<AcceptCase> cases = {
      // "&" binds tighter than "|"; "a|b&c" is a or (b and c).
      {"a|b&c", "a", Code(0)}, {"a|b&c", "b", 0}, {"a|b&c", "c", 0},
      {"ab|cd", "ab", Code(0)}, {"ab|cd", "cd", Code(0)}, {"ab|cd", "abcd", 0}, {"ab|cd", "a", 0},
      {"(a|b)+&a*", "aaa", Code(0)}, {"(a|b)+&a*", "ab", 0}, {"(a|b)+&a*", "", 0},
      // Token codes bind to the quantified atom before them.
      {"a{3}", "a", Code(3)},
      {"(ab|cd){3}", "ab", Code(3)}, {"(ab|cd){3}", "cd", Code(3)},
      {"ab|cd{3}", "ab", Code(0)}, {"ab|cd{3}", "cd", Code(3)},
      {"a{31}", "a", Code(31)}, {"a{00003}", "a", Code(3)},
      {"a{3}{4}", "a", Code(4)},
      {"a*{2}", "", Code(2)}, {"a*{2}", "aa", Code(2)},
      {"x(a|b)*y{5}", "xaby", Code(5)}, {"x(a|b)*y{5}", "xy", Code(5)},
      // Only the second operand's codes survive a concatenation.
      {"a{4}b", "ab", Code(0)},
      {"(a{1}|b{2})(c{3}|d{4})", "ad", Code(4)},
      {"a{1}|a{4}", "a", Code(1) | Code(4)},
      // Quantifiers stack.
      {"a+?", "", Code(0)}, {"a+?", "aaa", Code(0)}, {"(ab)+", "abab", Code(0)},
      {"(ab)+", "aba", 0}, {"a?b", "b", Code(0)}, {"a?b", "aab", 0},
      // Complement of one quantified atom.
      {"!a", "", Code(0)}, {"!a", "a", 0}, {"!a", "b", Code(0)}, {"!a", "aa", Code(0)},
      {"!ab", "b", Code(0)}, {"!ab", "ab", 0}, {"!ab", "bb", Code(0)},
      {"!a*", "", 0}, {"!a*", "aa", 0}, {"!a*", "ab", Code(0)},
      {"!(!a)", "a", Code(0)}, {"!(!a)", "b", 0},
      {"!a{3}", "b", Code(0)},
      // Classes and ranges.
      {"[a-c]", "a", Code(0)}, {"[a-c]", "b", Code(0)}, {"[a-c]", "c", Code(0)}, {"[a-c]", "d", 0},
      {"[\\-a]", "-", Code(0)}, {"[\\-a]", "a", Code(0)}, {"[\\-a]", "b", 0},
      {"[\\^]", "^", Code(0)}, {"[\\]]", "]", Code(0)},
      {"[|&.()[{}+*?!5]", "|", Code(0)}, {"[|&.()[{}+*?!5]", "!", Code(0)},
      {"[|&.()[{}+*?!5]", "(", Code(0)}, {"[|&.()[{}+*?!5]", "5", Code(0)},
      {"[,]", ",", Code(0)}, {"[a-a]", "a", Code(0)}, {"[\\0-\\9]", S("\0", 1), Code(0)}, {"[\\0-\\9]", "\t", Code(0)},
      {"[\\192-\\255]", "\xc3", Code(0)}, {"[\\192-\\255]", "a", 0},
      {"[^a]", "\n", Code(0)}, {"[^a]", "b", Code(0)}, {"[^a]", "a", 0}, {"[^a]", S("\0", 1), 0},
      {"[^\\1-\\255]", "a", 0},
      // A class may list any number of characters, repeats included.
      {"[a-za-za-za-za-za-za-za-za-za-za-zA-Z]", "Q", Code(0)},
      // The dot is any byte but NUL and line feed.
      {".", "x", Code(0)}, {".", "\r", Code(0)}, {".", "\xff", Code(0)}, {".", "\n", 0},
      {".", S("\0", 1), 0},
      // Ordinary characters that look special elsewhere.
      {"a,b", "a,b", Code(0)}, {"a^b", "a^b", Code(0)}, {"a$b", "a$b", Code(0)},
      {"a-b", "a-b", Code(0)}, {"12", "12", Code(0)}, {"a b", "a b", Code(0)},
      // Escapes.
      {"\\65", "A", Code(0)}, {"\\n", "n", Code(0)}, {"\\n", "\n", 0}, {"\\9", "\t", Code(0)},
      {"\\.", ".", Code(0)}, {"\\.", "x", 0}, {"\\\\", "\\", Code(0)}, {"\\0", S("\0", 1), Code(0)},
      {"\\{3\\}", "{3}", Code(0)},
      // A line break ends the expression; the rest is ignored.
      {"ab\ncd", "ab", Code(0)}, {"ab\ncd", "abcd", 0}, {"ab\r(", "ab", Code(0)},
      // NUL bytes in the text are skipped by the lexer.
      {S("a\0b", 3), "ab", Code(0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("expression: " + c.expression + "  input: " + c.input);
    FSAPtr fsa;
    try {
      fsa = ParseRegex(c.expression);
    } catch (const char* message) {
      FAIL() << "threw: " << message;
    }
    EXPECT_EQ(Accepts(*fsa, c.input), c.polarity);
    EXPECT_FALSE(fsa->mstart());
    EXPECT_FALSE(fsa->mend());
  }
}

TEST(FsaRegexParser, EmptyLanguageIsOneDeadState) {
  FSAPtr fsa = ParseRegex("[^\\1-\\255]");
  EXPECT_EQ(fsa->nstates(), 1);
  EXPECT_TRUE(fsa->is_empty());
  FSAPtr intersection = ParseRegex("a&b");
  EXPECT_TRUE(intersection->is_empty());
}

struct AnchorCase {
  std::string expression;
  bool start, end;
  std::string accepted;
};

TEST(FsaRegexParser, AnchorsOnlyAtTheEdgesOfTheText) {
  const std::vector<AnchorCase> cases = {
      {"^ab", true, false, "ab"},   {"ab$", false, true, "ab"},  {"^ab$", true, true, "ab"},
      {"a^b", false, false, "a^b"}, {"a$b", false, false, "a$b"}, {"^^a", true, false, "^a"},
      {"^a$$", true, true, "a$"},   {"ab", false, false, "ab"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expression);
    FSAPtr fsa = UsrFSA(c.expression);
    EXPECT_EQ(fsa->mstart(), c.start);
    EXPECT_EQ(fsa->mend(), c.end);
    EXPECT_EQ(Accepts(*fsa, c.accepted), Code(0));
  }
}

TEST(FsaRegexParser, StreamEntryTakesNoAnchors) {
  std::istringstream in("^ab");
  FSAPtr fsa = ParseRegex(in);
  EXPECT_FALSE(fsa->mstart());
  EXPECT_EQ(Accepts(*fsa, "^ab"), Code(0));
}

TEST(FsaRegexParser, StreamEntryReadsOneLine) {
  // The line break ends one expression; the stream is left after it.
  std::istringstream in("a\\\nb{1}\ncd{2}\r\n");
  FSAPtr first = ParseRegex(in);
  EXPECT_EQ(Accepts(*first, "a\nb"), Code(1));
  FSAPtr second = ParseRegex(in);
  EXPECT_EQ(Accepts(*second, "cd"), Code(2));
}

struct ErrorCase {
  std::string expression;
  std::string message;
};

TEST(FsaRegexParser, ReportsSyntaxErrors) {
  const std::string expecting = "Error in regular expression:  expecting ";
  const std::vector<ErrorCase> cases = {
      {"", kRegexExpectingAtom},          {"^$", kRegexExpectingAtom},
      {"!!a", kRegexExpectingAtom},       {"!", kRegexExpectingAtom},
      {"*a", kRegexExpectingAtom},        {"a|+", kRegexExpectingAtom},
      {")", kRegexExpectingAtom},         {"()", kRegexExpectingAtom},
      {"a|", kRegexExpectingAtom},        {"a&", kRegexExpectingAtom},
      {"(", kRegexExpectingAtom},         {"\n", kRegexExpectingAtom},
      {"{3}", kRegexExpectingAtom},       {"|a", kRegexExpectingAtom},
      {"a{32}", kRegexCodeTooLarge},      {"a{99999999999999999999}", kRegexCodeTooLarge},
      {"a{x}", expecting + "digit"},      {"a{}", expecting + "digit"},
      {"a{", expecting + "digit"},        {"a{ 3}", expecting + "digit"},
      {"a{3", expecting + "close brace (})"},
      {"a{3x}", expecting + "close brace (})"},
      // At most 79 digits are read; the 80th is not the closing brace.
      {"a{" + std::string(80, '0') + "}", expecting + "close brace (})"},
      {"a{" + std::string(79, '0') + "}", ""},
      {"(a", expecting + "close parenthesis"},
      {"((a)b", expecting + "close parenthesis"},
      {"[a", expecting + "close bracket (])"},
      {"[c-a]", kRegexIllegalRange},      {"[\\255-\\1]", kRegexIllegalRange},
      {"[a-]", kRegexIllegalRangeChar},   {"[]", kRegexIllegalRangeChar},
      {"[^]", kRegexIllegalRangeChar},    {"[-a]", kRegexIllegalRangeChar},
      {"[^^]", kRegexIllegalRangeChar},   {"[a-^]", kRegexIllegalRangeChar},
      {"[", kRegexIllegalRangeChar},      {"[\n]", kRegexIllegalRangeChar},
      {"[\t]", kRegexIllegalRangeChar},   {"[a-\t]", kRegexIllegalRangeChar},
      {"a)", kRegexExpectingEOF},         {"a]", kRegexExpectingEOF},
      {"a}", kRegexExpectingEOF},         {"a\t", kRegexExpectingEOF},
      {"a\xc3\xa9", kRegexExpectingEOF},  {"a\\", kRegexExpectingEOF},
      // The final "$" is an anchor, which leaves a lone backslash.
      {"a\\$", kRegexExpectingEOF},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("expression: " + c.expression);
    std::string got;
    try {
      ParseRegex(c.expression);
    } catch (const char* message) {
      got = message;
    }
    EXPECT_EQ(got, c.message);
  }
}

// Every kind has its name, and the "expecting" message of a kind is the
// fixed text followed by that name (the same pointer each time, since it is
// thrown as a C string).
TEST(FsaRegexParser, NamesEveryTokenKindInItsMessage) {
  const std::string expecting = "Error in regular expression:  expecting ";
  const std::vector<std::pair<TokenType, std::string>> names = {
      {TOK_EOF, "end of expression"},       {TOK_PIPE, "vertical bar (|)"},
      {TOK_AND, "ampersand (&)"},           {TOK_NORMAL_CHAR, "character"},
      {TOK_PERIOD, "period (.)"},           {TOK_OPEN_PAREN, "open parenthesis"},
      {TOK_CLOSE_PAREN, "close parenthesis"}, {TOK_OPEN_BRACKET, "open bracket ([)"},
      {TOK_CLOSE_BRACKET, "close bracket (])"}, {TOK_OPEN_BRACE, "open brace ({)"},
      {TOK_CLOSE_BRACE, "close brace (})"}, {TOK_MINUS, "dash (-)"},
      {TOK_CARET, "caret (^)"},             {TOK_PLUS, "plus (+)"},
      {TOK_STAR, "star (*)"},               {TOK_QUESTION, "question mark (?)"},
      {TOK_COMMA, "comma (,)"},             {TOK_DIGIT, "digit"},
      {TOK_NOT, "exclamation mark (!)"},    {TOK_NEWLINE, "line break"},
      {TOK_ERROR, "TOK_ERROR"},
  };
  for (const auto& [type, name] : names) {
    SCOPED_TRACE("kind " + std::to_string(type));
    EXPECT_EQ(TokenTypeAsString(type), name);
    EXPECT_EQ(RegexExpectingMessage(type), expecting + name);
    EXPECT_EQ(RegexExpectingMessage(type), RegexExpectingMessage(type));
  }
}

TEST(FsaRegexParser, StateLimitStopsLargeExpressions) {
  // (.*a)........ needs 2^k states for k dots after the a.
  const std::string expression = ".*a" + std::string(14, '.');
  RegexParser limited;
  limited.SetStateLimit(1000);
  std::string got;
  try {
    limited.Parse(expression);
  } catch (const char* message) {
    got = message;
  }
  EXPECT_EQ(got, kRegexTooLarge);
  RegexParser unlimited;
  EXPECT_GT(unlimited.Parse(".*a" + std::string(8, '.'))->nstates(), 256);
}

// The state limit stops a construction while it runs, not after: the
// subset construction of (.*a) followed by 22 dots would make 2^23 states.
TEST(FsaRegexParser, ConstructionStopsAtTheStateLimit) {
  const int32_t old = SetFsaStateLimit(5000);
  std::string got;
  try {
    ParseRegex(".*a" + std::string(22, '.'));
  } catch (const char* message) {
    got = message;
  }
  EXPECT_EQ(got, kFsaTooLarge);
  EXPECT_EQ(ParseRegex(".*a" + std::string(11, '.'))->nstates(), 4096);  // 2^12 fits
  SetFsaStateLimit(old);
  EXPECT_EQ(FsaStateLimit(), kDefaultFsaStateLimit);
  EXPECT_EQ(SetFsaStateLimit(0), kDefaultFsaStateLimit);  // clamped to 1
  EXPECT_EQ(SetFsaStateLimit(kMaxFsaStateLimit + 1), 1);
  EXPECT_EQ(SetFsaStateLimit(old), kMaxFsaStateLimit);
}

TEST(FsaRegexParser, DeepNestingIsRefusedNotOverflowed) {
  const int limit = RegexParser::kMaxNesting;
  std::string ok = std::string(limit, '(') + "a" + std::string(limit, ')');
  EXPECT_EQ(Accepts(*ParseRegex(ok), "a"), Code(0));
  for (const std::string& deep : {std::string(limit + 1, '(') + "a" + std::string(limit + 1, ')'),
                                  std::string(100000, '(')}) {
    std::string got;
    try {
      ParseRegex(deep);
    } catch (const char* message) {
      got = message;
    }
    EXPECT_EQ(got, kRegexTooDeep);
  }
}

TEST(FsaRegexParser, ResultIsReusableAsOperand) {
  // The parser's result is an ordinary automaton: it can be combined again.
  FSAPtr word = ParseRegex("[a-z]+{1}");
  FSAPtr number = ParseRegex("[0-9]+{2}");
  FSAPtr both = *word || *number;
  EXPECT_EQ(Accepts(*both, "abc"), Code(1));
  EXPECT_EQ(Accepts(*both, "42"), Code(2));
  EXPECT_EQ(Accepts(*both, "a4"), 0u);
  EXPECT_EQ(Accepts(*word, "abc"), Code(1));
}

}  // namespace
