// Tokens of the rule-expression language and the lexer that produces them.
//
// The lexer is written by hand: it reads the expression byte by byte and
// classifies each byte exactly as a longest-match scan over the union of the
// token automata would (ties going to the lowest token code).  The automaton
// form of the same lexer is still available (TokenStream::BuildFSA) so that
// the two can be checked against each other.
#ifndef QX_FSA_REGEX_TOKEN_H
#define QX_FSA_REGEX_TOKEN_H

#include <cstddef>
#include <istream>
#include <memory>
#include <string_view>

#include "fsa/fsa.h"

// Token kinds.  The number of a kind is also the token code that its
// sub-automaton carries in the lexer automaton.
enum TokenType {
  TOK_EOF = 0,
  TOK_PIPE = 1,
  TOK_AND = 2,
  TOK_NORMAL_CHAR = 3,
  TOK_PERIOD = 4,
  TOK_OPEN_PAREN = 5,
  TOK_CLOSE_PAREN = 6,
  TOK_OPEN_BRACKET = 7,
  TOK_CLOSE_BRACKET = 8,
  TOK_OPEN_BRACE = 9,
  TOK_CLOSE_BRACE = 10,
  TOK_MINUS = 11,
  TOK_CARET = 12,
  TOK_PLUS = 13,
  TOK_STAR = 14,
  TOK_QUESTION = 15,
  TOK_COMMA = 16,
  TOK_DIGIT = 17,
  TOK_NOT = 18,
  TOK_NEWLINE = 19,
  TOK_ERROR = 20,
};

// The name of a token kind as used in "expecting ..." messages.
const char* TokenTypeAsString(TokenType type);

// Copies at most size - 1 bytes of src into dst and always terminates dst.
void safe_strcpy(char* dst, const char* src, std::size_t size);

// One token: its kind and up to nine bytes of its text.
class Token {
 public:
  static constexpr std::size_t kLexemeSize = 10;

  Token() : Token(TOK_EOF, "") {}
  Token(TokenType type, const char* text);
  Token(TokenType type, std::string_view text);
  Token(const Token& other) = default;
  Token& operator=(const Token& other) = default;

  TokenType GetTokenType() const { return tokenType; }
  const char* GetLexeme() const { return lexeme; }
  // The byte an atom or class character stands for (the lexeme's first byte).
  unsigned char FirstByte() const { return static_cast<unsigned char>(lexeme[0]); }

 private:
  TokenType tokenType;
  char lexeme[kLexemeSize];
};

// Splits one expression into tokens.  A line feed or carriage return ends the
// expression; what follows it is never read.
class TokenStream {
 public:
  // Reads the expression from `in`, which must outlive the stream.
  explicit TokenStream(std::istream& in) : in_(in) {}
  TokenStream(const TokenStream&) = delete;
  TokenStream& operator=(const TokenStream&) = delete;

  Token NextToken();

  // The lexer as an automaton: entry k of the union accepts the tokens of
  // kind k and carries token code k (kinds 1 to 20).
  static FSAPtr BuildFSA();

 private:
  int Peek();   // next byte 0..255, or -1 at the end
  int Get();

  std::istream& in_;
  bool ended_ = false;
};

#endif  // QX_FSA_REGEX_TOKEN_H
