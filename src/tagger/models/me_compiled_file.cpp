// The compiled form of a maximum-entropy model: reader and writer.
//
// Integers are 32-bit little-endian, weights and normalisers IEEE single
// precision little-endian; a block is a 32-bit byte length and that many
// bytes.
//
//   "MEcompiled_COOKIE" and its zero byte (18 bytes)
//   key count
//   block: the keys, each followed by a zero byte, in key order
//   block: Z (key-count floats)
//   block: the weights, key-count floats per node    } nodes in the
//   block: the count x of every node                 } iteration order
//   block: per node the D-list length and indexes,   } of the node
//          then the A-list length and indexes        } section below
//   block: the index of every node                   }
//   block: per node the feature count and the        }
//          features' places in the feature section   }
//   hash section "ME_MODEL_FEATURES_COOKIE": the feature names
//   hash section "ME_MODEL_CONFIG_COOKIE": the node keys
//
// The loader treats the file as outside input: every block length is
// checked against the key and node counts and the bytes left in the file
// before it is read, every index and place is checked before it is used,
// and each node's key must be the key of its feature list; keys must be
// distinct, weights and normalisers finite numbers.  The weights
// stay in one block that the nodes share.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <unordered_map>

#include "tagger/models/me_model.h"
#include "tagger/models/model_io.h"

namespace {

constexpr char kCookie[] = "MEcompiled_COOKIE";  // written with its zero byte
constexpr size_t kCookieBytes = sizeof kCookie;   // 18
constexpr const char* kFeatureSection = "ME_MODEL_FEATURES_COOKIE";
constexpr const char* kNodeSection = "ME_MODEL_CONFIG_COOKIE";
constexpr const char* kDamaged = "Compiled model %s is damaged\n";


struct SectionValues {
  void** values = nullptr;
  ~SectionValues() { FreeCompiledHashValues(values, std::free); }
};

}  // namespace

// Back to an empty model (after a file turned out to be damaged).
void MEmodel::reset() {
  nodes_.clear();
  node_block_.release();
  FreeHashTableAndContents(node_table_, 1, nullptr);
  FreeHashTableAndContents(feature_table_, 1, nullptr);
  node_table_ = NewSizedHashStruct(kInitialBuckets);
  feature_table_ = NewSizedHashStruct(kInitialBuckets);
  levels_.clear();
  highest_level_ = -1;
  links_known_ = false;
  compiled_ = false;
  keys_.clear();
  key_count_ = 0;
  z_.clear();
  weight_block_.reset();
  clear();
  finish_loading();
}

