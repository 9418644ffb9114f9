// Process-wide settings of the part-of-speech tagger that come from the
// resource file: the terminal-tag list (tags that end a sentence, so that a
// history containing one is seen as a sentence start), the capital-tag list
// (tags of capitalised words, the first of them being the tag given to an
// unknown all-capitals word) and the guessing strategies that the
// ambiguity-class feature consults ("AmbCap", "Cap", "Dash", "Default").
//
// The program fills them once at start-up, before it builds a tagger or asks
// for features; the tagger and the feature code only read them.  One thread.
#pragma once

#include <cstdint>
#include <iostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tagger/lexicon/lexsys.h"

namespace tagger_settings {

// Each list keeps at most this many names; further names are dropped.
inline constexpr int kMaxTagListNames = 49;

void set_terminal_tags(std::span<const std::string> names);
void set_capital_tags(std::span<const std::string> names);
const std::vector<std::string>& terminal_tags();
const std::vector<std::string>& capital_tags();
bool is_terminal_tag(std::string_view name);
bool is_capital_tag(std::string_view name);
// Grows by one whenever a list changes, so that users of per-tag flags know
// when to rebuild them.
uint64_t tag_lists_version();

// The tagger's guessing strategies: "AmbCap", "Cap", "Dash" and "Default" are
// picked from the list (a later strategy of a name replaces an earlier one;
// the strategies are copied, their guessers stay owned by the LexSystem,
// which must outlive them).  Writes "Warning: AmbCap guessing is not set\n"
// (and the same for Cap and Dash) for each missing one.  Without "Default"
// it writes "Default guessing is not set\n" and returns false; the program
// then ends (the feature code cannot answer without it).
bool select_strategies(std::span<const GuessStrategy> strategies, std::ostream& err = std::cerr);
// Forgets the chosen strategies (the next feature request throws until
// select_strategies succeeds again).
void clear_strategies();

struct ChosenStrategies {
  const GuessStrategy* amb_cap = nullptr;
  const GuessStrategy* cap = nullptr;
  const GuessStrategy* dash = nullptr;
  const GuessStrategy* fallback = nullptr;  // "Default"
};
// The strategies chosen by the last successful select_strategies; all null
// before.
const ChosenStrategies& strategies();
// Grows by one whenever the chosen strategies change.
uint64_t strategies_version();

}  // namespace tagger_settings
