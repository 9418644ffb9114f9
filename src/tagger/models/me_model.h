// Maximum-entropy models over feature conjunctions.
//
// A model knows a fixed list of keys (the tags) and a lattice of nodes; each
// node stands for a set of context features and carries one multiplicative
// weight per key.  The score of a key in a context is the product of the
// weights of the context's node and of every node in its D list (its
// subsets), divided by the key's normaliser Z.  A context that is not a node
// gets a temporary node linked to all the lattice nodes it contains.
//
// Models are read from a text file (records "KEYS=", "Z=", "DefVal=" and
// one "Node" record per node) or from a compiled file that starts with
// "MEcompiled_COOKIE" and its zero byte; both can be written back.  Results
// are key-count float vectors owned by the model and valid until the next
// query of the same kind.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "tagger/lexicon/vector.h"
#include "tagger/models/me_lattice.h"

class MEnode : public FeatureNode<const char*> {
 public:
  MEnode(int32_t node_index, HashStruct* feature_table, int keys)
      : FeatureNode<const char*>(node_index, feature_table), key_count(keys) {}

  float* weights = nullptr;               // key_count weights (owned or in a shared block)
  std::unique_ptr<float[]> own_weights;   // set when the weights are this node's own
  int32_t x = -1;                         // how often the context was seen, -1 when not given
  int key_count;
};

class MEmodel : public Lattice<MEnode> {
 public:
  // An empty model.
  MEmodel();
  // A compiled model when the file starts with the compiled cookie, else a
  // text model.  A text model that cannot be opened leaves the model empty
  // ("Can't open NAME"); a text model with a broken node record ends the
  // process with status 1; a damaged compiled file raises a text.
  explicit MEmodel(const char* file);
  virtual ~MEmodel();

  virtual const float* probabilities(const Vector<char*>& features, int depth = -1);
  virtual const float* probability_ratios(const Vector<char*>& features, int depth = -1);
  virtual const float* scaled_scores(const Vector<char*>& features, int depth = -1);
  // The distribution of the empty context, raw or normalised (computed once each).
  virtual const float* prior(bool normalised);
  // The summed count x of the nodes that the last query used.
  virtual int context_count();

  // The lattice node of the features' known part, or a temporary node
  // linked to its subsets (and, for a depth other than -1, its supersets).
  // The temporary node is reused by the next call.
  MEnode* find_or_attach(const Vector<char*>& features, int depth);
  // The score of a node (see the file comment) into the result; the context
  // count is updated.
  void score(MEnode* node, int depth, bool normalise, float* result);

  int key_count() const { return key_count_; }
  const HIVector& keys() const { return keys_; }
  const char* key(int k) const { return keys_.text(k); }
  const std::vector<float>& z() const { return z_; }
  bool frozen() const { return frozen_; }
  void set_frozen(bool frozen) { frozen_ = frozen; }

  // Files.  load_text and load_compiled expect an empty model.  load_text
  // ends the process with status 1 on a broken record (after its message);
  // read_text returns false with the message in *fault instead and leaves
  // the model empty.
  void load_text(const char* file);
  bool read_text(const char* file, std::string* fault);
  // Raises "Can't open compiled file : NAME\n", "NAME is not a compiled
  // trie\n" or "Compiled model NAME is damaged\n".
  void load_compiled(const char* file, bool quiet);
  // Writes the compiled file; raises "Can't write compiled file : NAME\n".
  void save_compiled(const char* file);
  // Writes the text form; false (with a message) when a key or feature
  // holds a blank, tab or line feed, which the text form cannot carry, or
  // on a write error.
  bool write_text(FILE* out);

  // The weight that replaces weights written as 0 in text models; reset to
  // 0 when a model starts loading.
  static thread_local float default_weight;  // per thread: models load side by side

 protected:
  enum QueryKind { kProbabilities = 0, kScaledScores = 1, kProbabilityRatios = 2, kQueryKinds = 3 };

  using KnownFeature = KnownName;

  // The known features of a list, in descending byte order without repeats,
  // into known_, their ranks into ranks_ and the length of their node key
  // into node_key_length_.
  void collect_known(const Vector<char*>& features);
  // The node key of the features collected last (built on first use).
  const std::string& node_key_of_known();
  // The answer of one kind for the features collected last.
  const float* answer(QueryKind kind, int depth);

  std::vector<KnownFeature> known_;
  std::vector<int> ranks_;
  size_t node_key_length_ = 0;
  int context_count_ = 0;

 private:
  // The lattice node of the features collected last, or their temporary node.
  MEnode* node_of_known(int depth);
  // The lattice node of the features collected last, or null.
  MEnode* lattice_node_of_known();
  MEnode* attach(int depth);
  void collect_subsets();
  // One node's weight products (its own weights times those of its D list,
  // in order) added to sum_, its count to the context count.
  void add_weights(const MEnode* node, bool tolerant);
  // The same for given weights, factor rows and count.
  void add_weight_rows(const float* weights, const float* const* rows, size_t n, int32_t x, bool tolerant);
  // The strict pass of the weights that add() adds and, when it sums to 0,
  // the tolerant one; the sums divided by Z into sum_; returns their total.
  template <class AddWeights>
  double sum_passes(AddWeights&& add);
  // The strict pass of score, and the tolerant one when it sums to 0: the
  // sums divided by Z into sum_; returns their total.
  double sum_scores(MEnode* node, int depth);
  // The last sums into result, divided by their total when normalising.
  void write_result(double total, bool normalise, float* result) const;
  void compute_prior();
  float prior_total();
  void clear();
  void reset();
  void read_text_records(FILE* in, const char* file);

  HIVector keys_;
  int key_count_ = 0;
  float prior_total_ = -1;  // the sum of the raw prior
  bool prior_total_known_ = false;
  bool prior_computed_ = false;
  std::vector<float> raw_prior_;
  std::vector<float> normalised_prior_;
  std::vector<float> z_;
  bool frozen_ = false;
  std::vector<float> results_[kQueryKinds];

  std::unique_ptr<float[]> weight_block_;  // the weights of a compiled model
  std::unique_ptr<MEnode> temporary_;
  std::vector<double> sum_;                // working vectors of score
  std::vector<double> product_;
  std::vector<MEnode*> found_;
  struct Subset {
    int32_t index;
    MEnode* node;
    const float* weights;
  };
  std::vector<Subset> subsets_;
  std::vector<const Node*> subset_nodes_;     // the subsets in node order
  std::vector<const float*> subset_weights_;  // and their weights
  std::vector<float> ones_;                // the weights of a temporary node
  std::vector<const float*> weight_rows_;  // the weights of a D list
  std::vector<const char*> texts_;
  std::string node_key_;
  bool node_key_ready_ = false;
};
