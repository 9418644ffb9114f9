// SplitterLexicon: the splitter's lexicon of word sequences with categories,
// and the per-paragraph table of what it holds at each position.
//
// An entry is a sequence of one or more tokens (one trie symbol per token)
// with one or more category texts. The splitter asks at a position for the
// longest entry of a category that starts there; the categories it asks for
// are the fixed set below ("abbreviation" matched as a prefix of the stored
// category, the others exactly). Since the tokens of a paragraph do not change
// while it is analysed, every position is looked up once when the paragraph
// is set, and the questions are answered from that table.
//
// Most words of a text begin no entry at all; a bit set of the hashes of
// every first token of an entry lets those positions go without a trie
// search. Most of the others begin one-token entries only; their categories
// are kept by first token, so only tokens that may begin a longer entry are
// searched in the trie. The categories of every value record are worked out
// once.  All of that (the Index) is read-only after it is built, so the
// splitters of several threads share one; the per-paragraph table and the
// look-up scratch are each splitter's own.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "tagger/lexicon/trie.h"

class TToken;

namespace splitter_category {
enum Id : int {
  kAbbreviation,  // any category beginning with "abbreviation"
  kSentEndPunct,
  kSentStartPunct,
  kSureSentenceStarters,
  kSentenceEnders,
  kCapSeqConnectors,
  kCapSeqInternals,
  kComSequence,
  kNnpSequence,
  kQuotedSpeechWords,
  kProperNameSentenceStarters,
  kCount
};
// The category text (for kAbbreviation, the prefix).
const char* name(Id id);
}  // namespace splitter_category

class SplitterLexicon {
 public:
  using Trie = TTrie<const char*>;
  enum class Mode { Exact, Prefix };

  class Index;

  explicit SplitterLexicon(std::unique_ptr<Trie> trie);
  // Shares the index of another lexicon.
  explicit SplitterLexicon(std::shared_ptr<const Index> index);
  ~SplitterLexicon();

  const Trie& trie() const;
  const std::shared_ptr<const Index>& index() const { return index_; }

  // Looks up every position of the tokens once; the table holds until the
  // next call. texts are the tokens' texts (a view without data for none).
  void set_paragraph(const std::vector<TToken*>& tokens, const std::vector<std::string_view>& texts);

  // Longest entry (in tokens) of the category starting at position i of the
  // current paragraph; 0 for none or a position outside it.
  int length(splitter_category::Id category, int i) const {
    if (i < 0 || static_cast<size_t>(i) >= table_.size()) return 0;
    return table_[static_cast<size_t>(i)][category];
  }
  bool starts(splitter_category::Id category, int i) const { return length(category, i) > 0; }

  // The same for any category text, looked up in the trie (Exact: the stored
  // category equals it; Prefix: the stored category begins with it).
  int match(const std::vector<TToken*>& tokens, int i, std::string_view category, Mode mode) const;

  // True when a one-token entry of the category is the word itself.
  bool word_has(std::string_view word, splitter_category::Id category) const;

 private:
  using Lengths = std::array<int32_t, splitter_category::kCount>;
  static constexpr size_t kFirstSymbolBits = 1u << 16;

  void search_at(const std::vector<TToken*>& tokens, size_t i, std::vector<TTrieMatch<const char*>>& out) const;
  uint32_t categories_of(const TTrieMatch<const char*>& m) const;

  std::shared_ptr<const Index> index_;
  std::string folded_;
  std::vector<Lengths> table_;
  mutable std::vector<TTrieMatch<const char*>> matches_;
};

// What the trie holds, worked out when the lexicon is built.
class SplitterLexicon::Index {
 public:
  explicit Index(std::unique_ptr<Trie> trie);

  // What the trie holds under one first token.
  struct FirstToken {
    Lengths one_token{};       // categories of its one-token entries
    bool needs_search = false;  // longer entries, or records bound to a letter case
  };

  size_t symbol_hash(std::string_view symbol) const;

  std::unique_ptr<Trie> trie;
  std::bitset<kFirstSymbolBits> first_symbols;
  std::unordered_map<std::string, FirstToken> first_tokens;  // by symbol as stored
  std::unordered_map<const void*, uint32_t> record_categories;  // by value cell
};
