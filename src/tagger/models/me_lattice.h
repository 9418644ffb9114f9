// The feature lattice of a maximum-entropy model: nodes that stand for sets
// of context features, linked to their subsets (D list) and supersets
// (A list), with a node table from node key to node and a feature table that
// interns every feature name the model knows.
//
// Subset search.  A context that is not itself a node needs every node whose
// feature set is a proper subset of the context.  Testing every node is
// linear in the lattice size, so the lattice keeps a set trie: each node's
// features, as ranks in descending byte order, spell a path from the root,
// and the node hangs at the path's end.  The subsets of a context are found
// by walking only the paths that use the context's own features, which
// costs about (number of subset prefixes in the lattice) x log(fan-out), not
// the lattice size.  Ranks are assigned once all features are known
// (finish_loading); the trie is rebuilt then.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "tagger/lexicon/vector.h"
#include "tagger/models/canonical_key.h"
#include "tagger/models/hash_section.h"
#include "tagger/models/node_block.h"
#include "tagger/models/table_capacity.h"
#include "tagger/models/thread_state.h"
#include "xmldoc/std/hash.h"
#include "xmldoc/std/memory.h"

// A lattice node: its number and its links.
class Node {
 public:
  explicit Node(int32_t node_index = -1) : index(node_index) {}
  virtual ~Node() = default;

  int32_t index;
  DVector<Node*> a_list;  // nodes whose feature sets are proper supersets of this one's
  DVector<Node*> d_list;  // nodes whose feature sets are proper subsets of this one's
};

// A node with a feature list: pointers to the feature strings interned in
// the model's feature table, kept in descending byte order.
template <class T>
class FeatureNode : public Node, public SDVector<T> {
 public:
  FeatureNode(int32_t node_index, HashStruct* feature_table)
      : Node(node_index), feature_table_(feature_table) {}

  // The node key (the features in descending byte order, each followed by
  // "_"), built on first use and kept.
  const std::string& node_key() {
    if (key_.empty() && !this->empty()) append_canonical_key(this->items_.data(), this->items_.size(), key_);
    return key_;
  }
  // True when the text is this node's key (without building the key).
  bool has_key(const char* text, size_t length) const {
    size_t at = 0;
    for (T f : this->items_) {
      size_t n = std::strlen(f);
      if (length - at < n + 1 || std::memcmp(text + at, f, n) != 0 || text[at + n] != '_') return false;
      at += n + 1;
    }
    return at == length && !this->items_.empty();
  }
  void forget_key() { key_.clear(); }

  // Sorts the features into descending byte order and drops repeats.
  void normalise_features() {
    std::sort(this->items_.begin(), this->items_.end(), [](T a, T b) { return descending_bytes(a, b); });
    this->items_.erase(std::unique(this->items_.begin(), this->items_.end(),
                                   [](T a, T b) { return std::strcmp(a, b) == 0; }),
                       this->items_.end());
    key_.clear();
  }

  HashStruct* feature_table() const { return feature_table_; }
  void set_feature_table(HashStruct* table) { feature_table_ = table; }

 protected:
  std::string key_;
  HashStruct* feature_table_;
};

template <class N>
class Lattice {
 public:
  // Tables grow by doubling from a prime (see table_capacity.h).
  static constexpr int kInitialBuckets = 1031;

  Lattice() : node_table_(NewSizedHashStruct(kInitialBuckets)), feature_table_(NewSizedHashStruct(kInitialBuckets)) {}
  virtual ~Lattice() {
    ThreadStates<NameMemos>::forget(names_id_);
    nodes_.clear();
    FreeHashTableAndContents(node_table_, 1, nullptr);
    FreeHashTableAndContents(feature_table_, 1, nullptr);
  }
  Lattice(const Lattice&) = delete;
  Lattice& operator=(const Lattice&) = delete;

  int node_count() const { return static_cast<int>(nodes_.size()); }
  // Nodes in the order they were added (file order for text models).
  N* node(int i) const { return nodes_[static_cast<size_t>(i)].get(); }
  HashStruct* node_table() const { return node_table_; }
  HashStruct* feature_table() const { return feature_table_; }
  int feature_count() const { return feature_table_->count; }
  bool links_known() const { return links_known_; }
  bool compiled() const { return compiled_; }
  const char* record_name() const { return record_name_; }
  int highest_level() const { return highest_level_; }

