// Helpers shared by the automaton core tests: running an automaton by hand
// and building small automata.
#ifndef QX_TESTS_FSA_CORE_TEST_UTIL_H
#define QX_TESTS_FSA_CORE_TEST_UTIL_H

#include <string>
#include <string_view>
#include <vector>

#include "fsa/fsa.h"

// Polarity of the state reached by text, 0 when the text dies or ends in a
// non-accepting state.
inline uint32_t Accepts(const FSA& a, std::string_view text) {
  State s = a.start();
  for (unsigned char c : text) s = s[c];
  return s.polarity();
}

// All strings over `alphabet` of length 0..maxlen, shortest first.
inline std::vector<std::string> AllStrings(std::string_view alphabet, int maxlen) {
  std::vector<std::string> out{""};
  size_t begin = 0;
  for (int len = 1; len <= maxlen; ++len) {
    size_t end = out.size();
    for (size_t i = begin; i < end; ++i)
      for (char c : alphabet) out.push_back(out[i] + c);
    begin = end;
  }
  return out;
}

// One literal word marked with a token code.
inline FSAPtr Word(std::string_view w, int code) { return *MakeFSA(w) % code; }

#endif  // QX_TESTS_FSA_CORE_TEST_UTIL_H
