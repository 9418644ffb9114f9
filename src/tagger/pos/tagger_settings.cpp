// The tagger's process-wide tag lists and guessing strategies (see
// tagger_settings.h).
#include "tagger/pos/tagger_settings.h"

#include <algorithm>
#include <optional>

namespace tagger_settings {

namespace {

// The state behind every function of this namespace. The optionals own the strategy copies and
// chosen points into them, so the two must be changed together.
struct Settings {
  std::vector<std::string> terminal;
  std::vector<std::string> capital;
  uint64_t version = 0;
  // AmbiguityClassCache compares this number with the one it stored and drops its cached classes
  // when they differ.
  uint64_t strategies_version = 0;
  // Copies of the chosen strategies and pointers to them.
  std::optional<GuessStrategy> amb_cap, cap, dash, fallback;
  ChosenStrategies chosen;
};

// Built on first use and kept for the whole run, so references to the lists and pointers to the
// strategies refer to storage that stays in place.
Settings& settings() {
  static Settings s;
  return s;
}

// Replaces the list instead of adding to it: 60 names leave the first 49. The version grows even
// when the new names equal the old ones.
void set_list(std::vector<std::string>& list, std::span<const std::string> names) {
  const size_t n = std::min(names.size(), static_cast<size_t>(kMaxTagListNames));
  list.assign(names.begin(), names.begin() + static_cast<std::ptrdiff_t>(n));
  ++settings().version;
}

bool contains(const std::vector<std::string>& list, std::string_view name) {
  return std::find(list.begin(), list.end(), name) != list.end();
}

}  // namespace

void set_terminal_tags(std::span<const std::string> names) { set_list(settings().terminal, names); }
void set_capital_tags(std::span<const std::string> names) { set_list(settings().capital, names); }
const std::vector<std::string>& terminal_tags() { return settings().terminal; }
const std::vector<std::string>& capital_tags() { return settings().capital; }
bool is_terminal_tag(std::string_view name) { return contains(settings().terminal, name); }
bool is_capital_tag(std::string_view name) { return contains(settings().capital, name); }
uint64_t tag_lists_version() { return settings().version; }

// Clearing first means that no strategy of an earlier call survives, whether this one succeeds or
// fails. Either way the version grows by two: once in the first clear, and once at the end or in
// the second clear.
bool select_strategies(std::span<const GuessStrategy> strategies, std::ostream& err) {
  Settings& s = settings();
  clear_strategies();
  for (const GuessStrategy& g : strategies) {
    if (g.name() == "AmbCap") s.amb_cap = g;
    else if (g.name() == "Cap") s.cap = g;
    else if (g.name() == "Dash") s.dash = g;
    else if (g.name() == "Default") s.fallback = g;
  }
  // Strategies of other names may already have been copied by now, so the failure path clears
  // again to leave nothing half chosen.
  if (!s.fallback) {
    err << "Default guessing is not set\n";
    clear_strategies();
    return false;
  }
  if (!s.amb_cap) err << "Warning: AmbCap guessing is not set\n";
  if (!s.cap) err << "Warning: Cap guessing is not set\n";
  if (!s.dash) err << "Warning: Dash guessing is not set\n";
  // The pointers go to the copies held in s, not to the caller's span, which may disappear after
  // the call. A missing strategy stays null, and ambiguity_class_number then passes on to its next
  // choice.
  s.chosen.amb_cap = s.amb_cap ? &*s.amb_cap : nullptr;
  s.chosen.cap = s.cap ? &*s.cap : nullptr;
  s.chosen.dash = s.dash ? &*s.dash : nullptr;
  s.chosen.fallback = &*s.fallback;
  ++s.strategies_version;
  return true;
}

// Resets chosen along with the optionals, as its pointers would otherwise refer to destroyed
// copies. The version grows even if nothing was chosen.
void clear_strategies() {
  Settings& s = settings();
  ++s.strategies_version;
  s.amb_cap.reset();
  s.cap.reset();
  s.dash.reset();
  s.fallback.reset();
  s.chosen = ChosenStrategies{};
}

const ChosenStrategies& strategies() { return settings().chosen; }
uint64_t strategies_version() { return settings().strategies_version; }

}  // namespace tagger_settings
