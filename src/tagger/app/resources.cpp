// load_resources (see resources.h): the resource file element by element.
#include "tagger/app/resources.h"

#include <cstdio>
#include <cstring>
#include <optional>

#include "fsa/fsa_file.h"
#include "patterns/document_io.h"
#include "patterns/equery.h"
#include "patterns/utils.h"
#include "tagger/lexicon/lexsys_items.h"
#include "tagger/app/splitter_setup.h"
#include "tagger/pos/tagger_settings.h"

namespace {

// A resource document opened at its first element that a query selects;
// the element and the doctype its pools belong to are freed together.
class ResourceDocument {
 public:
  // The query runs in the initializer list and fills doctype_ through the pointer as a side
  // effect. Where no element matches, root() gives null, which load_resources checks.
  ResourceDocument(const char* file, const char* query)
      : item_(GetInitItemAndDoctype(file, query, nullptr, &doctype_)) {}
  // The element goes before the doctype, since its pools belong to that doctype.
  ~ResourceDocument() {
    FreeItem(item_);
    if (doctype_) FreeDoctype(doctype_);
  }
  // A copy would free the same element and doctype a second time.
  ResourceDocument(const ResourceDocument&) = delete;
  ResourceDocument& operator=(const ResourceDocument&) = delete;
  VYL_Item* root() const { return item_; }

