// The maximum-entropy trainer (see me_trainer.h).
#include "tagger/train/me_trainer.h"

#include <lbfgs.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <stdexcept>
#include <thread>

namespace {

// The steady clock does not jump when the system time is set; only differences between two calls
// mean anything.
double now_seconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Runs body(first, last) over [0, n) cut into `threads` contiguous ranges.
template <class F>
void parallel_ranges(int n, int threads, F&& body) {
  // Small inputs run in the calling thread, where starting threads would cost more than it saves.
  if (threads <= 1 || n < 2 * threads) {
    body(0, n);
    return;
  }
  std::vector<std::thread> pool;
  // Rounded up so that the ranges cover n: 10 items on 4 threads give steps of 3 and the ranges
  // 0-3, 3-6, 6-9 and 9-10.
  const int step = (n + threads - 1) / threads;
  for (int t = 0; t < threads; ++t) {
    const int first = t * step, last = std::min(n, first + step);
    // Rounding up can leave the last threads without work: 9 items on 4 threads are used up after
    // three ranges.
    if (first >= last) break;
    pool.emplace_back([&body, first, last] { body(first, last); });
  }
  for (auto& th : pool) th.join();
}

// Text of a feature or key in a record file: backslash before the
// characters the record reader treats specially.
std::string escaped(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '\\' || c == '"' || c == '#' || c == '\'') out += '\\';
    out += c;
  }
  return out;
}

constexpr double kWeightLimit = 60.0;  // exp() of a lambda must stay a normal float

// exp(60) is about 1.1e26 and exp(-60) about 8.8e-27, both well inside the range of a normal
// float.
double clamp_lambda(double v) { return std::max(-kWeightLimit, std::min(kWeightLimit, v)); }

// Runs body(first, last) over [0, n) in chunks that `threads` workers take
// in turn: the cost of an item may differ widely (a node active in every
// event against one active in two).
template <class F>
void parallel_chunks(int n, int threads, int chunk, F&& body) {
  std::atomic<int> next{0};
  auto work = [&] {
    for (;;) {
      // The atomic add hands each chunk to exactly one worker. The counter may run past n, which
      // is how the workers learn that they are done.
      const int first = next.fetch_add(chunk);
      if (first >= n) return;
      body(first, std::min(n, first + chunk));
    }
  };
  if (threads <= 1) {
    work();
    return;
  }
  std::vector<std::thread> pool;
  // Each thread gets a copy of the lambda, but its captures are references, so all share one
  // counter. Joining before the return keeps those references valid.
  for (int t = 0; t < threads; ++t) pool.emplace_back(work);
  for (auto& th : pool) th.join();
}

}  // namespace

// The name tables are held by reference and must outlive the trainer. The options are its own
// copy.
MeTrainer::MeTrainer(const EventSet& train, const NameTable& tags, const NameTable& features,
                     MeTrainingOptions options)
    : tags_(tags), features_(features), options_(std::move(options)) {
  key_count_ = tags.size();
  // hardware_concurrency() may return 0 when the number is unknown, hence the lower bound of 1.
  threads_ = options_.threads > 0 ? options_.threads : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  build_nodes(train);
}

