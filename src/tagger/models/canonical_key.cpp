// Builds the canonical feature-set key (see canonical_key.h).
#include "tagger/models/canonical_key.h"

bool write_canonical_key(const char* const* names, size_t count, char* buffer, size_t capacity) {
  if (capacity == 0) return false;
  size_t used = 0;
  for (size_t i = 0; i < count; ++i) {
    size_t n = std::strlen(names[i]);
    if (n + 1 >= capacity - used) {  // the name, its "_" and the final NUL must fit
      buffer[0] = '\0';
      return false;
    }
    std::memcpy(buffer + used, names[i], n);
    used += n;
    buffer[used++] = '_';
  }
  buffer[used] = '\0';
  return true;
}

void append_canonical_key(const char* const* names, size_t count, std::string& out) {
  for (size_t i = 0; i < count; ++i) {
    out += names[i];
    out += '_';
  }
}
