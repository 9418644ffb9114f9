// Parser of rule expressions: one expression in, one deterministic automaton
// out.
//
// Recursive descent over the tokens of TokenStream, loosest binding first:
//   regex       := alternative ("|" alternative)*          union
//   alternative := term ("&" term)*                         intersection
//   term        := complementation complementation*         concatenation
//   complementation := ["!"] quantified_atom                complement
//   quantified_atom := atom ("+" | "*" | "?" | "{" number "}")*
//   atom        := character | "." | "(" regex ")" | class
//   class       := "[" ["^"] range range* "]"
// Each rule calls the automaton operator of fsa.h directly, so every
// intermediate result is already a minimal DFA.  "{n}" marks the accepting
// states with token code n (0..31).  A leading "^" and a trailing "$" of the
// whole text anchor the result at the start / end of the scanned text.
//
// Syntax errors are thrown as `const char*` messages (the constants below);
// an expression whose automaton passes the state limit throws kFsaTooLarge.
#ifndef QX_FSA_REGEX_PARSER_H
#define QX_FSA_REGEX_PARSER_H

#include <bitset>
#include <cstdint>
#include <istream>
#include <memory>
#include <string_view>

#include "fsa/fsa.h"
#include "fsa/regex_token.h"

inline constexpr const char* kRegexExpectingAtom = "Expecting atom in regular expression";
inline constexpr const char* kRegexIllegalRangeChar =
    "Illegal range character in regular expression";
inline constexpr const char* kRegexIllegalRange = "Illegal range in regular expression";
inline constexpr const char* kRegexCodeTooLarge =
    "Token code cannot be greater than 31 in regular expression";
inline constexpr const char* kRegexExpectingEOF = "Expecting EOF after regular expression";
// Thrown only when a state limit was set (RegexParser::SetStateLimit).
inline constexpr const char* kRegexTooLarge = "Regular expression too large";
// Parentheses nested deeper than RegexParser::kMaxNesting (the parser is
// recursive; this keeps it within the stack).
inline constexpr const char* kRegexTooDeep = "Regular expression nested too deeply";

// "Error in regular expression:  expecting " followed by the kind's name.
const char* RegexExpectingMessage(TokenType type);

class RegexParser {
 public:
  static constexpr int kMaxNesting = 500;

  RegexParser() = default;
  RegexParser(const RegexParser&) = delete;
  RegexParser& operator=(const RegexParser&) = delete;

  // Handles the anchors ("^" first, "$" last), then parses the rest.
  FSAPtr Parse(std::string_view text);
  // Parses one expression read from `in` (no anchor handling).
  FSAPtr Parse(std::istream& in);

  // Refuse (kRegexTooLarge) any intermediate result of more than `limit`
  // states; 0, the default, means no limit of the parser's own.  The
  // process state limit (SetFsaStateLimit, fsa.h) applies in any case and
  // stops a construction while it runs (kFsaTooLarge).
  void SetStateLimit(int32_t limit) { stateLimit = limit; }

 private:
  using CharSet = std::bitset<256>;

  FSAPtr pp_regex();
  FSAPtr pp_alternative();
  FSAPtr pp_term();
  FSAPtr pp_complementation();
  FSAPtr pp_quantified_atom();
  FSAPtr pp_quantifiers(FSAPtr operand);
  FSAPtr pp_quantifier(FSAPtr operand);
  FSAPtr pp_atom();
  FSAPtr pp_class();
  bool pp_opt_caret();
  void pp_ranges(CharSet& chars);
  void pp_range(CharSet& chars);
  unsigned char pp_range_char();
  unsigned char pp_atom_char();
  int pp_number();

  static bool CanBeginComplementation(TokenType t);
  static bool CanBeginQuantifier(TokenType t);
  static bool CanBeginRange(TokenType t);

  void Advance() { currentToken = tokenStream->NextToken(); }
  void Match(TokenType type);
  FSAPtr Checked(FSAPtr fsa) const;

  std::unique_ptr<TokenStream> tokenStream;
  Token currentToken;
  int32_t stateLimit = 0;
  int nesting = 0;  // open parentheses around the current atom
};

// Parses one expression with a fresh parser.
FSAPtr ParseRegex(std::string_view text);
FSAPtr ParseRegex(std::istream& in);
// The entry used by the rule-set tokenizer: ParseRegex of the text.
FSAPtr UsrFSA(std::string_view text);

#endif  // QX_FSA_REGEX_PARSER_H
