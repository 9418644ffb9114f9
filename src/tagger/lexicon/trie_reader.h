// TTrieReader: a trie loaded from a compiled trie file.
//
// The file is parsed and checked whole (trie_file.h); then the nodes, records,
// paths and values are set up from its areas in place, and the node table read
// from the file (buckets and chains as stored) becomes the trie's table, with
// no key inserted again. The reader keeps the path and value areas for as long
// as the trie lives: paths point into them, and a converter may keep pointers
// to the value texts.
//
// Failures: a file that cannot be opened throws "Can't open compiled file : %s\n",
// one without the cookie throws "%s is not a compiled trie\n", a damaged one
// throws a message naming the damage (all as const char*, valid until the next
// failing load); a file that ends too early prints "error during fread" on the
// error stream and ends the program with status 1.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "tagger/lexicon/trie.h"
#include "tagger/lexicon/trie_file.h"

template <class T>
class TTrieReader : public TTrie<T> {
 public:
  // Turns a value text of the file into a value; the text stays valid as long
  // as the trie.
  using Converter = std::function<T(const char* text)>;

  TTrieReader(const std::string& file_name, const Converter& convert)
      : TTrie<T>(typename TTrie<T>::AdoptTable{}, false) {
    compiled_trie::Image image;
    try {
      image = compiled_trie::load(file_name);
    } catch (const compiled_trie::Error& e) {
      if (e.kind() == compiled_trie::Error::Kind::Truncated) compiled_trie::fail_short_read();
      throw compiled_trie::remember_failure(e.what());
    }
    adopt(std::move(image), convert);
  }

  // Builds the trie from an image parsed elsewhere (in memory, no file).
  TTrieReader(compiled_trie::Image image, const Converter& convert)
      : TTrie<T>(typename TTrie<T>::AdoptTable{}, false) {
    adopt(std::move(image), convert);
  }

 private:
  void adopt(compiled_trie::Image image, const Converter& convert) {
    this->exact_ = image.exact;
    this->longest_ = image.longest;
    path_area_ = std::move(image.path_area);
    value_area_ = std::move(image.value_area);

    auto& records = this->records_;
    records.resize(image.records.size());
    for (size_t i = 0; i < image.records.size(); ++i) {
      const compiled_trie::Record& r = image.records[i];
      TTrieValue<T>& rec = records[i];
      rec.length = r.length;
      rec.count = r.count;
      rec.path = r.path;
      if (r.value) {
        this->values_.push_back(convert(r.value));
        rec.value = &this->values_.back();
      }
      rec.next = r.has_next ? &records[i + 1] : nullptr;
    }

    // The node table keeps the buckets and chains of the file; its entries
    // that carry a node get their node. Each node sits next to a copy of its
    // first record, so that a look-up that finds a node usually finds its
    // record in the same cache line.
    slots_ = std::make_unique<NodeSlot[]>(image.nodes.size());
    for (size_t k = 0; k < image.nodes.size(); ++k) {
      const compiled_trie::Node& n = image.nodes[k];
      NodeSlot& slot = slots_[k];
      slot.node.number = n.number;
      if (n.first_record >= 0) {
        slot.first = records[static_cast<size_t>(n.first_record)];
        slot.node.values = &slot.first;
      }
      image.node_entries[k]->val = &slot.node;
    }
    this->adopted_nodes_ = static_cast<int32_t>(image.nodes.size());
    this->table_ = image.table.release();
  }

  struct NodeSlot {
    TTrieNode<T> node;
    TTrieValue<T> first;
  };
  std::unique_ptr<NodeSlot[]> slots_;
  std::vector<char> path_area_;
  std::vector<char> value_area_;
};
