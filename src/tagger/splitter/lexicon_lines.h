// A splitter lexicon made in memory from source lines, "tok tok<TAB>category"
// (what qxtrie compiles into a splitter trie), for programs that make small
// lexicons on the fly: tests, benchmarks and fuzz targets. The category texts
// are kept for the rest of the process, since the trie only points at them.
#pragma once

#include <deque>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "tagger/lexicon/trie.h"

inline std::unique_ptr<TTrie<const char*>> splitter_lexicon_from_lines(
    const std::vector<std::string>& lines) {
  static std::deque<std::string> categories;
  auto trie = std::make_unique<TTrie<const char*>>(false);
  for (const std::string& line : lines) {
    const size_t tab = line.find('\t');
    std::vector<std::string> tokens;
    std::istringstream in(line.substr(0, tab));
    for (std::string t; in >> t;) tokens.push_back(t);
    categories.push_back(line.substr(tab + 1));
    trie->insert(tokens, static_cast<int>(tokens.size()),
                 [](const std::vector<std::string>& v, int i) -> std::string_view {
                   return v[static_cast<size_t>(i)];
                 },
                 categories.back().c_str());
  }
  return trie;
}