// Numbers the nodes, single features first and then pairs, and afterwards rewrites the events in
// node numbers. The order is needed: pairs are built only from features that have a single node,
// and active_nodes() needs both tables finished.
void MeTrainer::build_nodes(const EventSet& train) {
  const int nf = features_.size();
  std::vector<int> count(static_cast<size_t>(nf), 0);
  // A feature occurs at most once in an event, so this counts events and not occurrences.
  for (int id : train.ids) ++count[static_cast<size_t>(id)];
  single_of_feature_.assign(static_cast<size_t>(nf), -1);
  for (int f = 0; f < nf; ++f) {
    // With a cutoff of 2 and counts 3, 1, 5, features 0 and 2 become nodes 0 and 1, and feature 1
    // keeps -1.
    if (count[static_cast<size_t>(f)] >= options_.cutoff) {
      single_of_feature_[static_cast<size_t>(f)] = static_cast<int>(node_features_.size());
      node_features_.push_back({f});
      node_count_.push_back(count[static_cast<size_t>(f)]);
    }
  }

  // Conjunctions of kept features, counted over the events.
  pairs_of_feature_.assign(static_cast<size_t>(nf), {});
  if (!options_.conjunctions.empty()) {
    std::vector<uint32_t> roles(static_cast<size_t>(nf), 0);  // bit 2c: first of pair c, 2c+1: second
    for (int f = 0; f < nf; ++f) {
      // A feature below the cutoff gets no role and so enters no pair. write_text_model() depends
      // on this when it looks up the single nodes of a pair.
      if (single_of_feature_[static_cast<size_t>(f)] < 0) continue;
      for (size_t c = 0; c < options_.conjunctions.size() && c < kMaxConjunctions; ++c) {
        // A feature may match both patterns and then has both bits. For pair 1 the bits are 4 and
        // 8; 16 pairs fill the 32-bit word.
        if (std::regex_search(features_.name(f), options_.conjunctions[c].first)) roles[static_cast<size_t>(f)] |= 1u << (2 * c);
        if (std::regex_search(features_.name(f), options_.conjunctions[c].second)) roles[static_cast<size_t>(f)] |= 2u << (2 * c);
      }
    }
    std::map<std::pair<int, int>, int> pairs;
    for (int e = 0; e < train.size(); ++e) {
      for (uint32_t i = train.begin[static_cast<size_t>(e)]; i < train.begin[static_cast<size_t>(e) + 1]; ++i) {
        const int a = train.ids[i];
        if (!roles[static_cast<size_t>(a)]) continue;
        for (uint32_t j = train.begin[static_cast<size_t>(e)]; j < train.begin[static_cast<size_t>(e) + 1]; ++j) {
          const int b = train.ids[j];
          if (a == b) continue;
          for (size_t c = 0; c < options_.conjunctions.size() && c < kMaxConjunctions; ++c) {
            // Feature a is tested for the first role and b for the second; the two loops bring
            // every pair up in both orders.
            if ((roles[static_cast<size_t>(a)] >> (2 * c) & 1) && (roles[static_cast<size_t>(b)] >> (2 * c) & 2)) {
              ++pairs[{std::min(a, b), std::max(a, b)}];
              break;
            }
          }
        }
      }
    }
    // The map is sorted by feature numbers, so the pair nodes are numbered the same way in each
    // run on the same data.
    for (const auto& [p, n] : pairs) {
      if (n < options_.cutoff) continue;
      const int node = static_cast<int>(node_features_.size());
      node_features_.push_back({p.first, p.second});
      node_count_.push_back(n);
      // Stored under the smaller feature only, so active_nodes() meets each pair node once.
      pairs_of_feature_[static_cast<size_t>(p.first)].push_back({p.second, node});
    }
  }

  // The events as active nodes and the reverse index.
  tag_count_.assign(static_cast<size_t>(key_count_), 0);
  std::vector<int> active;
  event_begin_.push_back(0);
  for (int e = 0; e < train.size(); ++e) {
    active_nodes(train.ids.data() + train.begin[static_cast<size_t>(e)],
                 train.ids.data() + train.begin[static_cast<size_t>(e) + 1], active);
    event_tag_.push_back(train.tag[static_cast<size_t>(e)]);
    ++tag_count_[static_cast<size_t>(train.tag[static_cast<size_t>(e)])];
    event_nodes_.insert(event_nodes_.end(), active.begin(), active.end());
    event_begin_.push_back(static_cast<uint32_t>(event_nodes_.size()));
  }
  const size_t nn = node_features_.size();
  node_begin_.assign(nn + 1, 0);
  // Each count goes one slot up, so that the running sum below turns counts into start positions:
  // nodes active in 2, 0 and 3 events give 0, 2, 0, 3 and then 0, 2, 2, 5.
  for (int n : event_nodes_) ++node_begin_[static_cast<size_t>(n) + 1];
  for (size_t n = 0; n < nn; ++n) node_begin_[n + 1] += node_begin_[n];
  node_events_.assign(event_nodes_.size(), 0);
  // A copy of the starts that moves forward as the lists fill; node_begin_ itself must stay
  // unchanged.
  std::vector<uint32_t> fill(node_begin_.begin(), node_begin_.end() - 1);
  // Walking the events in order leaves each node's event list ascending, which fixes the order of
  // the gradient sums.
  for (int e = 0; e < static_cast<int>(event_tag_.size()); ++e) {
    for (uint32_t i = event_begin_[static_cast<size_t>(e)]; i < event_begin_[static_cast<size_t>(e) + 1]; ++i) {
      node_events_[fill[static_cast<size_t>(event_nodes_[i])]++] = e;
    }
  }
}

