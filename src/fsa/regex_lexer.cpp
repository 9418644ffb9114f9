// Hand-written lexer of the rule-expression language.
//
// Every byte is classified as the longest match over the token table would
// classify it, the lowest token code winning among equally long matches:
//   - NUL cannot begin any token and is skipped;
//   - "&" is an ampersand and "," a normal character (both are in the list of
//     normal characters, but the lower code wins);
//   - a backslash followed by digits takes all the digits and stands for the
//     byte whose value is the number modulo 256; followed by any other
//     non-NUL byte it stands for that byte; alone it is an error token;
//   - an unescaped line feed or carriage return ends the expression;
//   - tab, the other control bytes and bytes 128..255 are error tokens.
#include <cstdlib>
#include <cstring>
#include <string>

#include "fsa/regex_token.h"

namespace {

constexpr std::string_view kNormalChars =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ @#$%&_=~`:;\"'<>,/";

bool IsDigit(int c) { return c >= '0' && c <= '9'; }

bool IsNormalChar(int c) {
  return c > 0 && kNormalChars.find(static_cast<char>(c)) != std::string_view::npos;
}

// The token kind of a single unescaped byte (c != 0, c != '\\').
TokenType SingleByteKind(int c) {
  switch (c) {
    case '|': return TOK_PIPE;
    case '&': return TOK_AND;
    case '.': return TOK_PERIOD;
    case '(': return TOK_OPEN_PAREN;
    case ')': return TOK_CLOSE_PAREN;
    case '[': return TOK_OPEN_BRACKET;
    case ']': return TOK_CLOSE_BRACKET;
    case '{': return TOK_OPEN_BRACE;
    case '}': return TOK_CLOSE_BRACE;
    case '-': return TOK_MINUS;
    case '^': return TOK_CARET;
    case '+': return TOK_PLUS;
    case '*': return TOK_STAR;
    case '?': return TOK_QUESTION;
    case '!': return TOK_NOT;
    case '\n':
    case '\r': return TOK_NEWLINE;
    default: break;
  }
  if (IsDigit(c)) return TOK_DIGIT;
  if (IsNormalChar(c)) return TOK_NORMAL_CHAR;
  return TOK_ERROR;
}

}  // namespace

void safe_strcpy(char* dst, const char* src, std::size_t size) {
  if (size == 0) return;
  std::strncpy(dst, src, size - 1);
  dst[size - 1] = '\0';
}

Token::Token(TokenType type, const char* text) : tokenType(type) {
  safe_strcpy(lexeme, text, kLexemeSize);
}

Token::Token(TokenType type, std::string_view text) : tokenType(type) {
  std::size_t n = text.size() < kLexemeSize - 1 ? text.size() : kLexemeSize - 1;
  std::memcpy(lexeme, text.data(), n);
  lexeme[n] = '\0';
}

const char* TokenTypeAsString(TokenType type) {
  switch (type) {
    case TOK_PIPE: return "vertical bar (|)";
    case TOK_AND: return "ampersand (&)";
    case TOK_NORMAL_CHAR: return "character";
    case TOK_PERIOD: return "period (.)";
    case TOK_OPEN_PAREN: return "open parenthesis";
    case TOK_CLOSE_PAREN: return "close parenthesis";
    case TOK_OPEN_BRACKET: return "open bracket ([)";
    case TOK_CLOSE_BRACKET: return "close bracket (])";
    case TOK_OPEN_BRACE: return "open brace ({)";
    case TOK_CLOSE_BRACE: return "close brace (})";
    case TOK_MINUS: return "dash (-)";
    case TOK_CARET: return "caret (^)";
    case TOK_PLUS: return "plus (+)";
    case TOK_STAR: return "star (*)";
    case TOK_QUESTION: return "question mark (?)";
    case TOK_COMMA: return "comma (,)";
    case TOK_DIGIT: return "digit";
    case TOK_ERROR: return "TOK_ERROR";
    // End of text and line breaks are never required by the grammar.
    case TOK_EOF: return "end of expression";
    case TOK_NOT: return "exclamation mark (!)";
    case TOK_NEWLINE: return "line break";
  }
  return "TOK_ERROR";
}

