// The training side of direct models: the job file, event counting, and
// pruning with normalisation.
//
// Job file (a record file, record_reader.h); in each record only the first
// pair of each name counts:
//   keys= "NN VB ..."        key names, appended in order of first appearance
//   features= "f1 f2 ..."    feature names the model knows
//   obligatory= "pattern"    a regular expression; an event counts only when
//                            every pattern matches one of its known features
// Tables start with about 100000 buckets; the feature table is resized to
// its number of names after the file, the configuration table to the number
// of kept configurations after pruning, so that compiled sections are
// compact (bucket counts are primes, see table_capacity.h).
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tagger/models/direct_model.h"
#include "tagger/models/hash_section.h"
#include "tagger/models/model_io.h"
#include "tagger/models/record_reader.h"
#include "tagger/models/table_capacity.h"
#include "xmldoc/std/memory.h"

namespace {

constexpr int kInitialTableSize = 100003;  // a prime near 100000 (table_capacity.h)

}  // namespace

TrainingDirectModel::TrainingDirectModel(const char* job_file) {
  FILE* in = job_file ? std::fopen(job_file, "r") : nullptr;
  if (!in) throw "Can't open job_file \n";

  HIVector key_list;
  configurations_ = NewSizedHashStruct(kInitialTableSize);
  features_ = NewSizedHashStruct(kInitialTableSize);
  HIVector names(64);
  IVector values;
  const char* failure = nullptr;
  for (;;) {
    names.clear();
    values.clear();
    if (!ReadResourceRecord(in, names, values)) break;
    if (const char* v = record_value(names, values, "keys=")) {
      for (const std::string& name : record_words(v)) {
        if (key_list.add(name.c_str()) == HIVector::kDuplicate)
          std::fprintf(stderr, "%s is alredy included into key set\n", name.c_str());
      }
    }
    if (const char* v = record_value(names, values, "features=")) {
      for (const std::string& name : record_words(v)) {
        if (FindWordInTable(features_, name.c_str())) {
          std::fprintf(stderr, "%s is alredy included into feature set\n", name.c_str());
        } else {
          AddWordToTableXM(features_, name.c_str(), static_cast<int>(name.size()));
        }
      }
    }
    if (const char* v = record_value(names, values, "obligatory=")) {
      regexp* pattern = kxregcomp(v);
      if (!pattern) {
        failure = model_message("Bad obligatory pattern: %s\n", v);
        break;
      }
      obligatory_.add(pattern);
    }
  }
  std::fclose(in);
  if (!failure && key_list.empty()) failure = "No keys defined\n";
  if (!failure && features_->count == 0) failure = "No features defined\n";
  if (failure) {
    // The destructor does not run for an object whose constructor raises.
    free_patterns();
    FreeHashTableAndContents(features_, 1, nullptr);
    FreeHashTableAndContents(configurations_, 1, nullptr);
    features_ = configurations_ = nullptr;
    throw failure;
  }

  key_count_ = key_list.size();
  keys_ = static_cast<char**>(std::calloc(static_cast<size_t>(key_count_), sizeof(char*)));
  for (int k = 0; k < key_count_; ++k) keys_[k] = strdup(key_list.text(k));
  features_ = move_to_new_table(features_, table_capacity(features_->count));
}

TrainingDirectModel::~TrainingDirectModel() { free_patterns(); }

void TrainingDirectModel::free_patterns() {
  for (regexp* p : obligatory_) kxregfree(p);
  obligatory_.clear();
}

void TrainingDirectModel::add_event(const Vector<char*>& features, const char* key_name) {
  const char* key = configuration_key(features, features_, &obligatory_);
  if (!key) return;
  HashList* e = FindWordInTable(configurations_, key);
  if (!e) {
    e = AddWordToTableXM(configurations_, key, static_cast<int>(std::strlen(key)));
    e->val = std::calloc(static_cast<size_t>(key_count_) + 1, sizeof(float));
  }
  if (!key_name) return;
  for (int k = 0; k < key_count_; ++k) {
    if (std::strcmp(keys_[k], key_name) == 0) {
      static_cast<float*>(e->val)[k] += 1.0f;
      return;
    }
  }
}

void TrainingDirectModel::prune_and_normalise(int threshold, bool per_key) {
  const size_t keys = static_cast<size_t>(key_count_);
  std::vector<HashList*> entries;
  for (HashList* e = NextHashEntry(configurations_, nullptr); e; e = NextHashEntry(configurations_, e)) {
    entries.push_back(e);
  }
  std::vector<float> sums(entries.size());
  std::vector<char> kept(entries.size());
  std::vector<float> column(keys);
  size_t kept_count = 0;
  for (;;) {
    std::fill(column.begin(), column.end(), 0.0f);
    kept_count = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
      const float* v = static_cast<const float*>(entries[i]->val);
      float sum = 0;
      for (size_t k = 0; k < keys; ++k) sum += v[k];
      sums[i] = sum;
      kept[i] = !(sum < static_cast<float>(threshold));
      if (!kept[i]) continue;
      ++kept_count;
      for (size_t k = 0; k < keys; ++k) column[k] += v[k];
    }
    if (kept_count > 0) break;
    --threshold;
    if (threshold < 0) {
      std::fputs("No configuratiopns exist", stderr);
      std::fflush(stderr);
      std::exit(0);
    }
    std::fprintf(stderr, " threshold=%d", threshold);
  }

  HashStruct* fresh = NewSizedHashStruct(table_capacity(static_cast<int>(kept_count)));
  for (size_t i = 0; i < entries.size(); ++i) {
    HashList* e = entries[i];
    float* v = static_cast<float*>(e->val);
    if (!kept[i]) {
      std::free(v);
      if (!HashPoolHolds(configurations_, e->word)) sfree(e->word);
      continue;
    }
    for (size_t k = 0; k < keys; ++k) {
      // A zero divisor (a configuration without counted keys, a key that
      // never occurs) leaves 0 rather than dividing by zero.
      float divisor = per_key ? column[k] : sums[i];
      v[k] = divisor != 0.0f ? v[k] / divisor : 0.0f;
    }
    HashList* moved = HashPoolHolds(configurations_, e->word) ? AddWordToTableXM(fresh, e->word, e->length)
                                                              : AddWordToTableX(fresh, e->word, e->length);
    moved->val = v;
  }
  FreeHashStruct(configurations_);
  configurations_ = fresh;
}