void MEmodel::load_compiled(const char* file, bool quiet) {
  if (!quiet) std::fprintf(stderr, "Reading compiled model %s", file ? file : "");
  FILE* in = file ? std::fopen(file, "rb") : nullptr;
  if (!in) throw model_message("Can't open compiled file : %s\n", file);
  struct Closer {
    FILE* f;
    ~Closer() { std::fclose(f); }
  } closer{in};

  char cookie[kCookieBytes];
  if (std::fread(cookie, 1, kCookieBytes, in) != kCookieBytes || std::memcmp(cookie, kCookie, kCookieBytes) != 0) {
    throw model_message("%s is not a compiled trie\n", file);
  }

  default_weight = 0;
  HashStruct* features = nullptr;
  HashStruct* nodes = nullptr;
  try {
    ModelInput input(in);
    const int32_t key_count = input.i32();
    if (key_count < 0 || static_cast<uint64_t>(key_count) > input.remaining()) throw ModelFileDamaged{};
    const size_t keys = static_cast<size_t>(key_count);

    const std::string key_block = input.block();
    std::vector<std::string> key_names;
    for (size_t at = 0; at < key_block.size();) {
      size_t nul = key_block.find('\0', at);
      if (nul == std::string::npos) throw ModelFileDamaged{};
      key_names.emplace_back(key_block, at, nul - at);
      at = nul + 1;
    }
    if (key_names.size() != keys) throw ModelFileDamaged{};
    if (std::set<std::string>(key_names.begin(), key_names.end()).size() != keys) throw ModelFileDamaged{};
    const std::string z_block = input.block();
    if (z_block.size() != keys * 4) throw ModelFileDamaged{};
    for (size_t k = 0; k < keys; ++k)
      if (!std::isfinite(load_f32(reinterpret_cast<const unsigned char*>(z_block.data()) + 4 * k)))
        throw ModelFileDamaged{};

    size_t weight_count = 0;
    std::unique_ptr<float[]> weights = input.float_block(&weight_count);
    for (size_t w = 0; w < weight_count; ++w)
      if (!std::isfinite(weights[w])) throw ModelFileDamaged{};
    const std::string count_block = input.block();
    const std::string link_block = input.block();
    const std::string index_block = input.block();
    const std::string feature_block = input.block();
    if (count_block.size() % 4 != 0) throw ModelFileDamaged{};
    const size_t node_count = count_block.size() / 4;
    if (weight_count != node_count * keys || index_block.size() != node_count * 4) throw ModelFileDamaged{};

    SectionValues feature_values, node_values;
    features = ReadCompiledHash(in, nullptr, kFeatureSection, &feature_values.values);
    if (!features) throw ModelFileDamaged{};
    nodes = ReadCompiledHash(in, nullptr, kNodeSection, &node_values.values);
    if (!nodes) throw ModelFileDamaged{};
    if (static_cast<size_t>(nodes->count) != node_count) throw ModelFileDamaged{};

    // Everything is read: fill the model.
    for (const std::string& k : key_names) keys_.add(k.c_str());
    key_count_ = key_count;
    z_.resize(keys);
    const auto* zb = reinterpret_cast<const unsigned char*>(z_block.data());
    for (size_t k = 0; k < keys; ++k) z_[k] = load_f32(zb + 4 * k);
    weight_block_ = std::move(weights);

    FreeHashTableAndContents(feature_table_, 1, nullptr);
    feature_table_ = features;
    features = nullptr;
    std::vector<const char*> feature_at;
    for (HashList* e = NextHashEntry(feature_table_, nullptr); e; e = NextHashEntry(feature_table_, e)) {
      e->val = nullptr;  // the value texts go with the values array
      feature_at.push_back(e->word);
    }
    FreeHashTableAndContents(node_table_, 1, nullptr);
    node_table_ = nodes;
    nodes = nullptr;

    BlockReader counts(count_block), indexes(index_block), feature_places(feature_block);
    // Node indexes are normally 0 .. n-1: those resolve through an array,
    // any others through a map.
    std::vector<MEnode*> dense(node_count, nullptr);
    std::unordered_map<int32_t, MEnode*> by_index;
    nodes_.reserve(node_count);
    node_block_.reserve(node_count);
    size_t i = 0;
    for (HashList* e = NextHashEntry(node_table_, nullptr); e; e = NextHashEntry(node_table_, e), ++i) {
      NodeOwner<MEnode> node = node_block_.make(indexes.i32(), feature_table_, key_count);
      node->x = counts.i32();
      node->weights = weight_block_.get() + i * keys;
      uint32_t n = feature_places.u32();
      if (n > feature_places.words_left()) throw ModelFileDamaged{};
      node->reserve(static_cast<int>(n));
      for (uint32_t f = 0; f < n; ++f) {
        uint32_t place = feature_places.u32();
        if (place >= feature_at.size()) throw ModelFileDamaged{};
        node->add(feature_at[place]);
      }
      node->normalise_features();
      if (!node->has_key(e->word, static_cast<size_t>(e->length))) throw ModelFileDamaged{};
      if (node->index >= 0 && static_cast<size_t>(node->index) < dense.size()) {
        if (dense[static_cast<size_t>(node->index)]) throw ModelFileDamaged{};
        dense[static_cast<size_t>(node->index)] = node.get();
      } else if (!by_index.emplace(node->index, node.get()).second) {
        throw ModelFileDamaged{};
      }
      e->val = node.get();
      nodes_.push_back(std::move(node));
    }
    if (!feature_places.at_end()) throw ModelFileDamaged{};

    BlockReader links(link_block);
    auto read_list = [&](DVector<Node*>& list) {
      uint32_t n = links.u32();
      if (n > links.words_left()) throw ModelFileDamaged{};
      list.reserve(static_cast<int>(n));
      for (uint32_t j = 0; j < n; ++j) {
        const int32_t index = links.i32();
        MEnode* target = nullptr;
        if (index >= 0 && static_cast<size_t>(index) < dense.size()) {
          target = dense[static_cast<size_t>(index)];
        } else {
          auto it = by_index.find(index);
          if (it != by_index.end()) target = it->second;
        }
        if (!target) throw ModelFileDamaged{};
        list.add(target);
      }
    };
    for (auto& node : nodes_) {
      read_list(node->d_list);
      read_list(node->a_list);
    }
    if (!links.at_end()) throw ModelFileDamaged{};
  } catch (const ModelFileDamaged&) {
    if (features) FreeHashTableAndContents(features, 1, nullptr);
    if (nodes) FreeHashTableAndContents(nodes, 1, nullptr);
    reset();
    throw model_message(kDamaged, file);
  }
  compiled_ = true;
  links_known_ = true;
  clear();
  finish_loading();
  if (!quiet) std::fputs(" Done\n", stderr);
}

