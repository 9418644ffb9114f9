// Builds the canonical feature-set key (see canonical_key.h).
#include "tagger/models/canonical_key.h"

#include <algorithm>
#include <set>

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

namespace {

bool is_name(const std::vector<std::string_view>& names, std::string_view s) {
  return std::binary_search(names.begin(), names.end(), s);
}

}  // namespace

// The code words are the names each followed by "_".  A dangling suffix is
// what is left over when one concatenation of code words is a prefix of
// another; the code is uniquely decodable exactly when no dangling suffix
// is itself a code word.  Every suffix here ends in "_" as the code words
// do; a suffix is kept without that last "_".
bool canonical_keys_unambiguous(const std::vector<std::string_view>& names, size_t max_suffixes) {
  std::set<std::string> seen;
  std::vector<std::string> pending;
  auto add = [&](std::string_view suffix) {
    if (seen.emplace(suffix).second) pending.emplace_back(suffix);
  };
  // Code word g_ a proper prefix of code word f_: f = g + "_" + rest.
  for (std::string_view f : names) {
    for (size_t i = f.find('_'); i != std::string_view::npos; i = f.find('_', i + 1)) {
      if (is_name(names, f.substr(0, i))) add(f.substr(i + 1));
    }
  }
  while (!pending.empty()) {
    if (seen.size() > max_suffixes) return false;
    const std::string s = std::move(pending.back());
    pending.pop_back();
    if (is_name(names, s)) return false;
    // A code word that is a proper prefix of s_: s = g + "_" + rest.
    for (size_t i = s.find('_'); i != std::string::npos; i = s.find('_', i + 1)) {
      if (is_name(names, std::string_view(s).substr(0, i))) add(std::string_view(s).substr(i + 1));
    }
    // A code word of which s_ is a proper prefix: f = s + "_" + rest.
    const std::string start = s + '_';
    for (auto it = std::lower_bound(names.begin(), names.end(), std::string_view(start));
         it != names.end() && it->substr(0, start.size()) == start; ++it) {
      add(it->substr(start.size()));
    }
  }
  return true;
}