// The range must be sorted and free of duplicates: the search for a pair's other feature is
// binary, and a repeated feature would add its nodes twice.
void MeTrainer::active_nodes(const int* begin, const int* end, std::vector<int>& out) const {
  out.clear();
  for (const int* f = begin; f != end; ++f) {
    // Features added to the table after the trainer was built, for example by held-out events,
    // have no nodes and are skipped.
    if (*f < 0 || *f >= static_cast<int>(single_of_feature_.size())) continue;
    const int s = single_of_feature_[static_cast<size_t>(*f)];
    if (s >= 0) out.push_back(s);
    for (const auto& [other, node] : pairs_of_feature_[static_cast<size_t>(*f)]) {
      if (std::binary_search(begin, end, other)) out.push_back(node);
    }
  }
  std::sort(out.begin(), out.end());
}

// Returns the objective at x and fills g with its gradient. Both are laid out as K weights per
// node, node after node, followed by the K biases. The first pass leaves residuals per event,
// which the second pass sums per node, so the first must be complete before the second starts.
double MeTrainer::evaluate(const double* x, double* g) {
  const int events = static_cast<int>(event_tag_.size());
  const size_t K = static_cast<size_t>(key_count_);
  residual_.resize(static_cast<size_t>(events) * K);
  // One loss per event lets the threads write without locks, and adding them up in event order
  // gives the same rounding for any number of threads.
  std::vector<double> loss(static_cast<size_t>(events));
  const double* bias = x + bias_offset();
  parallel_ranges(events, threads_, [&](int first, int last) {
    std::vector<double> s(K);
    for (int e = first; e < last; ++e) {
      for (size_t k = 0; k < K; ++k) s[k] = bias[k];
      for (uint32_t i = event_begin_[static_cast<size_t>(e)]; i < event_begin_[static_cast<size_t>(e) + 1]; ++i) {
        const double* w = x + static_cast<size_t>(event_nodes_[i]) * K;
        for (size_t k = 0; k < K; ++k) s[k] += w[k];
      }
      // Subtracting the largest score makes the largest term exp(0) = 1, so nothing overflows and
      // the sum is at least 1. Scores 1000 and 998 become 1 and 0.135, giving 0.881 and 0.119.
      const double top = *std::max_element(s.begin(), s.end());
      double sum = 0;
      for (size_t k = 0; k < K; ++k) sum += (s[k] = std::exp(s[k] - top));
      const size_t y = static_cast<size_t>(event_tag_[static_cast<size_t>(e)]);
      double* r = residual_.data() + static_cast<size_t>(e) * K;
      for (size_t k = 0; k < K; ++k) r[k] = s[k] / sum;
      // The floor keeps the logarithm finite when the probability underflows to 0; the loss of one
      // event is then about 691.
      loss[static_cast<size_t>(e)] = -std::log(std::max(r[y], 1e-300));
      // Done after the loss has used the probability. The residual is the derivative of the loss
      // by the score: a probability of 0.7 for the right tag leaves -0.3.
      r[y] -= 1.0;
    }
  });
  double f = 0;
  for (double l : loss) f += l;

  const int nodes = node_count();
  // The extra item stands for the biases, whose gradient row follows those of the nodes.
  parallel_chunks(nodes + 1, threads_, 32, [&](int first, int last) {
    for (int n = first; n < last; ++n) {
      double* gn = g + static_cast<size_t>(n) * K;  // n == nodes: the biases
      std::fill(gn, gn + K, 0.0);
      if (n == nodes) {
        // A bias takes part in every event, so its gradient is the sum of all residuals; the
        // continue below also keeps the penalty away from it.
        for (int e = 0; e < events; ++e) {
          const double* r = residual_.data() + static_cast<size_t>(e) * K;
          for (size_t k = 0; k < K; ++k) gn[k] += r[k];
        }
        continue;
      }
      for (uint32_t i = node_begin_[static_cast<size_t>(n)]; i < node_begin_[static_cast<size_t>(n) + 1]; ++i) {
        const double* r = residual_.data() + static_cast<size_t>(node_events_[i]) * K;
        for (size_t k = 0; k < K; ++k) gn[k] += r[k];
      }
      const double* xn = x + static_cast<size_t>(n) * K;
      // The derivative of l2/2 times the squared weight.
      for (size_t k = 0; k < K; ++k) gn[k] += options_.l2 * xn[k];
    }
  });
  double penalty = 0;
  // Stops before the biases, as the gradient does. If value and gradient disagreed, the line
  // search of L-BFGS would fail.
  for (size_t i = 0; i < bias_offset(); ++i) penalty += x[i] * x[i];
  return f + 0.5 * options_.l2 * penalty;
}

