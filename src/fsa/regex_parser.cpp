// Recursive-descent parser of rule expressions (grammar in regex_parser.h).
//
// Character classes are collected in a 256-bit set, so a class may list any
// number of characters (repeats included) and may hold the NUL byte given by
// the escape \0; a negated class never holds NUL.  The dot and the negated
// class are built directly as one-byte automata from their byte sets.
#include "fsa/regex_parser.h"

#include <array>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Token codes above this are refused; a polarity word has 32 bits.
constexpr int kMaxTokenCode = 31;
// pp_number reads at most this many digits.
constexpr int kMaxNumberDigits = 79;
// What a missing required token is reported with, before the kind's name.
constexpr const char* kExpecting = "Error in regular expression:  expecting ";

}  // namespace

// The message is built once per kind from the kind's name and kept for the
// life of the program, since it is thrown as a plain C string.
const char* RegexExpectingMessage(TokenType type) {
  static const std::array<std::string, TOK_ERROR + 1> messages = [] {
    std::array<std::string, TOK_ERROR + 1> m;
    for (int k = 0; k <= TOK_ERROR; ++k)
      m[static_cast<size_t>(k)] =
          std::string(kExpecting) + TokenTypeAsString(static_cast<TokenType>(k));
    return m;
  }();
  const int k = type >= TOK_EOF && type <= TOK_ERROR ? type : TOK_ERROR;
  return messages[static_cast<size_t>(k)].c_str();
}

// --- Entry points ---------------------------------------------------------------

FSAPtr RegexParser::Parse(std::string_view text) {
  std::string body(text);
  bool anchoredStart = false, anchoredEnd = false;
  if (!body.empty() && body.front() == '^') {
    anchoredStart = true;
    body.erase(0, 1);
  }
  if (!body.empty() && body.back() == '$') {
    anchoredEnd = true;
    body.pop_back();
  }
  std::istringstream in(body);
  FSAPtr result = Parse(in);
  result->setmstart(anchoredStart);
  result->setmend(anchoredEnd);
  return result;
}

FSAPtr RegexParser::Parse(std::istream& in) {
  tokenStream = std::make_unique<TokenStream>(in);
  nesting = 0;
  Advance();
  FSAPtr result = pp_regex();
  if (currentToken.GetTokenType() != TOK_EOF) throw kRegexExpectingEOF;
  return result;
}

FSAPtr ParseRegex(std::string_view text) { return RegexParser().Parse(text); }
FSAPtr ParseRegex(std::istream& in) { return RegexParser().Parse(in); }
FSAPtr UsrFSA(std::string_view text) { return ParseRegex(text); }

// --- Helpers ----------------------------------------------------------------------

void RegexParser::Match(TokenType type) {
  if (currentToken.GetTokenType() != type) throw RegexExpectingMessage(type);
  Advance();
}

FSAPtr RegexParser::Checked(FSAPtr fsa) const {
  if (stateLimit > 0 && fsa->nstates() > stateLimit) throw kRegexTooLarge;
  return fsa;
}

bool RegexParser::CanBeginComplementation(TokenType t) {
  switch (t) {
    case TOK_NORMAL_CHAR:
    case TOK_PERIOD:
    case TOK_OPEN_PAREN:
    case TOK_OPEN_BRACKET:
    case TOK_MINUS:
    case TOK_CARET:
    case TOK_DIGIT:
    case TOK_NOT:
      return true;
    default:
      return false;
  }
}

bool RegexParser::CanBeginQuantifier(TokenType t) {
  return t == TOK_OPEN_BRACE || t == TOK_PLUS || t == TOK_STAR || t == TOK_QUESTION;
}

bool RegexParser::CanBeginRange(TokenType t) {
  return t >= TOK_PIPE && t <= TOK_NOT && t != TOK_CLOSE_BRACKET && t != TOK_MINUS &&
         t != TOK_CARET && t != TOK_COMMA;
}

// --- Grammar --------------------------------------------------------------------------

FSAPtr RegexParser::pp_regex() {
  // The alternatives are joined pairwise rather than folded left to right:
  // the result is the same automaton, but a long list of alternatives (a
  // word list in a tokenizer rule) no longer re-minimises an ever-growing
  // union once per alternative.
  std::vector<FSAPtr> alternatives;
  alternatives.push_back(pp_alternative());
  while (currentToken.GetTokenType() == TOK_PIPE) {
    Advance();
    alternatives.push_back(pp_alternative());
  }
  if (alternatives.size() == 1) return std::move(alternatives.front());
  return Checked(UnionOf(std::move(alternatives)));
}

