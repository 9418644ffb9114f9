// Benchmark of the compiled lexicon: 200,000 generated words (each with one or
// two class numbers, stored with the whole word as its only symbol, letter
// case folded, as the lexicon does) are compiled into a trie file once; then
//   BM_LoadCompiledLexicon  reads the file into a trie (the lexicon's converter
//                           keeps the address of each value text),
//   BM_Lookup               runs 1,000,000 whole-word look-ups, half of them
//                           for stored words (in other letter case) and half
//                           for words that are not stored,
//   BM_SuffixLookup         runs backward character look-ups of the same words
//                           in a trie of 5,000 endings, as the suffix guesser does.
// Reported: time per load, look-ups per second (items_per_second).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "tagger/lexicon/trie.h"
#include "tagger/lexicon/trie_reader.h"
#include "tagger/lexicon/trie_writer.h"
#include "trie_bench_words.h"

namespace {

constexpr int kWords = 200000;
constexpr int kLookups = 1000000;

struct Lexicon {
  std::vector<std::string> words;    // stored
  std::vector<std::string> queries;  // half stored (capitalised), half not
  std::string file;

  Lexicon() {
    std::mt19937 rng(42);
    TTrie<std::string> trie(false);
    while (static_cast<int>(words.size()) < kWords) {
      std::string w = random_word(rng);
      if (!trie.search(std::string_view(w), 1, whole_key_symbol).empty()) continue;
      trie.insert(std::string_view(w), 1, whole_key_symbol, std::to_string(rng() % 400));
      if (rng() % 4 == 0) trie.insert(std::string_view(w), 1, whole_key_symbol, std::to_string(rng() % 400));
      words.push_back(w);
    }
    while (static_cast<int>(queries.size()) < kLookups) {
      if (queries.size() % 2 == 0) {
        std::string w = words[rng() % words.size()];
        w[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(w[0])));
        queries.push_back(w);
      } else {
        queries.push_back(random_word(rng) + "7");  // stored words have no digits
      }
    }
    file = (std::filesystem::temp_directory_path() / ("bench_trie_" + std::to_string(::getpid()) + ".trie")).string();
    TTrieWriter<std::string>().write(trie, file);
  }
  ~Lexicon() { std::filesystem::remove(file); }
};

Lexicon& lexicon() {
  static Lexicon l;
  return l;
}

const char* keep_text(const char* text) { return text; }

void BM_LoadCompiledLexicon(benchmark::State& state) {
  Lexicon& lex = lexicon();
  for (auto _ : state) {
    TTrieReader<const char*> trie(lex.file, keep_text);
    benchmark::DoNotOptimize(trie.node_count());
  }
  state.counters["file_bytes"] = static_cast<double>(std::filesystem::file_size(lex.file));
}
BENCHMARK(BM_LoadCompiledLexicon)->Unit(benchmark::kMillisecond);

void BM_Lookup(benchmark::State& state) {
  Lexicon& lex = lexicon();
  TTrieReader<const char*> trie(lex.file, keep_text);
  std::vector<TTrieMatch<const char*>> found;
  int64_t hits = 0;
  for (auto _ : state) {
    for (const std::string& q : lex.queries) {
      trie.search(std::string_view(q), 1, whole_key_symbol, found);
      hits += !found.empty();
    }
  }
  if (hits != static_cast<int64_t>(state.iterations()) * kLookups / 2) state.SkipWithError("wrong hit count");
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kLookups);
}
BENCHMARK(BM_Lookup)->Unit(benchmark::kMillisecond);

void BM_SuffixLookup(benchmark::State& state) {
  Lexicon& lex = lexicon();
  TTrie<int> endings(false);
  std::mt19937 rng(7);
  for (int i = 0; i < 5000; ++i) {
    std::string e = lex.words[rng() % lex.words.size()].substr(0, 1 + rng() % 4);
    endings.insert(std::string_view(e), static_cast<int>(e.size()), forward_symbol, i % 50);
  }
  std::vector<TTrieMatch<int>> found;
  for (auto _ : state) {
    for (const std::string& q : lex.queries) {
      int n = std::min(static_cast<int>(q.size()), endings.longest_key());
      endings.search(std::string_view(q), n, backward_symbol, found);
      benchmark::DoNotOptimize(found.data());
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kLookups);
}
BENCHMARK(BM_SuffixLookup)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
