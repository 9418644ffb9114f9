// The lexical system, its guessers and the guessing strategies (see lexsys.h).
#include "tagger/lexicon/lexsys.h"

#include "patterns/utils.h"
#include "tagger/lexicon/guessers.h"
#include "tagger/lexicon/irs.h"

namespace {

// Loads the configured lexicons into slots, builds guessers on top of them, and answers class, tag
// and guess queries by trying sources in a fixed order until one answers. Lexicons come first
// because guessers keep a plain pointer to the GUESS or MAIN lexicon. Strategies in turn keep
// plain pointers to guessers, so the LexSystem has to outlive them. For classes and guesses -1
// means no answer and passes the query on. The order of these ids must match LexSlot, since an
// index here is cast to a slot.
constexpr std::string_view kSlotIds[kLexSlotCount] = {"MAIN", "GUESS", "NNP", "FUNCTION", "TAG", "USR_CLASS", "USR_TAG"};

// A strategy names at most this many guessers.
constexpr int kMaxStrategyNames = 99;

}  // namespace

std::optional<LexSlot> lex_slot_by_id(std::string_view id) {
  for (int i = 0; i < kLexSlotCount; ++i) {
    if (kSlotIds[i] == id) return static_cast<LexSlot>(i);
  }
  return std::nullopt;
}

// ---------------------------------------------------------------------------
// LexSystem

LexSystem::LexSystem(const LexSystemConfig& config, bool quiet, std::ostream& err) { build(config, quiet, err); }

// Members are destroyed in reverse order of declaration, so the guessers go before the lexicons
// they point to.
LexSystem::~LexSystem() = default;

void LexSystem::build(const LexSystemConfig& config, bool quiet, std::ostream& err) {
  for (const LexiconDecl& decl : config.lexicons) {
    // Stopping here leaves ready_ false and no guessers, though lexicons already stored can still
    // be queried.
    if (!add_lexicon(decl, quiet, err)) return;
  }
  // This must be settled after the last lexicon and before the first guesser, because add_guesser
  // asks for the GUESS slot and keeps the pointer it gets.
  guess_is_main_ = !lexicons_[static_cast<int>(LexSlot::GUESS)];
  for (const GuessDecl& decl : config.guessers) add_guesser(decl, quiet, err);
  ready_ = true;
}

// The result tells build whether to go on: an incomplete declaration is skipped and returns true,
// and only an unknown id returns false.
bool LexSystem::add_lexicon(const LexiconDecl& decl, bool quiet, std::ostream& err) {
  if (decl.id.empty() || decl.file.empty()) {
    err << "Wrongly specified lex item\n";
    return true;
  }
  if (!quiet) err << "Reading lexicon " << decl.file << "..." << std::flush;
  // Loading comes before the id check, so an unreadable file throws even when its id is unknown.
  std::unique_ptr<DictAmbClass> lexicon = load_lexicon(decl.file, err);
  if (!quiet) err << "Done\n";
  std::optional<LexSlot> slot = lex_slot_by_id(decl.id);
  if (!slot) {
    err << "Wrong type " << decl.id << " for LEXICON\n"
        << "Use one of : MAIN, GUESS, TOKEN\n";
    return false;
  }
  // A repeated id frees the earlier lexicon, which no guesser can be using yet.
  lexicons_[static_cast<int>(*slot)] = std::move(lexicon);
  return true;
}

void LexSystem::add_guesser(const GuessDecl& decl, bool quiet, std::ostream& err) {
  if (decl.type.empty() || decl.id.empty() || decl.file.empty()) {
    err << "Wrongly specified guess item\n";
    return;
  }
  // May be null when neither GUESS nor MAIN was loaded; AfixDict and DashDict both accept that.
  const DictAmbClass* guess_lexicon = lexicon(LexSlot::GUESS);
  std::unique_ptr<GuessAmbClass> guesser;
  if (decl.type == "PREFIX")
    guesser = std::make_unique<AfixDict>(decl.file, guess_lexicon, false, err);
  else if (decl.type == "SUFFIX")
    guesser = std::make_unique<AfixDict>(decl.file, guess_lexicon, true, err);
  else if (decl.type == "DASH")
    guesser = std::make_unique<DashDict>(decl.file, guess_lexicon, err);
  else if (decl.type == "ENDING")
    guesser = std::make_unique<EndingGuesser>(decl.file, err);
  else {
    err << "Wrong type " << decl.type << " for GUESS\n"
        << "Use one of : PREFIX, SUFFIX, DASH, ENDING\n";
    return;
  }
  if (!quiet) err << "Got  guesser " << decl.file << "  OK\n";
  guesser->set_name(decl.id);
  // Names need not be unique. The vector may grow, but each guesser stays at its own address, so
  // pointers given to strategies remain valid.
  guessers_.push_back(std::move(guesser));
}

