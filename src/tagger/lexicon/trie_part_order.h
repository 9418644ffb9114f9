// TTriePartOrder: a trie of the sub-sequences of word sequences.
//
// The sentence splitter stores, for a sequence of words, every sequence that
// remains when words are left out, so that partial matches of a long entry are
// found by an ordinary prefix search. For a sequence of 2 to 7 symbols each
// position is left out in turn and the rest is stored (after trimming skippable
// symbols from both ends) and then treated the same way, unless the left-out
// symbol was itself skippable. Longer sequences are cut into windows of 6
// symbols that are each treated as a short sequence. The sub-sequences stored
// during one insertion are remembered as texts so that none is stored twice;
// the memory grows as needed and is cleared when the insertion ends.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "tagger/lexicon/trie.h"

template <class T>
class TTriePartOrder : public TTrie<T> {
 public:
  using SkipTest = std::function<bool(std::string_view symbol)>;
  static constexpr size_t kLongSequence = 8;
  static constexpr size_t kWindow = 6;

  using TTrie<T>::TTrie;

  // Stores the sub-sequences of symbols with value. skip (optional) tells
  // which symbols may be dropped at the ends of a sub-sequence.
  void insert_parts(const std::vector<std::string_view>& symbols, const T& value, const SkipTest& skip = {},
                    bool record_path = false) {
    stored_.clear();
    skip_ = &skip;
    if (symbols.size() >= 2) {
      if (symbols.size() < kLongSequence) store_parts(symbols, value, record_path);
      else store_windows(symbols, value, record_path);
    }
    stored_.clear();
    skip_ = nullptr;
  }

 private:
  bool skippable(std::string_view s) const { return *skip_ && (*skip_)(s); }

  void store_windows(const std::vector<std::string_view>& symbols, const T& value, bool record_path) {
    size_t start = 0;
    while (start < symbols.size()) {
      while (start < symbols.size() && skippable(symbols[start])) ++start;
      if (start >= symbols.size()) break;
      std::vector<std::string_view> window;
      for (size_t j = start; j < symbols.size() && window.size() < kWindow; ++j) {
        if (window.size() == kWindow - 1 && skippable(symbols[j])) continue;
        window.push_back(symbols[j]);
      }
      store_parts(window, value, record_path);
      if (window.size() < kWindow) break;  // the last, shorter window
      ++start;
    }
  }

  void store_parts(const std::vector<std::string_view>& seq, const T& value, bool record_path) {
    for (size_t p = 0; p < seq.size(); ++p) {
      std::vector<std::string_view> rest;
      rest.reserve(seq.size() - 1);
      for (size_t i = 0; i < seq.size(); ++i)
        if (i != p) rest.push_back(seq[i]);
      if (*skip_) {
        while (rest.size() > 1 && skippable(rest.back())) rest.pop_back();
        size_t front = 0;
        while (front < rest.size() && skippable(rest[front])) ++front;
        rest.erase(rest.begin(), rest.begin() + static_cast<std::ptrdiff_t>(front));
      }
      if (rest.empty()) continue;
      std::string text;
      for (std::string_view s : rest) {
        text.append(s);
        text.push_back(' ');
      }
      if (!stored_.insert(std::move(text)).second) continue;
      this->insert(rest, static_cast<int>(rest.size()), sequence_symbol, value, record_path);
      if (!skippable(seq[p])) store_parts(rest, value, record_path);
    }
  }

  static std::string_view sequence_symbol(const std::vector<std::string_view>& seq, int i) {
    return seq[static_cast<size_t>(i)];
  }

  std::unordered_set<std::string> stored_;
  const SkipTest* skip_ = nullptr;
};
