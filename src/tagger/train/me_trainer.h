// Maximum-entropy (multinomial logistic regression) training for the
// tagger's lattice models.
//
// A model's nodes are single features and conjunctions of two features;
// an event's active nodes are those whose features it all has, which is
// also how the model loader scores a context (a node's weight times the
// weights of every node below it).  P(tag | event) is proportional to
// exp(b[tag] + the sum of lambda[node][tag] over the active nodes); the
// objective is the negative log-likelihood plus l2/2 times the sum of the
// squared lambdas (the biases b are not penalised), minimised with L-BFGS.
// The gradient is computed on all processors: probabilities event by event,
// then each node's sum over the events it is active in, in event order, so
// that the result does not depend on the number of threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "tagger/train/me_events.h"

struct MeTrainingOptions {
  double l2 = 1.0;             // penalty on the squared weights
  int cutoff = 1;              // a node must be active in at least this many events
  int iterations = 100;        // L-BFGS iterations at most
  int threads = 0;             // 0: all processors
  bool quiet = false;          // no progress lines
  // Pairs of patterns: a conjunction node for every two features of an
  // event that match the first and the second pattern (at most
  // kMaxConjunctions pairs: each feature's roles are bits of one word).
  std::vector<std::pair<std::regex, std::regex>> conjunctions;
};

inline constexpr size_t kMaxConjunctions = 16;

class MeTrainer {
 public:
  // tags: the tag table of the events (every event's tag is in it).
  MeTrainer(const EventSet& train, const NameTable& tags, const NameTable& features, MeTrainingOptions options);

  // Trains; held-out events (may be empty) give the accuracy of each
  // iteration's progress line.  Returns the final objective.
  double train(const EventSet& heldout);

  // Writes the text model: KEYS= the tags in tag-table order, Z=, one node a
  // line (single features first, conjunctions with their D= lists), counts
  // x.  With a prior node, a further node of a feature no context has
  // makes the model's prior (the sum over all nodes that probability
  // ratios divide by) proportional to the training distribution of the
  // tags, so that ratios are P(tag | context) / P(tag) up to a factor
  // that is the same for every tag.
  void write_text_model(const std::string& path, bool prior_node) const;

  // Probabilities of the tags (in tag-table order) for a list of feature
  // numbers, as the trained weights say.
  std::vector<double> probabilities(const std::vector<int>& features) const;

  int node_count() const { return static_cast<int>(node_features_.size()); }
  int key_count() const { return key_count_; }
  // The weight lambda of a node (by its features) for a tag; 0 when no such node.
  double weight(const std::vector<int>& node, int tag) const;
  double bias(int tag) const { return x_[bias_offset() + static_cast<size_t>(tag)]; }
  double accuracy(const EventSet& events) const;

 private:
  void build_nodes(const EventSet& train);
  void active_nodes(const int* begin, const int* end, std::vector<int>& out) const;
  double evaluate(const double* x, double* g);
  size_t bias_offset() const { return node_features_.size() * static_cast<size_t>(key_count_); }
  static int progress(void* self, const double* x, const double* g, double fx, double xnorm, double gnorm,
                      double step, int n, int k, int ls);
  static double evaluate_callback(void* self, const double* x, double* g, int n, double step);

  const NameTable& tags_;
  const NameTable& features_;
  MeTrainingOptions options_;
  int key_count_;
  int threads_;
  std::vector<std::vector<int>> node_features_;     // per node: its feature numbers (1 or 2)
  std::vector<int> node_count_;                     // events the node is active in
  std::vector<int> single_of_feature_;              // feature -> its single node, or -1
  std::vector<std::vector<std::pair<int, int>>> pairs_of_feature_;  // feature -> (other feature, node)
  std::vector<int> tag_count_;
  // The training events as active nodes, and the reverse index.
  std::vector<int> event_tag_;
  std::vector<uint32_t> event_begin_;
  std::vector<int> event_nodes_;
  std::vector<uint32_t> node_begin_;
  std::vector<int> node_events_;
  std::vector<double> residual_;   // per event and tag: p - [tag is the event's]
  std::vector<double> x_;
  const EventSet* heldout_ = nullptr;
  double started_ = 0;
};
