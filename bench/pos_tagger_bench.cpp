// Benchmark of the part-of-speech tagger on English text.
//
// The text is the English Web Treebank from the shared corpus (its train
// part: words with Penn Treebank tags, about 50 tags).  From it the set-up
// builds everything the tagger needs in a temporary directory:
//   - a MAIN lexicon (word -> ambiguity class, the class being the word's set
//     of tags) and a TAG lexicon (word -> each of its tags), plain files;
//   - a transition and an observation maximum-entropy model, generated (not
//     trained) from the counts of the tagger's own context features: one node
//     per frequent feature and per frequent pair, with weights
//     P(tag | node) / P(tag), smoothed, and Z = 1 / P(tag); written as text,
//     read and saved in the compiled form, which the tagger loads;
//   - the four direct models, trained with the library's training side from
//     the same events (bigram on 1:TAG, unigram on [b], word and
//     capitalised-word models on X).
// Then the InterpolatedTrigramPosEnhansedForNNP tagger tags the first
// 200,000 tokens sentence by sentence:
//   cold pass   one pass with a fresh tagger (empty model caches), timed by
//               the set-up and printed;
//   BM_TagWarm  further passes over the same text (warm caches).
// Reported: tokens per second, the heap the tagger takes when built and
// after the cold pass (with its caches), the process's VmRSS and VmHWM, the
// node counts, and the share of
// tokens whose tag equals the treebank's (a sanity figure: the models are
// generated, not trained).
//
//   build-rel/bench/bench_pos_tagger [--benchmark_min_time=...]
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "tagger/lexicon/lexsys.h"
#include "tagger/models/direct_model.h"
#include "tagger/models/me_model.h"
#include "tagger/pos/interpolated_pos.h"
#include "tagger/pos/tagger_settings.h"
#include "tagger/pos/tagging_context.h"

namespace {

constexpr size_t kTokens = 200000;

struct Word {
  std::string form;
  std::string tag;
};
using Sentence = std::vector<Word>;

std::string shared_corpus() {
  return std::string(QX_SHARED_DIR) + "/corpus/en_ewt/en_ewt-ud-train.conllu";
}

// Words and Penn tags of the treebank (brackets as "(" and ")").
std::vector<Sentence> read_conllu(const std::string& path, size_t max_tokens) {
  std::vector<Sentence> sentences;
  std::ifstream in(path);
  std::string line;
  Sentence s;
  size_t total = 0;
  while (std::getline(in, line) && total < max_tokens) {
    if (line.empty()) {
      if (!s.empty()) sentences.push_back(std::move(s));
      s.clear();
      continue;
    }
    if (line[0] == '#') continue;
    std::vector<std::string> col;
    std::stringstream ss(line);
    std::string field;
    while (std::getline(ss, field, '\t')) col.push_back(field);
    if (col.size() < 5 || col[0].find_first_of("-.") != std::string::npos) continue;
    std::string tag = col[4];
    if (tag == "-LRB-") tag = "(";
    if (tag == "-RRB-") tag = ")";
    if (col[1].find_first_of(" \t") != std::string::npos) continue;
    s.push_back({col[1], tag});
    ++total;
  }
  if (!s.empty()) sentences.push_back(std::move(s));
  return sentences;
}

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// A name inside a quoted record value: a backslash before "\", the quote
// and "#", as the model writers do.
std::string quoted(const std::string& name) {
  std::string out;
  for (char c : name) {
    if (c == '\\' || c == '"' || c == '#') out += '\\';
    out += c;
  }
  return out;
}

// Bytes of the heap in use, in MB.
double heap_mb() { return static_cast<double>(mallinfo2().uordblks) / (1024.0 * 1024.0); }

long status_kb(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::strlen(field) + 1));
  }
  return -1;
}

struct Counts {
  std::unordered_map<std::string, std::vector<int>> by_feature;
  int keys;
  void add(const std::string& f, int tag) {
    auto& v = by_feature[f];
    if (v.empty()) v.assign(static_cast<size_t>(keys), 0);
    ++v[static_cast<size_t>(tag)];
  }
};

struct Setup {
  std::filesystem::path dir;
  std::vector<Sentence> sentences;
  std::vector<std::string> tags;
  std::map<std::string, int> tag_index;
  std::unique_ptr<LexSystem> lex;
  std::vector<GuessStrategy> strategies;
  TaggerModelFiles files;
  std::vector<std::unique_ptr<TokenList>> lists;
  size_t token_count = 0;
  int transition_nodes = 0, observation_nodes = 0;
  std::unique_ptr<QXPos> tagger;