int TokenStream::Peek() {
  auto c = in_.rdbuf()->sgetc();
  return c == std::char_traits<char>::eof() ? -1 : static_cast<unsigned char>(c);
}

int TokenStream::Get() {
  auto c = in_.rdbuf()->sbumpc();
  return c == std::char_traits<char>::eof() ? -1 : static_cast<unsigned char>(c);
}

Token TokenStream::NextToken() {
  if (ended_) return Token(TOK_EOF, "");
  int c;
  do {
    c = Get();
  } while (c == 0);
  if (c < 0) {
    ended_ = true;
    return Token(TOK_EOF, "");
  }
  if (c != '\\') {
    TokenType kind = SingleByteKind(c);
    if (kind == TOK_NEWLINE) {
      ended_ = true;
      return Token(TOK_EOF, "");
    }
    char text[2] = {static_cast<char>(c), '\0'};
    return Token(kind, text);
  }

  int next = Peek();
  if (next <= 0) {
    // Nothing (or NUL) after the backslash: only the any-byte rule matches.
    return Token(TOK_ERROR, "\\");
  }
  Get();
  if (!IsDigit(next)) {
    char text[2] = {static_cast<char>(next), '\0'};
    return Token(TOK_NORMAL_CHAR, text);
  }
  // A numeric escape: all digits belong to it, but the token text keeps
  // only the backslash and the first eight digits.
  std::string digits(1, static_cast<char>(next));
  while (IsDigit(Peek())) {
    int d = Get();
    if (digits.size() < Token::kLexemeSize - 2) digits.push_back(static_cast<char>(d));
  }
  char text[2] = {static_cast<char>(std::atoi(digits.c_str()) % 256), '\0'};
  return Token(TOK_NORMAL_CHAR, std::string_view(text, 1));
}

// The same lexer as an automaton, built from the token table with the
// automaton operators.  Entry k accepts the tokens of kind k with code k.
FSAPtr TokenStream::BuildFSA() {
  const std::string normal = "[" + std::string(kNormalChars) + "]";
  FSAPtr escape = *MakeFSA("[\\]") >> *(*KPlus(*MakeFSA("[1234567890]")) || *MakeDotFSA());
  FSAPtr entries[] = {
      *MakeFSA("[|]") % TOK_PIPE,
      *MakeFSA("[&]") % TOK_AND,
      *(*escape || *MakeFSA(normal)) % TOK_NORMAL_CHAR,
      *MakeFSA("[.]") % TOK_PERIOD,
      *MakeFSA("[(]") % TOK_OPEN_PAREN,
      *MakeFSA("[)]") % TOK_CLOSE_PAREN,
      *MakeFSA("[[]") % TOK_OPEN_BRACKET,
      *MakeFSA("[]]") % TOK_CLOSE_BRACKET,
      *MakeFSA("[{]") % TOK_OPEN_BRACE,
      *MakeFSA("[}]") % TOK_CLOSE_BRACE,
      *MakeFSA("[-]") % TOK_MINUS,
      *MakeFSA("[^]") % TOK_CARET,
      *MakeFSA("[+]") % TOK_PLUS,
      *MakeFSA("[*]") % TOK_STAR,
      *MakeFSA("[?]") % TOK_QUESTION,
      *MakeFSA("[,]") % TOK_COMMA,
      *MakeFSA("[1234567890]") % TOK_DIGIT,
      *MakeFSA("[!]") % TOK_NOT,
      *MakeFSA("[\n\r]") % TOK_NEWLINE,
      *MakeDotFSA() % TOK_ERROR,
  };
  FSAPtr lexer = std::move(entries[0]);
  for (std::size_t i = 1; i < std::size(entries); ++i) lexer = *lexer || *entries[i];
  return lexer;
}
