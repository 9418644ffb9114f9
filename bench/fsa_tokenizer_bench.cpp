// Benchmark of the automaton library as a tokenizer: build one automaton from
// an English-like rule set (24 categories, one token code each, combined
// with "|" as the rule-set tokenizer does), then cut generated English-like
// text into tokens with the in-memory scanner (FScstream) and the file
// scanner (FSistream) over a temporary file.
//
// Reported: construction time and DFA state count (BM_BuildRuleSet), scan
// throughput in bytes per second (BM_Scan*).  The text is 100 MB; set
// QX_BENCH_FSA_MB to another size (e.g. 4) for a quick run.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "fsa/fsa.h"
#include "fsa/fsstream.h"
#include "fsa/regex_parser.h"

namespace {

// One rule per category; the category's token code is its index.
const std::vector<std::string>& Rules() {
  static const std::vector<std::string> rules = {
      "[a-z]+",                                                   // 0 lower-case word
      "[A-Z][a-z]+",                                              // 1 capitalised word
      "[A-Z]+",                                                   // 2 all capitals
      "[a-z]+[A-Z][A-Za-z]*",                                     // 3 mixed case
      "[A-Za-z]+n't|[A-Za-z]+'(s|re|ve|ll|d|m)",                  // 4 contraction
      "[A-Za-z]+(\\-[A-Za-z]+)+",                                 // 5 hyphenated
      "([A-Za-z]\\.)+[A-Za-z]\\.|(Mr|Mrs|Ms|Dr|Prof|St|etc)\\.",  // 6 abbreviation
      "[0-9]+",                                                   // 7 integer
      "[0-9]+\\.[0-9]+",                                          // 8 decimal
      "[0-9][0-9]?[0-9]?(,[0-9][0-9][0-9])+",                     // 9 grouped number
      "[0-9]*(1st|2nd|3rd|[04-9]th|1[1-3]th)",                    // 10 ordinal
      "[0-9]+(\\.[0-9]+)?%",                                      // 11 percentage
      "\\$[0-9]+(\\.[0-9][0-9])?",                                // 12 money
      "[0-9][0-9]?:[0-9][0-9]",                                   // 13 time
      "[0-9][0-9]?/[0-9][0-9]?/[0-9][0-9]([0-9][0-9])?",          // 14 date
      "(https?://|www\\.)[A-Za-z0-9./_~%?=&\\-]+",                // 15 URL
      "[A-Za-z0-9._]+@[A-Za-z0-9\\-]+(\\.[A-Za-z0-9\\-]+)*\\.[a-z]+",  // 16 e-mail
      "[.,;:!?]",                                                 // 17 punctuation
      "[\"'`]",                                                   // 18 quote
      "[()[\\]{}]",                                               // 19 bracket
      "\\-\\-?",                                                  // 20 dash
      "\\.\\.\\.",                                                // 21 ellipsis
      "[&*+=/<>|~\\^]|#[A-Za-z0-9_]+",                            // 22 symbol, hashtag
      "([\\192-\\223][\\128-\\191]|[\\224-\\239][\\128-\\191][\\128-\\191])+",  // 23 UTF-8
  };
  return rules;
}

std::string CombinedExpression() {
  std::string all;
  const auto& rules = Rules();
  for (size_t k = 0; k < rules.size(); ++k) {
    if (!all.empty()) all += '|';
    all += "(" + rules[k] + "){" + std::to_string(k) + "}";
  }
  return all;
}

const FSA& RuleSet() {
  static const FSAPtr fsa = UsrFSA(CombinedExpression());
  return *fsa;
}

// --- Text ----------------------------------------------------------------------

class Rng {
 public:
  explicit Rng(uint64_t seed) : s_(seed) {}
  uint64_t Next() {
    s_ ^= s_ << 13;
    s_ ^= s_ >> 7;
    s_ ^= s_ << 17;
    return s_;
  }
  size_t Below(size_t n) { return static_cast<size_t>(Next() % n); }

