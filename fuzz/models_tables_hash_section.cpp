// Fuzz target: compiled hash-table sections read from arbitrary bytes.
// Every section the reader accepts must be a consistent table (the walk ends
// and visits each entry once), and writing it again and reading that back
// must give the same buckets, chains and value texts.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "tagger/models/hash_section.h"

namespace {

using Chain = std::vector<std::pair<std::string, std::string>>;

std::vector<Chain> layout(HashStruct* t) {
  std::vector<Chain> out(static_cast<size_t>(t->size));
  for (int b = 0; b < t->size; ++b) {
    for (HashList* e = t->lists[b]; e; e = e->next) {
      out[b].emplace_back(std::string(e->word, static_cast<size_t>(e->length)), static_cast<const char*>(e->val));
    }
  }
  return out;
}

void check_round_trip(HashStruct* table) {
  char* buffer = nullptr;
  size_t size = 0;
  FILE* out = open_memstream(&buffer, &size);
  if (!out) return;
  int written = WriteCompiledHash(table, out, nullptr, "FUZZ");
  std::fclose(out);
  if (!written) std::abort();  // an accepted table must be writable
  FILE* in = fmemopen(buffer, size, "rb");
  void** values = nullptr;
  HashStruct* again = in ? ReadCompiledHash(in, nullptr, "FUZZ", &values) : nullptr;
  if (!again || layout(again) != layout(table)) std::abort();
  std::fclose(in);
  FreeHashTableAndContents(again, 1, nullptr);
  FreeCompiledHashValues(values, std::free);
  std::free(buffer);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::string copy(reinterpret_cast<const char*>(data), size);
  FILE* in = fmemopen(copy.data(), copy.size(), "rb");
  if (!in) return 0;
  // Sections follow each other; read until one fails.
  for (;;) {
    void** values = nullptr;
    HashStruct* table = ReadCompiledHash(in, nullptr, nullptr, &values);
    if (!table) break;
    std::set<const void*> texts;
    for (void** v = values; *v; ++v) texts.insert(*v);
    int walked = 0;
    bool all_texts = true;
    for (HashList* e = NextHashEntry(table, nullptr); e; e = NextHashEntry(table, e)) {
      if (++walked > table->count) std::abort();  // the walk must end
      all_texts = all_texts && texts.count(e->val);
    }
    if (walked != table->count) std::abort();
    // Entries with an out-of-range text number hold a number, not a text.
    if (all_texts) check_round_trip(table);
    FreeHashTableAndContents(table, 1, nullptr);
    FreeCompiledHashValues(values, std::free);
  }
  std::fclose(in);
  return 0;
}
