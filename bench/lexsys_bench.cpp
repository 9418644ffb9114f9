// Benchmark of the lexical system over a generated lexicon of 200,000 words
// (class numbers 0..399) and generated guesser rules:
//   BM_LoadPlainLexicon     reads the lexicon from its plain text file,
//   BM_LoadCompiledLexicon  loads the same lexicon compiled by the trie writer,
//   BM_LookupClass          class look-ups through the LexSystem (user classes,
//                           then the main lexicon), half of the words unknown,
//   BM_SuffixGuess          suffix-rule guesses (3,000 rules over endings of up
//                           to 4 letters, each rule giving a base class) for
//                           words the lexicon does not know,
//   BM_StrategyGuess        a strategy of suffix rules, dash rules and endings.
// Reported: time per load, look-ups or guesses per second (items_per_second).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tagger/lexicon/dict_amb_class.h"
#include "tagger/lexicon/guessers.h"
#include "tagger/lexicon/lexsys.h"
#include "tagger/lexicon/trie_text.h"
#include "tagger/lexicon/trie_writer.h"
#include "trie_bench_words.h"

namespace {

// Number of lexicon lines; random words are not checked for repeats, so the count of distinct
// words may be lower.
constexpr int kWords = 200000;
constexpr int kQueries = 100000;

// Builds the input files and word lists once, in the constructor. One generator with a fixed seed
// supplies all the random values in sequence, so adding, removing or reordering a draw changes the
// data made after it.
struct Fixture {
  std::filesystem::path dir;
  std::string plain, compiled, suffix_rules, dash_rules, ending_rules, user;
  std::vector<std::string> known, unknown;

  Fixture() {
    dir = std::filesystem::temp_directory_path() / ("qx_lexsys_bench_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::mt19937 rng(7);
    std::ostringstream text;
    while (static_cast<int>(known.size()) < kWords) {
      std::string w = random_word(rng);
      text << w << ' ' << rng() % 400 << '\n';
      known.push_back(w);
    }
    plain = write("main.lex", text.str());
    // Three fixed entries, loaded by lex_system() as the user class lexicon.
    user = write("user.lex", "the 1\nof 2\nand 3\n");
    {
      // Both forms of the main lexicon come from the same text, so the two load benchmarks read
      // the same entries. The inner block frees the trie as soon as it has been written.
      std::istringstream in(text.str());
      std::ostringstream err;
      TTrie<std::string> trie(false);
      trie_text::read_plain_lexicon(in, trie, err);
      compiled = (dir / "main.trie").string();
      TTrieWriter<std::string>().write(trie, compiled);
    }
    std::ostringstream suffix, ending;
    for (int i = 0; i < 3000; ++i) {
      // A key is the first 1 to 4 letters of a random word, shared by a suffix rule and an ending
      // rule.
      std::string key = random_word(rng).substr(0, 1 + rng() % 4);
      // Every third rule (i = 0, 3, 6, ...) carries the "~e" part, 1,000 of the 3,000, giving
      // lines of the form "12_34~e: abc".
      suffix << rng() % 400 << '_' << rng() % 400 << (i % 3 == 0 ? "~e" : "") << ": " << key << '\n';
      ending << rng() % 400 << ": " << key << '\n';
    }
    suffix_rules = write("suffix.rules", suffix.str());
    ending_rules = write("ending.rules", ending.str());
    std::ostringstream dash;
    // Steps of 7 and 11 sample the class pairs: 58 values of a times 37 of b give 2,146 rules
    // instead of 160,000.
    for (int a = 0; a < 400; a += 7)
      for (int b = 0; b < 400; b += 11) {
        std::string key = DashDict::pair_key(a, b);
        // The pair key is written back to front, unlike the suffix and ending keys above.
        dash << a + b << ": " << std::string(key.rbegin(), key.rend()) << '\n';
      }
    dash << "5: 0-0\n";
    dash_rules = write("dash.rules", dash.str());
    for (int i = 0; i < kQueries; ++i) {
      // Two random words joined make a query; every tenth one also gets a dash and a lexicon word,
      // which gives the dash rules input.
      std::string w = random_word(rng) + random_word(rng);
      if (i % 10 == 0) w += "-" + known[rng() % known.size()];
      unknown.push_back(w);
    }
  }
  ~Fixture() { std::filesystem::remove_all(dir); }

  // The temporary stream is closed at the end of its statement, so the file is complete before its
  // path is returned.
  std::string write(const std::string& name, const std::string& text) {
    std::string p = (dir / name).string();
    std::ofstream(p) << text;
    return p;
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

// Initialising lex calls fixture(), so the fixture is finished first and, as a function-local
// static, destroyed after lex. The short names "suf", "dash" and "end" are the ones the guess
// benchmarks use.
LexSystem& lex_system() {
  static LexSystem lex(
      LexSystemConfig{{{"MAIN", fixture().compiled}, {"USR_CLASS", fixture().user}},
                      {{"SUFFIX", "suf", fixture().suffix_rules},
                       {"DASH", "dash", fixture().dash_rules},
                       {"ENDING", "end", fixture().ending_rules}}},
      true);
  return lex;
}

void BM_LoadPlainLexicon(benchmark::State& state) {
  for (auto _ : state) {
    // Constructed and destroyed in each iteration, so the time covers loading, one look-up and
    // freeing.
    PlainDictAmbClass lex(fixture().plain);
    benchmark::DoNotOptimize(lex.lookup_class("the"));
  }
}
BENCHMARK(BM_LoadPlainLexicon)->Unit(benchmark::kMillisecond);

void BM_LoadCompiledLexicon(benchmark::State& state) {
  for (auto _ : state) {
    CompiledDictAmbClass lex(fixture().compiled);
    benchmark::DoNotOptimize(lex.lookup_class("the"));
  }
}
BENCHMARK(BM_LoadCompiledLexicon)->Unit(benchmark::kMillisecond);

void BM_LookupClass(benchmark::State& state) {
  // Fetched before the loop, which keeps the building of the lexicon system out of the timing.
  const LexSystem& lex = lex_system();
  const Fixture& f = fixture();
  size_t i = 0;
  for (auto _ : state) {
    // Even i takes a known word and odd i an unknown one: i = 0, 1, 2, 3 gives known[0],
    // unknown[0], known[1], unknown[1]. Each list wraps round at its own size.
    const std::string& w = (i % 2 == 0) ? f.known[(i / 2) % f.known.size()] : f.unknown[(i / 2) % f.unknown.size()];
    benchmark::DoNotOptimize(lex.lookup_class(w));
    ++i;
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_LookupClass);

void BM_SuffixGuess(benchmark::State& state) {
  // The name must match a guesser configured in lex_system(), as the pointer is used without a
  // check.
  const GuessAmbClass* g = lex_system().find_guesser("suf");
  const Fixture& f = fixture();
  size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(g->guess(f.unknown[i++ % f.unknown.size()]));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_SuffixGuess);

void BM_StrategyGuess(benchmark::State& state) {
  const StrategyDecl decl{"Default", "0", "dash suf end"};
  // Static because the library may call this function several times while choosing an iteration
  // count; the rules are then read only once.
  static std::vector<GuessStrategy> strategies =
      read_strategies(std::span<const StrategyDecl>(&decl, 1), lex_system());
  const Fixture& f = fixture();
  size_t i = 0;
  std::string_view by;
  for (auto _ : state) benchmark::DoNotOptimize(strategies[0].guess(f.unknown[i++ % f.unknown.size()], &by));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_StrategyGuess);

}  // namespace

BENCHMARK_MAIN();