 private:
  // Must stay declared before item_. Members are initialized in declaration order, so if it came
  // later its nullptr initializer would wipe out the doctype just stored by GetInitItemAndDoctype,
  // and the destructor would not free it.
  VYL_Doctype_I* doctype_ = nullptr;
  VYL_Item* item_;
};

// Because it never returns, callers may use a pointer right after their null check, and
// load_lexical_system may end in a catch block without a return value. The message is printed as
// it stands, so it has to bring its own line feed.
[[noreturn]] void fail(const std::string& message, int status = kExitConfig) {
  throw ResourceError(message, status);
}

VYL_Item* find_below(VYL_Item* root, const char* name) {
  return RetrieveItem(root, (std::string(".*/") + name).c_str());
}

// Opens the file only to learn whether that works, so that callers can report a missing file
// separately from one with the wrong content.
bool readable(const std::string& file) {
  if (FILE* f = std::fopen(file.c_str(), "rb")) {
    std::fclose(f);
    return true;
  }
  return false;
}

// The tokenizer: a compiled automaton file named by QXTOK's redirect, else
// the FSA rules below the QXTOK element of the redirect file (a resource
// file) or, without redirect, of the resource file itself.
std::unique_ptr<FSA_Tokenizer> load_tokenizer(VYL_Item* root) {
  VYL_Item* qxtok = find_below(root, "QXTOK");
  if (!qxtok) fail("No QXTOK spec found\n");
  std::optional<std::string> redirect = element_attribute(qxtok, "redirect");
  if (redirect) {
    try {
      // The compiled form is tried first. Its constructor reports trouble by throwing a C string,
      // and only the text kNotCompiledFsa lets control go on to the rules reading below.
      return std::make_unique<FSA_Tokenizer>(*redirect);
    } catch (const char* message) {
      // A file that is no compiled automaton is read as rules; one with the
      // cookie but a damaged automaton is an error.
      if (std::strcmp(message, kNotCompiledFsa) != 0) fail(*redirect + ": " + message + "\n");
    }
    // Checked before the file is opened as a document, so that a missing file ends in a
    // ResourceError with its name in the message.
    if (!readable(*redirect)) fail("Can't open the tokenizer file " + *redirect + "\n");
    // Freed when this block is left, which is after the tokenizer has been built from the element
    // inside it.
    ResourceDocument redirected(redirect->c_str(), ".*/QXTOK");
    VYL_Item* fsa = find_below(redirected.root(), "FSA");
    if (!fsa) fail("No FSA spec found\n");
    return std::make_unique<FSA_Tokenizer>(fsa);
  }
  VYL_Item* fsa = find_below(qxtok, "FSA");
  if (!fsa) fail("No FSA spec found\n");
  return std::make_unique<FSA_Tokenizer>(fsa);
}

// Turns the C string thrown by the LexSystem constructor into a ResourceError, the one exception
// type main catches around load_resources.
std::unique_ptr<LexSystem> load_lexical_system(VYL_Item* root) {
  VYL_Item* lexsyst = find_below(root, "LEXSYST");
  if (!lexsyst) fail("no LEXSYST specs found\n", kExitConfig);
  try {
    return std::make_unique<LexSystem>(lexsyst, true);
  } catch (const char* message) {
    fail(std::string(message) + "\n");
  }
}

// Needs c.lex to be set, because the strategies are read against the lexical system.
void load_splitter(VYL_Item* root, TaggerComponents& c) {
  VYL_Item* qxsplit = find_below(root, "QXSPLIT");
  if (!qxsplit) fail("no QXSPLIT/LEXICON specs found\n");
  c.split_strategies = read_strategies(qxsplit, *c.lex);
  // Points into c.split_strategies, so that vector must not be changed or reassigned afterwards
  // without finding the strategy again.
  c.known = find_strategy(c.split_strategies, "Known");
  if (!c.known) fail("Known word guessing is not initialized\n");
  VYL_Item* lexicon = RetrieveItem(root, ".*/QXSPLIT/LEXICON");
  if (!lexicon) fail("no QXSPLIT/LEXICON specs found\n");
  const std::string file = element_text(lexicon).value_or("");
  // The cookie test comes first and readability is looked at only once it has failed, to choose
  // between "can't open" and "not compiled" as the message.
  if (!is_cookie_file(file.c_str(), "COMPILED TRIE")) {
    if (!readable(file)) fail("Can't open compiled file : " + file + "\n");
    fail("QXSPLIT/LEXICON must be compiled firts\n");
  }
  c.splitter = std::make_unique<SentenceSplitter>(load_splitter_trie(file));
}

// A blank-separated tag list attribute of QXPOS, at most
// kMaxTagListNames names.
std::vector<std::string> read_tag_list(VYL_Item* qxpos, const char* attribute,
                                       const char* missing) {
  // Only a missing attribute is an error, reported with the caller's text. An attribute that
  // yields no words gives an empty list.
  std::optional<std::string> text = element_attribute(qxpos, attribute);
  if (!text) fail(missing);
  constexpr int kMax = tagger_settings::kMaxTagListNames;
  std::vector<std::string> tags;
  char* words[kMax] = {};
  int n = tokenize_string(text->c_str(), words, kMax);
  // Copied into strings of their own before free_char_array releases the words.
  for (int i = 0; i < n; ++i) tags.emplace_back(words[i]);
  free_char_array(words, kMax);
  return tags;
}

// The MODEL elements below QXPOS, each filling the slot of its id.
TaggerModelFiles read_model_files(VYL_Item* qxpos) {
  TaggerModelFiles files;
  struct Slot {
    const char* id;
    std::string TaggerModelFiles::*file;
  };
  // Maps each id to a member of TaggerModelFiles through a pointer to member: a MODEL with id
  // "transit-bi" and text "bi.dat" sets files.bigram to "bi.dat". A new kind of model needs a row
  // here and an entry in the readability check of load_tagging_resources.
  static const Slot kSlots[] = {
      {"observ", &TaggerModelFiles::observation},
      {"transit-tri", &TaggerModelFiles::transition},
      {"transit-bi", &TaggerModelFiles::bigram},
      {"transit-uni", &TaggerModelFiles::unigram},
      {"observ-wrd", &TaggerModelFiles::word_observation},
      {"observ-acap", &TaggerModelFiles::capital_observation},
  };
  // An id without a row is passed over silently, and when an id occurs twice the later element
  // wins. The type has to be present and not empty, but its value is not used here.
  for (const VYL_Item* model : elements_below(qxpos, "MODEL")) {
    std::optional<std::string> type = element_attribute(model, "type");
    std::optional<std::string> id = element_attribute(model, "id");
    std::optional<std::string> file = element_text(model);
    if (!type || type->empty() || !id || id->empty() || !file || file->empty()) {
      std::fputs("Wrongly specified model item\n", stderr);
      // An incomplete element is reported and skipped without ending the run, so its slot stays
      // empty.
      continue;
    }
    for (const Slot& s : kSlots)
      if (*id == s.id) files.*s.file = *file;
  }
  return files;
}

void load_tagging_resources(VYL_Item* root, const ResourceRequest& request,
                            TaggerComponents& c) {
  // Both come from the earlier steps of load_resources, so this function has to be called after
  // load_lexical_system and load_splitter.
  if (!c.lex || !c.splitter) fail("for tagging you must define Lexical System and Splitter\n");
  VYL_Item* qxpos = find_below(root, "QXPOS");
  if (!qxpos) fail("no QXPOS specs found\n");
  c.tagger_strategies = read_strategies(qxpos, *c.lex);
  // These tags and the strategies selected below go to process-wide settings and not into c, so a
  // second load would replace them for every user in the process.
  tagger_settings::set_terminal_tags(
      read_tag_list(qxpos, "terminal-tags", "QXPOS: no terminal tags specified\n"));
  tagger_settings::set_capital_tags(
      read_tag_list(qxpos, "capital-tags", "QXPOS: no capital tags specified\n"));
  // Without a "Default" strategy the features cannot be computed (reported).
  if (!tagger_settings::select_strategies(c.tagger_strategies)) fail("");
  // Learning without tagging stops here: it needs the strategies and tags but no models.
  if (!request.tagger) return;
  c.models = read_model_files(qxpos);
  const TaggerModelFiles& m = c.models;
  // A slot left empty is skipped, so leaving out a model is not an error at this point; only a
  // named file must be readable.
  for (const std::string* file : {&m.transition, &m.observation, &m.bigram, &m.unigram,
                                  &m.word_observation, &m.capital_observation})
    if (!file->empty() && !readable(*file)) fail("Can't open model file " + *file + "\n");
  try {
    auto tagger = std::make_unique<InterpolatedTrigramPosEnhansedForNNP>(m, *c.lex);
    // Taken before the move, which leaves the local pointer null. The models are kept so that
    // build_worker_taggers can make more taggers without reading the files again.
    c.loaded_models = tagger->models();
    c.tagger = std::move(tagger);
  } catch (const char* message) {
    std::string text = message;
    // The thrown text may or may not end in a line feed, and ResourceError promises one. The empty
    // test must come first, since back() on an empty string is undefined.
    if (text.empty() || text.back() != '\n') text += '\n';
    fail(text);
  }
}

}  // namespace

