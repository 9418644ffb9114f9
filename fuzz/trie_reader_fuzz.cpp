// Fuzzes the compiled trie reader with arbitrary bytes. A file that is
// accepted is searched, dumped and written again; the written file must read
// back and write to the same bytes (the writer is the reader's inverse).
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "tagger/lexicon/trie_file.h"
#include "tagger/lexicon/trie_reader.h"
#include "tagger/lexicon/trie_text.h"
#include "tagger/lexicon/trie_writer.h"

namespace {

std::string text_value(const char* text) { return text; }

void exercise(const TTrie<std::string>& trie) {
  for (const char* key : {"a", "ab", "walking", "\xC3\xA9t\xC3\xA9"}) {
    std::string_view k(key);
    int n = std::min(static_cast<int>(k.size()), trie.longest_key());
    trie.search(k, 1, whole_key_symbol);
    if (n > 0) {
      trie.search(k, n, forward_symbol);
      trie.search(k, n, backward_symbol);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  compiled_trie::Image image;
  try {
    image = compiled_trie::parse(bytes, "fuzz");
  } catch (const compiled_trie::Error&) {
    return 0;
  }
  TTrieReader<std::string> trie(std::move(image), text_value);
  exercise(trie);
  std::ostringstream dump, err;
  trie_text::write_dump(trie, dump, err);

  std::string written = TTrieWriter<std::string>().bytes(trie);
  TTrieReader<std::string> again(compiled_trie::parse(written, "again"), text_value);
  if (TTrieWriter<std::string>().bytes(again) != written) std::abort();
  std::ostringstream dump_again;
  trie_text::write_dump(again, dump_again, err);
  if (dump_again.str() != dump.str()) std::abort();
  return 0;
}
