// TTrie: the associative store behind the lexicons, guessers and the splitter.
//
// A trie over sequences of symbols (whole words, characters read forwards or
// backwards, or the tokens of a word sequence). Its nodes live in one chained
// hash table, each keyed by its parent's number and its symbol (trie_key.h), so
// a step down the trie is one hash look-up and no node holds a child array.
// Every node may carry a list of value records (length of the key that stored
// it, the value, an occurrence count and optionally the path text of the key
// as stored). `search` returns the records of every stored prefix of the key,
// longest first.
//
// With the exact flag 0 symbols are folded to upper case in node keys, so keys
// differing only in letter case share nodes; a record stored with its path
// still matches only the letter case it was stored with. With the exact flag 1
// symbols are used as they are and no path text is built.
//
// Storage: nodes, records and values sit in deques, so their addresses stay
// valid while the trie grows; the key and path buffers grow as needed. Values
// are copied in; for TTrie<const char*> that copies the pointer, so the texts
// must outlive the trie (a loaded trie keeps its value texts itself).
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "tagger/lexicon/trie_key.h"
#include "xmldoc/std/hash.h"

// One value record of a node, in the order of the compiled file's records.
template <class T>
struct TTrieValue {
  int32_t length = 0;          // number of symbols of the key that stored it
  T* value = nullptr;          // owned by the trie; null for a compiled record without value
  int32_t count = 0;           // how many times the same value was stored under the same key
  const char* path = nullptr;  // path text of the key as stored, or null
  TTrieValue* next = nullptr;  // next record of the same node
};

template <class T>
struct TTrieNode {
  int32_t number = 0;                // hash entry count right after this node was added; root -5
  TTrieValue<T>* values = nullptr;   // first value record, or null
};

// A search result: a copy of a record. `value` and `path` stay owned by the trie.
template <class T>
struct TTrieMatch {
  int32_t length = 0;
  const T* value = nullptr;
  int32_t count = 0;
  const char* path = nullptr;
};

// Value equality used when the same key is stored again. Texts compare by
// content; every other type by its operator==.
template <class T>
bool trie_values_equal(const T& a, const T& b) {
  if constexpr (std::is_same_v<T, const char*> || std::is_same_v<T, char*>) {
    if (a == nullptr || b == nullptr) return a == b;
    return std::strcmp(a, b) == 0;
  } else {
    return a == b;
  }
}

template <class T>
class TTrie {
 public:
  static constexpr int kDefaultBuckets = 100000;

  explicit TTrie(bool exact = false, int buckets = kDefaultBuckets)
      : table_(NewSizedHashStruct(buckets)), exact_(exact) {
    root_.number = trie_key::kRootNumber;
  }
  virtual ~TTrie() { free_table(); }

  TTrie(const TTrie&) = delete;
  TTrie& operator=(const TTrie&) = delete;

  // Stores value under the n symbols of key; symbol(key, i) gives symbol i (a
  // std::string_view or a C string; a null one counts as "<empty>"). An equal
  // value stored before under the same key, length and path gets its count raised.
  template <class Key, class Symbol>
  void insert(const Key& key, int n, Symbol&& symbol, const T& value, bool record_path = false) {
    TTrieNode<T>& node = walk_to_node(key, n, symbol, record_path && !exact_);
    const std::string& path = lookup_path();
    for (TTrieValue<T>* rec = node.values; rec; rec = rec->next) {
      if (rec->length == n && rec->value && trie_values_equal(*rec->value, value) && same_path(rec->path, path)) {
        ++rec->count;
        return;
      }
    }
    values_.push_back(value);
    link_record(node, n, &values_.back(), 1, path.empty() ? nullptr : store_path(path));
    if (n > longest_) longest_ = n;
  }