  // The length of the longest node key (known after finish_loading): a
  // longer key names no node, and need not be looked up.
  size_t longest_node_key() const { return longest_node_key_; }

  // The node under a node key, or null.
  N* find_node(const char* key) const {
    HashList* e = FindWordInTable(node_table_, key);
    return e ? static_cast<N*>(e->val) : nullptr;
  }

  // A feature the model knows: its own copy of the name, the name's length
  // and its rank (its place in descending byte order among all features).
  struct KnownName {
    const char* text;
    int length;
    int rank;
  };

  // The model's copy of a feature name; false when unknown.  Callers tend
  // to pass the same name texts again and again (the tagger keeps one copy
  // of each feature), so the answers are remembered by the address of the
  // name; a remembered answer is taken only when the name there still reads
  // the same, which makes it right whatever became of the memory since.
  // Each thread has its own memo, so that threads may ask at once.
  bool known_feature(const char* name, KnownName* known) const {
    NameMemos& memos = ThreadStates<NameMemos>::of(names_id_, [] { return std::make_unique<NameMemos>(kNameMemos, kNoName); });
    NameMemo& m = memos[memo_slot(name)];
    if (m.name == name && std::strcmp(name, m.known.length < kMemoCopy ? m.copy : m.known.text) == 0) {
      *known = m.known;
      return true;
    }
    HashList* e = FindWordInTable(feature_table_, name);
    if (!e) return false;
    *known = KnownName{e->word, e->length, static_cast<int>(reinterpret_cast<intptr_t>(e->val)) - 1};
    m.name = name;
    m.known = *known;
    if (known->length < kMemoCopy) std::memcpy(m.copy, known->text, static_cast<size_t>(known->length) + 1);
    return true;
  }

  // True when a set of known features, as its ranks, names the same node
  // and the same cache entry as its node key does: node keys stand for one
  // feature set each (canonical_keys_unambiguous), and every node hangs on
  // the subset trie alone.
  bool ranks_name_nodes() const { return ranks_name_nodes_; }

  // The node of exactly the features of the given ranks (ascending, no
  // repeats), or null; a path that ends at several nodes gives null.
  // Requires finish_loading.
  N* node_of_ranks(const int* ranks, size_t count) const {
    if (count == 0 || !first_level_rank(ranks[0])) return nullptr;
    uint32_t t = 1 + static_cast<uint32_t>(ranks[0]);
    for (size_t i = 1; i < count && t != kNoChild; ++i) {
      const Edge* from = edges_.data() + trie_[t].first_edge;
      const Edge* end = from + trie_[t].edge_count;
      from = std::lower_bound(from, end, ranks[i], [](const Edge& e, int r) { return e.rank < r; });
      t = from != end && from->rank == ranks[i] ? from->child : kNoChild;
    }
    if (t == kNoChild || trie_[t].end_count != 1) return nullptr;
    return trie_[t].end.node;
  }

  // Calls found(node, index, size, weights) for every node whose features
  // all lie among the features of the given ranks (ascending, no repeats);
  // weights is the node's weights pointer as it was when the lattice was
  // finished (N must have one).  Requires finish_loading.
  template <class F>
  void for_each_subset(const int* ranks, size_t count, F&& found) const {
    if (!trie_.empty()) walk_subsets(ranks, ranks + count, found);
  }

  // Calls found(node) for every node of more than count features whose
  // feature set contains the given sorted features.
  template <class F>
  void for_each_superset(const char* const* features, size_t count, F&& found) const {
    for (size_t level = count + 1; level < levels_.size(); ++level) {
      for (N* n : levels_[level]) {
        if (contains_all(n, features, count)) found(n);
      }
    }
  }

 protected:
  // Interns a feature name; the rank is set by finish_loading.
  const char* intern_feature(const char* name) {
    HashList* e = FindWordInTable(feature_table_, name);
    if (!e) {
      e = AddWordToTableXM(feature_table_, name, static_cast<int>(std::strlen(name)));
      if (!e) throw "out of memory";
    }
    return e->word;
  }

