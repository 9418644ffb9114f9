// DirectModel: configuration keys, lookup, the compiled-file writer and the
// conversion from a maximum-entropy model.
//
// Compiled file (integers 32-bit little-endian, floats IEEE single
// precision little-endian):
//   "DIRECT_MODEL_COOKIE" and its zero byte (20 bytes)
//   key count
//   K, then K bytes: the key names, each followed by a zero byte
//   hash section "DIRECT_MODEL_FEATURES_COOKIE": the feature names
//   V, then V bytes: one vector per configuration, in the iteration order
//      of the configuration table
//   hash section "DIRECT_MODEL_CONFIG_COOKIE": the configuration keys
// Every entry's value text is "NOTHING".  The vectors carry no keys: the
// section reader restores the table's buckets and chains exactly, so the
// i-th vector belongs to the i-th configuration of the walk.
#include "tagger/models/direct_model.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "tagger/models/canonical_key.h"
#include "tagger/models/hash_section.h"
#include "tagger/models/me_model.h"
#include "tagger/models/model_io.h"
#include "tagger/models/table_capacity.h"

namespace {

constexpr char kCookie[] = "DIRECT_MODEL_COOKIE";

void free_vector(void* v) { std::free(v); }

// Per thread: taggers on several threads look keys up at once.
thread_local char key_buffer[DirectModel::kKeyBuffer];
thread_local std::vector<const char*> working_list;

char* copy_name(const char* s) {
  size_t n = std::strlen(s) + 1;
  char* copy = static_cast<char*>(std::malloc(n));
  if (!copy) throw "out of memory";
  std::memcpy(copy, s, n);
  return copy;
}

}  // namespace

DirectModel::~DirectModel() {
  if (keys_ && owns_key_names_) {
    for (int k = 0; k < key_count_; ++k) std::free(keys_[k]);
  }
  std::free(keys_);
  if (configurations_) FreeHashTableAndContents(configurations_, 1, owns_vectors_ ? free_vector : nullptr);
  if (features_) FreeHashTableAndContents(features_, 1, nullptr);
}

const char* DirectModel::configuration_key(const Vector<char*>& features, HashStruct* feature_table,
                                           const DVector<regexp*>* obligatory) {
  working_list.clear();
  if (!feature_table) return nullptr;
  const int n = features.size();
  for (int i = 0; i < n; ++i) {
    const char* name = features.get(i, nullptr);
    if (!name) continue;
    HashList* e = FindWordInTable(feature_table, name);
    if (!e) continue;
    // The table's own copy: equal names give the same pointer.
    if (std::find(working_list.begin(), working_list.end(), e->word) == working_list.end()) {
      working_list.push_back(e->word);
    }
  }
  if (working_list.empty()) return nullptr;
  if (obligatory) {
    for (regexp* pattern : *obligatory) {
      bool matched = false;
      for (const char* name : working_list) {
        if (kxregexec(pattern, name)) {
          matched = true;
          break;
        }
      }
      if (!matched) return nullptr;
    }
  }
  std::sort(working_list.begin(), working_list.end(), descending_bytes);
  if (!write_canonical_key(working_list.data(), working_list.size(), key_buffer, sizeof key_buffer)) return nullptr;
  return key_buffer;
}

const float* DirectModel::lookup(const Vector<char*>& features) {
  const char* key = configuration_key(features, features_, nullptr);
  if (!key || !configurations_) return nullptr;
  HashList* e = FindWordInTable(configurations_, key);
  return e ? static_cast<const float*>(e->val) : nullptr;
}

void DirectModel::save(const char* path) {
  FILE* out = path ? std::fopen(path, "w+b") : nullptr;
  if (!out) throw model_message("Can't write compiled file : %s\n", path);
  ModelOutput o;
  o.raw(kCookie, sizeof kCookie);
  o.i32(key_count_);
  size_t block = o.begin_block();
  for (int k = 0; k < key_count_; ++k) o.text_with_nul(keys_[k]);
  o.end_block(block);
  bool ok = o.flush_to(out);
  HashStruct* empty = nullptr;
  HashStruct* features = features_;
  HashStruct* configurations = configurations_;
  if (!features || !configurations) {
    empty = NewSizedHashStruct(1);
    if (!features) features = empty;
    if (!configurations) configurations = empty;
  }
  ok = ok && WriteCompiledHash(features, out, model_section_value_text, "DIRECT_MODEL_FEATURES_COOKIE");
  block = o.begin_block();
  for (HashList* e = NextHashEntry(configurations, nullptr); e; e = NextHashEntry(configurations, e)) {
    const float* v = static_cast<const float*>(e->val);
    for (int k = 0; k < key_count_; ++k) o.f32(v ? v[k] : 0.0f);
  }
  o.end_block(block);
  ok = ok && o.flush_to(out) &&
       WriteCompiledHash(configurations, out, model_section_value_text, "DIRECT_MODEL_CONFIG_COOKIE");
  if (empty) FreeHashStruct(empty);
  ok = std::fclose(out) == 0 && ok;
  if (!ok) throw model_message("Can't write compiled file : %s\n", path);
}

DirectModel::DirectModel(MEmodel& model, bool ratios) {
  key_count_ = model.key_count();
  if (key_count_ == 0) throw "No keys defined\n";
  if (model.feature_count() == 0) throw "No features defined\n";
  keys_ = static_cast<char**>(std::calloc(static_cast<size_t>(key_count_), sizeof(char*)));
  if (!keys_) throw "out of memory";
  for (int k = 0; k < key_count_; ++k) keys_[k] = copy_name(model.key(k));

  features_ = NewSizedHashStruct(table_capacity(model.feature_count()));
  HashStruct* me_features = model.feature_table();
  for (HashList* e = NextHashEntry(me_features, nullptr); e; e = NextHashEntry(me_features, e)) {
    AddWordToTableXM(features_, e->word, e->length);
  }

  configurations_ = NewSizedHashStruct(table_capacity(model.node_count()));
  IVector node_features;
  HashStruct* nodes = model.node_table();
  for (HashList* e = NextHashEntry(nodes, nullptr); e; e = NextHashEntry(nodes, e)) {
    MEnode* node = static_cast<MEnode*>(e->val);
    node_features.clear();
    for (const char* f : *node) node_features.add(f);
    const char* key = configuration_key(node_features, features_, nullptr);
    if (!key) {
      std::fprintf(stderr, "%s not found\n", node->node_key().c_str());
      continue;
    }
    if (FindWordInTable(configurations_, key)) continue;  // a repeated node key keeps its first vector
    HashList* c = AddWordToTableXM(configurations_, key, static_cast<int>(std::strlen(key)));
    // The base class's own computations, so that a cached model does not
    // cache the whole lattice.
    const float* v = ratios ? model.MEmodel::probability_ratios(node_features, -1)
                            : model.MEmodel::probabilities(node_features, -1);
    float* copy = static_cast<float*>(std::malloc(sizeof(float) * static_cast<size_t>(key_count_)));
    if (!copy) throw "out of memory";
    std::copy(v, v + key_count_, copy);
    c->val = copy;
  }
}