const DictAmbClass* LexSystem::lexicon(LexSlot slot) const {
  const int i = static_cast<int>(slot);
  // Only GUESS falls back; other empty slots give null.
  if (slot == LexSlot::GUESS && guess_is_main_) return lexicons_[static_cast<int>(LexSlot::MAIN)].get();
  return lexicons_[i].get();
}

int32_t LexSystem::lookup_class(std::string_view word) const {
  if (const DictAmbClass* user = lexicon(LexSlot::USR_CLASS)) {
    const int32_t c = user->lookup_class(word);
    // Class 0 counts as an answer, so a user entry with a non-numeric value still hides the main
    // lexicon.
    if (c != -1) return c;
  }
  const DictAmbClass* main = lexicon(LexSlot::MAIN);
  return main ? main->lookup_class(word) : -1;
}

DictAmbClass::Entries LexSystem::lookup_tags(std::string_view key) const {
  if (const DictAmbClass* user = lexicon(LexSlot::USR_TAG)) {
    DictAmbClass::Entries found = user->lookup_entries(key);
    // User records replace those of the tag lexicon for this key; the two lists are never merged.
    if (!found.empty()) return found;
  }
  const DictAmbClass* tags = lexicon(LexSlot::TAG);
  return tags ? tags->lookup_entries(key) : DictAmbClass::Entries{};
}

const GuessAmbClass* LexSystem::find_guesser(std::string_view name) const {
  for (const auto& g : guessers_) {
    if (g->name() == name) return g.get();
  }
  return nullptr;
}

int32_t LexSystem::guess_by_names(std::string_view word, std::string_view* guesser_name,
                                  std::span<const std::string_view> names) const {
  // The order of names outranks declaration order: with guessers declared a, b and names b, a,
  // guesser b is asked first. Scanning the whole list for each name, instead of calling
  // find_guesser, lets a second guesser of the same name answer when the first gives -1.
  for (std::string_view name : names) {
    for (const auto& g : guessers_) {
      if (g->name() != name) continue;
      const int32_t c = g->guess(word);
      if (c != -1) {
        // The view points into the guesser's own name, so it is valid only while that guesser
        // lives and keeps its name.
        if (guesser_name) *guesser_name = g->name();
        return c;
      }
    }
  }
  return -1;
}

int32_t LexSystem::guess_by_names(std::string_view word, std::string_view* guesser_name,
                                  std::span<const std::string> names) const {
  // These views borrow the caller's strings, which outlast the call.
  std::vector<std::string_view> list(names.begin(), names.end());
  return guess_by_names(word, guesser_name, list);
}

int32_t LexSystem::guess_by_names(std::string_view word, std::string_view* guesser_name,
                                  const char* const* names) const {
  std::vector<std::string_view> list;
  // A null list is treated as an empty one and gives -1.
  for (; names && *names; ++names) list.emplace_back(*names);
  return guess_by_names(word, guesser_name, list);
}

// ---------------------------------------------------------------------------
// Strategies

int32_t GuessStrategy::guess(std::string_view word, std::string_view* guesser_name) const {
  for (const GuessAmbClass* g : guessers_) {
    const int32_t c = g->guess(word);
    if (c != -1) {
      if (guesser_name) *guesser_name = g->name();
      return c;
    }
  }
  // Leaving *guesser_name untouched means a caller must preset it to tell a default from a
  // guesser's answer.
  return default_;
}

std::vector<GuessStrategy> read_strategies(std::span<const StrategyDecl> decls, const LexSystem& lex,
                                           std::ostream& err) {
  std::vector<GuessStrategy> strategies;
  for (const StrategyDecl& decl : decls) {
    if (!decl.id || !decl.text) {
      err << "Wrong specification of a guessing strategy\n";
      continue;
    }
    // A missing def gives -1, but one without leading digits gives 0.
    GuessStrategy strategy(*decl.id, decl.def ? parse_class_number(*decl.def) : -1);
    char* names[kMaxStrategyNames] = {};
    const int n = tokenize_string(decl.text->c_str(), names, kMaxStrategyNames);
    for (int i = 0; i < n; ++i) {
      // With duplicate names only the first guesser is added, unlike guess_by_names, which asks
      // them all.
      if (const GuessAmbClass* g = lex.find_guesser(names[i]))
        strategy.add_guesser(g);
      else
        err << "LexSystem: No " << names[i] << " guesser specified\n";
    }
    // The token strings are released here, which is fine because the strategy holds guesser
    // pointers and not these names.
    free_char_array(names, n);
    // A strategy is kept even when none of its names was found; it then answers its default class
    // for every word.
    strategies.push_back(std::move(strategy));
  }
  return strategies;
}

const GuessStrategy* find_strategy(std::span<const GuessStrategy> strategies, std::string_view name) {
  for (const GuessStrategy& s : strategies) {
    // The result points into the caller's sequence, so growing or destroying that sequence
    // invalidates it.
    if (s.name() == name) return &s;
  }
  return nullptr;
}
