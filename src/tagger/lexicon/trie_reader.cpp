// Failure helpers of TTrieReader (see trie_reader.h).
#include "tagger/lexicon/trie_reader.h"

namespace compiled_trie {

const char* remember_failure(const std::string& message) {
  thread_local std::string last;
  last = message;
  return last.c_str();
}

void fail_short_read() {
  std::fputs("error during fread", stderr);
  std::fflush(stderr);
  std::exit(1);
}

}  // namespace compiled_trie