void MEmodel::save_compiled(const char* file) {
  FILE* out = file ? std::fopen(file, "w+b") : nullptr;
  if (!out) throw model_message("Can't write compiled file : %s\n", file);

  std::unordered_map<const char*, uint32_t> feature_place;
  uint32_t place = 0;
  for (HashList* e = NextHashEntry(feature_table_, nullptr); e; e = NextHashEntry(feature_table_, e)) {
    feature_place.emplace(e->word, place++);
  }
  std::vector<MEnode*> order;
  for (HashList* e = NextHashEntry(node_table_, nullptr); e; e = NextHashEntry(node_table_, e)) {
    order.push_back(static_cast<MEnode*>(e->val));
  }

  ModelOutput o;
  o.raw(kCookie, kCookieBytes);
  o.i32(key_count_);
  size_t block = o.begin_block();
  for (int k = 0; k < key_count_; ++k) o.text_with_nul(keys_.text(k));
  o.end_block(block);
  block = o.begin_block();
  for (float z : z_) o.f32(z);
  o.end_block(block);
  block = o.begin_block();
  for (MEnode* n : order)
    for (int k = 0; k < key_count_; ++k) o.f32(n->weights[k]);
  o.end_block(block);
  block = o.begin_block();
  for (MEnode* n : order) o.i32(n->x);
  o.end_block(block);
  block = o.begin_block();
  for (MEnode* n : order) {
    o.u32(static_cast<uint32_t>(n->d_list.size()));
    for (Node* d : n->d_list) o.i32(d->index);
    o.u32(static_cast<uint32_t>(n->a_list.size()));
    for (Node* a : n->a_list) o.i32(a->index);
  }
  o.end_block(block);
  block = o.begin_block();
  for (MEnode* n : order) o.i32(n->index);
  o.end_block(block);
  block = o.begin_block();
  for (MEnode* n : order) {
    o.u32(static_cast<uint32_t>(n->size()));
    for (const char* f : *n) o.u32(feature_place.at(f));
  }
  o.end_block(block);

  bool ok = o.flush_to(out) &&
            WriteCompiledHash(feature_table_, out, model_section_value_text, kFeatureSection) &&
            WriteCompiledHash(node_table_, out, model_section_value_text, kNodeSection);
  ok = std::fclose(out) == 0 && ok;
  if (!ok) throw model_message("Can't write compiled file : %s\n", file);
}
