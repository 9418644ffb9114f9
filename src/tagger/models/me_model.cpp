// Maximum-entropy model queries: find_or_attach, score with its strict and
// tolerant passes, and the four kinds of answer.
//
// Weight products are formed in double precision and stored as floats.  The
// temporary node of an unseen context and the working vectors are kept
// between queries, so a query allocates nothing once they have grown.  The
// queries themselves (depth -1) score an unseen context straight from its
// subsets, without building its temporary node.
#include "tagger/models/me_model.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "tagger/models/model_io.h"
#include "tagger/models/weight_products.h"
#include "patterns/utils.h"

thread_local float MEmodel::default_weight = 0;

namespace {

constexpr const char* kCompiledCookie = "MEcompiled_COOKIE";
// A zero weight of a subset counts as this factor in the tolerant pass.
constexpr double kTolerantFactor = 1e-14;

}  // namespace

MEmodel::MEmodel() : keys_(HIVector::kDefaultBuckets, true) {}

MEmodel::MEmodel(const char* file) : MEmodel() {
  if (!file) return;  // no file: an empty model
  if (is_cookie_file(file, kCompiledCookie)) {
    load_compiled(file, true);
  } else {
    load_text(file);
  }
}

MEmodel::~MEmodel() { ThreadStates<QueryState>::forget(state_id_); }

// Loading starts and ends here: every thread's query state and the prior
// are left behind.
void MEmodel::clear() {
  ThreadStates<QueryState>::forget(state_id_);
  state_id_ = new_state_id();
  prior_once_ = std::make_unique<std::once_flag>();
  prior_total_ = 0;
  raw_prior_.clear();
  normalised_prior_.clear();
}

int MEmodel::context_count() { return state().context_count; }

void MEmodel::collect_known(QueryState& q, const Vector<char*>& features) const {
  std::vector<KnownFeature>& known = q.known;
  known.clear();
  int n = features.size();
  for (int i = 0; i < n; ++i) {
    const char* name = features.get(i, nullptr);
    KnownFeature f;
    if (name && known_feature(name, &f)) known.push_back(f);
  }
  std::sort(known.begin(), known.end(), [](const KnownFeature& a, const KnownFeature& b) { return a.rank < b.rank; });
  known.erase(std::unique(known.begin(), known.end(),
                          [](const KnownFeature& a, const KnownFeature& b) { return a.rank == b.rank; }),
              known.end());
  q.ranks.clear();
  q.node_key_length = 0;
  for (const KnownFeature& f : known) {
    q.ranks.push_back(f.rank);
    q.node_key_length += static_cast<size_t>(f.length) + 1;
  }
  q.node_key_ready = false;
}

const std::string& MEmodel::node_key_of_known(QueryState& q) const {
  if (!q.node_key_ready) {
    q.node_key.clear();
    for (const KnownFeature& f : q.known) {
      q.node_key.append(f.text, static_cast<size_t>(f.length));
      q.node_key += '_';
    }
    q.node_key_ready = true;
  }
  return q.node_key;
}

MEnode* MEmodel::find_or_attach(const Vector<char*>& features, int depth) {
  QueryState& q = state();
  collect_known(q, features);
  return node_of_known(q, depth);
}

MEnode* MEmodel::node_of_known(QueryState& q, int depth) {
  if (MEnode* n = lattice_node_of_known(q)) return n;
  return attach(q, depth);
}

MEnode* MEmodel::lattice_node_of_known(QueryState& q) const {
  if (q.known.empty() || q.node_key_length > longest_node_key()) return nullptr;
  if (ranks_name_nodes()) return node_of_ranks(q.ranks.data(), q.ranks.size());
  return find_node(node_key_of_known(q).c_str());
}

// The temporary node of the features collected last.  It is the thread's
// own: it links to lattice nodes, but no lattice node links to it.
MEnode* MEmodel::attach(QueryState& q, int depth) {
  if (!q.temporary || q.temporary->key_count != key_count_ || q.temporary->feature_table() != feature_table()) {
    q.temporary = std::make_unique<MEnode>(-1, feature_table(), key_count_);
    q.temporary->own_weights = std::make_unique<float[]>(static_cast<size_t>(key_count_) + 1);
    q.temporary->weights = q.temporary->own_weights.get();
    std::fill(q.temporary->weights, q.temporary->weights + key_count_, 1.0f);
  }
  MEnode* t = q.temporary.get();
  t->clear();
  t->d_list.clear();
  t->a_list.clear();
  t->forget_key();
  for (const KnownFeature& f : q.known) t->add(f.text);
  if (frozen_ || q.known.empty()) return t;

  collect_subsets(q);
  for (const Node* s : q.subset_nodes) t->d_list.add(const_cast<Node*>(s));

  if (depth != -1) {
    q.texts.clear();
    for (const KnownFeature& f : q.known) q.texts.push_back(f.text);
    q.found.clear();
    for_each_superset(q.texts.data(), q.texts.size(), [&q](MEnode* s) { q.found.push_back(s); });
    sort_by_index(q.found);
    for (MEnode* s : q.found) t->a_list.add(s);
  }
  return t;
}