  // Takes a node into the lattice and its node table.
  N* add_node(std::unique_ptr<N> node) {
    N* n = node.get();
    const std::string& key = n->node_key();
    HashList* e = AddWordToTableXM(node_table_, key.c_str(), static_cast<int>(key.size()));
    if (!e) throw "out of memory";
    e->val = n;
    nodes_.push_back(std::move(node));
    return n;
  }

  // Moves both tables to prime bucket counts fitting their sizes (after a
  // text model was read; a compiled model keeps the stored tables).
  void compact_tables() {
    forget_names();
    node_table_ = move_to_new_table(node_table_, table_capacity(node_table_->count));
    feature_table_ = move_to_new_table(feature_table_, table_capacity(feature_table_->count));
    for (auto& n : nodes_) n->set_feature_table(feature_table_);
  }

  // Ranks the features, fills the level lists and builds the subset trie.
  void finish_loading() {
    std::vector<HashList*> features;
    for (HashList* e = NextHashEntry(feature_table_, nullptr); e; e = NextHashEntry(feature_table_, e)) {
      features.push_back(e);
    }
    sort_descending(features);
    for (size_t r = 0; r < features.size(); ++r) features[r]->val = reinterpret_cast<void*>(static_cast<intptr_t>(r + 1));
    forget_names();  // the ranks have changed

    levels_.assign(1, DVector<N*>());
    highest_level_ = -1;
    for (auto& n : nodes_) {
      size_t level = static_cast<size_t>(n->size());
      if (levels_.size() <= level) levels_.resize(level + 1);
      levels_[level].add(n.get());
      highest_level_ = std::max(highest_level_, static_cast<int>(level));
    }
    build_trie();
    if (ranks_name_nodes_) {
      std::vector<std::string_view> ascending;
      ascending.reserve(features.size());
      for (auto f = features.rbegin(); f != features.rend(); ++f) ascending.emplace_back((*f)->word, static_cast<size_t>((*f)->length));
      ranks_name_nodes_ = canonical_keys_unambiguous(ascending);
    }
    longest_node_key_ = 0;
    for (HashList* e = NextHashEntry(node_table_, nullptr); e; e = NextHashEntry(node_table_, e)) {
      longest_node_key_ = std::max(longest_node_key_, static_cast<size_t>(e->length));
    }
  }

  // Links every node of two or more features to all its proper subsets (D
  // list, in node order) and itself into their A lists.
  void link_all() {
    std::vector<int> ranks;
    std::vector<N*> found;
    for (auto& owned : nodes_) {
      N* n = owned.get();
      if (n->size() < 2) continue;
      ranks_of(n, ranks);
      found.clear();
      for_each_subset(ranks.data(), ranks.size(), [&](N* s, int32_t, int32_t size, const float*) {
        if (size < n->size()) found.push_back(s);
      });
      sort_by_index(found);
      n->d_list.clear();
      for (N* s : found) {
        n->d_list.add(s);
        s->a_list.add(n);
      }
    }
    links_known_ = true;
  }

  static void sort_by_index(std::vector<N*>& nodes) {
    std::sort(nodes.begin(), nodes.end(), [](const N* a, const N* b) { return a->index < b->index; });
  }

  bool compiled_ = false;
  HashStruct* node_table_;             // node key -> node
  const char* record_name_ = "Node";   // the record name of a node in the text form
  std::vector<DVector<N*>> levels_;    // nodes by number of features
  int highest_level_ = -1;
  bool links_known_ = false;
  HashStruct* feature_table_;          // feature name -> rank + 1
  NodeBlock<N> node_block_;  // the nodes of a model read in one go (outlives nodes_)
  std::vector<NodeOwner<N>> nodes_;
  size_t longest_node_key_ = 0;

 private:
  // The trie in flat arrays: node t's children are edge_count edges from
  // edges_[first_edge] in ascending rank, its lattice nodes end_count ends
  // from ends_[first_end], the first of them also kept in the node itself,
  // so that visiting a node that ends one path reads one record.  The
  // root's child of rank r is node 1 + r.
  struct Edge {
    int rank;
    uint32_t child;
  };
  struct End {
    N* node;
    int32_t index;           // copies of the node's index, size and
    int32_t size;            // weights pointer, so that the walk and its
    const float* weights;    // callers need not touch the node
  };
  struct TrieNode {
    uint32_t first_edge = 0, edge_count = 0;
    uint32_t first_end = 0, end_count = 0;
    End end{nullptr, 0, 0, nullptr};
  };

