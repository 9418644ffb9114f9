// Helpers shared by the tagger tests: a scratch directory, a lexical system
// from plain lexicon texts, token lists from words, hand-written models.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tagger/lexicon/lexsys.h"
#include "tagger/models/direct_model.h"
#include "tagger/pos/feature_list.h"
#include "tagger/pos/tagger_settings.h"
#include "tagger/tokens/token_list.h"

namespace pos_test {

class ScratchDir {
 public:
  ScratchDir() {
    static int serial = 0;
    path_ = testing::TempDir() + "qx_pos_" + std::to_string(getpid()) + "_" + std::to_string(serial++);
    std::filesystem::create_directories(path_);
  }
  ~ScratchDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  std::string file(const std::string& name) const { return path_ + "/" + name; }
  std::string write(const std::string& name, const std::string& text) const {
    const std::string p = file(name);
    FILE* f = std::fopen(p.c_str(), "wb");
    EXPECT_NE(f, nullptr) << p;
    if (f) {
      std::fwrite(text.data(), 1, text.size(), f);
      std::fclose(f);
    }
    return p;
  }

 private:
  std::string path_;
};

// A lexical system with a MAIN lexicon (lines "word class") and a TAG
// lexicon (lines "word tag"), either may be empty.
inline std::unique_ptr<LexSystem> make_lexsys(const ScratchDir& dir, const std::string& main_lines,
                                              const std::string& tag_lines) {
  LexSystemConfig config;
  if (!main_lines.empty()) config.lexicons.push_back({"MAIN", dir.write("main.lex", main_lines)});
  if (!tag_lines.empty()) config.lexicons.push_back({"TAG", dir.write("tag.lex", tag_lines)});
  std::ostringstream err;
  auto lex = std::make_unique<LexSystem>(config, true, err);
  EXPECT_TRUE(lex->ready()) << err.str();
  return lex;
}

// Strategies without guessers answer their default class: "Default" gives
// 11, and when asked for, "AmbCap" 21, "Cap" 22 and "Dash" 23.
inline void choose_strategies(const LexSystem& lex, bool all_four) {
  std::vector<StrategyDecl> decls = {{"Default", "11", "none"}};
  if (all_four) {
    decls.push_back({"AmbCap", "21", "none"});
    decls.push_back({"Cap", "22", "none"});
    decls.push_back({"Dash", "23", "none"});
  }
  std::ostringstream err;
  std::vector<GuessStrategy> strategies = read_strategies(decls, lex, err);
  std::ostringstream warnings;
  EXPECT_TRUE(tagger_settings::select_strategies(strategies, warnings));
}

inline void set_tag_lists(const std::vector<std::string>& terminal, const std::vector<std::string>& capital) {
  tagger_settings::set_terminal_tags(terminal);
  tagger_settings::set_capital_tags(capital);
}

// The list made of these tokens (white space " "), in order.
inline void fill(TokenList& list, const std::vector<std::string>& words) {
  list.clear();
  for (const std::string& w : words) list.emplace_back(w.c_str(), " ", true);
}

inline TokenList::iterator at(TokenList& list, int index) {
  TokenList::iterator it = list.begin();
  for (int i = 0; i < index; ++i) ++it;
  return it;
}

inline std::vector<std::string> texts(const FeatureList& f) {
  std::vector<std::string> out;
  for (int i = 0; i < f.size(); ++i) out.emplace_back(f[i]);
  return out;
}

inline std::vector<std::string> tags(const TokenList& list) {
  std::vector<std::string> out;
  for (const TToken& t : list) out.emplace_back(t.tag() ? t.tag() : "(none)");
  return out;
}

// A maximum-entropy text model: keys, Z = 1 for every key, and one node per
// entry (features separated by blanks, weights in key order, count x).
struct MENode {
  std::string features;
  std::vector<double> weights;
  int count = -1;
};

inline std::string me_text(const std::vector<std::string>& keys, const std::vector<MENode>& nodes) {
  std::string out = "KEYS= \"";
  for (size_t k = 0; k < keys.size(); ++k) out += (k ? " " : "") + keys[k];
  out += "\"\nZ= \"";
  for (size_t k = 0; k < keys.size(); ++k) out += k ? " 1" : "1";
  out += "\"\n";
  int number = 0;
  for (const MENode& n : nodes) {
    out += "Node " + std::to_string(number++);
    if (n.count >= 0) out += " x= " + std::to_string(n.count);
    out += " F= \"" + n.features + "\" L= \"";
    for (size_t k = 0; k < n.weights.size(); ++k) {
      std::ostringstream w;
      w << n.weights[k];
      out += (k ? " " : "") + w.str();
    }
    out += "\"\n";
  }
  return out;
}

// A compiled direct model trained from events: each event is a feature list
// and the key it was seen with; vectors are P(key | configuration).
struct DirectEvent {
  std::vector<std::string> features;
  std::string key;
  int times = 1;
};

inline std::string direct_model(const ScratchDir& dir, const std::string& name, const std::vector<std::string>& keys,
                                const std::vector<std::string>& features, const std::vector<DirectEvent>& events) {
  std::string job = "keys= \"";
  for (size_t k = 0; k < keys.size(); ++k) job += (k ? " " : "") + keys[k];
  job += "\"\nfeatures= \"";
  for (size_t f = 0; f < features.size(); ++f) job += (f ? " " : "") + features[f];
  job += "\"\n";
  TrainingDirectModel model(dir.write(name + ".job", job).c_str());
  for (const DirectEvent& e : events) {
    IVector list;
    for (const std::string& f : e.features) list.add(f.c_str());
    for (int i = 0; i < e.times; ++i) model.add_event(list, e.key.c_str());
  }
  model.prune_and_normalise(0, false);
  const std::string path = dir.file(name + ".dm");
  model.save(path.c_str());
  return path;
}

}  // namespace pos_test