// Every lattice node on a proper subset of the features collected last, in
// node order, into subset_nodes, their weights into subset_weights.
void MEmodel::collect_subsets(QueryState& q) const {
  q.subsets.clear();
  const int32_t size = static_cast<int32_t>(q.known.size());
  for_each_subset(q.ranks.data(), q.ranks.size(), [&q, size](MEnode* s, int32_t index, int32_t s_size, const float* w) {
    if (s_size < size) q.subsets.push_back(Subset{index, s, w});
  });
  std::sort(q.subsets.begin(), q.subsets.end(), [](const Subset& a, const Subset& b) { return a.index < b.index; });
  q.subset_nodes.clear();
  q.subset_weights.clear();
  for (const Subset& s : q.subsets) {
    q.subset_nodes.push_back(s.node);
    q.subset_weights.push_back(s.weights);
  }
}

void MEmodel::add_weights(QueryState& q, const MEnode* node, bool tolerant) const {
  const size_t n = static_cast<size_t>(node->d_list.size());
  // The nodes of a D list lie anywhere in memory: ask for all of them
  // before their weights are read.
  q.weight_rows.resize(n);
  for (size_t i = 0; i < n; ++i) __builtin_prefetch(&static_cast<const MEnode*>(node->d_list[static_cast<int>(i)])->weights);
  for (size_t i = 0; i < n; ++i) q.weight_rows[i] = static_cast<const MEnode*>(node->d_list[static_cast<int>(i)])->weights;
  add_weight_rows(q, node->weights, q.weight_rows.data(), n, node->x, tolerant);
}

void MEmodel::add_weight_rows(QueryState& q, const float* weights, const float* const* rows, size_t n, int32_t x,
                              bool tolerant) const {
  const size_t keys = static_cast<size_t>(key_count_);
  // Ask for all the rows before the products wait for the first one.
  for (size_t i = 0; i < n; ++i) {
    for (size_t k = 0; k < keys; k += 16) __builtin_prefetch(rows[i] + k);
  }
  if (tolerant) {
    for (size_t k = 0; k < keys; ++k) q.product[k] = weights[k];
    for (size_t i = 0; i < n; ++i) {
      const float* w = rows[i];
      for (size_t k = 0; k < keys; ++k) q.product[k] *= w[k] == 0.0f ? kTolerantFactor : w[k];
    }
    for (size_t k = 0; k < keys; ++k) q.sum[k] += q.product[k];
  } else {
    multiply_rows(weights, rows, n, keys, q.product.data(), q.sum.data());
  }
  if (x != -1) {
    // Counts come from the model file: the sum saturates instead of overflowing.
    const int64_t total = int64_t{q.context_count} + x;
    q.context_count = static_cast<int>(std::clamp<int64_t>(total, INT32_MIN, INT32_MAX));
  }
}

void MEmodel::score(MEnode* node, int depth, bool normalise, float* result) {
  QueryState& q = state();
  const double total = sum_scores(q, node, depth);
  write_result(q, total, normalise, result);
}

void MEmodel::write_result(const QueryState& q, double total, bool normalise, float* result) const {
  const size_t keys = static_cast<size_t>(key_count_);
  const bool divide = normalise && keys >= 2 && total != 0;
  for (size_t k = 0; k < keys; ++k) result[k] = static_cast<float>(divide ? q.sum[k] / total : q.sum[k]);
}

double MEmodel::sum_scores(QueryState& q, MEnode* node, int depth) const {
  return sum_passes(q, [this, &q, node, depth](bool tolerant) {
    add_weights(q, node, tolerant);
    if (depth != -1) {
      for (const Node* a : node->a_list) {
        const MEnode* v = static_cast<const MEnode*>(a);
        if (depth == 0 || v->x <= depth) add_weights(q, v, tolerant);
      }
    }
  });
}

