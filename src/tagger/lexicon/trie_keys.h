// The stored keys of a trie, rebuilt from its node keys.
//
// A node key names the parent's number and the symbol, so the symbols of a
// node are found by following parent numbers up to the root. Used by the
// text writers of lexicons, rule files and trie dumps. With the exact flag 0 the symbols
// come back in upper case (as the trie keeps them).
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "tagger/lexicon/trie.h"
#include "tagger/lexicon/trie_key.h"

// A node that carries values, with its node key and its key's symbols from
// the first.
template <class T>
struct StoredKey {
  std::string_view node_key;
  std::vector<std::string_view> symbols;
  const TTrieNode<T>* node;
};

// The nodes that carry values, in table order, with their keys rebuilt. A
// node key that cannot be read is passed to unreadable(node_key), a node whose
// parents do not lead to the root (a damaged table) to unconnected(node_key);
// such nodes are left out.
template <class T, class Unreadable, class Unconnected>
std::vector<StoredKey<T>> stored_keys(const TTrie<T>& trie, Unreadable&& unreadable, Unconnected&& unconnected) {
  struct Link {
    int32_t parent;
    std::string_view symbol;
  };
  std::unordered_map<int32_t, Link> links;
  std::vector<std::pair<std::string_view, const TTrieNode<T>*>> carrying;
  trie.for_each_node([&](std::string_view key, const TTrieNode<T>& node) {
    int32_t parent = 0;
    std::string_view symbol;
    if (!trie_key::parse(key, parent, symbol)) {
      unreadable(key);
      return;
    }
    links[node.number] = Link{parent, symbol};
    if (node.values) carrying.emplace_back(key, &node);
  });
  std::vector<StoredKey<T>> keys;
  for (const auto& [key, node] : carrying) {
    StoredKey<T> stored{key, {}, node};
    int32_t number = node->number;
    bool reached_root = false;
    // A well-formed trie reaches the root in at most as many steps as it has
    // nodes; a damaged table could link nodes in a cycle.
    for (size_t steps = 0; !reached_root && steps <= links.size(); ++steps) {
      auto it = links.find(number);
      if (it == links.end()) break;
      stored.symbols.push_back(it->second.symbol);
      number = it->second.parent;
      reached_root = number == trie_key::kRootNumber;
    }
    if (!reached_root) {
      unconnected(key);
      continue;
    }
    std::reverse(stored.symbols.begin(), stored.symbols.end());
    keys.push_back(std::move(stored));
  }
  return keys;
}

// Calls f(symbols, node) for every node that carries values, with its key's
// symbols from the first, in the order of the joined symbols; nodes of a
// damaged table that stored_keys leaves out are skipped silently.
template <class T, class F>
void for_each_stored_key(const TTrie<T>& trie, F&& f) {
  const std::vector<StoredKey<T>> keys = stored_keys(trie, [](std::string_view) {}, [](std::string_view) {});
  struct Entry {
    std::string joined;
    const StoredKey<T>* key;
  };
  std::vector<Entry> entries;
  entries.reserve(keys.size());
  for (const StoredKey<T>& k : keys) {
    Entry e{{}, &k};
    for (std::string_view s : k.symbols) e.joined.append(s);
    entries.push_back(std::move(e));
  }
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.joined < b.joined; });
  for (const Entry& e : entries) f(e.key->symbols, *e.key->node);
}
