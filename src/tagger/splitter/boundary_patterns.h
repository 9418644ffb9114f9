// BoundaryPatterns: the expressions that give ".", "!" and "?" tokens their
// period type, tried over a window string of token codes around the mark.
//
// A token is written as "<<text XYZ>>" with three class letters (word class,
// abbreviation state, capitalisation), a missing token as "<<_ ___>>", the
// mark itself as "<@.@>", and a blank stands before every token that has
// white space in front of it. The twenty patterns are searched in a fixed
// order and the first that matches anywhere in the window wins.
//
// The patterns look at a token's text only through a few properties (no
// blank in it, no comma in it, being one of ". ) ? ! , I", being two or more
// letters of the range A-z, being a single byte). The window is therefore
// written with a representative text of the same properties for each token
// ("x", "AA", ...), which has two effects: equal windows recur all the time,
// so the result of each distinct window is kept and the expressions run
// only once for it; and a text holding "<<", ">>", "<@" or "@>" cannot make
// the patterns read codes across token limits. The kept results are bounded
// (at most 65536 windows of at most 512 bytes; the store starts again when
// full).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "tagger/tokens/token_flags.h"

struct regexp;

class BoundaryPatterns {
 public:
  static constexpr int kPatternCount = 20;
  // Result of a pattern (PeriodType::None for pattern 8, which stops the
  // search without setting anything).
  static PeriodType result_of(int pattern);
  // The pattern that sets an abbreviation period only near a sentence start.
  static constexpr int kNearStartPattern = 20;

  BoundaryPatterns();

  // The first pattern (1 to 20) that matches the window, or 0.
  int first_match(const std::string& window);
  // The same without the kept results (for cross-checks).
  static int first_match_uncached(const char* window);

  // The text a token's text is written as in a window.
  static std::string_view representative(const char* text, std::size_t length);

  static const char* pattern_text(int pattern);

 private:
  static constexpr std::size_t kMaxKept = 1u << 16;
  static constexpr std::size_t kMaxKeptLength = 512;  // longer windows are not kept
  std::unordered_map<std::string, int8_t> kept_;
};
