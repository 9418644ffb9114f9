// Helpers shared by the model tests: scratch files, feature lists and
// reading a whole file.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <initializer_list>
#include <string>
#include <unistd.h>

#include "tagger/lexicon/vector.h"

namespace model_test {

// A file under the test's temporary directory holding the text.
inline std::string write_file(const std::string& name, const std::string& text) {
  std::string path = testing::TempDir() + "qx_models_" + std::to_string(getpid()) + "_" + name;
  FILE* f = std::fopen(path.c_str(), "wb");
  EXPECT_NE(f, nullptr) << path;
  if (f) {
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }
  return path;
}

inline std::string scratch_path(const std::string& name) {
  return testing::TempDir() + "qx_models_" + std::to_string(getpid()) + "_" + name;
}

inline std::string read_file(const std::string& path) {
  std::string s;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return s;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) s.append(buffer, n);
  std::fclose(f);
  return s;
}

struct Features : IVector {
  Features(std::initializer_list<const char*> names) {
    for (const char* n : names) add(n);
  }
};

}  // namespace model_test