// The order is fixed: the splitter step uses c.lex, and the tagging step uses both c.lex and
// c.splitter. Parts are stored in c as they are built, so after an exception c holds those
// finished so far and should not be used for a run.
void load_resources(const char* resource_file, const ResourceRequest& request,
                    TaggerComponents& c) {
  // Stays alive to the end of the function, because root and the elements found below it belong to
  // this document.
  ResourceDocument resources(resource_file, ".*/QXTOOLS");
  VYL_Item* root = resources.root();
  if (!root) fail("no spec found\n");
  if (request.tokenizer) c.tokenizer = load_tokenizer(root);
  c.lex = load_lexical_system(root);
  load_splitter(root, c);
  if (request.tagger || request.learn) load_tagging_resources(root, request, c);
}

// Sets the splitter and nothing else, so the other members of c keep what they had; a worker's
// tagger comes from build_worker_taggers.
void load_worker_components(const SentenceSplitter& loaded, TaggerComponents& c) {
  c.splitter = std::make_unique<SentenceSplitter>(loaded.lexicon().index());
}

// Every entry must already point to a TaggerComponents. A tagger that an entry already holds is
// replaced.
void build_worker_taggers(std::vector<std::unique_ptr<TaggerComponents>>& workers, const TaggerModels& models,
                          const LexSystem& lex) {
  for (auto& c : workers) c->tagger = std::make_unique<InterpolatedTrigramPosEnhansedForNNP>(models, lex);
}
