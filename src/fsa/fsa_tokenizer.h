// The rule-set tokenizer: named categories of rule expressions combined into
// one deterministic automaton in which each category is a token code, so a
// single longest-match scan both cuts a text into tokens and tells each
// token's category.
//
// Rules come from an FSA element of a resource file (REX elements at any
// depth below it: attribute `name` the category, `bo` its give-back count,
// text the expression) or from a compiled automaton file.  A category is the
// pair (name, give-back count); codes are given in order of first
// appearance, at most 31 categories.  The expression of every rule is
// followed by "{code}" in the combined expression, so the code binds to the
// rule's last quantified atom: rules with a top-level "|" or "&" must be
// parenthesised.
//
// Use: settext, then nexttoken until it returns null; after each call
// get_left_prepend is the text between the previous token and this one
// (after the last token: the rest of the text), getrule the category name.
// The returned strings live in the scanner until the next call.
#ifndef QX_FSA_FSA_TOKENIZER_H
#define QX_FSA_FSA_TOKENIZER_H

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "fsa/fsa.h"
#include "fsa/fsstream.h"
#include "xmldoc/api/sgmllib.h"

class FSA_Tokenizer {
 public:
  static constexpr int kCodes = 32;
  // Categories one rule set may define (codes 0..30).
  static constexpr int kMaxRuleCategories = 31;

  // An empty tokenizer: no automaton, every text passes through untouched.
  FSA_Tokenizer();
  // Shares the automaton (not owned) and takes the category names of codes
  // 0..31 (null entries: no category).
  FSA_Tokenizer(FSA *automaton, const char *const names[kCodes]);
  // Builds from the rules below an FSA element.  A null element prints
  // "Can't find FSA spec\n" and leaves the tokenizer empty.  A rule that
  // does not parse prints the parser's message and "\n" and ends the
  // program with status 1; so does a rule set whose automaton needs more
  // states than the state limit (FsaStateLimit), naming the rule.
  explicit FSA_Tokenizer(const VYL_Item *fsa_element);
  // Loads a compiled automaton file; throws "This is not compiled FSA file\n"
  // (a const char*) when the file is not one.
  explicit FSA_Tokenizer(const std::string &compiled_file);

  FSA_Tokenizer(const FSA_Tokenizer &) = delete;
  FSA_Tokenizer &operator=(const FSA_Tokenizer &) = delete;

  // Category name of a token code, or null.
  virtual const char *get_tag_name(int code) const;
  virtual ~FSA_Tokenizer();
  // The next token, or null when the text holds no more.
  virtual const char *nexttoken();
  // Category name of the last token, or null.
  virtual const char *getrule() const { return get_tag_name(rule); }
  // The text before the last token (after the end: the rest of the text).
  virtual const char *get_left_prepend() const {
    unrec_text_.assign(unrec);  // copied only when asked for as a C string
    return unrec_text_.c_str();
  }
  // Starts tokenizing a new text (copied).
  virtual void settext(std::string_view text);

  // The tokens that can be handed out in one go, to sink(text before the
  // token, token, code), as nexttoken would find them; stops where nexttoken
  // must go on (a give-back, the end of what was scanned ahead, the end of
  // the text).  For loops over many short tokens:
  //   for (;;) { drain(sink); if (!nexttoken()) break; ...the token... }
  // then left_prepend_view() is the rest of the text.
  template <class Sink>
  void drain(Sink &&sink) {
    if (proc && cstr) cstr->drainqueued(*all, 0xffffffffu, sink);
  }

  // The end of the storage that the texts drain hands out lie in (null
  // when drain hands out nothing): bytes behind a text may be read up to it.
  const char *drained_end() const { return cstr ? cstr->windowend() : nullptr; }

  // The same texts with their lengths.
  std::string_view token_view() const { return twc; }
  std::string_view left_prepend_view() const { return unrec; }
  int token_code() const { return rule; }

  int processing() const { return proc; }
  void set_processing(int on) { proc = on; }

  // Writes the compiled automaton file; false (nothing written) without an
  // automaton or when the file cannot be written.
  bool compile(const std::string &file_name) const;

  // A tokenizer over the same automaton and categories that may scan in
  // another thread: the automaton's cached scan tables are built here, so
  // that from then on every scanner only reads it.  This tokenizer must
  // outlive the copy.
  std::unique_ptr<FSA_Tokenizer> share() const;

  const FSA *automaton() const { return all; }
  int categories() const;

 private:
  void init();
  void build(const VYL_Item *fsa_element);

  FSA *all = nullptr;
  std::array<std::string, kCodes> tags;  // empty: no category
  int no_delete = 0;
  std::unique_ptr<FScstream> cstr;
  std::string_view twc;
  std::string_view unrec;
  mutable std::string unrec_text_;  // unrec, NUL-terminated for get_left_prepend
  int32_t rule = -1;
  int proc = 0;
  std::string passthrough_;  // the text, when there is no automaton
};

#endif  // QX_FSA_FSA_TOKENIZER_H
