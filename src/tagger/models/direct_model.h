// Direct (table) models: a fixed list of keys and, per configuration (the
// set of known features active in a context, in canonical key form), one
// vector of key-count floats.  lookup is a sort of the context's known
// features and one hash look-up.
//
//   DirectModel           keys, configurations, features; lookup, save,
//                         conversion from a maximum-entropy model
//   TrainingDirectModel   job file, event counting, pruning and normalising
//   CompiledDirectModel   a model loaded from its compiled file
//
// Failures of the constructors and of save are raised as constant texts.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>

#include "tagger/lexicon/vector.h"
#include "xmldoc/std/hash.h"
#include "xmldoc/std/regexp.h"

class MEmodel;

class DirectModel {
 public:
  // The longest configuration key, its terminating NUL included.
  static constexpr size_t kKeyBuffer = 2048;

  // A model derived from a maximum-entropy model: per lattice node, its
  // probabilities, or with ratios its probability ratios.  Raises "No keys
  // defined\n" or "No features defined\n".
  DirectModel(MEmodel& model, bool ratios);
  virtual ~DirectModel();
  DirectModel(const DirectModel&) = delete;
  DirectModel& operator=(const DirectModel&) = delete;

  // The vector of the configuration of the features' known part, or null
  // when the model has none (no known feature, or an unseen or pruned
  // configuration).  Obligatory patterns are not checked.
  virtual const float* lookup(const Vector<char*>& features);

  // The canonical key of the known features of the list (each counted once),
  // or null when none is known, when an obligatory pattern matches none of
  // them, or when the key would not fit kKeyBuffer.  The text lives in a
  // process-wide buffer that the next call overwrites.
  static const char* configuration_key(const Vector<char*>& features, HashStruct* feature_table,
                                       const DVector<regexp*>* obligatory);

  // Writes the compiled file; raises "Can't write compiled file : PATH\n".
  void save(const char* path);

  int key_count() const { return key_count_; }
  const char* key(int k) const { return k >= 0 && k < key_count_ ? keys_[k] : nullptr; }
  HashStruct* configurations() const { return configurations_; }
  HashStruct* features() const { return features_; }

 protected:
  DirectModel() = default;

  char message_[1024] = {};
  int32_t key_count_ = 0;
  char** keys_ = nullptr;
  HashStruct* configurations_ = nullptr;  // configuration key -> float[key_count]
  HashStruct* features_ = nullptr;        // feature names; values unused

  // What the base destructor frees besides the tables and their keys.
  bool owns_key_names_ = true;
  bool owns_vectors_ = true;
};

class TrainingDirectModel : public DirectModel {
 public:
  // Reads the job file ("keys=", "features=", "obligatory=" records).
  // Raises "Can't open job_file \n", "No keys defined\n", "No features
  // defined\n", or "Bad obligatory pattern: PATTERN\n".
  explicit TrainingDirectModel(const char* job_file);
  ~TrainingDirectModel() override;

  // Counts one event: the key's element of the configuration of the known
  // features, when they match every obligatory pattern.
  void add_event(const Vector<char*>& features, const char* key_name);
  // Turns counts into probabilities, P(key | configuration), or with
  // per_key P(configuration | key), dropping configurations seen fewer than
  // threshold times (the threshold is lowered until some survive).
  void prune_and_normalise(int threshold, bool per_key);

  const DVector<regexp*>& obligatory() const { return obligatory_; }

 private:
  void free_patterns();

  DVector<regexp*> obligatory_;
};

class CompiledDirectModel : public DirectModel {
 public:
  // Loads a compiled file.  Unless quiet, "Reading compiled direct model
  // PATH" and "  Done\n" on stderr.  Raises "Can't open compiled file :
  // PATH\n", "PATH is not a compiled trie\n" or "Compiled model PATH is
  // damaged\n".
  CompiledDirectModel(const char* path, bool quiet);
  ~CompiledDirectModel() override;

 private:
  void release();

  std::unique_ptr<char[]> key_block_;
  std::unique_ptr<float[]> vector_block_;
  void** feature_values_ = nullptr;
  void** configuration_values_ = nullptr;
};
