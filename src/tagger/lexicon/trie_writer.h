// TTrieWriter: writes a trie as a compiled trie file, the inverse of TTrieReader.
//
// Every node (the root excepted) is written with its number and its records in
// list order, each record with its length, count, path and value text, and the
// node table with the trie's own bucket count. Reading the file back gives the
// same nodes, records, counts, paths and values.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "tagger/lexicon/trie.h"
#include "tagger/lexicon/trie_file.h"

// Value texts for the common value types; other types pass their own.
inline std::string trie_value_text(const std::string& v) { return v; }
inline std::string trie_value_text(const char* v) { return v ? v : ""; }
inline std::string trie_value_text(int v) { return std::to_string(v); }

template <class T>
class TTrieWriter {
 public:
  // Turns a value into the text stored in the file (no NUL inside).
  using ToText = std::function<std::string(const T& value)>;

  explicit TTrieWriter(ToText to_text = [](const T& v) { return trie_value_text(v); }) : to_text_(std::move(to_text)) {}

  std::string bytes(const TTrie<T>& trie) const { return build(trie).bytes(); }

  // Writes the file; throws a const char* message when it cannot be written.
  void write(const TTrie<T>& trie, const std::string& file_name) const {
    compiled_trie::Builder builder = build(trie);
    try {
      builder.write(file_name);
    } catch (const compiled_trie::Error& e) {
      throw compiled_trie::remember_failure(e.what());
    }
  }

 private:
  compiled_trie::Builder build(const TTrie<T>& trie) const {
    // The section writer walks the table without changing it.
    compiled_trie::Builder builder(trie.exact(), trie.longest_key(), const_cast<HashStruct*>(trie.table()));
    trie.for_each_node([&](std::string_view, const TTrieNode<T>& node) {
      builder.add_node(node.number);
      for (const TTrieValue<T>* rec = node.values; rec; rec = rec->next) {
        std::optional<std::string> text;
        if (rec->value) text = to_text_(*rec->value);
        std::optional<std::string_view> path;
        if (rec->path) path = std::string_view(rec->path);
        builder.add_record(rec->length, text ? std::optional<std::string_view>(*text) : std::nullopt, rec->count,
                           path);
      }
    });
    return builder;
  }

  ToText to_text_;
};