  // The records of every stored prefix of the n symbols of key: deeper nodes
  // first, within one node in reverse list order. A record with a path is taken
  // only when the path walked so far equals it.
  template <class Key, class Symbol>
  void search(const Key& key, int n, Symbol&& symbol, std::vector<TTrieMatch<T>>& out) const {
    out.clear();
    std::string& path = lookup_path();
    path.clear();
    const TTrieNode<T>* node = &root_;
    for (int i = 0; i < n; ++i) {
      std::string_view sym = symbol_text(symbol(key, i));
      if (!exact_) {
        path.push_back(' ');
        path.append(sym);
      }
      node = find_child(*node, sym);
      if (!node) break;
      for (const TTrieValue<T>* rec = node->values; rec; rec = rec->next) {
        if (rec->path && (path.empty() || path != rec->path)) continue;
        out.push_back(TTrieMatch<T>{rec->length, rec->value, rec->count, rec->path});
      }
    }
    // Records were collected shallow first and in list order; callers want the reverse.
    std::reverse(out.begin(), out.end());
  }

  template <class Key, class Symbol>
  std::vector<TTrieMatch<T>> search(const Key& key, int n, Symbol&& symbol) const {
    std::vector<TTrieMatch<T>> out;
    search(key, n, symbol, out);
    return out;
  }

  // The usual look-ups of a word: as one symbol (lexicons), and by its
  // characters from the front (prefix rules) or from the back (suffix rules),
  // limited to the longest stored key.
  void search_word(std::string_view word, std::vector<TTrieMatch<T>>& out) const {
    search(word, 1, whole_key_symbol, out);
  }
  void search_prefixes(std::string_view word, std::vector<TTrieMatch<T>>& out) const {
    search(word, limited_length(word), forward_symbol, out);
  }
  void search_suffixes(std::string_view word, std::vector<TTrieMatch<T>>& out) const {
    search(word, limited_length(word), backward_symbol, out);
  }
  std::vector<TTrieMatch<T>> search_word(std::string_view word) const { return collect(&TTrie::search_word, word); }
  std::vector<TTrieMatch<T>> search_prefixes(std::string_view word) const { return collect(&TTrie::search_prefixes, word); }
  std::vector<TTrieMatch<T>> search_suffixes(std::string_view word) const { return collect(&TTrie::search_suffixes, word); }

  bool exact() const { return exact_; }
  // The largest number of symbols of any stored key.
  int32_t longest_key() const { return longest_; }
  // The symbols walked by the last insert or search, each preceded by a blank.
  // (In the calling thread.)
  const std::string& path() const { return lookup_path(); }
  // Number of nodes, the root not counted.
  int32_t node_count() const { return static_cast<int32_t>(nodes_.size()) + adopted_nodes_; }
  const TTrieNode<T>& root() const { return root_; }
  const HashStruct* table() const { return table_; }

  // Calls f(node_key, node) for every node but the root, in the hash table's
  // bucket order and chain order (the order of the compiled file).
  template <class F>
  void for_each_node(F&& f) const {
    if (!table_) return;
    for (int b = 0; b < table_->size; ++b) {
      for (const HashList* e = table_->lists[b]; e; e = e->next) {
        if (e->word && e->val) f(std::string_view(e->word, static_cast<size_t>(e->length)), *static_cast<const TTrieNode<T>*>(e->val));
      }
    }
  }

  // The node for the n symbols of key, created with its ancestors when missing.
  template <class Key, class Symbol>
  TTrieNode<T>& node_for(const Key& key, int n, Symbol&& symbol) {
    return walk_to_node(key, n, symbol, false);
  }

  // Appends a record as it is (no merging with equal records) at the end of the
  // node's list; for loaders that rebuild a trie record by record. A missing
  // value or path is stored as none.
  void append_record(TTrieNode<T>& node, int32_t length, std::optional<T> value, int32_t count,
                     std::optional<std::string_view> path) {
    T* stored_value = nullptr;
    if (value) {
      values_.push_back(std::move(*value));
      stored_value = &values_.back();
    }
    link_record(node, length, stored_value, count, path ? store_path(*path) : nullptr);
  }

  // Raises the longest key (loaders that append records directly).
  void note_key_length(int32_t n) {
    if (n > longest_) longest_ = n;
  }

