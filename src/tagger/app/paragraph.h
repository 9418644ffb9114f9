// The work on one paragraph: its token elements read into a token list,
// the splitter's statistics (first pass) or decisions (second pass), the
// period rules or the tagger, the decisions written as attributes, titles
// and sentences wrapped; then, with -std_form, the merge of abbreviation
// periods into their words.  In learn mode the second pass writes training
// events instead of attributes.
//
// One ParagraphProcessor serves a whole stream: its token list and merge
// buffer are reused from paragraph to paragraph.  When worker threads split
// and tag, the second pass is cut in two: the token work (decide_tokens,
// on a worker's own splitter and tagger, touching no item) and the writing
// back (write_decisions, in the thread that owns the document).
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "patterns/equery.h"
#include "tagger/app/pipeline.h"
#include "tagger/tokens/token_list.h"

class QXPos;
class SentenceSplitter;

// What a token element gives its token.
struct TokenSource {
  VYL_Item* element = nullptr;
  const char* text = nullptr;
  const char* white_space = nullptr;
  bool inner_period = false;  // below the paragraph's child, an element after it
};

// The attribute values of one token as the decisions give them, taken
// before the boundary marking changes its period type and capitalisation.
// Writing them back reads these and the marks below only (kept side by
// side, not in the tokens of another thread).
struct TokenDecisions {
  VYL_Item* element = nullptr;
  const char* abbreviation = nullptr;
  const char* period = nullptr;
  const char* start = nullptr;
  const char* capitalisation = nullptr;
  const char* evidence = nullptr;
  const char* tag = nullptr;
  bool title = false;
};

// Where one token stands among the sentences, after the boundary marking.
struct SentenceMark {
  VYL_Item* element = nullptr;
  bool start = false;
  bool end = false;
};

struct ParagraphSetup {
  TaggerComponents* components = nullptr;
  bool tagging = false;  // the components' tagger tags
  const AnnotationNames* names = nullptr;
  VYL_Doctype_I* doctype = nullptr;
  KORB_EQuery token_query = nullptr;
  StreamFlags flags;
  FILE* training = nullptr;  // learn mode: where the events go
};

class ParagraphProcessor {
 public:
  explicit ParagraphProcessor(const ParagraphSetup& setup) : setup_(setup) {}
  ParagraphProcessor(const ParagraphProcessor&) = delete;
  ParagraphProcessor& operator=(const ParagraphProcessor&) = delete;

  // pass 0 gathers statistics, pass 1 decides and writes.
  void process_paragraph(VYL_Item* paragraph, int pass);
  // The -std_form merge over a paragraph after its second pass.
  void merge_std_form(VYL_Item* paragraph);
  // Set once writing a training event failed.
  bool training_failed() const { return training_failed_; }

  // The token list of a paragraph (its texts borrowed from the elements),
  // made in two steps: what the elements give (collect_tokens, in the
  // thread that owns the document), and the tokens made from that with a
  // lexical system and known-word strategy (build_tokens, in any thread).
  void read_tokens(VYL_Item* paragraph, TokenList& tokens);
  void collect_tokens(VYL_Item* paragraph, std::vector<TokenSource>& sources) const;
  static void build_tokens(const std::vector<TokenSource>& sources, const LexSystem& lex,
                           const GuessStrategy& known, TokenList& tokens);
  // build_tokens with the stream's own lexical system.
  void build_tokens(const std::vector<TokenSource>& sources, TokenList& tokens) const {
    build_tokens(sources, *setup_.components->lex, *setup_.components->known, tokens);
  }
  // The second pass up to the writing, on a splitter and a tagger (or none)
  // that only the calling thread uses; reads the tokens' elements but
  // changes none.  decisions and (when sentences are marked) marks get one
  // entry per token.
  void decide_tokens(TokenList& tokens, SentenceSplitter& splitter, QXPos* tagger,
                     std::vector<TokenDecisions>& decisions,
                     std::vector<SentenceMark>& marks) const;
  // The writing of the second pass: attributes, titles and sentences.
  void write_decisions(VYL_Item* paragraph, const std::vector<TokenDecisions>& decisions,
                       const std::vector<SentenceMark>& marks) const;

 private:
  void resolve_periods_without_tagger(TokenList& tokens) const;
  void tag_tokens(TokenList& tokens, QXPos& tagger) const;
  TokenDecisions decisions_of(const TToken& t) const;
  static void marks_of(const TokenList& tokens, std::vector<SentenceMark>& marks);
  void write_attributes(const std::vector<TokenDecisions>& decisions) const;
  void prepare_boundaries(TokenList& tokens) const;
  void wrap_sentences(VYL_Item* paragraph, const std::vector<SentenceMark>& marks) const;
  void write_training();

  ParagraphSetup setup_;
  TokenList tokens_;
  std::vector<TokenSource> sources_;
  std::vector<TokenDecisions> decisions_;
  std::vector<SentenceMark> marks_;
  std::string merge_buffer_;
  bool training_failed_ = false;
};
