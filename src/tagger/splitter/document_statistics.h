// DocumentStatistics: what the first pass saw of token sequences in the
// current document element.
//
// Each entry is a sequence of token texts (a token without text counts as
// "<empty>") with a count per category: how often a candidate was seen in a
// context that proves or refutes it as an abbreviation, and how often a word
// or sequence was seen capitalised where capitalisation tells something or
// written in lower case. Texts are compared without regard to letter case.
// `clear` starts the next document with empty statistics.
//
// Sequences live in a trie of token sequences, except the commonest entry
// of all: a single word seen in lower case ("com-sequence" of one token),
// added for nearly every word of the first pass. Those are counted in a
// table of words (WordCounts, letter case folded as the trie folds its
// symbols), and a look-up adds the word's entry to the trie's matches, so
// the answers are the same as if the trie held them.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "tagger/lexicon/trie_part_order.h"
#include "tagger/splitter/word_counts.h"

class TToken;

namespace statistics_category {
inline constexpr char kGoodAbbr[] = "good_abbr";
inline constexpr char kBadAbbr[] = "bad_abbr";
inline constexpr char kGoodAbbrBigram[] = "good_abbr_bigram";
inline constexpr char kBadAbbrBigram[] = "bad_abbr_bigram";
inline constexpr char kNnpSequence[] = "nnp-sequence";
inline constexpr char kComSequence[] = "com-sequence";
}  // namespace statistics_category

class DocumentStatistics {
 public:
  using Trie = TTriePartOrder<int32_t>;  // values: category numbers
  // The table starts small and doubles as it fills: most documents are
  // short, and a new table is made for every document.
  static constexpr int kInitialBuckets = 1024;

  // One stored sequence starting at the looked-up position.
  struct Match {
    int length;
    const char* category;  // one of statistics_category (same address)
    int count;
  };
  using SkipTest = Trie::SkipTest;

  DocumentStatistics();
  ~DocumentStatistics();

  void clear();

  // Adds one to category's count for tokens[i .. i+n) (category: one of
  // statistics_category; other texts are not counted).
  void add(const std::vector<TToken*>& tokens, int i, int n, const char* category);
  // Adds one to category's count for every part of tokens[i .. i+n) that is
  // left when tokens are left out (skippable tokens are trimmed from the
  // ends of the parts).
  void add_parts(const std::vector<TToken*>& tokens, int i, int n, const char* category, const SkipTest& skip);
  // The stored sequences that start at i (at most as long as the longest
  // stored one), deepest first.
  const std::vector<Match>& lookup(const std::vector<TToken*>& tokens, int i);

  int32_t longest() const {
    const int32_t trie_longest = trie_->longest_key();
    return common_words_.empty() || trie_longest > 1 ? trie_longest : 1;
  }

 private:
  std::unique_ptr<Trie> trie_;
  WordCounts common_words_;  // one-word com-sequence entries
  std::vector<TTrieMatch<int32_t>> found_;
  std::vector<Match> matches_;
  std::vector<std::string_view> symbols_;
};
