// LexSystem: the tagger's dictionary with its unknown-word guessers, and the
// guessing strategies built on those guessers.
//
// A LexSystem holds up to seven lexicons, one per kind (LexSlot), and the
// guessers in the order they were declared. It answers the ambiguity class of
// a word (user classes before the main lexicon), the tag texts of a key (user
// tags before the tag lexicon), and guesses by guesser names.
//
// Construction is split in two layers: the core below takes a LexSystemConfig
// (what the LEXSYST element declares, as plain strings), so it does not care
// how the configuration was read; lexsys_items.h reads that configuration
// from a document element. Construction from a configuration, in order:
//   1. every lexicon declaration: one with an empty id or file is reported
//      ("Wrongly specified lex item\n") and skipped; otherwise, unless quiet,
//      "Reading lexicon <file>..." then the lexicon is loaded (compiled or
//      plain by its first bytes; a failure throws the loader's const char*
//      message out of the constructor), then "Done\n"; it goes into the slot
//      of its id (a later one replaces an earlier one). An unknown id prints
//      "Wrong type <id> for LEXICON\n" and "Use one of : MAIN, GUESS, TOKEN\n",
//      drops the lexicon and ends the construction there (not ready);
//   2. without a GUESS lexicon the guessers use MAIN;
//   3. every guesser declaration (see GuessDecl) is built and appended;
//   4. the system is ready.
// All messages go to the error stream given (standard error by default).
//
// GuessStrategy: an ordered list of guessers of a LexSystem (not owned, so a
// strategy must not outlive its LexSystem) and a default class. Its guess is
// the first answer other than -1, or the default.
#pragma once

#include <array>
#include <cstdint>
#include <iostream>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tagger/lexicon/dict_amb_class.h"
#include "tagger/lexicon/guess_amb_class.h"

struct VYL_Item;

// Lexicon kinds, in slot order.
enum class LexSlot : int { MAIN = 0, GUESS, NNP, FUNCTION, TAG, USR_CLASS, USR_TAG };
inline constexpr int kLexSlotCount = 7;

// The slot named by a LEXICON id ("MAIN", "GUESS", ...), or none.
std::optional<LexSlot> lex_slot_by_id(std::string_view id);

// One LEXICON declaration: its id and file name (empty when missing).
struct LexiconDecl {
  std::string id;
  std::string file;
};

// One GUESS declaration: type ("PREFIX", "SUFFIX", "DASH" or "ENDING"), id
// (the guesser's name) and rule file name, each empty when missing. A
// declaration with an empty part is reported ("Wrongly specified guess
// item\n") and skipped; an unknown type prints "Wrong type <type> for GUESS\n"
// and "Use one of : PREFIX, SUFFIX, DASH, ENDING\n" and is skipped. Unless
// quiet, each guesser built is announced as "Got  guesser <file>  OK\n".
struct GuessDecl {
  std::string type;
  std::string id;
  std::string file;
};

struct LexSystemConfig {
  std::vector<LexiconDecl> lexicons;  // in declaration order
  std::vector<GuessDecl> guessers;    // in declaration order
};

class LexSystem {
 public:
  LexSystem(const LexSystemConfig& config, bool quiet, std::ostream& err = std::cerr);
  // From a LEXSYST element: its LEXICON and GUESS elements at any depth, in
  // document order (lexsys_items.cpp).
  LexSystem(const VYL_Item* lexsyst, bool quiet, std::ostream& err = std::cerr);
  ~LexSystem();

  LexSystem(const LexSystem&) = delete;
  LexSystem& operator=(const LexSystem&) = delete;

  // Set when construction ran to its end.
  bool ready() const { return ready_; }

  // The lexicon of a slot, or null. GUESS gives MAIN when no GUESS lexicon
  // was loaded (once construction got that far).
  const DictAmbClass* lexicon(LexSlot slot) const;

  // Class of word from USR_CLASS when it knows the word, else from MAIN; -1
  // when neither does.
  int32_t lookup_class(std::string_view word) const;
  // Tag records of key from USR_TAG when it finds the key, else from TAG;
  // empty when neither does.
  DictAmbClass::Entries lookup_tags(std::string_view key) const;

  // Guessers in declaration order.
  const std::vector<std::unique_ptr<GuessAmbClass>>& guessers() const { return guessers_; }
  // The first guesser of that name, or null.
  const GuessAmbClass* find_guesser(std::string_view name) const;

  // For each name in turn, every guesser of that name in order: the first
  // answer other than -1, with the answering guesser's name stored in
  // *guesser_name (when given); -1 when none answers.
  int32_t guess_by_names(std::string_view word, std::string_view* guesser_name,
                         std::span<const std::string_view> names) const;
  int32_t guess_by_names(std::string_view word, std::string_view* guesser_name,
                         std::span<const std::string> names) const;
  // The same with a list of names ended by a null pointer.
  int32_t guess_by_names(std::string_view word, std::string_view* guesser_name, const char* const* names) const;

 private:
  void build(const LexSystemConfig& config, bool quiet, std::ostream& err);
  bool add_lexicon(const LexiconDecl& decl, bool quiet, std::ostream& err);
  void add_guesser(const GuessDecl& decl, bool quiet, std::ostream& err);

  bool ready_ = false;
  bool guess_is_main_ = false;
  std::array<std::unique_ptr<DictAmbClass>, kLexSlotCount> lexicons_;
  std::vector<std::unique_ptr<GuessAmbClass>> guessers_;
};

// One STRATEGY declaration: id, def (the default class, as text) and the text
// (guesser names separated by blanks, line feeds, carriage returns or tabs);
// none when missing.
struct StrategyDecl {
  std::optional<std::string> id;
  std::optional<std::string> def;
  std::optional<std::string> text;
};

class GuessStrategy {
 public:
  GuessStrategy(std::string name, int32_t default_class) : name_(std::move(name)), default_(default_class) {}

  const std::string& name() const { return name_; }
  int32_t default_class() const { return default_; }
  const std::vector<const GuessAmbClass*>& guessers() const { return guessers_; }
  void add_guesser(const GuessAmbClass* guesser) { guessers_.push_back(guesser); }

  // The first answer other than -1 of the guessers in order, with the
  // guesser's name stored in *guesser_name (when given); the default class
  // when none answers (*guesser_name is then left as it was).
  int32_t guess(std::string_view word, std::string_view* guesser_name = nullptr) const;

 private:
  std::string name_;
  std::vector<const GuessAmbClass*> guessers_;
  int32_t default_;
};

// Builds the strategies declared, in order. A declaration without id or text
// prints "Wrong specification of a guessing strategy\n" and is skipped. The
// default class is the decimal value of def, -1 without def. The text gives at
// most 99 names; each adds the first guesser of that name, and a name without
// a guesser prints "LexSystem: No <name> guesser specified\n" and is left out.
std::vector<GuessStrategy> read_strategies(std::span<const StrategyDecl> decls, const LexSystem& lex,
                                           std::ostream& err = std::cerr);
// From the STRATEGY elements at any depth below element, in document order
// (lexsys_items.cpp).
std::vector<GuessStrategy> read_strategies(const VYL_Item* element, const LexSystem& lex,
                                           std::ostream& err = std::cerr);
// The first strategy of that name, or null.
const GuessStrategy* find_strategy(std::span<const GuessStrategy> strategies, std::string_view name);