  // Feature entries into descending byte order of their names: by their
  // first eight bytes as one number, then, among equal ones, in full.
  static void sort_descending(std::vector<HashList*>& features) {
    std::vector<std::pair<uint64_t, HashList*>> keyed(features.size());
    for (size_t i = 0; i < features.size(); ++i) {
      uint64_t key = 0;
      const char* w = features[i]->word;
      bool ended = false;  // the bytes after the end count as 0
      for (size_t j = 0; j < 8; ++j) {
        const unsigned char c = ended ? 0 : static_cast<unsigned char>(w[j]);
        ended = c == 0;
        key = key << 8 | c;
      }
      keyed[i] = {key, features[i]};
    }
    std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
      return a.first != b.first ? a.first > b.first : descending_bytes(a.second->word, b.second->word);
    });
    for (size_t i = 0; i < features.size(); ++i) features[i] = keyed[i].second;
  }

  void ranks_of(N* n, std::vector<int>& ranks) const {
    ranks.clear();
    for (const char* f : *n) {
      HashList* e = FindWordInTable(feature_table_, f);
      ranks.push_back(e ? static_cast<int>(reinterpret_cast<intptr_t>(e->val)) - 1 : -1);
    }
  }

  void build_trie() {
    // Inserting the paths in sorted order means a new child always goes at
    // the end of its parent's list, which keeps the lists sorted.
    // The rank lists of all usable nodes in one arena.
    struct Path {
      uint32_t first, count;
      N* node;
    };
    std::vector<int> arena;
    std::vector<Path> paths;
    paths.reserve(nodes_.size());
    std::vector<int> ranks;
    // Node features are the feature table's own texts: their ranks by address.
    // Their ranks by address, in open addressing (at most half full).
    size_t slots = 16;
    while (slots < 2 * static_cast<size_t>(feature_table_->count)) slots *= 2;
    std::vector<std::pair<const char*, int>> rank_of(slots, {nullptr, -1});
    auto slot_of = [&rank_of, mask = slots - 1](const char* f) {
      size_t i = static_cast<size_t>((reinterpret_cast<uintptr_t>(f) * 0x9E3779B97F4A7C15ull) >> 20) & mask;
      while (rank_of[i].first && rank_of[i].first != f) i = (i + 1) & mask;
      return i;
    };
    for (HashList* e = NextHashEntry(feature_table_, nullptr); e; e = NextHashEntry(feature_table_, e)) {
      rank_of[slot_of(e->word)] = {e->word, static_cast<int>(reinterpret_cast<intptr_t>(e->val)) - 1};
    }
    for (auto& n : nodes_) {
      ranks.clear();
      for (const char* f : *n) ranks.push_back(rank_of[slot_of(f)].second);
      bool usable = !ranks.empty() && std::find(ranks.begin(), ranks.end(), -1) == ranks.end();
      for (size_t i = 1; usable && i < ranks.size(); ++i) usable = ranks[i - 1] < ranks[i];
      if (!usable) continue;
      paths.push_back({static_cast<uint32_t>(arena.size()), static_cast<uint32_t>(ranks.size()), n.get()});
      arena.insert(arena.end(), ranks.begin(), ranks.end());
    }
    auto path_less = [&arena](const Path& a, const Path& b) {
      const int* x = arena.data() + a.first;
      const int* y = arena.data() + b.first;
      if (std::lexicographical_compare(x, x + a.count, y, y + b.count)) return true;
      if (std::lexicographical_compare(y, y + b.count, x, x + a.count)) return false;
      return a.node->index < b.node->index;
    };
    // Most paths are short: sort by their first three ranks packed into one
    // word (a missing rank packs as 0, so a prefix sorts first), then put
    // the runs of equal words in full order.
    constexpr int kRankBits = 21;
    if (feature_table_->count < (1 << kRankBits) - 1) {
      std::vector<std::pair<uint64_t, uint32_t>> packed(paths.size());
      for (size_t i = 0; i < paths.size(); ++i) {
        uint64_t key = 0;
        for (uint32_t j = 0; j < 3; ++j) {
          uint64_t r = j < paths[i].count ? static_cast<uint64_t>(arena[paths[i].first + j]) + 1 : 0;
          key = key << kRankBits | r;
        }
        packed[i] = {key, static_cast<uint32_t>(i)};
      }
      std::sort(packed.begin(), packed.end());
      std::vector<Path> sorted;
      sorted.reserve(paths.size());
      for (const auto& p : packed) sorted.push_back(paths[p.second]);
      for (size_t i = 0; i < packed.size();) {
        size_t j = i + 1;
        while (j < packed.size() && packed[j].first == packed[i].first) ++j;
        if (j - i > 1) std::sort(sorted.begin() + static_cast<std::ptrdiff_t>(i), sorted.begin() + static_cast<std::ptrdiff_t>(j), path_less);
        i = j;
      }
      paths.swap(sorted);
    } else {
      std::sort(paths.begin(), paths.end(), path_less);
    }
    // Edges and ends are collected with their trie node and then grouped
    // per trie node (a counting sort keeps their order within a node).
    struct ParentEdge {
      uint32_t parent;
      Edge edge;
    };
    std::vector<ParentEdge> made;
    std::vector<std::pair<uint32_t, End>> ended;
    std::vector<Edge> last_child(1, Edge{-1, 0});  // per trie node, its newest child
    uint32_t trie_nodes = 1;
    for (const Path& path : paths) {
      uint32_t at = 0;
      for (uint32_t i = 0; i < path.count; ++i) {
        const int r = arena[path.first + i];
        if (last_child[at].rank != r || last_child[at].child == 0) {
          Edge e{r, trie_nodes++};
          made.push_back({at, e});
          last_child[at] = e;
          last_child.push_back(Edge{-1, 0});
        }
        at = last_child[at].child;
      }
      N* n = path.node;
      ended.push_back({at, End{n, n->index, n->size(), n->weights}});
    }
    // Trie nodes are numbered again: the root's child of rank r becomes
    // node 1 + r (a walk finds its first level without a look-up), the
    // others follow.
    const uint32_t features = static_cast<uint32_t>(feature_table_->count);
    std::vector<uint32_t> id(trie_nodes, 0);
    for (const ParentEdge& e : made) {
      if (e.parent == 0) id[e.edge.child] = 1 + static_cast<uint32_t>(e.edge.rank);
    }
    uint32_t next_id = 1 + features;
    for (uint32_t t = 1; t < trie_nodes; ++t) {
      if (id[t] == 0) id[t] = next_id++;
    }
    trie_.assign(next_id, TrieNode{});
    for (const ParentEdge& e : made) ++trie_[id[e.parent]].edge_count;
    for (const auto& e : ended) ++trie_[id[e.first]].end_count;
    ranks_name_nodes_ = paths.size() == nodes_.size();
    uint32_t edge_at = 0, end_at = 0;
    for (TrieNode& t : trie_) {
      if (t.end_count > 1) ranks_name_nodes_ = false;  // several nodes on one path
      t.first_edge = edge_at;
      t.first_end = end_at;
      edge_at += t.edge_count;
      end_at += t.end_count;
    }
    edges_.assign(made.size(), Edge{0, 0});
    ends_.assign(ended.size(), End{nullptr, 0, 0, nullptr});
    {
      // Counting sort: the order within a node stays that of creation.
      std::vector<uint32_t> placed(trie_.size(), 0);
      for (const ParentEdge& e : made) {
        const uint32_t p = id[e.parent];
        edges_[trie_[p].first_edge + placed[p]++] = Edge{e.edge.rank, id[e.edge.child]};
      }
      std::fill(placed.begin(), placed.end(), 0);
      for (const auto& e : ended) {
        const uint32_t t = id[e.first];
        if (placed[t] == 0) trie_[t].end = e.second;
        ends_[trie_[t].first_end + placed[t]++] = e.second;
      }
    }
    first_level_ = features;
  }

  bool first_level_rank(int rank) const { return rank >= 0 && static_cast<uint32_t>(rank) < first_level_; }

  template <class F>
  void walk_subsets(const int* first, const int* last, F& found) const {
    // The first level of every walk lies anywhere in the arrays: its
    // nodes, then their children, are asked for all at once before the
    // walks wait for the first of them.
    const size_t count = static_cast<size_t>(last - first);
    for (size_t i = 0; i < count; ++i) {
      if (first_level_rank(first[i])) __builtin_prefetch(&trie_[1 + static_cast<size_t>(first[i])]);
    }
    for (size_t i = 0; i + 1 < count; ++i) {
      if (!first_level_rank(first[i])) continue;
      const TrieNode& t = trie_[1 + static_cast<size_t>(first[i])];
      if (t.edge_count) __builtin_prefetch(edges_.data() + t.first_edge);
    }
    for (size_t i = 0; i < count; ++i) {
      if (first_level_rank(first[i])) visit(1 + static_cast<uint32_t>(first[i]), first + i + 1, last, found);
    }
  }

  template <class F>
  void visit(uint32_t t, const int* first, const int* last, F& found) const {
    const TrieNode& here = trie_[t];
    if (here.end_count) {
      found(here.end.node, here.end.index, here.end.size, here.end.weights);
      for (uint32_t i = 1; i < here.end_count; ++i) {
        const End& e = ends_[here.first_end + i];
        found(e.node, e.index, e.size, e.weights);
      }
    }
    const Edge* from = edges_.data() + here.first_edge;
    const Edge* end = from + here.edge_count;
    for (const int* q = first; q != last && from != end; ++q) {
      // Galloping search: the ranks asked for rise, so each search starts
      // where the last one ended.
      size_t step = 1;
      const Edge* probe = from;
      while (probe < end && probe->rank < *q) {
        from = probe + 1;
        probe = from + step - 1 < end ? from + step - 1 : end;
        step *= 2;
      }
      from = std::lower_bound(from, probe, *q, [](const Edge& e, int r) { return e.rank < r; });
      if (from == end) break;
      if (from->rank != *q) continue;
      visit(from->child, q + 1, last, found);
      ++from;
    }
  }

  static bool contains_all(N* n, const char* const* features, size_t count) {
    // n's features and the given ones are both in descending byte order.
    size_t j = 0;
    for (size_t i = 0; i < count; ++i) {
      while (j < static_cast<size_t>(n->size()) && descending_bytes((*n)[static_cast<int>(j)], features[i])) ++j;
      if (j == static_cast<size_t>(n->size()) || std::strcmp((*n)[static_cast<int>(j)], features[i]) != 0) return false;
      ++j;
    }
    return true;
  }

  // The known-name memo: direct-mapped by the address of the name.  A
  // short name is checked against a copy in its slot, so that a hit reads
  // one cache line and not the model's copy of the name besides.
  static constexpr int kMemoCopy = 40;
  struct alignas(64) NameMemo {
    const char* name;
    KnownName known;
    char copy[kMemoCopy];  // the name with its NUL when shorter than kMemoCopy
  };
  static constexpr int kNameMemoBits = 13;
  static size_t memo_slot(const char* name) {
    return static_cast<size_t>((reinterpret_cast<uintptr_t>(name) * 0x9E3779B97F4A7C15ull) >> (64 - kNameMemoBits));
  }
  static constexpr size_t kNameMemos = size_t{1} << kNameMemoBits;
  static constexpr NameMemo kNoName{nullptr, KnownName{nullptr, 0, -1}, {}};
  using NameMemos = std::vector<NameMemo>;
  // A new id leaves every thread's memo behind.
  void forget_names() {
    ThreadStates<NameMemos>::forget(names_id_);
    names_id_ = new_state_id();
  }
  uint64_t names_id_ = new_state_id();  // the id of the threads' memos

  static constexpr uint32_t kNoChild = 0xFFFFFFFFu;
  std::vector<Edge> edges_;
  std::vector<End> ends_;
  std::vector<TrieNode> trie_;
  uint32_t first_level_ = 0;  // ranks below it have a first-level node
  bool ranks_name_nodes_ = false;
};
