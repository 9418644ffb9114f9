// One loaded maximum-entropy model queried from several threads at once:
// every thread must get the answers and context counts that a model of its
// own gives, whatever the others ask meanwhile.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tagger/models/me_model.h"
#include "tagger/models/me_model_cache.h"
#include "model_test_util.h"

namespace {

using model_test::write_file;

// Keys A B C; nodes linked by the model.
const char* kModel =
    "KEYS= \"A B C\"\n"
    "Z= \"2 4 3\"\n"
    "Node 0 x= 3 F= \"a\" L= \"2 1 0.5\"\n"
    "Node 1 x= 1 F= \"b\" L= \"0.5 2 1\"\n"
    "Node 2 x= 5 F= \"a b\" L= \"1 3 2\"\n"
    "Node 3 x= 2 F= \"c\" L= \"4 0.25 1\"\n"
    "Node 4 x= 7 F= \"b c d\" L= \"3 5 0.5\"\n"
    "Node 5 x= 4 F= \"a e\" L= \"0.5 0.5 6\"\n";
// The same lattice with other weights and counts.
const char* kOtherModel =
    "KEYS= \"A B C\"\n"
    "Z= \"1 2 5\"\n"
    "Node 0 x= 6 F= \"a\" L= \"1 3 2\"\n"
    "Node 1 x= 2 F= \"b\" L= \"2 0.5 1\"\n"
    "Node 2 x= 9 F= \"a b\" L= \"4 1 0.25\"\n"
    "Node 3 x= 1 F= \"c\" L= \"0.5 2 3\"\n"
    "Node 4 x= 3 F= \"b c d\" L= \"1 1 7\"\n"
    "Node 5 x= 8 F= \"a e\" L= \"2 4 0.5\"\n";

// Contexts inside the lattice, unseen ones (a temporary node or none) and
// unknown features, at the depths the tagger and the tools use.
struct Query {
  std::vector<const char*> features;
  int depth;
};
const std::vector<Query> kQueries = {
    {{}, -1},          {{"zz"}, -1},          {{"a"}, -1},      {{"b", "a"}, -1},  {{"d", "c", "b"}, -1},
    {{"a", "c"}, -1},  {{"a", "b", "c"}, -1}, {{"e", "c"}, -1}, {{"a"}, 0},        {{"b", "c"}, 0},
    {{"a", "c"}, 0},   {{"a"}, 4},            {{"c", "a"}, 3},  {{"a", "b", "c", "d", "e"}, -1},
};

struct Answer {
  std::array<float, 3> probabilities, scaled, ratios;
  int count;
  bool operator==(const Answer&) const = default;
};

// Fresh feature texts per call, as the tagger's would be.
Answer ask(MEmodel& model, const Query& q) {
  std::vector<std::string> texts(q.features.begin(), q.features.end());
  IVector features;
  for (std::string& t : texts) features.add(t.data());
  Answer a{};
  const float* p = model.probabilities(features, q.depth);
  a.count = model.context_count();
  std::copy(p, p + 3, a.probabilities.begin());
  p = model.scaled_scores(features, q.depth);
  std::copy(p, p + 3, a.scaled.begin());
  p = model.probability_ratios(features, q.depth);
  std::copy(p, p + 3, a.ratios.begin());
  return a;
}

std::unique_ptr<MEmodelCache> load(const std::string& path) {
  testing::internal::CaptureStderr();
  auto model = std::make_unique<MEmodelCache>(path.c_str());
  testing::internal::GetCapturedStderr();
  return model;
}

std::vector<Answer> answers_alone(const std::string& path) {
  auto model = load(path);
  std::vector<Answer> want;
  for (const Query& q : kQueries) want.push_back(ask(*model, q));
  return want;
}

TEST(SharedModel, ThreadsQueryingAtOnceGetTheAnswersOfAModelOfTheirOwn) {
  const std::string path = write_file("shared.txt", kModel);
  const std::vector<Answer> want = answers_alone(path);
  // The shared model has not been asked anything yet: its prior is worked
  // out by whichever thread needs it first.
  auto shared = load(path);
  constexpr int kThreads = 6;
  constexpr int kRounds = 300;
  std::vector<int> wrong(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < kRounds; ++round) {
        // Each thread in its own order, so that the threads' last queries differ.
        const size_t i = static_cast<size_t>(round * (2 * t + 1) + t) % kQueries.size();
        if (!(ask(*shared, kQueries[i]) == want[i])) ++wrong[static_cast<size_t>(t)];
      }
    });
  }
  for (std::thread& t : threads) t.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(wrong[static_cast<size_t>(t)], 0) << "thread " << t;
  // The threads' caches are their own: this thread's are still empty.
  EXPECT_EQ(shared->cache_size(0), 0);
}

TEST(SharedModel, OneThreadTurningBetweenManyModelsKeepsEveryAnswer) {
  const std::array<std::string, 2> paths = {write_file("many.txt", kModel), write_file("other.txt", kOtherModel)};
  const std::array<std::vector<Answer>, 2> want = {answers_alone(paths[0]), answers_alone(paths[1])};
  ASSERT_FALSE(want[0] == want[1]);
  // More models than a thread keeps states for, two kinds in turn, and
  // models that go and come again (a new model must not take up an old
  // one's state).
  std::vector<std::unique_ptr<MEmodelCache>> models;
  for (size_t m = 0; m < 12; ++m) models.push_back(load(paths[m % 2]));
  for (size_t round = 0; round < 3; ++round) {
    for (size_t i = 0; i < kQueries.size(); ++i) {
      for (size_t m = 0; m < models.size(); ++m) {
        EXPECT_EQ(ask(*models[m], kQueries[i]), want[m % 2][i]) << "model " << m << ", query " << i << ", round " << round;
      }
    }
    models[round] = load(paths[round % 2]);
  }
}

}  // namespace
