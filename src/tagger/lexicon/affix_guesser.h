// AffixGuesser<T>: a character trie of rule keys with values of type T.
//
// A rule file is a sequence of white-space-separated words. A word ending in
// ':' is a value word: the colon is removed and the rest, read by
// `read_value` of the concrete guesser, becomes the current value. Every
// other word is a key, stored character by character from its first
// character with the current value. Suffix guessers search a word from its
// last character, so their keys are written backwards ("ing" as "gni").
// Keys that come before the first value word get T's default value ((-1, -1,
// none) for IRS, -1 for class numbers). The reader is the one qxtrie compiles
// rule files with (trie_text.h), given the guesser's value reader.
//
// Look-ups reuse a buffer of the guesser: one thread at a time.
//
// A rule file that cannot be opened is reported ("Cannot open trie: " and the
// name) and leaves the guesser empty: it then never answers.
#pragma once

#include <cstdint>
#include <fstream>
#include <iostream>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "tagger/lexicon/trie.h"
#include "tagger/lexicon/trie_keys.h"
#include "tagger/lexicon/trie_text.h"

template <class T>
class AffixGuesser {
 public:
  virtual ~AffixGuesser() = default;

  AffixGuesser(const AffixGuesser&) = delete;
  AffixGuesser& operator=(const AffixGuesser&) = delete;

  bool suffix() const { return suffix_ != 0; }
  const TTrie<T>& rules() const { return rules_; }

  // The rules matching word, longest match first (a view into a buffer that
  // the next search reuses).
  const std::vector<TTrieMatch<T>>& search_rules(std::string_view word) const {
    // One buffer per thread (and value type): threads guess at once.
    thread_local std::vector<TTrieMatch<T>> matches;
    if (suffix_)
      rules_.search_suffixes(word, matches);
    else
      rules_.search_prefixes(word, matches);
    return matches;
  }

  // Reads rules from a stream (see the head comment); returns the number of
  // keys stored. Every key has a value (the default before the first value
  // word), so the reader has nothing to report.
  int read_rules(std::istream& in) {
    return trie_text::read_guesser_rules(in, rules_, [this](const std::string& text) { return read_value(text); },
                                         default_value(), std::cerr);
  }

  // Writes the rules in the rule-file form: one line a record, its value
  // word and its key ("12_34~y: SEI"), a record stored n times on n lines.
  // Reading the text back gives the same rules (keys in upper case, which
  // matches the same words).
  void write_rules(std::ostream& out) const {
    for_each_stored_key(rules_, [&](const std::vector<std::string_view>& symbols, const TTrieNode<T>& node) {
      std::string key;
      for (std::string_view s : symbols) key.append(s);
      for (const TTrieValue<T>* rec = node.values; rec; rec = rec->next) {
        if (!rec->value) continue;
        const std::string value = value_text(*rec->value);
        for (int32_t i = 0; i < rec->count; ++i) out << value << ": " << key << "\n";
      }
    });
  }

  // Reads the rule file; reports a file that cannot be opened on err.
  void read_rule_file(const std::string& file_name, std::ostream& err) {
    std::ifstream in(file_name);
    if (!in) {
      err << "Cannot open trie: " << file_name << "\n";
      return;
    }
    read_rules(in);
  }

 protected:
  // buckets: size of the rule trie's node table (the default suits rule sets
  // of any size; small tables only save set-up time for tiny rule sets).
  explicit AffixGuesser(bool suffix, int buckets = TTrie<T>::kDefaultBuckets)
      : suffix_(suffix ? 1 : 0), rules_(false, buckets) {}

  // Text of a value word (without its colon) to a value.
  virtual T read_value(const std::string& text) const = 0;
  virtual T default_value() const = 0;
  // The value word of a value (without its colon); the inverse of read_value.
  virtual std::string value_text(const T& value) const = 0;

 private:
  int32_t suffix_;
  TTrie<T> rules_;
};