FSAPtr RegexParser::pp_alternative() {
  FSAPtr result = pp_term();
  while (currentToken.GetTokenType() == TOK_AND) {
    Advance();
    FSAPtr right = pp_term();
    result = Checked(*result && *right);
  }
  return result;
}

FSAPtr RegexParser::pp_term() {
  FSAPtr result = pp_complementation();
  while (CanBeginComplementation(currentToken.GetTokenType())) {
    FSAPtr right = pp_complementation();
    result = Checked(*result >> *right);
  }
  return result;
}

FSAPtr RegexParser::pp_complementation() {
  if (currentToken.GetTokenType() != TOK_NOT) return pp_quantified_atom();
  Advance();
  FSAPtr operand = pp_quantified_atom();
  return Checked(!*operand);
}

FSAPtr RegexParser::pp_quantified_atom() { return pp_quantifiers(pp_atom()); }

FSAPtr RegexParser::pp_quantifiers(FSAPtr operand) {
  while (CanBeginQuantifier(currentToken.GetTokenType())) operand = pp_quantifier(std::move(operand));
  return operand;
}

FSAPtr RegexParser::pp_quantifier(FSAPtr operand) {
  switch (currentToken.GetTokenType()) {
    case TOK_PLUS:
      Advance();
      return Checked(KPlus(*operand));
    case TOK_STAR:
      Advance();
      return Checked(KStar(*operand));
    case TOK_QUESTION:
      Advance();
      return Checked(KOpt(*operand));
    default:
      break;
  }
  Match(TOK_OPEN_BRACE);
  int code = pp_number();
  if (code > kMaxTokenCode) throw kRegexCodeTooLarge;
  Match(TOK_CLOSE_BRACE);
  return *operand % code;
}

int RegexParser::pp_number() {
  if (currentToken.GetTokenType() != TOK_DIGIT) Match(TOK_DIGIT);
  int value = 0;
  for (int digits = 0; digits < kMaxNumberDigits && currentToken.GetTokenType() == TOK_DIGIT;
       ++digits) {
    // Saturate: anything above the largest code is refused anyway.
    if (value <= kMaxTokenCode) value = value * 10 + (currentToken.FirstByte() - '0');
    Advance();
  }
  return value;
}

FSAPtr RegexParser::pp_atom() {
  switch (currentToken.GetTokenType()) {
    case TOK_NORMAL_CHAR:
    case TOK_MINUS:
    case TOK_CARET:
    case TOK_DIGIT:
      return std::make_unique<FSA>(pp_atom_char());
    case TOK_PERIOD: {
      Advance();
      CharSet any;
      any.set();
      any.reset(0);
      any.reset('\n');
      return MakeCharSetFSA(any);
    }
    case TOK_OPEN_PAREN: {
      if (nesting >= kMaxNesting) throw kRegexTooDeep;
      Advance();
      ++nesting;
      FSAPtr inner = pp_regex();
      --nesting;
      Match(TOK_CLOSE_PAREN);
      return inner;
    }
    case TOK_OPEN_BRACKET:
      return pp_class();
    default:
      throw kRegexExpectingAtom;
  }
}

FSAPtr RegexParser::pp_class() {
  Match(TOK_OPEN_BRACKET);
  bool negated = pp_opt_caret();
  CharSet chars;
  pp_ranges(chars);
  Match(TOK_CLOSE_BRACKET);
  if (negated) {
    chars.flip();
    chars.reset(0);
  }
  return MakeCharSetFSA(chars);
}

bool RegexParser::pp_opt_caret() {
  if (currentToken.GetTokenType() != TOK_CARET) return false;
  Advance();
  return true;
}

void RegexParser::pp_ranges(CharSet& chars) {
  do {
    pp_range(chars);
  } while (CanBeginRange(currentToken.GetTokenType()));
}

void RegexParser::pp_range(CharSet& chars) {
  unsigned char first = pp_range_char();
  unsigned char last = first;
  if (currentToken.GetTokenType() == TOK_MINUS) {
    Advance();
    last = pp_range_char();
    if (last < first) throw kRegexIllegalRange;
  }
  for (int c = first; c <= last; ++c) chars.set(static_cast<size_t>(c));
}

unsigned char RegexParser::pp_range_char() {
  if (!CanBeginRange(currentToken.GetTokenType())) throw kRegexIllegalRangeChar;
  unsigned char c = currentToken.FirstByte();
  Advance();
  return c;
}

unsigned char RegexParser::pp_atom_char() {
  switch (currentToken.GetTokenType()) {
    case TOK_NORMAL_CHAR:
    case TOK_MINUS:
    case TOK_CARET:
    case TOK_DIGIT: {
      unsigned char c = currentToken.FirstByte();
      Advance();
      return c;
    }
    default:
      throw kRegexIllegalRangeChar;
  }
}
