// SentenceSplitter: construction, the paragraph in hand, and the order of the
// steps in the two passes.
#include "tagger/splitter/sentence_splitter.h"

SentenceSplitter::SentenceSplitter(std::unique_ptr<LexiconTrie> lexicon) : lexicon_(std::move(lexicon)) {}

SentenceSplitter::SentenceSplitter(std::shared_ptr<const SplitterLexicon::Index> lexicon)
    : lexicon_(std::move(lexicon)) {}

SentenceSplitter::~SentenceSplitter() = default;

void SentenceSplitter::start_document() { statistics_.clear(); }

void SentenceSplitter::set_paragraph(TokenList& paragraph) {
  // The boundary marking runs over the list the decisions were just taken
  // on; its tokens and their lexicon entries are known already.
  if (list_ == &paragraph && list_id_ == paragraph.id() && list_version_ == paragraph.version()) return;
  list_ = &paragraph;
  list_id_ = paragraph.id();
  list_version_ = paragraph.version();
  tokens_.clear();
  texts_.clear();
  for (TToken& t : paragraph) {
    tokens_.push_back(&t);
    texts_.push_back(t.text() ? std::string_view(t.text(), t.text_length()) : std::string_view());
  }
  lexicon_.set_paragraph(tokens_, texts_);
  prepare_walks();
}

int SentenceSplitter::lexicon_match(const std::string& category, int i, SplitterLexicon::Mode mode) const {
  return lexicon_.match(tokens_, i, category, mode);
}

void SentenceSplitter::gather_statistics(TokenList& paragraph) {
  set_paragraph(paragraph);
  capitals_context(0, size());
  abbreviations_first_pass();
  pattern_step();
  capitals_context_per_stretch();
  capitalised_words(false);
  sequence_statistics();
}

void SentenceSplitter::decide_paragraph(TokenList& paragraph, bool final_pass) {
  set_paragraph(paragraph);
  capitals_context(0, size());
  abbreviations_second_pass(final_pass);
  pattern_step();
  capitals_context_per_stretch();
  capitalised_words(final_pass);
  pattern_step();
}