  bool build() {
    sentences = read_conllu(shared_corpus(), kTokens);
    if (sentences.empty()) return false;
    dir = std::filesystem::temp_directory_path() / ("qx_bench_pos_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);

    // Tag set and lexicons.
    std::set<std::string> tag_set = {"A", "*", "+", "``", "''", "(", ")"};
    std::map<std::string, std::set<std::string>> word_tags;
    for (const Sentence& s : sentences) {
      for (const Word& w : s) {
        tag_set.insert(w.tag);
        word_tags[lower(w.form)].insert(w.tag);
      }
    }
    tags.assign(tag_set.begin(), tag_set.end());
    for (size_t i = 0; i < tags.size(); ++i) tag_index[tags[i]] = static_cast<int>(i);
    std::map<std::string, int> classes;
    std::ofstream main_lex(dir / "main.lex"), tag_lex(dir / "tag.lex");
    for (const auto& [word, set] : word_tags) {
      std::string key;
      for (const std::string& t : set) key += t + " ";
      auto [it, fresh] = classes.emplace(key, static_cast<int>(classes.size()));
      main_lex << word << " " << it->second << "\n";
      for (const std::string& t : set) tag_lex << word << " " << t << "\n";
    }
    const int noun_class = classes.emplace("NN ", static_cast<int>(classes.size())).first->second;
    const int number_class = classes.emplace("CD ", static_cast<int>(classes.size())).first->second;
    main_lex << "$CD$ " << number_class << "\n";
    main_lex.close();
    tag_lex.close();
    LexSystemConfig config;
    config.lexicons = {{"MAIN", (dir / "main.lex").string()}, {"TAG", (dir / "tag.lex").string()}};
    lex = std::make_unique<LexSystem>(config, true);
    std::ostringstream ignored;
    strategies = read_strategies(std::vector<StrategyDecl>{{"Default", std::to_string(noun_class), "none"}}, *lex,
                                 ignored);
    tagger_settings::select_strategies(strategies, ignored);
    tagger_settings::set_terminal_tags(std::vector<std::string>{"."});
    tagger_settings::set_capital_tags(std::vector<std::string>{"NNP", "NNPS"});

    // Token lists, as the pipeline would hand them over.
    for (const Sentence& s : sentences) {
      auto list = std::make_unique<TokenList>();
      bool first = true;
      for (const Word& w : s) {
        TToken& t = *list->emplace_back(w.form.c_str(), " ", true);
        if (lex->lookup_class(w.form) != -1) t.set_known();
        if (first && t.case_class() == CaseClass::Capitalised) t.set_ambiguous_capital();
        first = false;
      }
      token_count += s.size();
      lists.push_back(std::move(list));
    }

    generate_models();
    return true;
  }

  // Counts of every feature the tagger asks with, per gold tag.
  void generate_models() {
    const int keys = static_cast<int>(tags.size());
    Counts observation{{}, keys}, transition{{}, keys};
    std::vector<double> tag_total(static_cast<size_t>(keys), 0.0);
    FeatureList f;

    auto job = [&](const char* name, const std::vector<std::string>& features) {
      std::ofstream out(dir / (std::string(name) + ".job"));
      out << "keys= \"";
      for (const std::string& t : tags) out << quoted(t) << " ";
      out << "\"\n";
      // A record holds a line: the features go 100 to a line.
      for (size_t at = 0; at < features.size(); at += 100) {
        out << "features= \"";
        for (size_t i = at; i < std::min(features.size(), at + 100); ++i) out << quoted(features[i]) << " ";
        out << "\"\n";
      }
      out.close();
      return std::make_unique<TrainingDirectModel>((dir / (std::string(name) + ".job")).string().c_str());
    };
    std::vector<std::string> bigram_features, word_features_list;
    for (const std::string& t : tags) bigram_features.push_back("1:TAG=" + t);
    for (const Sentence& s : sentences) {
      for (const Word& w : s) word_features_list.push_back("X=" + lower(w.form));
    }
    std::sort(word_features_list.begin(), word_features_list.end());
    word_features_list.erase(std::unique(word_features_list.begin(), word_features_list.end()), word_features_list.end());
    auto bigram = job("bi", bigram_features);
    auto unigram = job("uni", {"[b]"});
    auto words = job("wrd", word_features_list);
    auto capitals = job("acap", word_features_list);

    for (size_t si = 0; si < sentences.size(); ++si) {
      TokenList& list = *lists[si];
      const Sentence& s = sentences[si];
      size_t i = 0;
      for (TokenList::iterator it = list.begin(); it != list.end(); ++it, ++i) {
        const int gold = tag_index[s[i].tag];
        tag_total[static_cast<size_t>(gold)] += 1;
        f.clear();
        observation_features(it, list.end(), *lex, f, true);
        const int obs_size = f.size();
        const char* previous = i >= 1 ? s[i - 1].tag.c_str() : nullptr;
        const char* earlier = i >= 2 ? s[i - 2].tag.c_str() : nullptr;
        clear_terminal_history(previous, earlier);
        transition_features(previous, earlier, it, list.end(), f);
        for (int k = 0; k < obs_size; ++k) observation.add(std::string(f[k]), gold);
        const std::string p(f[obs_size]), e(f[obs_size + 1]);
        transition.add(p, gold);
        transition.add(e, gold);
        transition.add(p + " " + e, gold);
        for (int k = 0; k < obs_size; ++k) {
          const std::string x(f[k]);
          if (x.rfind("X=", 0) == 0 || x.rfind("AC=", 0) == 0) transition.add(x, gold);
          if (x.rfind("X=", 0) == 0) transition.add(p + " " + x, gold);
        }
        // Conjunctions of the word with its neighbours for the observations.
        std::string current, next, before;
        for (int k = 0; k < obs_size; ++k) {
          const std::string x(f[k]);
          if (x.rfind("X=", 0) == 0 && x.find(':') == std::string::npos) current = x;
          if (x.rfind("X=", 0) == 0 && x.size() > 2 && x.compare(x.size() - 2, 2, ":1") == 0) next = x;
          if (x.rfind("1:X=", 0) == 0) before = x;
        }
        if (!current.empty() && !next.empty()) observation.add(current + " " + next, gold);
        if (!current.empty() && !before.empty()) observation.add(before + " " + current, gold);

        const Vector<char*>& v = f.vector();
        bigram->add_event(v, s[i].tag.c_str());
        unigram->add_event(v, s[i].tag.c_str());
        if (it->case_class() == CaseClass::Capitalised) capitals->add_event(v, s[i].tag.c_str());
        else words->add_event(v, s[i].tag.c_str());
      }
    }

    for (auto* m : {bigram.get(), unigram.get(), words.get(), capitals.get()}) {
      m->prune_and_normalise(1, false);
    }
    files.bigram = (dir / "bi.dm").string();
    files.unigram = (dir / "uni.dm").string();
    files.word_observation = (dir / "wrd.dm").string();
    files.capital_observation = (dir / "acap.dm").string();
    bigram->save(files.bigram.c_str());
    unigram->save(files.unigram.c_str());
    words->save(files.word_observation.c_str());
    capitals->save(files.capital_observation.c_str());

    double all = 0;
    for (double t : tag_total) all += t;
    std::vector<double> prior(tag_total.size());
    for (size_t k = 0; k < prior.size(); ++k) prior[k] = (tag_total[k] + 1) / (all + static_cast<double>(keys));
    files.transition = write_model("t", transition, prior, 2, &transition_nodes);
    files.observation = write_model("o", observation, prior, 2, &observation_nodes);
  }

  // A text model of the features seen at least min_count times, compiled.
  std::string write_model(const char* name, const Counts& counts, const std::vector<double>& prior, int min_count,
                          int* node_count) {
    const size_t keys = prior.size();
    const std::string text = (dir / (std::string(name) + ".txt")).string();
    FILE* out = std::fopen(text.c_str(), "w");
    std::fprintf(out, "KEYS= \"");
    for (const std::string& t : tags) std::fprintf(out, " %s ", quoted(t).c_str());
    std::fprintf(out, "\"\nZ= \"");
    for (double p : prior) std::fprintf(out, " %g ", 1.0 / p);
    std::fprintf(out, "\"\n");
    // Singles first so that pairs can refer to their ratios.
    std::vector<std::pair<std::string, const std::vector<int>*>> singles, pairs;
    for (const auto& [feature, v] : counts.by_feature) {
      int total = 0;
      for (int c : v) total += c;
      if (total < min_count) continue;
      (feature.find(' ') == std::string::npos ? singles : pairs).emplace_back(feature, &v);
    }
    std::sort(singles.begin(), singles.end());
    std::sort(pairs.begin(), pairs.end());
    auto ratios = [&](const std::vector<int>& v) {
      double total = 0;
      for (int c : v) total += c;
      std::vector<double> r(keys);
      for (size_t k = 0; k < keys; ++k) r[k] = ((v[k] + prior[k]) / (total + 1)) / prior[k];
      return r;
    };
    int number = 0;
    auto write_node = [&](const std::string& features, const std::vector<double>& w, int x) {
      std::fprintf(out, "Node %d x= %d F= \"%s\" L= \"", number++, x, quoted(features).c_str());
      for (double v : w) std::fprintf(out, " %.4g ", std::max(v, 1e-6));
      std::fprintf(out, "\"\n");
    };
    auto total_of = [](const std::vector<int>& v) {
      int t = 0;
      for (int c : v) t += c;
      return t;
    };
    for (const auto& [feature, v] : singles) write_node(feature, ratios(*v), total_of(*v));
    for (const auto& [feature, v] : pairs) {
      const size_t blank = feature.find(' ');
      auto a = counts.by_feature.find(feature.substr(0, blank));
      auto b = counts.by_feature.find(feature.substr(blank + 1));
      std::vector<double> w = ratios(*v);
      if (a != counts.by_feature.end() && b != counts.by_feature.end()) {
        const std::vector<double> ra = ratios(a->second), rb = ratios(b->second);
        for (size_t k = 0; k < keys; ++k) w[k] = w[k] / (ra[k] * rb[k]);  // the interaction of the two
      }
      write_node(feature, w, total_of(*v));
    }
    std::fclose(out);
    *node_count = number;

    const std::string compiled = (dir / (std::string(name) + ".me")).string();
    MEmodel model(text.c_str());
    model.save_compiled(compiled.c_str());
    return compiled;
  }

  // One pass over every sentence; the share of treebank tags matched.
  double tag_all() {
    size_t same = 0;
    for (size_t si = 0; si < lists.size(); ++si) {
      TokenList& list = *lists[si];
      for (TToken& t : list) t.set_tag(nullptr);
      tagger->tag(list);
      size_t i = 0;
      for (const TToken& t : list) {
        if (t.tag() && sentences[si][i].tag == t.tag()) ++same;
        ++i;
      }
    }
    return static_cast<double>(same) / static_cast<double>(token_count);
  }

  ~Setup() {
    tagger.reset();
    if (!dir.empty()) {
      std::error_code ignored;
      std::filesystem::remove_all(dir, ignored);
    }
  }
};

Setup* g_setup = nullptr;

void BM_TagWarm(benchmark::State& state) {
  if (!g_setup) {
    state.SkipWithError("no shared corpus");
    return;
  }
  double accuracy = 0;
  for (auto _ : state) accuracy = g_setup->tag_all();
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(g_setup->token_count));
  state.counters["tokens"] = static_cast<double>(g_setup->token_count);
  state.counters["same_as_treebank"] = accuracy;
  state.counters["heap_MB"] = heap_mb();
  state.counters["VmRSS_MB"] = static_cast<double>(status_kb("VmRSS:")) / 1024;
  state.counters["VmHWM_MB"] = static_cast<double>(status_kb("VmHWM:")) / 1024;
}
BENCHMARK(BM_TagWarm)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Setup setup;
  std::cerr << "Building lexicons and models from " << shared_corpus() << " ...\n";
  if (setup.build()) {
    const double before = heap_mb();
    setup.tagger = std::make_unique<InterpolatedTrigramPosEnhansedForNNP>(setup.files, *setup.lex);
    const double built = heap_mb();
    const auto start = std::chrono::steady_clock::now();
    const double accuracy = setup.tag_all();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("tags %zu, transition nodes %d, observation nodes %d\n", setup.tags.size(), setup.transition_nodes,
                setup.observation_nodes);
    std::printf("cold pass: %zu tokens in %.3f s = %.0f tokens/s, same as treebank %.3f\n", setup.token_count,
                seconds, static_cast<double>(setup.token_count) / seconds, accuracy);
    std::printf("heap in use: tagger built %.1f MB (models and tables), after the cold pass %.1f MB (with its caches)\n",
                built - before, heap_mb() - before);
    if (auto* search = dynamic_cast<TrigramPos*>(setup.tagger.get())) {
      std::printf("contexts remembered: %zu transition, %zu observation\n", search->remembered_transitions(),
                  search->remembered_observations());
    }
    std::printf("process: VmRSS %.1f MB, VmHWM %.1f MB (with the set-up's lexicons, token lists and counts)\n",
                static_cast<double>(status_kb("VmRSS:")) / 1024, static_cast<double>(status_kb("VmHWM:")) / 1024);
    std::fflush(stdout);
    g_setup = &setup;
  } else {
    std::fprintf(stderr, "no corpus at %s: nothing to measure\n", shared_corpus().c_str());
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
