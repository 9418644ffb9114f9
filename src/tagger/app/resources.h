// Building sentag's components from its resource file (root element
// QXTOOLS): the tokenizer (QXTOK), the lexical system (LEXSYST), the
// known-word strategy and the sentence splitter with its compiled lexicon
// (QXSPLIT), and for tagging the tagger's strategies, terminal and capital
// tags (QXPOS) and its models (MODEL below QXPOS).
//
// Each element is looked up with ".*/NAME" below the first QXTOOLS element,
// so it may stand at any depth; the first match counts.  A configuration
// the run cannot work with throws ResourceError, whose text is the message
// to print (already ending in a line feed) and whose status is the exit
// status.  Everything is checked before the first document is opened, so a
// failing run writes no output.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "fsa/fsa_tokenizer.h"
#include "tagger/lexicon/lexsys.h"
#include "tagger/pos/interpolated_pos.h"
#include "tagger/pos/qx_pos.h"
#include "tagger/splitter/sentence_splitter.h"

class ResourceError : public std::runtime_error {
 public:
  ResourceError(const std::string& message, int status)
      : std::runtime_error(message), status_(status) {}
  int status() const { return status_; }

 private:
  int status_;
};

// What the run needs built.  The lexical system, the known-word strategy
// and the splitter are always built.
struct ResourceRequest {
  bool tokenizer = false;
  bool tagger = false;
  bool learn = false;
};

// Everything load_resources builds; members are destroyed in reverse order,
// so the users of the lexical system go before it.
struct TaggerComponents {
  std::unique_ptr<LexSystem> lex;
  std::unique_ptr<FSA_Tokenizer> tokenizer;
  std::vector<GuessStrategy> split_strategies;
  const GuessStrategy* known = nullptr;  // "Known" among split_strategies
  std::unique_ptr<SentenceSplitter> splitter;
  // Read when tagging or learning.
  // The terminal and capital tags go to tagger_settings.
  std::vector<GuessStrategy> tagger_strategies;
  TaggerModelFiles models;  // named by the MODEL elements
  std::unique_ptr<QXPos> tagger;
  TaggerModels loaded_models;  // the models of tagger, for more taggers over them
};

// Exit status of configuration errors.
inline constexpr int kExitConfig = 1;

// Builds what was requested from the resource file; throws ResourceError.
// The resource file that cannot be opened or holds no QXTOOLS element ends
// the program as GetInitItem does.
void load_resources(const char* resource_file, const ResourceRequest& request,
                    TaggerComponents& components);

// The splitter a worker thread splits with, of its own (it keeps the
// document statistics): a splitter on the lexicon of loaded (shared
// read-only).  The lexical system, the strategies and the process-wide
// tagger settings of load_resources are shared (their look-ups are safe
// side by side).
void load_worker_components(const SentenceSplitter& loaded, TaggerComponents& c);
// A tagger of each worker's own over the loaded models (shared, not read
// again: each thread queries them in a state of its own) and lex.
void build_worker_taggers(std::vector<std::unique_ptr<TaggerComponents>>& workers, const TaggerModels& models,
                          const LexSystem& lex);