// libLBFGS takes plain function pointers; the instance comes back through the pointer that train()
// passes as this.
double MeTrainer::evaluate_callback(void* self, const double* x, double* g, int, double) {
  return static_cast<MeTrainer*>(self)->evaluate(x, g);
}

// Called by libLBFGS after each iteration. A return value other than 0 would stop the training.
int MeTrainer::progress(void* self, const double* x, const double*, double fx, double, double gnorm, double, int,
                        int k, int) {
  auto* t = static_cast<MeTrainer*>(self);
  if (t->options_.quiet) return 0;
  std::vector<double> saved;
  // accuracy() scores with x_, while the current weights are in the library's array. They are put
  // into x_ for the measurement, and the second swap restores the old contents.
  std::swap(saved, t->x_);
  t->x_.assign(x, x + saved.size());
  std::string held = "";
  if (t->heldout_ && t->heldout_->size() > 0) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "  held-out %.2f%%", 100.0 * t->accuracy(*t->heldout_));
    held = buf;
  }
  std::swap(saved, t->x_);
  std::fprintf(stderr, "iteration %3d  objective %.6e  gradient %.3e%s  (%.1f s)\n", k, fx, gnorm, held.c_str(),
               now_seconds() - t->started_);
  return 0;
}

// Must run before probabilities(), accuracy(), bias() or write_text_model() is called, since x_ is
// empty until then. The held-out set is only pointed to, and only while the training runs.
double MeTrainer::train(const EventSet& heldout) {
  heldout_ = &heldout;
  started_ = now_seconds();
  const size_t n = bias_offset() + static_cast<size_t>(key_count_);
  // The biases start at the log frequencies of the tags.
  x_.assign(n, 0.0);
  const double events = static_cast<double>(event_tag_.size());
  for (int k = 0; k < key_count_; ++k) {
    // The added 0.5 keeps the logarithm finite for a tag without events. A tag with 25 of 100
    // events starts at log(25.5 / 100.5), about -1.37.
    x_[bias_offset() + static_cast<size_t>(k)] = std::log((tag_count_[static_cast<size_t>(k)] + 0.5) / (events + 0.5));
  }
  // The library's allocator gives the alignment its vector code may need; the array has to go back
  // through lbfgs_free().
  lbfgsfloatval_t* x = lbfgs_malloc(static_cast<int>(n));
  if (!x) throw std::runtime_error("out of memory for the weights");
  std::copy(x_.begin(), x_.end(), x);
  lbfgs_parameter_t param;
  lbfgs_parameter_init(&param);
  param.max_iterations = options_.iterations;
  param.epsilon = 1e-5;
  // Besides the gradient test of epsilon, training stops when the objective has improved by less
  // than a millionth of its value over the last 3 iterations.
  param.past = 3;
  param.delta = 1e-6;
  lbfgsfloatval_t fx = 0;
  const int status = lbfgs(static_cast<int>(n), x, &fx, evaluate_callback, progress, this, &param);
  // Copied before the status is looked at, because several negative statuses below are accepted as
  // an end of training.
  std::copy(x, x + n, x_.begin());
  lbfgs_free(x);
  // Reaching the iteration limit, or a line search that can make no more progress, still leaves
  // usable weights. Other negative statuses are errors.
  if (status < 0 && status != LBFGSERR_MAXIMUMITERATION && status != LBFGSERR_ROUNDING_ERROR &&
      status != LBFGSERR_MAXIMUMLINESEARCH && status != LBFGSERR_MINIMUMSTEP && status != LBFGSERR_MAXIMUMSTEP) {
    throw std::runtime_error("L-BFGS failed with status " + std::to_string(status));
  }
  if (!options_.quiet) {
    std::fprintf(stderr, "trained: %d nodes, %d keys, objective %.6e, %.1f s\n", node_count(), key_count_, fx,
                 now_seconds() - started_);
  }
  heldout_ = nullptr;
  return fx;
}

