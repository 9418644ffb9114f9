// DocumentStatistics: adds and look-ups of token sequences in a trie that is
// replaced for every document.
#include "tagger/splitter/document_statistics.h"

#include <algorithm>

#include "tagger/lexicon/trie_key.h"
#include "tagger/tokens/ttoken.h"

namespace {

struct TokenSpan {
  const std::vector<TToken*>* tokens;
  size_t start;
};

const char* span_symbol(const TokenSpan& span, int i) {
  return (*span.tokens)[span.start + static_cast<size_t>(i)]->text();
}

// Categories are stored as the addresses of the constants (arrays, so that
// every use refers to one object); a category text
// from elsewhere is mapped onto the constant of the same text.
const char* canonical(const char* category) {
  using namespace statistics_category;
  for (const char* c : {kGoodAbbr, kBadAbbr, kGoodAbbrBigram, kBadAbbrBigram, kNnpSequence, kComSequence})
    if (category == c || std::string_view(category) == c) return c;
  return category;
}

}  // namespace

DocumentStatistics::DocumentStatistics() { clear(); }

DocumentStatistics::~DocumentStatistics() = default;

void DocumentStatistics::clear() { trie_ = std::make_unique<Trie>(false, kBuckets); }

void DocumentStatistics::add(const std::vector<TToken*>& tokens, int i, int n, const char* category) {
  if (i < 0 || n <= 0 || static_cast<size_t>(i) + static_cast<size_t>(n) > tokens.size()) return;
  trie_->insert(TokenSpan{&tokens, static_cast<size_t>(i)}, n, span_symbol, canonical(category));
}

void DocumentStatistics::add_parts(const std::vector<TToken*>& tokens, int i, int n, const char* category,
                                   const SkipTest& skip) {
  if (i < 0 || n < 2 || static_cast<size_t>(i) + static_cast<size_t>(n) > tokens.size()) return;
  symbols_.clear();
  for (int k = 0; k < n; ++k) {
    const char* text = tokens[static_cast<size_t>(i + k)]->text();
    symbols_.push_back(text ? std::string_view(text) : trie_key::kEmptySymbol);
  }
  trie_->insert_parts(symbols_, canonical(category), skip);
}

const std::vector<DocumentStatistics::Match>& DocumentStatistics::lookup(const std::vector<TToken*>& tokens, int i) {
  matches_.clear();
  if (i < 0 || static_cast<size_t>(i) >= tokens.size()) return matches_;
  const size_t longest = static_cast<size_t>(std::max<int32_t>(trie_->longest_key(), 0));
  const int n = static_cast<int>(std::min(tokens.size() - static_cast<size_t>(i), longest));
  if (n <= 0) return matches_;
  trie_->search(TokenSpan{&tokens, static_cast<size_t>(i)}, n, span_symbol, found_);
  for (const TTrieMatch<const char*>& m : found_)
    if (m.value) matches_.push_back(Match{m.length, *m.value, m.count});
  return matches_;
}