 protected:
  // Trie with a table made by a loader (TTrieReader); the node area is filled by it.
  struct AdoptTable {};
  TTrie(AdoptTable, bool exact) : table_(nullptr), exact_(exact) { root_.number = trie_key::kRootNumber; }

  int limited_length(std::string_view word) const {
    return word.size() < static_cast<size_t>(longest_) ? static_cast<int>(word.size()) : longest_;
  }
  std::vector<TTrieMatch<T>> collect(void (TTrie::*how)(std::string_view, std::vector<TTrieMatch<T>>&) const,
                                     std::string_view word) const {
    std::vector<TTrieMatch<T>> out;
    (this->*how)(word, out);
    return out;
  }

  static std::string_view symbol_text(std::string_view s) { return s.data() ? s : trie_key::kEmptySymbol; }
  static std::string_view symbol_text(const char* s) { return s ? std::string_view(s) : trie_key::kEmptySymbol; }
  // A symbol function must return a view or a C string that outlives the call;
  // a std::string returned by value would dangle.
  static std::string_view symbol_text(const std::string& s) { return s; }
  static std::string_view symbol_text(std::string&& s) = delete;

  static bool same_path(const char* stored, const std::string& path) {
    if (!stored || !*stored) return path.empty();
    return path == stored;
  }

  const TTrieNode<T>* find_child(const TTrieNode<T>& parent, std::string_view sym) const {
    std::string& key = lookup_key();
    trie_key::build(key, parent.number, sym, !exact_);
    HashList* e = FindWordInTableX(table_, key.data(), static_cast<int>(key.size()));
    return e ? static_cast<const TTrieNode<T>*>(e->val) : nullptr;
  }

  // The scratch of the look-ups, one per thread, so that threads may read
  // one trie at once (building it is for one thread).
  static std::string& lookup_key() {
    thread_local std::string key;
    return key;
  }
  static std::string& lookup_path() {
    thread_local std::string path;
    return path;
  }

  template <class Key, class Symbol>
  TTrieNode<T>& walk_to_node(const Key& key, int n, Symbol& symbol, bool build_path) {
    std::string& path = lookup_path();
    std::string& scratch = lookup_key();
    path.clear();
    TTrieNode<T>* node = &root_;
    for (int i = 0; i < n; ++i) {
      std::string_view sym = symbol_text(symbol(key, i));
      if (build_path) {
        path.push_back(' ');
        path.append(sym);
      }
      trie_key::build(scratch, node->number, sym, !exact_);
      HashList* e = FindWordInTableX(table_, scratch.data(), static_cast<int>(scratch.size()));
      if (!e) {
        e = AddWordToTableXM(table_, scratch.data(), static_cast<int>(scratch.size()));
        if (!e) throw "out of memory while growing a trie";
        nodes_.emplace_back();
        nodes_.back().number = table_->count;
        e->val = &nodes_.back();
      }
      node = static_cast<TTrieNode<T>*>(e->val);
    }
    return *node;
  }

  void link_record(TTrieNode<T>& node, int32_t length, T* value, int32_t count, const char* path) {
    records_.push_back(TTrieValue<T>{length, value, count, path, nullptr});
    TTrieValue<T>* rec = &records_.back();
    if (!node.values) {
      node.values = rec;
      return;
    }
    TTrieValue<T>* last = node.values;
    while (last->next) last = last->next;
    last->next = rec;
  }

  const char* store_path(std::string_view path) {
    paths_.emplace_back(path);
    return paths_.back().c_str();
  }

  void free_table() {
    if (table_) FreeHashStructM(table_, 1);
    table_ = nullptr;
  }

  HashStruct* table_;
  TTrieNode<T> root_;
  bool exact_;
  int32_t longest_ = 0;
  int32_t adopted_nodes_ = 0;  // nodes a loader keeps in storage of its own
  std::deque<TTrieNode<T>> nodes_;
  std::deque<TTrieValue<T>> records_;
  std::deque<T> values_;
  std::deque<std::string> paths_;
};