template <class AddWeights>
double MEmodel::sum_passes(QueryState& q, AddWeights&& add) const {
  const size_t keys = static_cast<size_t>(key_count_);
  if (q.sum.size() != keys) {
    q.sum.assign(keys, 0.0);
    q.product.assign(keys, 0.0);
  }
  double total = 0;
  for (int pass = 0; pass < 2; ++pass) {
    const bool tolerant = pass == 1;
    std::fill(q.sum.begin(), q.sum.end(), 0.0);
    q.context_count = 0;
    add(tolerant);
    total = 0;
    for (size_t k = 0; k < keys; ++k) {
      q.sum[k] = z_[k] != 0.0f ? q.sum[k] / z_[k] : 0.0;
      total += q.sum[k];
    }
    if (total != 0) break;
  }
  return total;
}

const float* MEmodel::answer(QueryState& q, QueryKind kind, int depth) {
  std::vector<float>& result = q.results[kind];
  result.resize(static_cast<size_t>(key_count_));
  const bool normalise = kind == kProbabilities;
  MEnode* node = depth == -1 ? lattice_node_of_known(q) : nullptr;
  if (node || depth != -1) {
    const double total = sum_scores(q, node ? node : node_of_known(q, depth), depth);
    write_result(q, total, normalise, result.data());
  } else {
    // An unseen context at depth -1 scores as its temporary node would (all
    // weights 1, no count, its subsets), without building that node.
    if (frozen_ || q.known.empty()) {
      q.subset_nodes.clear();
      q.subset_weights.clear();
    } else {
      collect_subsets(q);
    }
    if (q.ones.size() != static_cast<size_t>(key_count_)) q.ones.assign(static_cast<size_t>(key_count_), 1.0f);
    const double total = sum_passes(q, [this, &q](bool tolerant) {
      add_weight_rows(q, q.ones.data(), q.subset_weights.data(), q.subset_weights.size(), -1, tolerant);
    });
    write_result(q, total, normalise, result.data());
  }
  if (kind == kProbabilities) return result.data();

  // Scaled scores; a zero prior (its key has Z = 0) gives 0, not a division by zero.
  const float total = prior_total();
  for (float& v : result) v = total != 0 ? v / total : 0.0f;
  if (kind == kProbabilityRatios) {
    const float* p = prior(true);
    for (size_t k = 0; k < result.size(); ++k) result[k] = p[k] != 0 ? result[k] / p[k] : 0.0f;
  }
  return result.data();
}

const float* MEmodel::probabilities(const Vector<char*>& features, int depth) {
  QueryState& q = state();
  collect_known(q, features);
  return answer(q, kProbabilities, depth);
}

const float* MEmodel::scaled_scores(const Vector<char*>& features, int depth) {
  QueryState& q = state();
  collect_known(q, features);
  return answer(q, kScaledScores, depth);
}

const float* MEmodel::probability_ratios(const Vector<char*>& features, int depth) {
  QueryState& q = state();
  collect_known(q, features);
  return answer(q, kProbabilityRatios, depth);
}

// The prior is the score of a featureless node whose A list holds every
// node of the node table, at depth 0.  It is worked out in the calling
// thread's state, whose context count it leaves as it was.
void MEmodel::compute_prior() {
  QueryState& q = state();
  MEnode empty(-1, feature_table(), key_count_);
  auto ones = std::make_unique<float[]>(static_cast<size_t>(key_count_) + 1);
  std::fill(ones.get(), ones.get() + key_count_, 1.0f);
  empty.weights = ones.get();
  for (HashList* e = NextHashEntry(node_table(), nullptr); e; e = NextHashEntry(node_table(), e)) {
    empty.a_list.add(static_cast<MEnode*>(e->val));
  }
  const int saved_count = q.context_count;
  raw_prior_.resize(static_cast<size_t>(key_count_));
  normalised_prior_.resize(static_cast<size_t>(key_count_));
  // Both kinds from one pass over the lattice.
  const double total = sum_scores(q, &empty, 0);
  write_result(q, total, false, raw_prior_.data());
  write_result(q, total, true, normalised_prior_.data());
  q.context_count = saved_count;
  double sum = 0;
  for (int k = 0; k < key_count_; ++k) sum += raw_prior_[static_cast<size_t>(k)];
  prior_total_ = static_cast<float>(sum);
}

const float* MEmodel::prior(bool normalised) {
  std::call_once(*prior_once_, [this] { compute_prior(); });
  return normalised ? normalised_prior_.data() : raw_prior_.data();
}

float MEmodel::prior_total() {
  prior(false);
  return prior_total_;
}
