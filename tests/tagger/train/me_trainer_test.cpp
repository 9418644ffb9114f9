// The maximum-entropy trainer: problems whose solution is known, and the
// text model it writes answering, through the model loader, as the trained
// weights say.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <regex>
#include <string>
#include <unistd.h>
#include <vector>

#include "tagger/lexicon/vector.h"
#include "tagger/models/me_model.h"
#include "tagger/train/me_events.h"
#include "tagger/train/me_trainer.h"

namespace {

std::string scratch(const std::string& name) {
  return testing::TempDir() + "qx_train_" + std::to_string(getpid()) + "_" + name;
}

// Writes events "TAG f1 f2 ..." as learn-mode lines.
std::string event_file(const std::string& name, const std::vector<std::string>& events) {
  const std::string path = scratch(name);
  FILE* f = std::fopen(path.c_str(), "w");
  for (const std::string& e : events) {
    std::vector<std::string> words;
    size_t at = 0;
    while (at < e.size()) {
      size_t end = e.find(' ', at);
      if (end == std::string::npos) end = e.size();
      if (end > at) words.push_back(e.substr(at, end - at));
      at = end + 1;
    }
    std::fprintf(f, "<S A='%s'><f>%s</f> ", words[0].c_str(), words[0].c_str());
    for (size_t i = 1; i < words.size(); ++i) std::fprintf(f, "<f>%s</f> ", words[i].c_str());
    std::fputs("</S>\n", f);
  }
  std::fclose(f);
  return path;
}

std::vector<std::string> repeat(const std::vector<std::string>& events, int times) {
  std::vector<std::string> out;
  for (int i = 0; i < times; ++i) out.insert(out.end(), events.begin(), events.end());
  return out;
}

struct Problem {
  NameTable tags, features;
  EventSet events;
  explicit Problem(const std::vector<std::string>& lines) {
    events = read_events(event_file("events", lines), tags, features, [](const std::string&) { return true; });
  }
  std::vector<int> ids(std::initializer_list<const char*> names) const {
    std::vector<int> out;
    for (const char* n : names) out.push_back(features.find(n));
    return out;
  }
};

MeTrainingOptions quiet_options(double l2) {
  MeTrainingOptions o;
  o.l2 = l2;
  o.iterations = 200;
  o.quiet = true;
  o.threads = 3;
  return o;
}

struct Features : IVector {
  Features(std::initializer_list<const char*> names) {
    for (const char* n : names) add(n);
  }
};

}  // namespace

// Without a penalty, a model with one indicator per context reaches the
// relative frequencies: P(X | a) = 3/4, P(X | b) = 1/4.
TEST(MeTrainer, UnpenalisedModelReachesTheRelativeFrequencies) {
  Problem p(repeat({"X a", "X a", "X a", "Y a", "X b", "Y b", "Y b", "Y b"}, 5));
  MeTrainer t(p.events, p.tags, p.features, quiet_options(0.0));
  t.train(EventSet{});
  const int x = p.tags.find("X");
  EXPECT_NEAR(t.probabilities(p.ids({"a"}))[static_cast<size_t>(x)], 0.75, 1e-3);
  EXPECT_NEAR(t.probabilities(p.ids({"b"}))[static_cast<size_t>(x)], 0.25, 1e-3);
  EXPECT_DOUBLE_EQ(t.accuracy(p.events), 0.75);
}

// A separable problem: the penalty keeps the weights finite, the solution is
// symmetric (what a says for X, b says for Y) and every event is right.
TEST(MeTrainer, SeparableProblemIsSolvedSymmetrically) {
  Problem p(repeat({"X a", "Y b"}, 20));
  MeTrainer t(p.events, p.tags, p.features, quiet_options(0.1));
  t.train(EventSet{});
  const int x = p.tags.find("X"), y = p.tags.find("Y");
  const int a = p.features.find("a"), b = p.features.find("b");
  EXPECT_GT(t.probabilities({a})[static_cast<size_t>(x)], 0.95);
  EXPECT_GT(t.probabilities({b})[static_cast<size_t>(y)], 0.95);
  EXPECT_NEAR(t.weight({a}, x), t.weight({b}, y), 1e-3);
  EXPECT_NEAR(t.weight({a}, y), t.weight({b}, x), 1e-3);
  EXPECT_LT(std::fabs(t.weight({a}, x)), 20.0);
  EXPECT_DOUBLE_EQ(t.accuracy(p.events), 1.0);
}

