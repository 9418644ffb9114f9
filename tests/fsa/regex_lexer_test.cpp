// Lexer of rule expressions: a table of expressions and the tokens they give,
// and a cross-check of the hand-written lexer against the lexer automaton
// run by the longest-match scanner.
#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "fsa/fsstream.h"
#include "fsa/regex_token.h"

namespace {

struct Tok {
  TokenType type;
  std::string lexeme;
  bool operator==(const Tok& o) const { return type == o.type && lexeme == o.lexeme; }
};

std::ostream& operator<<(std::ostream& os, const Tok& t) {
  os << "{" << t.type << ", \"";
  for (unsigned char c : t.lexeme) {
    if (c < 32 || c >= 127) os << "\\x" << std::hex << int(c) << std::dec;
    else os << c;
  }
  return os << "\"}";
}

// All tokens up to and including the first TOK_EOF.
std::vector<Tok> Lex(const std::string& text) {
  std::istringstream in(text);
  TokenStream stream(in);
  std::vector<Tok> out;
  for (;;) {
    Token t = stream.NextToken();
    // A numeric escape may stand for NUL: keep the lexeme's first byte.
    std::string lexeme = t.GetLexeme();
    if (t.GetTokenType() == TOK_NORMAL_CHAR && lexeme.empty()) lexeme.assign(1, '\0');
    out.push_back({t.GetTokenType(), lexeme});
    if (t.GetTokenType() == TOK_EOF) return out;
  }
}

std::string S(const char* s, size_t n) { return std::string(s, n); }

struct LexCase {
  std::string expression;
  std::vector<Tok> tokens;  // without the final TOK_EOF
};

const Tok kEof{TOK_EOF, ""};

TEST(FsaRegexLexer, ClassifiesExpressions) {
  const std::vector<LexCase> cases = {
      {"a|b&c", {{TOK_NORMAL_CHAR, "a"}, {TOK_PIPE, "|"}, {TOK_NORMAL_CHAR, "b"}, {TOK_AND, "&"},
                 {TOK_NORMAL_CHAR, "c"}}},
      // "," is a normal character; the comma kind never occurs.
      {"a,b", {{TOK_NORMAL_CHAR, "a"}, {TOK_NORMAL_CHAR, ","}, {TOK_NORMAL_CHAR, "b"}}},
      {".()[]{}-^+*?!",
       {{TOK_PERIOD, "."}, {TOK_OPEN_PAREN, "("}, {TOK_CLOSE_PAREN, ")"}, {TOK_OPEN_BRACKET, "["},
        {TOK_CLOSE_BRACKET, "]"}, {TOK_OPEN_BRACE, "{"}, {TOK_CLOSE_BRACE, "}"}, {TOK_MINUS, "-"},
        {TOK_CARET, "^"}, {TOK_PLUS, "+"}, {TOK_STAR, "*"}, {TOK_QUESTION, "?"}, {TOK_NOT, "!"}}},
      {"{12}", {{TOK_OPEN_BRACE, "{"}, {TOK_DIGIT, "1"}, {TOK_DIGIT, "2"}, {TOK_CLOSE_BRACE, "}"}}},
      {" $\"'<>/`~=_%#@:;",
       {{TOK_NORMAL_CHAR, " "}, {TOK_NORMAL_CHAR, "$"}, {TOK_NORMAL_CHAR, "\""},
        {TOK_NORMAL_CHAR, "'"}, {TOK_NORMAL_CHAR, "<"}, {TOK_NORMAL_CHAR, ">"},
        {TOK_NORMAL_CHAR, "/"}, {TOK_NORMAL_CHAR, "`"}, {TOK_NORMAL_CHAR, "~"},
        {TOK_NORMAL_CHAR, "="}, {TOK_NORMAL_CHAR, "_"}, {TOK_NORMAL_CHAR, "%"},
        {TOK_NORMAL_CHAR, "#"}, {TOK_NORMAL_CHAR, "@"}, {TOK_NORMAL_CHAR, ":"},
        {TOK_NORMAL_CHAR, ";"}}},
      // Escapes: decimal value modulo 256, or the byte after the backslash.
      {"\\65\\n\\\\\\.", {{TOK_NORMAL_CHAR, "A"}, {TOK_NORMAL_CHAR, "n"}, {TOK_NORMAL_CHAR, "\\"},
                           {TOK_NORMAL_CHAR, "."}}},
      {"\\321\\9", {{TOK_NORMAL_CHAR, "A"}, {TOK_NORMAL_CHAR, "\t"}}},
      {"\\0", {{TOK_NORMAL_CHAR, S("\0", 1)}}},
      // All digits belong to the escape; only eight of them count.
      {"\\123456789a", {{TOK_NORMAL_CHAR, "N"}, {TOK_NORMAL_CHAR, "a"}}},
      {"\\65a", {{TOK_NORMAL_CHAR, "A"}, {TOK_NORMAL_CHAR, "a"}}},
      {"\\\xc3\\\t", {{TOK_NORMAL_CHAR, "\xc3"}, {TOK_NORMAL_CHAR, "\t"}}},
      // An escaped line break is a character, not the end.
      {"\\\na", {{TOK_NORMAL_CHAR, "\n"}, {TOK_NORMAL_CHAR, "a"}}},
      // Bytes outside the table are error tokens, a lone backslash too.
      {"\t\x01\x7f\xc3\xa9", {{TOK_ERROR, "\t"}, {TOK_ERROR, "\x01"}, {TOK_ERROR, "\x7f"},
                              {TOK_ERROR, "\xc3"}, {TOK_ERROR, "\xa9"}}},
      {"a\\", {{TOK_NORMAL_CHAR, "a"}, {TOK_ERROR, "\\"}}},
      {S("\\\0a", 3), {{TOK_ERROR, "\\"}, {TOK_NORMAL_CHAR, "a"}}},
      // NUL cannot begin a token and is skipped.
      {S("\0a\0\0b", 5), {{TOK_NORMAL_CHAR, "a"}, {TOK_NORMAL_CHAR, "b"}}},
      // A line break ends the expression for good.
      {"ab\ncd", {{TOK_NORMAL_CHAR, "a"}, {TOK_NORMAL_CHAR, "b"}}},
      {"a\rb", {{TOK_NORMAL_CHAR, "a"}}},
      {"\n", {}},
      {"", {}},
  };
  for (const auto& c : cases) {
    std::vector<Tok> expected = c.tokens;
    expected.push_back(kEof);
    EXPECT_EQ(Lex(c.expression), expected) << "expression: " << c.expression;
  }
}

TEST(FsaRegexLexer, StaysAtEndAfterLineBreak) {
  std::istringstream in("a\nb");
  TokenStream stream(in);
  EXPECT_EQ(stream.NextToken().GetTokenType(), TOK_NORMAL_CHAR);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(stream.NextToken().GetTokenType(), TOK_EOF);
}

TEST(FsaRegexLexer, LexemeIsCutToNineBytes) {
  Token t(TOK_NORMAL_CHAR, "0123456789abc");
  EXPECT_STREQ(t.GetLexeme(), "012345678");
  Token copy(t);
  EXPECT_STREQ(copy.GetLexeme(), "012345678");
  EXPECT_EQ(copy.GetTokenType(), TOK_NORMAL_CHAR);
  char buf[4];
  safe_strcpy(buf, "abcdef", sizeof buf);
  EXPECT_STREQ(buf, "abc");
}

// The reference: the lexer automaton run by the longest-match scanner, with
// the post-processing of line breaks and escapes.
std::vector<Tok> LexWithAutomaton(const FSA& lexer, const std::string& text) {
  FScstream scanner(text, &lexer);
  std::vector<Tok> out;
  for (;;) {
    const char* tok = scanner.nexttoken(lexer);
    if (!tok || scanner.getrule() == TOK_NEWLINE) break;
    std::string lexeme(scanner.tokenview().substr(0, 9));
    auto type = static_cast<TokenType>(scanner.getrule());
    if (type == TOK_NORMAL_CHAR && lexeme[0] == '\\') {
      if (lexeme[1] >= '0' && lexeme[1] <= '9')
        lexeme.assign(1, static_cast<char>(std::atoi(lexeme.c_str() + 1) % 256));
      else
        lexeme.assign(1, lexeme[1]);
    }
    out.push_back({type, lexeme});
  }
  out.push_back(kEof);
  return out;
}

TEST(FsaRegexLexer, AgreesWithLexerAutomaton) {
  FSAPtr lexer = TokenStream::BuildFSA();
  ASSERT_GT(lexer->nstates(), 1);
  auto check = [&](const std::string& text) {
    ASSERT_EQ(Lex(text), LexWithAutomaton(*lexer, text)) << "text of " << text.size() << " bytes";
  };
  // Every byte alone, and after a backslash.
  for (int c = 0; c < 256; ++c) {
    std::string one(1, static_cast<char>(c));
    check(one);
    check("\\" + one);
    check("\\" + one + "7");
  }
  // Random texts rich in backslashes, digits and line breaks.
  const std::string alphabet = std::string("\\\\\\0123456789a|&,.[]{}-^!\n\r\t\x80 ") + '\0';
  std::mt19937 rng(7);
  std::uniform_int_distribution<size_t> pick(0, alphabet.size() - 1), len(0, 16);
  for (int i = 0; i < 3000; ++i) {
    std::string text;
    for (size_t n = len(rng); n > 0; --n) text += alphabet[pick(rng)];
    check(text);
  }
}

}  // namespace
