// Benchmarks of the automaton core without the expression parser: building
// a tokenizer-sized rule set from the operators (30 categories, one of them
// a word list, giving a few thousand states), minimising a redundant
// automaton, and the raw scan loop over words separated by blanks.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "fsa/fsa.h"
#include "fsa/fsstream.h"

namespace {

FSAPtr Range(char lo, char hi) {
  std::string list = "[";
  for (int c = lo; c <= hi; ++c) list += static_cast<char>(c);
  return MakeFSA(list + "]");
}
FSAPtr Lower() { return Range('a', 'z'); }
FSAPtr Upper() { return Range('A', 'Z'); }
FSAPtr Digit() { return Range('0', '9'); }
FSAPtr Letter() { return *Lower() || *Upper(); }

std::vector<std::string> WordList(size_t n) {
  std::mt19937 rng(42);
  std::vector<std::string> words;
  for (size_t i = 0; i < n; ++i) {
    std::string w;
    for (size_t len = 3 + rng() % 8; w.size() < len;) w += static_cast<char>('a' + rng() % 26);
    words.push_back(w + ".");
  }
  return words;
}

// A word list as one alternation: folded left to right as a left-recursive
// parser does, or balanced with UnionOf.
FSAPtr WordListAutomaton(size_t listed, bool balanced) {
  if (balanced) {
    std::vector<FSAPtr> words;
    for (const auto& w : WordList(listed)) words.push_back(MakeFSA(w));
    return UnionOf(std::move(words));
  }
  FSAPtr list = MakeFSA("[]");
  for (const auto& w : WordList(listed)) list = *list || *MakeFSA(w);
  return list;
}

// 30 categories in the style of a tokenizer rule set; category 0 is a list
// of abbreviations, the one that makes the automaton large.
FSAPtr BuildRuleSet(size_t listed, bool balanced) {
  std::vector<FSAPtr> rules;
  rules.push_back(WordListAutomaton(listed, balanced));
  rules.push_back(KPlus(*Lower()));                                        // word
  rules.push_back(*Upper() >> *KStar(*Lower()));                            // capitalised
  rules.push_back(KPlus(*Upper()));                                        // capitals
  rules.push_back(KPlus(*Digit()));                                        // integer
  rules.push_back(*(*KPlus(*Digit()) >> *MakeFSA("[.,]")) >> *KPlus(*Digit()));  // decimal
  rules.push_back(*KPlus(*Digit()) >> *MakeFSA("."));                       // ordinal
  rules.push_back(*(*KPlus(*Letter()) >> *MakeFSA("-")) >> *KPlus(*Letter()));  // hyphenated
  rules.push_back(*(*KPlus(*Letter()) >> *MakeFSA("'")) >> *KPlus(*Lower()));   // apostrophe
  rules.push_back(KPlus(*(*Letter() >> *MakeFSA("."))));                    // initials
  rules.push_back(*MakeFSA("http://") >> *KPlus(*(*Letter() || *MakeFSA("[./]"))));  // url
  rules.push_back(*(*KPlus(*Lower()) >> *MakeFSA("@")) >> *KPlus(*(*Lower() || *MakeFSA("[.]"))));  // mail
  rules.push_back(*(*MakeFSA("$") >> *KPlus(*Digit())) >>
                  *KOpt(*(*MakeFSA(".") >> *(*FSEQ(2) && *KPlus(*Digit())))));  // money
  rules.push_back(*KPlus(*Digit()) >> *MakeFSA("%"));                       // percent
  rules.push_back(*(*Digit() >> *KOpt(*Digit())) >> *(*MakeFSA(":") >> *(*Digit() >> *Digit())));  // time
  rules.push_back(*KPlus(*Lower()) && *!*(*KStar(*MakeDotFSA()) >> *MakeFSA("ing")));  // not -ing
  rules.push_back(*KPlus(*Lower()) >> *MakeFSA("ing"));                     // -ing
  rules.push_back(*MakeFSA("#") >> *KPlus(*Lower()));                      // hashtag
  rules.push_back(*MakeFSA("@") >> *KPlus(*Lower()));                      // mention
  rules.push_back(KPlus(*MakeFSA("[IVXLC]")));                              // roman
  rules.push_back(*MakeFSA("--") || *MakeFSA("-"));                         // dash
  rules.push_back(MakeFSA("..."));                                          // ellipsis
  for (const char* p : {"[.]", "[,]", "[;]", "[:]", "[!?]", "[()]", "[\"']", "[&*+=/<>]"}) rules.push_back(MakeFSA(p));
  FSAPtr all = MakeFSA("[]");
  for (size_t k = 0; k < rules.size(); ++k) all = *all || *(*rules[k] % static_cast<int>(k));
  return all;
}

// Arguments: length of the word list; 1 for a balanced alternation.
void BM_BuildThirtyCategories(benchmark::State& state) {
  int32_t states = 0;
  for (auto _ : state) {
    FSAPtr all = BuildRuleSet(static_cast<size_t>(state.range(0)), state.range(1) != 0);
    states = all->nstates();
    benchmark::DoNotOptimize(all);
  }
  state.counters["dfa_states"] = states;
}
BENCHMARK(BM_BuildThirtyCategories)
    ->Args({200, 0})
    ->Args({1000, 0})
    ->Args({1000, 1})
    ->Args({5000, 1})
    ->Unit(benchmark::kMillisecond);

// A word list built as a trie-shaped union, then doubled so that the
// minimiser has every state twice to merge.
void BM_MinimiseRedundant(benchmark::State& state) {
  FSAPtr list = MakeFSA("[]");
  for (const auto& w : WordList(static_cast<size_t>(state.range(0)))) list = *list || *MakeFSA(w);
  const int32_t n = list->nstates();
  FSA doubled;
  doubled.reset(2 * n);
  for (int32_t s = 0; s < n; ++s)
    for (int copy = 0; copy < 2; ++copy) {
      doubled.setpolarity(2 * s + copy, list->polarity(s));
      for (int c = 0; c < ntrans; ++c) {
        int32_t t = list->target(s, static_cast<unsigned char>(c));
        if (t >= 0) doubled.addtrans(2 * s + copy, 2 * t + ((s + c) & 1), static_cast<unsigned char>(c));
      }
    }
  int32_t states = 0;
  for (auto _ : state) {
    FSAPtr m = Compactify(doubled);
    states = m->nstates();
    benchmark::DoNotOptimize(m);
  }
  state.counters["input_states"] = 2 * n;
  state.counters["dfa_states"] = states;
}
BENCHMARK(BM_MinimiseRedundant)->Arg(2000)->Unit(benchmark::kMillisecond);

// Lower-case words of 1 to 8 letters and one blank: the scan loop with the
// smallest possible automaton.
void BM_ScanWords(benchmark::State& state) {
  FSAPtr word = KPlus(*Lower());
  std::mt19937 rng(1);
  std::string text;
  while (text.size() < (16u << 20)) {
    for (int i = 0, n = 1 + static_cast<int>(rng() % 8); i < n; ++i) text += static_cast<char>('a' + rng() % 26);
    text += ' ';
  }
  size_t tokens = 0;
  for (auto _ : state) {
    FScstream s(text, word.get());
    tokens = 0;
    while (s.nextstdtoken()) ++tokens;
    benchmark::DoNotOptimize(tokens);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
  state.counters["tokens"] = static_cast<double>(tokens);
}
BENCHMARK(BM_ScanWords)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