// The same events give the same weights whatever the number of threads.
TEST(MeTrainer, WeightsDoNotDependOnTheThreads) {
  Problem p(repeat({"X a c", "Y b c", "X a", "Z c d", "Y b d"}, 7));
  std::vector<double> first;
  for (int threads : {1, 4}) {
    MeTrainingOptions o = quiet_options(0.5);
    o.threads = threads;
    MeTrainer t(p.events, p.tags, p.features, o);
    t.train(EventSet{});
    std::vector<double> w;
    for (const char* f : {"a", "b", "c", "d"}) {
      for (int k = 0; k < t.key_count(); ++k) w.push_back(t.weight({p.features.find(f)}, k));
    }
    if (first.empty()) first = w;
    else EXPECT_EQ(first, w);
  }
}

// Exclusive or: only the conjunction of p and q tells the tags apart. The
// written model, read by the loader (D= links, weights, normalisers), gives
// the trainer's probabilities for every context.
TEST(MeTrainer, WrittenModelAnswersAsTheTrainedWeights) {
  Problem p(repeat({"X p", "X q", "X p", "Y p q", "Y r"}, 10));
  MeTrainingOptions o = quiet_options(0.05);
  o.conjunctions.emplace_back(std::regex("^p$"), std::regex("^q$"));
  MeTrainer t(p.events, p.tags, p.features, o);
  EXPECT_EQ(t.node_count(), 4);  // p, q, r and p & q
  t.train(EventSet{});
  EXPECT_DOUBLE_EQ(t.accuracy(p.events), 1.0);

  const std::string path = scratch("xor.me");
  t.write_text_model(path, true);
  MEmodel model(path.c_str());
  ASSERT_EQ(model.keys().size(), 2);
  const std::vector<std::vector<const char*>> contexts = {{"p"}, {"q"}, {"p", "q"}, {"r"}, {"p", "r"}, {}};
  for (const auto& c : contexts) {
    Features f({});
    std::vector<int> ids;
    for (const char* n : c) {
      f.add(n);
      ids.push_back(p.features.find(n));
    }
    const float* got = model.probabilities(f, -1);
    const std::vector<double> want = t.probabilities(ids);
    for (int k = 0; k < 2; ++k) {
      EXPECT_NEAR(got[k], want[static_cast<size_t>(k)], 1e-4) << "context of " << c.size() << " features, key " << k;
    }
  }

  // With the prior node, probability ratios are P(k | context) / P(k) up to
  // one factor: the training distribution here is X 30, Y 20 (smoothed by
  // a half).
  Features pq({"p", "q"});
  std::vector<float> prob(model.probabilities(pq, -1), model.probabilities(pq, -1) + 2);
  const float* ratio = model.probability_ratios(pq, -1);
  const int x = p.tags.find("X");
  EXPECT_NEAR((ratio[x] / prob[x]) / (ratio[1 - x] / prob[1 - x]), 20.5 / 30.5, 1e-3);
  std::remove(path.c_str());
}

// Every pair of patterns makes its conjunctions, up to the last one allowed;
// a pair's features need not be first of their event.
TEST(MeTrainer, EveryConjunctionPairMakesItsNodes) {
  std::vector<std::string> events;
  for (size_t c = 0; c < kMaxConjunctions; ++c) {
    const std::string n = std::to_string(c);
    events.push_back("X z a" + n + " b" + n);
    events.push_back("Y a" + n + " b" + n + " z");
  }
  Problem p(events);
  for (size_t pairs : {size_t{1}, size_t{5}, kMaxConjunctions}) {
    MeTrainingOptions o = quiet_options(1.0);
    for (size_t c = 0; c < pairs; ++c) {
      const std::string n = std::to_string(c);
      o.conjunctions.emplace_back(std::regex("^a" + n + "$"), std::regex("^b" + n + "$"));
    }
    MeTrainer t(p.events, p.tags, p.features, o);
    // z, every a and b, and one node per pair
    EXPECT_EQ(t.node_count(), static_cast<int>(1 + 2 * kMaxConjunctions + pairs)) << pairs << " pairs";
  }
}

TEST(MeTrainer, BadEventLineIsAnError) {
  NameTable tags, features;
  const std::string path = event_file("good", {"X a"});
  FILE* f = std::fopen(path.c_str(), "a");
  std::fputs("<S A='X'><f>X</f> <f>broken\n", f);
  std::fclose(f);
  EXPECT_THROW(read_events(path, tags, features, [](const std::string&) { return true; }), std::runtime_error);
  EXPECT_THROW(read_events(scratch("missing"), tags, features, [](const std::string&) { return true; }),
               std::runtime_error);
}
