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
// query of the same kind on the same thread.  A loaded model may be queried
// by several threads at once (every query writes only the calling thread's
// state); loading, freezing and writing need the model to themselves.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "tagger/lexicon/vector.h"
#include "tagger/models/me_lattice.h"
#include "tagger/models/thread_state.h"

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
  // The summed count x of the nodes that the calling thread's last query used.
  virtual int context_count();

  // The lattice node of the features' known part, or a temporary node
  // linked to its subsets (and, for a depth other than -1, its supersets).
  // The temporary node is the calling thread's own, reused by its next call.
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

  struct Subset {
    int32_t index;
    MEnode* node;
    const float* weights;
  };
  // Everything a query writes: each thread that queries the model has one
  // (see thread_state.h), so that one loaded model serves many threads.
  struct QueryState {
    std::vector<KnownFeature> known;  // the features collected last
    std::vector<int> ranks;           // and their ranks
    size_t node_key_length = 0;       // the length of their node key
    int context_count = 0;
    std::vector<float> results[kQueryKinds];
    std::unique_ptr<MEnode> temporary;
    std::vector<double> sum;  // working vectors of score
    std::vector<double> product;
    std::vector<MEnode*> found;
    std::vector<Subset> subsets;
    std::vector<const Node*> subset_nodes;     // the subsets in node order
    std::vector<const float*> subset_weights;  // and their weights
    std::vector<float> ones;                   // the weights of a temporary node
    std::vector<const float*> weight_rows;     // the weights of a D list
    std::vector<const char*> texts;
    std::string node_key;
    bool node_key_ready = false;
  };
  // The calling thread's query state.
  QueryState& state() const {
    return ThreadStates<QueryState>::of(state_id_, [] { return std::make_unique<QueryState>(); });
  }

  // The known features of a list, in descending byte order without repeats,
  // into known, their ranks into ranks and the length of their node key
  // into node_key_length.
  void collect_known(QueryState& q, const Vector<char*>& features) const;
  // The node key of the features collected last (built on first use).
  const std::string& node_key_of_known(QueryState& q) const;
  // The answer of one kind for the features collected last.
  const float* answer(QueryState& q, QueryKind kind, int depth);

 private:
  // The lattice node of the features collected last, or their temporary node.
  MEnode* node_of_known(QueryState& q, int depth);
  // The lattice node of the features collected last, or null.
  MEnode* lattice_node_of_known(QueryState& q) const;
  MEnode* attach(QueryState& q, int depth);
  void collect_subsets(QueryState& q) const;
  // One node's weight products (its own weights times those of its D list,
  // in order) added to sum, its count to the context count.
  void add_weights(QueryState& q, const MEnode* node, bool tolerant) const;
  // The same for given weights, factor rows and count.
  void add_weight_rows(QueryState& q, const float* weights, const float* const* rows, size_t n, int32_t x,
                       bool tolerant) const;
  // The strict pass of the weights that add() adds and, when it sums to 0,
  // the tolerant one; the sums divided by Z into sum; returns their total.
  template <class AddWeights>
  double sum_passes(QueryState& q, AddWeights&& add) const;
  // The strict pass of score, and the tolerant one when it sums to 0: the
  // sums divided by Z into sum; returns their total.
  double sum_scores(QueryState& q, MEnode* node, int depth) const;
  // The last sums into result, divided by their total when normalising.
  void write_result(const QueryState& q, double total, bool normalise, float* result) const;
  // The prior and its total, once per load whatever thread asks first.
  void compute_prior();
  float prior_total();
  void clear();
  void reset();
  void read_text_records(FILE* in, const char* file);

  uint64_t state_id_ = new_state_id();  // renewed when the model is emptied
  HIVector keys_;
  int key_count_ = 0;
  std::unique_ptr<std::once_flag> prior_once_ = std::make_unique<std::once_flag>();
  float prior_total_ = 0;  // the sum of the raw prior
  std::vector<float> raw_prior_;
  std::vector<float> normalised_prior_;
  std::vector<float> z_;
  bool frozen_ = false;

  std::unique_ptr<float[]> weight_block_;  // the weights of a compiled model
};
