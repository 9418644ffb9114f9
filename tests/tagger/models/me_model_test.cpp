// Maximum-entropy model queries over small hand-written models: every
// expected answer is worked out here from the weights in the model text.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "tagger/models/canonical_key.h"
#include "tagger/models/me_model.h"
#include "tagger/models/me_model_cache.h"
#include "model_test_util.h"

namespace {

using model_test::Features;
using model_test::write_file;

// Keys A B, Z = (2, 4).  Nodes are linked by the model (no D= records).
const char* kModel =
    "KEYS= \"A B\"\n"
    "Z= \"2 4\"\n"
    "Node 0 x= 3 F= \"a\" L= \"2 1\"\n"
    "Node 1 x= 1 F= \"b\" L= \"0.5 2\"\n"
    "Node 2 x= 5 F= \"a b\" L= \"1 3\"\n"
    "Node 3 x= 2 F= \"c\" L= \"4 0.25\"\n"
    "Node 4 x= 7 F= \"b c d\" L= \"3 5\"\n";

// The normalised distribution of raw scores already divided by Z.
std::vector<double> normalised(std::vector<double> v) {
  double sum = 0;
  for (double x : v) sum += x;
  for (double& x : v) x /= sum;
  return v;
}

void expect_vector(const float* got, const std::vector<double>& want, const std::string& what) {
  ASSERT_NE(got, nullptr) << what;
  for (size_t k = 0; k < want.size(); ++k) {
    EXPECT_NEAR(got[k], want[k], 1e-6 * std::max(1.0, std::fabs(want[k]))) << what << " key " << k;
  }
}

struct ModelFile {
  std::string path;
  explicit ModelFile(const char* text, const char* name = "model.txt") : path(write_file(name, text)) {}
};

struct QueryCase {
  std::vector<const char*> features;
  int depth;
  std::vector<double> raw;  // scores divided by Z, before normalising
  int count;
};

TEST(MEModel, QueriesOfContextsInsideAndOutsideTheLattice) {
  ModelFile file(kModel);
  testing::internal::CaptureStderr();
  MEmodel model(file.path.c_str());
  testing::internal::GetCapturedStderr();
  ASSERT_EQ(model.key_count(), 2);

  const std::vector<QueryCase> cases = {
      // No known feature: the empty node, weights 1.0, divided by Z.
      {{}, -1, {1.0 / 2, 1.0 / 4}, 0},
      {{"zz", "yy"}, -1, {1.0 / 2, 1.0 / 4}, 0},
      // Lattice nodes: own weights times those of their subsets.
      {{"a"}, -1, {2.0 / 2, 1.0 / 4}, 3},
      {{"a", "b"}, -1, {1 * 2 * 0.5 / 2, 3 * 1 * 2.0 / 4}, 5},
      // Order, repeats and unknown features do not matter.
      {{"b", "zz", "a", "a"}, -1, {1 * 2 * 0.5 / 2, 3 * 1 * 2.0 / 4}, 5},
      {{"d", "c", "b"}, -1, {3 * 0.5 * 4 / 2.0, 5 * 2 * 0.25 / 4}, 7},
      // Unseen contexts: a temporary node over every contained node.
      {{"a", "c"}, -1, {2 * 4 / 2.0, 1 * 0.25 / 4}, 0},
      {{"a", "b", "c"}, -1, {2 * 0.5 * 1 * 4 / 2.0, 1 * 2 * 3 * 0.25 / 4}, 0},
      {{"a", "b", "c", "d"}, -1, {2 * 0.5 * 1 * 4 * 3 / 2.0, 1 * 2 * 3 * 0.25 * 5 / 4}, 0},
      // Depth 0 adds every superset of the node, depth d those seen at most d times.
      {{"a"}, 0, {(2 + 1 * 2 * 0.5) / 2, (1 + 3 * 1 * 2.0) / 4}, 3 + 5},
      {{"a"}, 4, {2.0 / 2, 1.0 / 4}, 3},
      {{"a"}, 5, {(2 + 1 * 2 * 0.5) / 2, (1 + 3 * 1 * 2.0) / 4}, 3 + 5},
      {{"b", "c"}, 0, {(0.5 * 4 + 3 * 0.5 * 4) / 2, (2 * 0.25 + 5 * 2 * 0.25) / 4}, 7},
  };
  // The prior: the empty node plus every node, at depth 0.
  const std::vector<double> prior = {(1 + 2 + 0.5 + 1 * 2 * 0.5 + 4 + 3 * 0.5 * 4) / 2,
                                     (1 + 1 + 2 + 3 * 1 * 2 + 0.25 + 5 * 2 * 0.25) / 4};
  const double prior_total = prior[0] + prior[1];
  expect_vector(model.prior(false), prior, "raw prior");
  expect_vector(model.prior(true), normalised(prior), "normalised prior");

  for (const QueryCase& c : cases) {
    Features features({});
    for (const char* f : c.features) features.add(f);
    std::string what = "context of " + std::to_string(c.features.size()) + " features, depth " + std::to_string(c.depth);
    expect_vector(model.probabilities(features, c.depth), normalised(c.raw), what + ": probabilities");
    EXPECT_EQ(model.context_count(), c.count) << what;
    std::vector<double> scaled = {c.raw[0] / prior_total, c.raw[1] / prior_total};
    expect_vector(model.scaled_scores(features, c.depth), scaled, what + ": scaled scores");
    std::vector<double> ratios = {scaled[0] / normalised(prior)[0], scaled[1] / normalised(prior)[1]};
    expect_vector(model.probability_ratios(features, c.depth), ratios, what + ": ratios");
  }
}

// The model remembers feature names by their address; a caller that writes
// another name at the same address must get that name's answer.
TEST(MEModel, FeatureNamesAreReadAgainWhenTheirMemoryIsReused) {
  ModelFile file(kModel);
  testing::internal::CaptureStderr();
  MEmodel model(file.path.c_str());
  testing::internal::GetCapturedStderr();
  char name[8] = "a";
  DVector<char*> features;
  features.add(name);
  expect_vector(model.probabilities(features, -1), normalised({2.0 / 2, 1.0 / 4}), "a");
  EXPECT_EQ(model.context_count(), 3);
  std::strcpy(name, "c");
  expect_vector(model.probabilities(features, -1), normalised({4.0 / 2, 0.25 / 4}), "c where a was");
  EXPECT_EQ(model.context_count(), 2);
  std::strcpy(name, "zz");
  expect_vector(model.probabilities(features, -1), normalised({1.0 / 2, 1.0 / 4}), "unknown where c was");
  EXPECT_EQ(model.context_count(), 0);
  std::strcpy(name, "a");
  char other[8] = "c";
  features.add(other);  // a and c: an unseen context over both nodes
  expect_vector(model.probabilities(features, -1), normalised({2 * 4 / 2.0, 1 * 0.25 / 4}), "a and c");
}

TEST(MEModel, ZeroWeightsOfSubsetsCountAsTinyFactorsWhenEverythingIsZero) {
  ModelFile file(
      "KEYS= \"A B\"\nZ= \"2 4\"\n"
      "Node 0 F= \"p\" L= \"0 3\"\n"
      "Node 1 F= \"q\" L= \"2 0\"\n"
      "Node 2 F= \"r\" L= \"0 0\"\n"
      "Node 3 F= \"s\" L= \"1 1\"\n"
      "Node 4 F= \"p r\" L= \"0 1\"\n",
      "tolerant.txt");
  testing::internal::CaptureStderr();
  MEmodel model(file.path.c_str());
  testing::internal::GetCapturedStderr();

  // {p, q} is not a node: both keys are 0 in the strict pass; in the
  // tolerant pass each zero subset weight becomes 1e-14.
  expect_vector(model.probabilities(Features{"p", "q"}), normalised({2e-14 / 2, 3e-14 / 4}), "p q");
  // A node's own zero weight stays 0: only B survives.
  expect_vector(model.probabilities(Features{"p", "r"}), {0.0, 1.0}, "p r");
  // Three zero factors for A, two for B: A is smaller by a factor of about 1e-14.
  const float* v = model.probabilities(Features{"p", "q", "r"});
  const double a = 1e-14 * 2 * 1e-14 * 1e-14 / 2, b = 3 * 1e-14 * 1e-14 * 1 / 4.0;
  EXPECT_NEAR(v[0] / v[1], a / b, 1e-6 * a / b);
  // A context with a non-zero strict sum keeps its exact zeros.
  expect_vector(model.probabilities(Features{"p", "s"}), {0.0, 1.0}, "p s");
}

TEST(MEModel, OneKeyIsNotNormalised) {
  ModelFile file("KEYS= \"A\"\nZ= \"2\"\nNode 0 F= \"a\" L= \"3\"\n", "onekey.txt");
  testing::internal::CaptureStderr();
  MEmodel model(file.path.c_str());
  testing::internal::GetCapturedStderr();
  EXPECT_FLOAT_EQ(model.probabilities(Features{"a"})[0], 1.5f);
  EXPECT_FLOAT_EQ(model.probabilities(Features{})[0], 0.5f);
}

TEST(MEModel, ZeroNormaliserGivesZeroNotADivision) {
  ModelFile file("KEYS= \"A B\"\nZ= \"0 4\"\nNode 0 F= \"a\" L= \"3 2\"\n", "zeroz.txt");
  testing::internal::CaptureStderr();
  MEmodel model(file.path.c_str());
  testing::internal::GetCapturedStderr();
  expect_vector(model.probabilities(Features{"a"}), {0.0, 1.0}, "probabilities");
  expect_vector(model.probability_ratios(Features{"a"}), {0.0, 1.0 * (2.0 / 4) / ((1 + 2) / 4.0)}, "ratios");
}

TEST(MEModel, DefaultWeightOnlyFromTheHeaderRecords) {
  struct Case {
    const char* header;
    float weight;  // what a weight written as 0 becomes
  };
  const Case cases[] = {
      {"DefVal= 7\nKEYS= \"A B\"\nZ= \"2 4\"\n", 7},
      {"KEYS= \"A B\"\nZ= \"2 4\" DefVal= 7\n", 7},  // the record that completes the header counts
      {"KEYS= \"A B\"\nZ= \"2 4\"\nDefVal= 7\n", 0},
      {"KEYS= \"A B\"\nZ= \"2 4\"\n", 0},
  };
  for (const Case& c : cases) {
    ModelFile file((std::string(c.header) + "Node 0 F= \"a\" L= \"0 1\"\n").c_str(), "defval.txt");
    testing::internal::CaptureStderr();
    MEmodel model(file.path.c_str());
    testing::internal::GetCapturedStderr();
    expect_vector(model.probabilities(Features{"a"}), normalised({c.weight / 2.0, 1 / 4.0}), c.header);
  }
}

TEST(MEModel, DescendantListsAreClosedAndTakenAsRead) {
  ModelFile file(
      "KEYS= \"A B\"\nZ= \"1 1\"\n"
      "Node 0 F= \"a\" L= \"2 1\"\n"
      "Node 1 F= \"b\" L= \"3 1\"\n"
      "Node 2 F= \"a b\" D= \"0 1\" L= \"5 1\"\n"
      "Node 3 F= \"a b c\" D= \"2 9 3\" L= \"7 1\"\n"
      "Node 4 F= \"c\" L= \"11 1\"\n",
      "links.txt");
  testing::internal::CaptureStderr();
  MEmodel model(file.path.c_str());
  std::string messages = testing::internal::GetCapturedStderr();
  EXPECT_NE(messages.find("Node: wrong descendant index 9\n"), std::string::npos) << messages;
  EXPECT_NE(messages.find("Node: wrong descendant index 3\n"), std::string::npos) << messages;
  EXPECT_EQ(messages.find("Laticising"), std::string::npos) << "links were given";

  auto indexes = [](const DVector<Node*>& list) {
    std::vector<int> out;
    for (const Node* n : list) out.push_back(n->index);
    return out;
  };
  MEnode* abc = model.find_node("c_b_a_");
  ASSERT_NE(abc, nullptr);
  EXPECT_EQ(indexes(abc->d_list), (std::vector<int>{0, 1, 2}));  // node 2 and its own D list, not c
  EXPECT_EQ(indexes(model.find_node("a_")->a_list), (std::vector<int>{2, 3}));
  EXPECT_TRUE(model.find_node("c_")->a_list.empty());
  // The score uses exactly the links read: 7 * 2 * 3 * 5 for A, without c's 11.
  expect_vector(model.probabilities(Features{"a", "b", "c"}), normalised({7.0 * 2 * 3 * 5, 1}), "a b c");
}

TEST(MEModel, FrozenModelDoesNotLinkUnseenContexts) {
  ModelFile file(kModel);
  testing::internal::CaptureStderr();
  MEmodel model(file.path.c_str());
  testing::internal::GetCapturedStderr();
  model.set_frozen(true);
  expect_vector(model.probabilities(Features{"a", "c"}), normalised({1.0 / 2, 1.0 / 4}), "frozen a c");
  expect_vector(model.probabilities(Features{"a", "b"}), normalised({1 * 2 * 0.5 / 2, 3 * 1 * 2.0 / 4}), "node a b");
}

TEST(MEModel, CacheSharesEntriesAndRestoresContextCounts) {
  ModelFile file(kModel);
  testing::internal::CaptureStderr();
  MEmodelCache cache(file.path.c_str());
  MEmodel plain(file.path.c_str());
  testing::internal::GetCapturedStderr();

  const float* first = cache.probabilities(Features{"a", "b"});
  EXPECT_EQ(cache.context_count(), 5);
  const float* again = cache.probabilities(Features{"zz", "b", "a"});
  EXPECT_EQ(first, again) << "same known features, one entry";
  EXPECT_EQ(cache.cache_size(0), 1);
  cache.probabilities(Features{"a"});
  EXPECT_EQ(cache.context_count(), 3);
  cache.probabilities(Features{"b", "a"});
  EXPECT_EQ(cache.context_count(), 5) << "a hit restores the cached count";
  cache.probabilities(Features{"a", "b"}, 0);
  EXPECT_EQ(cache.cache_size(0), 3) << "the depth is part of the key";

  // Each kind has its own cache, and cached answers equal computed ones.
  for (const Features& f : {Features{"a", "b"}, Features{"a", "c"}, Features{}, Features{"d", "b", "c"}}) {
    for (int round = 0; round < 2; ++round) {
      const float* p = cache.probabilities(f);
      const float* q = plain.probabilities(f);
      EXPECT_EQ(p[0], q[0]);
      EXPECT_EQ(p[1], q[1]);
      p = cache.scaled_scores(f);
      q = plain.scaled_scores(f);
      EXPECT_EQ(p[1], q[1]);
      p = cache.probability_ratios(f);
      q = plain.probability_ratios(f);
      EXPECT_EQ(p[0], q[0]);
      EXPECT_EQ(cache.context_count(), plain.context_count());
    }
  }
  EXPECT_EQ(cache.cache_size(1), 4);
  EXPECT_EQ(cache.cache_size(2), 4);
}

// A cache with a small budget, to see it empty itself.
class SmallCache : public MEmodelCache {
 public:
  explicit SmallCache(const char* file) : MEmodelCache(file, 4096) {}
};

TEST(MEModel, FullCacheEmptiesItselfAndAnswersAsBefore) {
  ModelFile file(kModel);
  testing::internal::CaptureStderr();
  SmallCache cache(file.path.c_str());
  MEmodel plain(file.path.c_str());
  testing::internal::GetCapturedStderr();
  // Contexts of every subset of the features at many depths (the depth is
  // part of the key), asked for twice over: far more entries than fit.
  const std::vector<const char*> names = {"a", "b", "c", "d"};
  int largest = 0;
  for (int round = 0; round < 2; ++round) {
    for (int depth = -1; depth < 30; ++depth) {
      for (unsigned mask = 0; mask < 16; ++mask) {
        Features f({});
        for (unsigned i = 0; i < names.size(); ++i) {
          if (mask >> i & 1) f.add(names[i]);
        }
        const float* p = cache.probabilities(f, depth);
        const int count = cache.context_count();
        const float* q = plain.probabilities(f, depth);
        ASSERT_EQ(p[0], q[0]) << depth << " " << mask;
        ASSERT_EQ(p[1], q[1]) << depth << " " << mask;
        ASSERT_EQ(count, plain.context_count()) << depth << " " << mask;
        largest = std::max(largest, cache.cache_size(0));
      }
    }
  }
  EXPECT_GT(cache.cache_clearings(0), 0u);
  EXPECT_LT(largest, 31 * 16) << "bounded by the budget";
  EXPECT_GT(largest, 4) << "the budget is used";
  EXPECT_EQ(cache.cache_size(1), 0) << "each kind has its own cache";
}

TEST(MEModel, CacheAnswersContextsWhoseKeyIsTooLong) {
  std::string features;
  for (int i = 0; i < 60; ++i) features += " feature_number_" + std::to_string(i) + "_with_a_long_name";
  ModelFile file(("KEYS= \"A B\"\nZ= \"1 1\"\nNode 0 F= \"" + features + "\" L= \"3 1\"\n").c_str(), "long.txt");
  testing::internal::CaptureStderr();
  MEmodelCache cache(file.path.c_str());
  testing::internal::GetCapturedStderr();
  Features all({});
  for (int i = 0; i < 60; ++i) all.add(("feature_number_" + std::to_string(i) + "_with_a_long_name").c_str());
  expect_vector(cache.probabilities(all), {0.75, 0.25}, "long context");
  EXPECT_EQ(cache.cache_size(0), 0) << "no entry under a cut-off key";
}

// Random small lattices checked against a brute-force model: every node's
// D list is the set of its proper subsets, and every context's score is the
// product over the nodes it contains.
TEST(MEModel, SubsetSearchAgreesWithBruteForce) {
  std::mt19937 rng(7);
  const char* names[] = {"a", "b", "ab", "c", "X=1", "X=10", "d", "e"};
  for (int round = 0; round < 5; ++round) {
    std::set<std::set<int>> sets;
    std::uniform_int_distribution<int> feature(0, 7), size(1, 6);
    while (sets.size() < 40) {
      std::set<int> s;
      for (int n = size(rng); n > 0; --n) s.insert(feature(rng));
      sets.insert(s);
    }
    std::vector<std::set<int>> nodes(sets.begin(), sets.end());
    std::shuffle(nodes.begin(), nodes.end(), rng);
    std::uniform_real_distribution<double> weight(0.5, 2.0);
    std::vector<std::array<double, 2>> weights;
    std::string text = "KEYS= \"A B\"\nZ= \"1.5 3\"\n";
    for (size_t i = 0; i < nodes.size(); ++i) {
      weights.push_back({weight(rng), weight(rng)});
      text += "Node " + std::to_string(i) + " F= \"";
      for (int f : nodes[i]) text += std::string(" ") + names[f];
      char w[64];
      std::snprintf(w, sizeof w, "\" L= \"%.6f %.6f\"\n", weights[i][0], weights[i][1]);
      text += w;
    }
    ModelFile file(text.c_str(), "random.txt");
    testing::internal::CaptureStderr();
    MEmodel model(file.path.c_str());
    testing::internal::GetCapturedStderr();
    // Weights as the model holds them (floats).
    for (auto& w : weights) w = {static_cast<float>(w[0]), static_cast<float>(w[1])};

    auto subset = [](const std::set<int>& small, const std::set<int>& big) {
      return std::includes(big.begin(), big.end(), small.begin(), small.end());
    };
    for (size_t i = 0; i < nodes.size(); ++i) {
      std::string key;
      std::vector<std::string> sorted;
      for (int f : nodes[i]) sorted.push_back(names[f]);
      std::sort(sorted.begin(), sorted.end(), std::greater<>());
      for (const std::string& s : sorted) key += s + "_";
      MEnode* n = model.find_node(key.c_str());
      ASSERT_NE(n, nullptr) << key;
      std::vector<int> want, got;
      for (size_t j = 0; j < nodes.size(); ++j) {
        if (j != i && nodes[j].size() < nodes[i].size() && subset(nodes[j], nodes[i])) want.push_back(static_cast<int>(j));
      }
      for (const Node* d : n->d_list) got.push_back(d->index);
      EXPECT_EQ(got, want) << key;
    }
    for (int c = 0; c < 100; ++c) {
      std::set<int> context;
      for (int n = size(rng) + 1; n > 0; --n) context.insert(feature(rng));
      Features f({});
      for (int x : context) f.add(names[x]);
      std::array<double, 2> raw = {1, 1};
      for (size_t j = 0; j < nodes.size(); ++j) {
        if (nodes[j] == context) raw = {weights[j][0], weights[j][1]};  // the context's own node
      }
      for (size_t j = 0; j < nodes.size(); ++j) {
        if (nodes[j].size() < context.size() && subset(nodes[j], context)) {
          raw[0] *= weights[j][0];
          raw[1] *= weights[j][1];
        }
      }
      expect_vector(model.probabilities(f), normalised({raw[0] / 1.5, raw[1] / 3}), "random context");
    }
  }
}

TEST(MEModel, ContextCountsSaturateInsteadOfOverflowing) {
  ModelFile file(
      "KEYS= \"A\"\nZ= \"1\"\n"
      "Node 0 x= 2000000000 F= \"a\" L= \"1\"\n"
      "Node 1 x= 2000000000 F= \"a b\" L= \"1\"\n"
      "Node 2 x= -2000000000 F= \"c\" L= \"1\"\n"
      "Node 3 x= -2000000000 F= \"c d\" L= \"1\"\n",
      "counts.txt");
  testing::internal::CaptureStderr();
  MEmodel model(file.path.c_str());
  testing::internal::GetCapturedStderr();
  model.probabilities(Features{"a"}, 0);
  EXPECT_EQ(model.context_count(), 2147483647);
  model.probabilities(Features{"c"}, 0);
  EXPECT_EQ(model.context_count(), -2147483647 - 1);
}

// Sets of names whose canonical texts could coincide, and sets where they cannot.
TEST(MEModel, CanonicalKeysTellAmbiguousNameSetsApart) {
  struct Case {
    std::vector<std::string_view> names;  // ascending
    bool unambiguous;
  };
  const Case cases[] = {
      {{"a", "b", "c"}, true},
      {{"a", "a_b"}, true},                     // "b" is no name
      {{"a", "a_b", "b"}, false},               // a_b_ = a_ b_
      {{"1:W=b", "X=a", "X=a_1:W=b"}, false},
      {{"a", "a_b", "b_c"}, true},              // a_b_c_ needs c
      {{"a", "a_b", "b_c", "c"}, false},        // a_ b_c_ = a_b_ c_
      {{"a_b", "a_b_c", "c"}, false},           // longer names than one piece
      {{"X=analysis", "X=analysis_0712:1"}, true},
      {{}, true},
  };
  for (const Case& c : cases) {
    std::string what;
    for (std::string_view n : c.names) what += std::string(n) + " ";
    EXPECT_EQ(canonical_keys_unambiguous(c.names), c.unambiguous) << what;
  }
  EXPECT_FALSE(canonical_keys_unambiguous({"a", "a_b"}, 0)) << "past the step limit counts as ambiguous";
}

// Where one feature's name is two others' node key ("b_a" against b and a),
// the node key decides: both lists reach the node "b_a" and one cache
// entry.  Where no such clash exists, the cache keys by ranks apart.
TEST(MEModel, NodeKeysDecideWhenFeatureNamesClash) {
  const char* clash =
      "KEYS= \"A B\"\nZ= \"1 1\"\n"
      "Node 0 F= \"a\" L= \"2 1\"\n"
      "Node 1 F= \"b\" L= \"1 2\"\n"
      "Node 2 F= \"b_a\" L= \"1 7\"\n";
  const char* apart =
      "KEYS= \"A B\"\nZ= \"1 1\"\n"
      "Node 0 F= \"a\" L= \"2 1\"\n"
      "Node 1 F= \"b\" L= \"1 2\"\n"
      "Node 2 F= \"b_q\" L= \"1 7\"\n";
  ModelFile clash_file(clash, "clash.txt"), apart_file(apart, "apart.txt");
  testing::internal::CaptureStderr();
  MEmodelCache clashing(clash_file.path.c_str()), separate(apart_file.path.c_str());
  MEmodel plain(clash_file.path.c_str());
  testing::internal::GetCapturedStderr();

  expect_vector(plain.probabilities(Features{"a", "b"}), {1.0 / 8, 7.0 / 8}, "a b reaches node b_a");
  const float* first = clashing.probabilities(Features{"a", "b"});
  expect_vector(first, {1.0 / 8, 7.0 / 8}, "cached a b");
  EXPECT_EQ(clashing.probabilities(Features{"b_a"}), first) << "one cache entry under one node key";
  EXPECT_EQ(clashing.cache_size(0), 1);

  expect_vector(separate.probabilities(Features{"a", "b"}), {2.0 / 4, 2.0 / 4}, "a b from its subsets");
  expect_vector(separate.probabilities(Features{"b_q"}), {1.0 / 8, 7.0 / 8}, "node b_q");
  expect_vector(separate.probabilities(Features{"b", "a"}), {2.0 / 4, 2.0 / 4}, "a b again");
  EXPECT_EQ(separate.cache_size(0), 2);
}

}  // namespace