// The list may be unsorted and hold duplicates; it is brought into the form active_nodes()
// requires. The scores start as a copy of the biases and are normalised in the same way as in
// evaluate().
std::vector<double> MeTrainer::probabilities(const std::vector<int>& features) const {
  std::vector<int> sorted(features);
  std::sort(sorted.begin(), sorted.end());
  sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
  std::vector<int> active;
  active_nodes(sorted.data(), sorted.data() + sorted.size(), active);
  const size_t K = static_cast<size_t>(key_count_);
  std::vector<double> s(x_.begin() + static_cast<long>(bias_offset()), x_.begin() + static_cast<long>(bias_offset() + K));
  for (int n : active) {
    for (size_t k = 0; k < K; ++k) s[k] += x_[static_cast<size_t>(n) * K + k];
  }
  const double top = *std::max_element(s.begin(), s.end());
  double sum = 0;
  for (double& v : s) sum += (v = std::exp(v - top));
  for (double& v : s) v /= sum;
  return s;
}

double MeTrainer::accuracy(const EventSet& events) const {
  if (events.size() == 0) return 0;
  // One int per event, so that threads write to separate elements and need no lock.
  std::vector<int> right(static_cast<size_t>(events.size()), 0);
  parallel_ranges(events.size(), threads_, [&](int first, int last) {
    std::vector<int> f;
    for (int e = first; e < last; ++e) {
      f.assign(events.ids.begin() + events.begin[static_cast<size_t>(e)], events.ids.begin() + events.begin[static_cast<size_t>(e) + 1]);
      const std::vector<double> p = probabilities(f);
      // On a tie the tag with the lowest number wins. A tag that was unknown when the trainer was
      // built cannot be the best one, so its events count as wrong.
      const int best = static_cast<int>(std::max_element(p.begin(), p.end()) - p.begin());
      right[static_cast<size_t>(e)] = best == events.tag[static_cast<size_t>(e)];
    }
  });
  long n = 0;
  for (int r : right) n += r;
  return static_cast<double>(n) / events.size();
}

// Compares sorted copies, so the order of the features does not matter: 7, 3 finds the node of 3,
// 7. It searches all nodes in turn, which is slow for repeated use.
double MeTrainer::weight(const std::vector<int>& node, int tag) const {
  std::vector<int> want(node);
  std::sort(want.begin(), want.end());
  for (size_t n = 0; n < node_features_.size(); ++n) {
    std::vector<int> have(node_features_[n]);
    std::sort(have.begin(), have.end());
    if (have == want) return x_[n * static_cast<size_t>(key_count_) + static_cast<size_t>(tag)];
  }
  return 0;
}

