// Generated words for the lexicon benchmarks (bench_trie, bench_lexsys): 3 to
// 12 lower-case letters, vowels drawn more often, so that word endings repeat
// as they do in real text.
#pragma once

#include <random>
#include <string>

inline std::string random_word(std::mt19937& rng) {
  static const char letters[] = "abcdefghijklmnopqrstuvwxyzeeaaiioo";
  std::uniform_int_distribution<int> length(3, 12), letter(0, sizeof(letters) - 2);
  std::string w;
  for (int n = length(rng); n > 0; --n) w.push_back(letters[letter(rng)]);
  return w;
}
