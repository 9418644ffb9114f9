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

MEmodel::~MEmodel() = default;

void MEmodel::clear() {
  prior_total_ = -1;
  prior_total_known_ = false;
  prior_computed_ = false;
  raw_prior_.clear();
  normalised_prior_.clear();
  for (auto& r : results_) r.assign(static_cast<size_t>(key_count_), 0.0f);
  sum_.assign(static_cast<size_t>(key_count_), 0.0);
  product_.assign(static_cast<size_t>(key_count_), 0.0);
  temporary_.reset();
}

int MEmodel::context_count() { return context_count_; }

void MEmodel::collect_known(const Vector<char*>& features) {
  known_.clear();
  int n = features.size();
  for (int i = 0; i < n; ++i) {
    const char* name = features.get(i, nullptr);
    KnownFeature f;
    if (name && known_feature(name, &f)) known_.push_back(f);
  }
  std::sort(known_.begin(), known_.end(), [](const KnownFeature& a, const KnownFeature& b) { return a.rank < b.rank; });
  known_.erase(std::unique(known_.begin(), known_.end(),
                           [](const KnownFeature& a, const KnownFeature& b) { return a.rank == b.rank; }),
               known_.end());
  ranks_.clear();
  node_key_length_ = 0;
  for (const KnownFeature& f : known_) {
    ranks_.push_back(f.rank);
    node_key_length_ += static_cast<size_t>(f.length) + 1;
  }
  node_key_ready_ = false;
}

const std::string& MEmodel::node_key_of_known() {
  if (!node_key_ready_) {
    node_key_.clear();
    for (const KnownFeature& f : known_) {
      node_key_.append(f.text, static_cast<size_t>(f.length));
      node_key_ += '_';
    }
    node_key_ready_ = true;
  }
  return node_key_;
}

MEnode* MEmodel::find_or_attach(const Vector<char*>& features, int depth) {
  collect_known(features);
  return node_of_known(depth);
}

MEnode* MEmodel::node_of_known(int depth) {
  if (MEnode* n = lattice_node_of_known()) return n;
  return attach(depth);
}

MEnode* MEmodel::lattice_node_of_known() {
  if (known_.empty() || node_key_length_ > longest_node_key()) return nullptr;
  if (ranks_name_nodes()) return node_of_ranks(ranks_.data(), ranks_.size());
  return find_node(node_key_of_known().c_str());
}

// The temporary node of the features collected last.
MEnode* MEmodel::attach(int depth) {
  if (!temporary_ || temporary_->key_count != key_count_) {
    temporary_ = std::make_unique<MEnode>(-1, feature_table(), key_count_);
    temporary_->own_weights = std::make_unique<float[]>(static_cast<size_t>(key_count_) + 1);
    temporary_->weights = temporary_->own_weights.get();
    std::fill(temporary_->weights, temporary_->weights + key_count_, 1.0f);
  }
  MEnode* t = temporary_.get();
  t->clear();
  t->d_list.clear();
  t->a_list.clear();
  t->forget_key();
  for (const KnownFeature& f : known_) t->add(f.text);
  if (frozen_ || known_.empty()) return t;

  collect_subsets();
  for (const Node* s : subset_nodes_) t->d_list.add(const_cast<Node*>(s));

  if (depth != -1) {
    texts_.clear();
    for (const KnownFeature& f : known_) texts_.push_back(f.text);
    found_.clear();
    for_each_superset(texts_.data(), texts_.size(), [this](MEnode* s) { found_.push_back(s); });
    sort_by_index(found_);
    for (MEnode* s : found_) t->a_list.add(s);
  }
  return t;
}

// Every lattice node on a proper subset of the features collected last, in
// node order, into subset_nodes_, their weights into subset_weights_.
void MEmodel::collect_subsets() {
  subsets_.clear();
  const int32_t size = static_cast<int32_t>(known_.size());
  for_each_subset(ranks_.data(), ranks_.size(), [this, size](MEnode* s, int32_t index, int32_t s_size, const float* w) {
    if (s_size < size) subsets_.push_back(Subset{index, s, w});
  });
  std::sort(subsets_.begin(), subsets_.end(), [](const Subset& a, const Subset& b) { return a.index < b.index; });
  subset_nodes_.clear();
  subset_weights_.clear();
  for (const Subset& s : subsets_) {
    subset_nodes_.push_back(s.node);
    subset_weights_.push_back(s.weights);
  }
}

void MEmodel::add_weights(const MEnode* node, bool tolerant) {
  const size_t n = static_cast<size_t>(node->d_list.size());
  // The nodes of a D list lie anywhere in memory: ask for all of them
  // before their weights are read.
  weight_rows_.resize(n);
  for (size_t i = 0; i < n; ++i) __builtin_prefetch(&static_cast<const MEnode*>(node->d_list[static_cast<int>(i)])->weights);
  for (size_t i = 0; i < n; ++i) weight_rows_[i] = static_cast<const MEnode*>(node->d_list[static_cast<int>(i)])->weights;
  add_weight_rows(node->weights, weight_rows_.data(), n, node->x, tolerant);
}

