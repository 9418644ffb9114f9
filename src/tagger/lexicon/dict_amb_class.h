// DictAmbClass: a lexicon, mapping words to the value texts stored for them.
//
// Every entry is stored with the whole word as its only symbol in a trie that
// folds letter case, so look-ups ignore case. A word may carry several value
// texts; they come back last stored first. For ambiguity-class lexicons the
// value text is a decimal class number, for tag lexicons a list of tags.
//
// PlainDictAmbClass reads a plain lexicon file (one entry a line: a word and a
// value text, the first two white-space-separated words of the line; a line
// with fewer words is reported as "Bad entry : <line>" and skipped).
// CompiledDictAmbClass loads a compiled trie file written by qxtrie or
// TTrieWriter. Both throw a const char* message when the file cannot be read
// ("Can't open compiled file : <name>\n" for a file that does not open, the
// compiled-trie reader's messages for a damaged compiled file).
//
// Look-ups reuse a buffer of the lexicon and remember class numbers of
// short words: one thread at a time.
#pragma once

#include <cstdint>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tagger/lexicon/trie.h"
#include "tagger/lexicon/word_memo.h"

class DictAmbClass {
 public:
  using Trie = TTrie<std::string>;
  using Entries = std::vector<TTrieMatch<std::string>>;

  virtual ~DictAmbClass();
  DictAmbClass(const DictAmbClass&) = delete;
  DictAmbClass& operator=(const DictAmbClass&) = delete;

  // The class number of word (its first value text read as a decimal
  // number); -1 when the word is absent.
  int32_t lookup_class(std::string_view word) const;
  // The records stored under key, last stored first; empty when absent. The
  // value texts stay owned by the lexicon.
  Entries lookup_entries(std::string_view key) const;

  const Trie& trie() const { return *trie_; }

  // Writes the entries as a plain lexicon file: one line a record ("WORD
  // value"), a record stored n times on n lines, records of one word in the
  // order they were stored. Reading it back gives the same entries (words in
  // upper case when letter case is folded, which matches the same words).
  void write_plain(std::ostream& out) const;

 protected:
  explicit DictAmbClass(std::unique_ptr<Trie> trie);

 private:
  // This lexicon's memo of class answers for the calling thread.
  WordMemo& thread_memo() const;

  std::unique_ptr<Trie> trie_;  // not changed after loading: class answers can be remembered
  const uint64_t id_;           // names this lexicon to the threads' memos
};

class PlainDictAmbClass : public DictAmbClass {
 public:
  explicit PlainDictAmbClass(const std::string& file_name, std::ostream& err = std::cerr);
  // Reads the entries from a stream (no file).
  PlainDictAmbClass(std::istream& in, std::ostream& err = std::cerr);
};

class CompiledDictAmbClass : public DictAmbClass {
 public:
  explicit CompiledDictAmbClass(const std::string& file_name);
};

// Loads a lexicon file: compiled when it begins with the compiled-trie cookie,
// plain otherwise.
std::unique_ptr<DictAmbClass> load_lexicon(const std::string& file_name, std::ostream& err = std::cerr);
