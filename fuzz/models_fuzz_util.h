// Shared by the model fuzz targets: the input as a scratch file (the
// loaders take file names), and answers compared between two models.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tagger/models/me_model.h"

namespace models_fuzz {

inline std::string scratch(const char* what) {
  return "/tmp/qx_fuzz_models_" + std::to_string(getpid()) + "_" + what;
}

inline std::string write_input(const char* what, const uint8_t* data, size_t size) {
  std::string path = scratch(what);
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);
  return path;
}

// A few contexts made of the model's own features and some unknown ones.
inline void contexts(MEmodel& m, IVector* out, int count) {
  HashList* e = NextHashEntry(m.feature_table(), nullptr);
  for (int c = 0; c < count; ++c) {
    out[c].clear();
    out[c].add("no-such-feature");
    for (int i = 0; i <= c && e; ++i, e = NextHashEntry(m.feature_table(), e)) out[c].add(e->word);
  }
}

// Every answer must be identical: a model read back from what was written.
inline void expect_same(MEmodel& a, MEmodel& b) {
  if (a.key_count() != b.key_count() || a.node_count() != b.node_count()) std::abort();
  IVector ca[4], cb[4];
  contexts(a, ca, 4);
  contexts(a, cb, 4);
  for (int c = 0; c < 4; ++c) {
    for (int depth : {-1, 0, 2}) {
      const int n = a.key_count();
      std::string x(reinterpret_cast<const char*>(a.probabilities(ca[c], depth)), sizeof(float) * n);
      std::string y(reinterpret_cast<const char*>(b.probabilities(cb[c], depth)), sizeof(float) * n);
      // NaN weights compare unequal as numbers but must have the same bits.
      if (x != y || a.context_count() != b.context_count()) std::abort();
    }
  }
}

}  // namespace models_fuzz
