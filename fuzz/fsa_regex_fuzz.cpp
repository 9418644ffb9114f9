// Fuzz target for the rule-expression parser: parse the input as one
// expression, and when it parses, check that the automaton survives a trip
// through the automaton text format and can scan a text.
//
// Inputs are capped in length and every automaton in states: the process
// state limit stops a construction while it runs (an operator of an
// exponentially large result would otherwise exhaust memory before the
// parser's own limit, checked on results, is reached).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>

#include "fsa/fsa_file.h"
#include "fsa/fsstream.h"
#include "fsa/regex_parser.h"

namespace {
constexpr size_t kMaxInput = 128;
constexpr int32_t kMaxStates = 400;
// Intermediate automata (before minimisation) may be larger than results.
constexpr int32_t kConstructionLimit = 4000;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  SetFsaStateLimit(kConstructionLimit);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxInput) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  RegexParser parser;
  parser.SetStateLimit(kMaxStates);
  FSAPtr fsa;
  try {
    fsa = parser.Parse(text);
  } catch (const char*) {
    return 0;
  }
  if (!fsa || fsa->nstates() < 1) std::abort();

  std::ostringstream written;
  fsa->write(written);
  std::istringstream in(written.str());
  FSA copy(in);
  std::ostringstream rewritten;
  copy.write(rewritten);
  if (rewritten.str() != written.str()) std::abort();

  // Scan the expression itself: tokens and unrecognised text cover it.
  FScstream scanner(text, fsa.get());
  size_t covered = 0;
  while (scanner.nextstdtoken()) covered += scanner.tokenview().size() + scanner.unrecview().size();
  covered += scanner.unrecview().size();
  if (covered > text.size()) std::abort();
  return 0;
}
