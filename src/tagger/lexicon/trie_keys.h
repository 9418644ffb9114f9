// The stored keys of a trie, rebuilt from its node keys.
//
// A node key names the parent's number and the symbol, so the symbols of a
// node are found by following parent numbers up to the root. Used by the
// text writers of lexicons and rule files. With the exact flag 0 the symbols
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

// Calls f(symbols, node) for every node that carries values, with its key's
// symbols from the first, in the order of the joined symbols.
template <class T, class F>
void for_each_stored_key(const TTrie<T>& trie, F&& f) {
  struct Link {
    int32_t parent;
    std::string_view symbol;
  };
  std::unordered_map<int32_t, Link> links;
  std::vector<const TTrieNode<T>*> carrying;
  trie.for_each_node([&](std::string_view key, const TTrieNode<T>& node) {
    int32_t parent = 0;
    std::string_view symbol;
    if (trie_key::parse(key, parent, symbol)) links[node.number] = Link{parent, symbol};
    if (node.values) carrying.push_back(&node);
  });
  struct Entry {
    std::string joined;
    std::vector<std::string_view> symbols;
    const TTrieNode<T>* node;
  };
  std::vector<Entry> entries;
  for (const TTrieNode<T>* node : carrying) {
    Entry e{{}, {}, node};
    int32_t at = node->number;
    // A damaged table could link nodes in a cycle; no key is longer than the node count.
    for (size_t steps = 0; at != trie_key::kRootNumber && steps <= links.size(); ++steps) {
      auto it = links.find(at);
      if (it == links.end()) break;
      e.symbols.push_back(it->second.symbol);
      at = it->second.parent;
    }
    if (at != trie_key::kRootNumber) continue;
    std::reverse(e.symbols.begin(), e.symbols.end());
    for (std::string_view s : e.symbols) e.joined.append(s);
    entries.push_back(std::move(e));
  }
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.joined < b.joined; });
  for (const Entry& e : entries) f(e.symbols, *e.node);
}
