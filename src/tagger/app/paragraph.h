// The work on one paragraph: its token elements read into a token list,
// the splitter's statistics (first pass) or decisions (second pass), the
// period rules or the tagger, the decisions written as attributes, titles
// and sentences wrapped; then, with -std_form, the merge of abbreviation
// periods into their words.  In learn mode the second pass writes training
// events instead of attributes.
//
// One ParagraphProcessor serves a whole stream: its token list and merge
// buffer are reused from paragraph to paragraph.
#pragma once

#include <cstdio>
#include <string>

#include "patterns/equery.h"
#include "tagger/app/pipeline.h"
#include "tagger/tokens/token_list.h"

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

 private:
  void read_tokens(VYL_Item* paragraph);
  void resolve_periods_without_tagger();
  void tag_tokens();
  void write_attributes();
  void prepare_boundaries();
  void wrap_sentences(VYL_Item* paragraph);
  void write_training();

  ParagraphSetup setup_;
  TokenList tokens_;
  std::string merge_buffer_;
  bool training_failed_ = false;
};