void MEmodel::add_weight_rows(const float* weights, const float* const* rows, size_t n, int32_t x, bool tolerant) {
  const size_t keys = static_cast<size_t>(key_count_);
  // Ask for all the rows before the products wait for the first one.
  for (size_t i = 0; i < n; ++i) {
    for (size_t k = 0; k < keys; k += 16) __builtin_prefetch(rows[i] + k);
  }
  if (tolerant) {
    for (size_t k = 0; k < keys; ++k) product_[k] = weights[k];
    for (size_t i = 0; i < n; ++i) {
      const float* w = rows[i];
      for (size_t k = 0; k < keys; ++k) product_[k] *= w[k] == 0.0f ? kTolerantFactor : w[k];
    }
    for (size_t k = 0; k < keys; ++k) sum_[k] += product_[k];
  } else {
    multiply_rows(weights, rows, n, keys, product_.data(), sum_.data());
  }
  if (x != -1) {
    // Counts come from the model file: the sum saturates instead of overflowing.
    const int64_t total = int64_t{context_count_} + x;
    context_count_ = static_cast<int>(std::clamp<int64_t>(total, INT32_MIN, INT32_MAX));
  }
}

void MEmodel::score(MEnode* node, int depth, bool normalise, float* result) {
  const double total = sum_scores(node, depth);
  write_result(total, normalise, result);
}

void MEmodel::write_result(double total, bool normalise, float* result) const {
  const size_t keys = static_cast<size_t>(key_count_);
  const bool divide = normalise && keys >= 2 && total != 0;
  for (size_t k = 0; k < keys; ++k) result[k] = static_cast<float>(divide ? sum_[k] / total : sum_[k]);
}

double MEmodel::sum_scores(MEnode* node, int depth) {
  return sum_passes([this, node, depth](bool tolerant) {
    add_weights(node, tolerant);
    if (depth != -1) {
      for (const Node* a : node->a_list) {
        const MEnode* v = static_cast<const MEnode*>(a);
        if (depth == 0 || v->x <= depth) add_weights(v, tolerant);
      }
    }
  });
}

template <class AddWeights>
double MEmodel::sum_passes(AddWeights&& add) {
  const size_t keys = static_cast<size_t>(key_count_);
  if (sum_.size() != keys) {
    sum_.assign(keys, 0.0);
    product_.assign(keys, 0.0);
  }
  double total = 0;
  for (int pass = 0; pass < 2; ++pass) {
    const bool tolerant = pass == 1;
    std::fill(sum_.begin(), sum_.end(), 0.0);
    context_count_ = 0;
    add(tolerant);
    total = 0;
    for (size_t k = 0; k < keys; ++k) {
      sum_[k] = z_[k] != 0.0f ? sum_[k] / z_[k] : 0.0;
      total += sum_[k];
    }
    if (total != 0) break;
  }
  return total;
}

const float* MEmodel::answer(QueryKind kind, int depth) {
  std::vector<float>& result = results_[kind];
  result.resize(static_cast<size_t>(key_count_));
  const bool normalise = kind == kProbabilities;
  MEnode* node = depth == -1 ? lattice_node_of_known() : nullptr;
  if (node || depth != -1) {
    score(node ? node : node_of_known(depth), depth, normalise, result.data());
  } else {
    // An unseen context at depth -1 scores as its temporary node would (all
    // weights 1, no count, its subsets), without building that node.
    if (frozen_ || known_.empty()) {
      subset_nodes_.clear();
      subset_weights_.clear();
    } else {
      collect_subsets();
    }
    if (ones_.size() != static_cast<size_t>(key_count_)) ones_.assign(static_cast<size_t>(key_count_), 1.0f);
    const double total = sum_passes([this](bool tolerant) {
      add_weight_rows(ones_.data(), subset_weights_.data(), subset_weights_.size(), -1, tolerant);
    });
    write_result(total, normalise, result.data());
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
  collect_known(features);
  return answer(kProbabilities, depth);
}

const float* MEmodel::scaled_scores(const Vector<char*>& features, int depth) {
  collect_known(features);
  return answer(kScaledScores, depth);
}

const float* MEmodel::probability_ratios(const Vector<char*>& features, int depth) {
  collect_known(features);
  return answer(kProbabilityRatios, depth);
}

// The prior is the score of a featureless node whose A list holds every
// node of the node table, at depth 0.
void MEmodel::compute_prior() {
  MEnode empty(-1, feature_table(), key_count_);
  auto ones = std::make_unique<float[]>(static_cast<size_t>(key_count_) + 1);
  std::fill(ones.get(), ones.get() + key_count_, 1.0f);
  empty.weights = ones.get();
  for (HashList* e = NextHashEntry(node_table(), nullptr); e; e = NextHashEntry(node_table(), e)) {
    empty.a_list.add(static_cast<MEnode*>(e->val));
  }
  const int saved_count = context_count_;
  raw_prior_.resize(static_cast<size_t>(key_count_));
  normalised_prior_.resize(static_cast<size_t>(key_count_));
  // Both kinds from one pass over the lattice.
  const double total = sum_scores(&empty, 0);
  write_result(total, false, raw_prior_.data());
  write_result(total, true, normalised_prior_.data());
  context_count_ = saved_count;
}

const float* MEmodel::prior(bool normalised) {
  if (!prior_computed_) {
    compute_prior();
    prior_computed_ = true;
  }
  return normalised ? normalised_prior_.data() : raw_prior_.data();
}

float MEmodel::prior_total() {
  if (!prior_total_known_) {
    prior_total_known_ = true;
    const float* raw = prior(false);
    double total = 0;
    for (int k = 0; k < key_count_; ++k) total += raw[k];
    prior_total_ = static_cast<float>(total);
  }
  return prior_total_;
}
