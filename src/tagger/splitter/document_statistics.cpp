// DocumentStatistics: adds and look-ups of token sequences in a trie that is
// replaced for every document.
#include "tagger/splitter/document_statistics.h"

#include <algorithm>
#include <iterator>

#include "tagger/lexicon/trie_key.h"
#include "tagger/tokens/ttoken.h"

namespace {

// A key for the trie that refers to the tokens instead of copying them; the vector must outlive
// the call it is passed to.
struct TokenSpan {
  const std::vector<TToken*>* tokens;
  size_t start;
};

const char* span_symbol(const TokenSpan& span, int i) {
  return (*span.tokens)[span.start + static_cast<size_t>(i)]->text();
}

// Categories are stored as their numbers in this list and handed out as the
// addresses of the constants (arrays, so that every use refers to one object).
constexpr const char* kCategories[] = {statistics_category::kGoodAbbr,       statistics_category::kBadAbbr,
                                       statistics_category::kGoodAbbrBigram, statistics_category::kBadAbbrBigram,
                                       statistics_category::kNnpSequence,    statistics_category::kComSequence};

// Compares addresses first, which settles the usual case of a caller passing one of the constants,
// and contents only after that. An unknown text gives -1, which add and add_parts take as nothing
// to count.
int32_t category_number(const char* category) {
  for (int32_t k = 0; k < static_cast<int32_t>(std::size(kCategories)); ++k)
    if (category == kCategories[k]) return k;
  for (int32_t k = 0; k < static_cast<int32_t>(std::size(kCategories)); ++k)
    if (std::string_view(category) == kCategories[k]) return k;
  return -1;
}

// Must stay the index of kComSequence in kCategories, counted from 0; reordering that list without
// changing this would send another category to the word table.
constexpr int32_t kComSequenceNumber = 5;

// add and lookup both form the word table's key here, so a token without text is found under the
// same symbol it was counted under.
std::string_view symbol_of(const TToken& token) {
  return token.text() ? std::string_view(token.text(), token.text_length()) : trie_key::kEmptySymbol;
}

}  // namespace

DocumentStatistics::DocumentStatistics() { clear(); }

DocumentStatistics::~DocumentStatistics() = default;

// Both stores are replaced together, otherwise single words of the previous document would still
// be found. The constructor relies on this to create the trie.
void DocumentStatistics::clear() {
  trie_ = std::make_unique<Trie>(false, kInitialBuckets);
  common_words_.clear();
}


void DocumentStatistics::add(const std::vector<TToken*>& tokens, int i, int n, const char* category) {
  if (i < 0 || n <= 0 || static_cast<size_t>(i) + static_cast<size_t>(n) > tokens.size()) return;
  const int32_t number = category_number(category);
  if (number < 0) return;
  // Only single words go to the table; longer com-sequences stay in the trie. The return keeps a
  // word out of the trie, where lookup would report it a second time.
  if (number == kComSequenceNumber && n == 1) {
    common_words_.add(symbol_of(*tokens[static_cast<size_t>(i)]));
    return;
  }
  trie_->insert(TokenSpan{&tokens, static_cast<size_t>(i)}, n, span_symbol, number);
}

void DocumentStatistics::add_parts(const std::vector<TToken*>& tokens, int i, int n, const char* category,
                                   const SkipTest& skip) {
  if (i < 0 || n < 2 || static_cast<size_t>(i) + static_cast<size_t>(n) > tokens.size()) return;
  symbols_.clear();
  for (int k = 0; k < n; ++k) {
    const char* text = tokens[static_cast<size_t>(i + k)]->text();
    // The view keeps the address of the token's own text; the skip test in sequence_statistics
    // recognises words by that address, so a copy would not do.
    symbols_.push_back(text ? std::string_view(text) : trie_key::kEmptySymbol);
  }
  const int32_t number = category_number(category);
  if (number < 0) return;
  trie_->insert_parts(symbols_, number, skip);
}

// The result is a member that the next lookup overwrites, so finish with it or copy it first.
const std::vector<DocumentStatistics::Match>& DocumentStatistics::lookup(const std::vector<TToken*>& tokens, int i) {
  matches_.clear();
  if (i < 0 || static_cast<size_t>(i) >= tokens.size()) return matches_;
  // No search needs to go deeper than the longest stored sequence: with 10 tokens left and a
  // longest key of 3, n is 3. The lower bound of 0 keeps a negative length from turning into a
  // huge size_t.
  const size_t longest = static_cast<size_t>(std::max<int32_t>(trie_->longest_key(), 0));
  const int n = static_cast<int>(std::min(tokens.size() - static_cast<size_t>(i), longest));
  if (n > 0) {
    trie_->search(TokenSpan{&tokens, static_cast<size_t>(i)}, n, span_symbol, found_);
    for (const TTrieMatch<int32_t>& m : found_)
      if (m.value) matches_.push_back(Match{m.length, kCategories[*m.value], m.count});
  }
  // Appended last because its length is 1, which keeps the deepest-first order.
  if (!common_words_.empty()) {
    const int32_t count = common_words_.count(symbol_of(*tokens[static_cast<size_t>(i)]));
    if (count > 0) matches_.push_back(Match{1, statistics_category::kComSequence, count});
  }
  return matches_;
}
