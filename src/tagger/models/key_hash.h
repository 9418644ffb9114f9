// The hash of a table key's bytes, eight at a time, shared by the result
// tables of the models and the text tables of the tagger.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

inline uint64_t key_hash(std::string_view key) {
  uint64_t h = 0x9E3779B97F4A7C15ull ^ key.size();
  size_t i = 0;
  for (; i + 8 <= key.size(); i += 8) {
    uint64_t chunk;
    std::memcpy(&chunk, key.data() + i, 8);
    h = (h ^ chunk) * 0xBF58476D1CE4E5B9ull;
    h ^= h >> 31;
  }
  uint64_t rest = 0;
  if (i < key.size()) std::memcpy(&rest, key.data() + i, key.size() - i);
  h = (h ^ rest) * 0x94D049BB133111EBull;
  return h ^ (h >> 29);
}