void MeTrainer::write_text_model(const std::string& path, bool prior_node) const {
  FILE* out = std::fopen(path.c_str(), "w");
  if (!out) throw std::runtime_error("can't create " + path);
  const size_t K = static_cast<size_t>(key_count_);
  std::fputs("# maximum-entropy model written by qx-metrain\nKEYS= \"", out);
  for (size_t k = 0; k < K; ++k) std::fprintf(out, " %s ", escaped(tags_.name(static_cast<int>(k))).c_str());
  std::fputs("\"\nZ= \"", out);
  std::vector<double> lambda(x_.size());
  // All that follows uses the clamped values, so the prior computed below agrees with the weights
  // in the file.
  for (size_t i = 0; i < x_.size(); ++i) lambda[i] = clamp_lambda(x_[i]);
  const double* bias = lambda.data() + bias_offset();
  // Z= holds exp(-b), the inverse of the bias factor: a bias of -1.37 is written as about 3.94.
  // Nine significant digits are enough to read a float back exactly.
  for (size_t k = 0; k < K; ++k) std::fprintf(out, " %.9g ", static_cast<double>(static_cast<float>(std::exp(-bias[k]))));
  std::fputs("\"\n", out);

  // The prior the loader computes: 1 (the empty context) plus, per node, its
  // weight times the weights below it.
  std::vector<double> prior(K, 1.0);
  auto write_weights = [&](const double* w) {
    std::fputs(" L= \"", out);
    for (size_t k = 0; k < K; ++k) std::fprintf(out, " %.9g ", static_cast<double>(static_cast<float>(std::exp(w[k]))));
    std::fputs("\"\n", out);
  };
  for (size_t n = 0; n < node_features_.size(); ++n) {
    const std::vector<int>& fs = node_features_[n];
    std::fprintf(out, "Node  %zu ", n);
    if (fs.size() > 1) {
      std::fputs(" D= \"", out);
      // D= names the single nodes below the pair. They exist because pairs are made of kept
      // features only, and their lines come earlier in the file.
      for (int f : fs) std::fprintf(out, " %d ", single_of_feature_[static_cast<size_t>(f)]);
      std::fputs("\"", out);
    }
    std::fputs(" F= \"", out);
    for (int f : fs) std::fprintf(out, " %s ", escaped(features_.name(f)).c_str());
    std::fprintf(out, "\" x= %d", node_count_[n]);
    const double* w = lambda.data() + n * K;
    write_weights(w);
    for (size_t k = 0; k < K; ++k) {
      // A pair contributes the product of its own weight and those of its two single nodes:
      // lambdas 0.5, 0.2 and 0.1 add exp(0.8), about 2.23.
      double sum = w[k];
      if (fs.size() > 1) {
        for (int f : fs) sum += lambda[static_cast<size_t>(single_of_feature_[static_cast<size_t>(f)]) * K + k];
      }
      prior[k] += std::exp(sum);
    }
  }
  if (prior_node) {
    // Wanted: prior[k] proportional to P(k) / exp(b[k]).
    const double events = static_cast<double>(event_tag_.size());
    std::vector<double> target(K);
    double scale = 0;
    for (size_t k = 0; k < K; ++k) {
      target[k] = (tag_count_[k] + 0.5) / (events + 0.5) * std::exp(-bias[k]);
      // The extra node can only add to the prior, so the scale must lift every target to at least
      // the sum already there.
      scale = std::max(scale, prior[k] / target[k]);
    }
    // The margin keeps the logarithm's argument above 0 for the tag that set the scale. With
    // priors 3 and 5 and targets 0.5 and 2 the scale is 6.06; the node adds 0.03 and 7.12, and the
    // sums 3.03 and 12.12 stand in the ratio of the targets.
    scale *= 1.01;
    std::vector<double> w(K);
    for (size_t k = 0; k < K; ++k) w[k] = std::log(scale * target[k] - prior[k]);
    // Takes the next free node number. read_events() drops this feature name, so no event can make
    // the node active.
    std::fprintf(out, "Node  %zu  F= \" %s \" x= 0", node_features_.size(), kPriorFeature);
    write_weights(w.data());
  }
  // The error flag must be read before fclose() ends the stream. fclose() can itself fail while
  // writing out buffered text, so both results count.
  const bool failed = std::ferror(out) != 0;
  if (std::fclose(out) != 0 || failed) throw std::runtime_error("can't write " + path);
}
