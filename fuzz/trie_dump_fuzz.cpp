// Fuzzes the trie dump reader (qxtrie compile --dump) with arbitrary text.
// A dump whose header is accepted is read into a trie and dumped again; that
// dump must read back to the same dump (the records survive the round trip).
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "tagger/lexicon/trie.h"
#include "tagger/lexicon/trie_text.h"

namespace {

// Small tables keep a declared bucket count from costing memory.
constexpr int32_t kMaxFuzzBuckets = 4096;

std::string dumped(std::istream& in, const trie_text::DumpHeader& header) {
  TTrie<std::string> trie(header.exact, std::min(header.buckets, kMaxFuzzBuckets));
  std::ostringstream err;
  trie_text::read_dump_records(in, trie, err);
  trie.note_key_length(header.longest);
  std::ostringstream out;
  trie_text::write_dump(trie, out, err);
  return out.str();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  trie_text::DumpHeader header = trie_text::read_dump_header(in);
  if (!header.error.empty()) return 0;
  if (header.buckets < 1 || header.buckets > trie_text::kMaxBuckets || header.longest < 0) std::abort();
  const std::string first = dumped(in, header);
  std::istringstream again(first);
  trie_text::DumpHeader second_header = trie_text::read_dump_header(again);
  if (!second_header.error.empty()) std::abort();
  if (dumped(again, second_header) != first) std::abort();
  return 0;
}