 private:
  uint64_t s_;
};

const char* const kWords[] = {
    "the", "of", "and", "to", "a", "in", "is", "that", "for", "it", "was", "on", "with", "as",
    "he", "be", "at", "by", "this", "had", "not", "are", "but", "from", "or", "have", "an",
    "they", "which", "one", "you", "were", "her", "all", "she", "there", "would", "their",
    "government", "information", "development", "tokenizer", "automaton", "language",
    "committee", "international", "sentence", "particularly", "approximately", "however"};
const char* const kOther[] = {
    "London", "Monday", "John", "Europe", "Google", "NASA", "BBC", "iPhone", "eBay",
    "don't", "it's", "we're", "they've", "she'll", "I'd", "well-known", "state-of-the-art",
    "U.S.", "e.g.", "Mr.", "Dr.", "42", "2024", "3.14", "1,000,000", "21st", "3rd", "15%",
    "$9.99", "10:30", "12/05/2024", "https://example.org/path/to?page=2", "www.example.com",
    "jane.doe@mail.example.com", "--", "-", "...", "(", ")", "\"", "'", "#nlp", "&", "+",
    "caf\xc3\xa9", "na\xc3\xafve", "\xe2\x82\xac"};

std::string GenerateText(size_t bytes) {
  Rng rng(0x9e3779b97f4a7c15ull);
  std::string text;
  text.reserve(bytes + 256);
  while (text.size() < bytes) {
    size_t words = 5 + rng.Below(20);
    for (size_t w = 0; w < words; ++w) {
      std::string word = rng.Below(6) == 0 ? kOther[rng.Below(std::size(kOther))]
                                           : kWords[rng.Below(std::size(kWords))];
      if (w == 0 && word[0] >= 'a' && word[0] <= 'z') word[0] = static_cast<char>(word[0] - 32);
      text += word;
      if (w + 1 < words) text += rng.Below(10) == 0 ? ", " : " ";
    }
    static const char* const kEnds[] = {". ", ". ", ". ", "? ", "! ", ".\n\n"};
    text += kEnds[rng.Below(std::size(kEnds))];
  }
  text.resize(bytes);
  return text;
}

size_t TextBytes() {
  const char* mb = std::getenv("QX_BENCH_FSA_MB");
  long n = mb ? std::atol(mb) : 100;
  return static_cast<size_t>(n > 0 ? n : 100) << 20;
}

const std::string& Text() {
  static const std::string text = GenerateText(TextBytes());
  return text;
}

// The text written once to a temporary file, removed at exit.
const std::string& TextFile() {
  struct File {
    std::string path;
    File() {
      path = (std::filesystem::temp_directory_path() /
              ("bench_fsa_" + std::to_string(::getpid()) + ".txt"))
                 .string();
      std::ofstream(path, std::ios::binary).write(Text().data(), static_cast<std::streamsize>(Text().size()));
    }
    ~File() { std::remove(path.c_str()); }
  };
  static const File file;
  return file.path;
}

// Runs the scanner to the end; returns the number of tokens and checks that
// tokens and unrecognised text together cover the whole source.
size_t ScanAll(FSbasestream& scanner, const FSA& fsa, size_t expectedBytes, benchmark::State& state) {
  size_t tokens = 0, covered = 0;
  while (scanner.nexttoken(fsa)) {
    ++tokens;
    covered += scanner.tokenview().size() + scanner.unrecview().size();
  }
  covered += scanner.unrecview().size();
  if (covered != expectedBytes) state.SkipWithError("scanner lost or repeated bytes");
  return tokens;
}

// --- Benchmarks -----------------------------------------------------------------------

void BM_BuildRuleSet(benchmark::State& state) {
  const std::string expression = CombinedExpression();
  int32_t states = 0;
  for (auto _ : state) {
    FSAPtr fsa = UsrFSA(expression);
    states = fsa->nstates();
    benchmark::DoNotOptimize(fsa);
  }
  state.counters["categories"] = static_cast<double>(Rules().size());
  state.counters["dfa_states"] = states;
}
BENCHMARK(BM_BuildRuleSet)->Unit(benchmark::kMillisecond);

void BM_ScanMemory(benchmark::State& state) {
  const FSA& fsa = RuleSet();
  const std::string& text = Text();
  size_t tokens = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto scanner = std::make_unique<FScstream>(text, &fsa);  // copies the text
    state.ResumeTiming();
    tokens = ScanAll(*scanner, fsa, text.size(), state);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
  state.counters["tokens"] = static_cast<double>(tokens);
  state.counters["MB"] = static_cast<double>(text.size() >> 20);
}
BENCHMARK(BM_ScanMemory)->Unit(benchmark::kMillisecond);

void BM_ScanFile(benchmark::State& state) {
  const FSA& fsa = RuleSet();
  const std::string& path = TextFile();
  const size_t bytes = Text().size();
  size_t tokens = 0;
  for (auto _ : state) {
    FSistream scanner(path.c_str(), 1 << 16, &fsa);
    if (!scanner.IsOK()) {
      state.SkipWithError("cannot open the text file");
      break;
    }
    tokens = ScanAll(scanner, fsa, bytes, state);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
  state.counters["tokens"] = static_cast<double>(tokens);
}
BENCHMARK(BM_ScanFile)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
