// Fuzz target for the automaton file readers: the input is read as
// automaton text and as a compiled automaton file.  Whatever the reader
// accepts must write out and read back to the same text.  A low state limit
// keeps a declared state count from allocating much.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "fsa/fsa_file.h"

namespace {

std::string Written(const FSA& fsa) {
  std::ostringstream out;
  fsa.write(out);
  return out.str();
}

void CheckRoundTrip(const FSA& fsa) {
  const std::string text = Written(fsa);
  std::istringstream in(text);
  FSA again(in);
  if (Written(again) != text) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  SetFsaStateLimit(4000);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  try {
    std::istringstream in(input);
    FSA fsa(in);
    CheckRoundTrip(fsa);
  } catch (const char*) {
  }
  try {
    std::istringstream in(input);
    CompiledFSA compiled = ReadCompiledFSA(in);
    if (compiled.names.size() > static_cast<size_t>(kMaxCategories)) std::abort();
    CheckRoundTrip(*compiled.fsa);
    std::ostringstream out;
    if (WriteCompiledFSA(out, *compiled.fsa, compiled.names)) {
      std::istringstream back(out.str());
      CompiledFSA again = ReadCompiledFSA(back);
      if (again.names != compiled.names || Written(*again.fsa) != Written(*compiled.fsa)) std::abort();
    }
  } catch (const char*) {
  }
  return 0;
}
