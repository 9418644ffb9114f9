// Fuzz target: the record reader over arbitrary text.  Every call must keep
// the key and value tables in step and the reading must end.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tagger/models/record_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::string copy(reinterpret_cast<const char*>(data), size);
  FILE* in = fmemopen(copy.data(), copy.size(), "rb");
  if (!in) return 0;
  HIVector keys;
  IVector values;
  size_t calls = 0;
  while (ReadResourceRecord(in, keys, values)) {
    if (keys.size() != values.size()) std::abort();
    if (++calls > size + 1) std::abort();  // every call consumes input
    if (keys.size() > 64) {
      keys.clear();
      values.clear();
    }
  }
  std::fclose(in);
  return 0;
}
