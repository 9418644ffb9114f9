// Benchmark of the maximum-entropy models: a generated model of 50 keys and
// 200,000 nodes over 3,000 features (every feature alone, 150,000 pairs and
// 47,000 triples, linked by the model after reading) is written as a text
// model, read once and saved in the compiled form; then
//   BM_LoadCompiledModel   reads the compiled file,
//   BM_ProbabilitiesUncached  answers 10,000 distinct contexts of 10 to 20
//                          features with the plain model (every query
//                          searches the lattice for the context's subsets),
//   BM_ProbabilitiesCached    answers the same contexts from a warm cache,
//                          cycling through all of them or through 200,
//   BM_DirectLookup        looks the contexts up in the direct model derived
//                          from the maximum-entropy model.
// Reported: time per load, queries per second (items_per_second).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "tagger/models/direct_model.h"
#include "tagger/models/me_model.h"
#include "tagger/models/me_model_cache.h"

namespace {

constexpr int kKeys = 50;
constexpr int kFeatures = 3000;
constexpr int kPairs = 150000;
constexpr int kNodes = 200000;
constexpr int kContexts = 10000;

std::string feature_name(int i) {
  static const char* prefixes[] = {"X=w", "1:X=w", "AC=", "1:TAG=T", "2:TAG=T", "S=", "X=w:1"};
  return std::string(prefixes[i % 7]) + std::to_string(i);
}

struct Fixture {
  std::string compiled;
  std::vector<std::unique_ptr<IVector>> contexts;

  Fixture() {
    std::mt19937 rng(42);
    std::string base = "/tmp/qx_bench_models_" + std::to_string(getpid());
    std::string text = base + ".txt";
    compiled = base + ".me";

    std::vector<std::vector<int>> nodes;
    for (int f = 0; f < kFeatures; ++f) nodes.push_back({f});
    std::set<std::vector<int>> seen;
    std::uniform_int_distribution<int> any(0, kFeatures - 1);
    while (static_cast<int>(nodes.size()) < kFeatures + kPairs) {
      std::vector<int> p = {any(rng), any(rng)};
      if (p[0] == p[1]) continue;
      std::sort(p.begin(), p.end());
      if (seen.insert(p).second) nodes.push_back(p);
    }
    std::uniform_int_distribution<int> pair(kFeatures, kFeatures + kPairs - 1);
    while (static_cast<int>(nodes.size()) < kNodes) {
      std::vector<int> t = nodes[static_cast<size_t>(pair(rng))];
      int extra = any(rng);
      if (std::find(t.begin(), t.end(), extra) != t.end()) continue;
      t.push_back(extra);
      std::sort(t.begin(), t.end());
      if (seen.insert(t).second) nodes.push_back(t);
    }

    FILE* out = std::fopen(text.c_str(), "w");
    std::uniform_real_distribution<double> weight(0.5, 2.0);
    std::fputs("KEYS= \"", out);
    for (int k = 0; k < kKeys; ++k) std::fprintf(out, " T%d", k);
    std::fputs("\"\nZ= \"", out);
    for (int k = 0; k < kKeys; ++k) std::fprintf(out, " %.3f", weight(rng) * 10);
    std::fputs("\"\n", out);
    for (size_t i = 0; i < nodes.size(); ++i) {
      std::fprintf(out, "Node %zu x= %d F= \"", i, static_cast<int>(i % 17));
      for (int f : nodes[i]) std::fprintf(out, " %s", feature_name(f).c_str());
      std::fputs("\" L= \"", out);
      for (int k = 0; k < kKeys; ++k) std::fprintf(out, " %.3f", weight(rng));
      std::fputs("\"\n", out);
    }
    std::fclose(out);
    {
      MEmodel model(text.c_str());
      model.save_compiled(compiled.c_str());
    }
    std::remove(text.c_str());

    // Contexts: the features of a triple and of two pairs, filled up with
    // random features to 10..20.
    std::uniform_int_distribution<int> triple(kFeatures + kPairs, kNodes - 1), size(10, 20);
    for (int c = 0; c < kContexts; ++c) {
      std::set<int> chosen;
      for (int f : nodes[static_cast<size_t>(triple(rng))]) chosen.insert(f);
      for (int p = 0; p < 2; ++p)
        for (int f : nodes[static_cast<size_t>(pair(rng))]) chosen.insert(f);
      int n = size(rng);
      while (static_cast<int>(chosen.size()) < n) chosen.insert(any(rng));
      auto list = std::make_unique<IVector>();
      for (int f : chosen) list->add(feature_name(f).c_str());
      contexts.push_back(std::move(list));
    }
  }
  ~Fixture() { std::remove(compiled.c_str()); }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void BM_LoadCompiledModel(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) {
    auto model = std::make_unique<MEmodel>(f.compiled.c_str());
    benchmark::DoNotOptimize(model->node_count());
    state.PauseTiming();  // freeing the model is not part of loading it
    model.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_LoadCompiledModel)->Unit(benchmark::kMillisecond);

void BM_ProbabilitiesUncached(benchmark::State& state) {
  Fixture& f = fixture();
  MEmodel model(f.compiled.c_str());
  double subsets = 0;
  for (auto& c : f.contexts) subsets += model.find_or_attach(*c, -1)->d_list.size();
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(model.probabilities(*f.contexts[i]));
    if (++i == f.contexts.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["subsets_per_context"] = subsets / static_cast<double>(f.contexts.size());
}
BENCHMARK(BM_ProbabilitiesUncached);

void BM_ProbabilitiesCached(benchmark::State& state) {
  Fixture& f = fixture();
  MEmodelCache model(f.compiled.c_str());
  const size_t working_set = static_cast<size_t>(state.range(0));
  for (size_t i = 0; i < working_set; ++i) model.probabilities(*f.contexts[i]);
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(model.probabilities(*f.contexts[i]));
    if (++i == working_set) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
}
// All 10,000 contexts in turn (every query touches cold memory), and the
// 200 contexts of a sentence's worth of positions (the tagger's pattern).
BENCHMARK(BM_ProbabilitiesCached)->Arg(kContexts)->Arg(200);

void BM_DirectLookup(benchmark::State& state) {
  Fixture& f = fixture();
  MEmodel me(f.compiled.c_str());
  DirectModel direct(me, false);
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(direct.lookup(*f.contexts[i]));
    if (++i == f.contexts.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DirectLookup);

}  // namespace

BENCHMARK_MAIN();
