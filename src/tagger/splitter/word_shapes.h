// WordShapes: the four word-shape expressions of the abbreviation rules.
//
//   letters joined by periods  ^([A-z]([.][A-z])+[.]?)$   U.S.  e.g.
//   no vowels                  ^[^AaOoUuEeIiYy]+$          Mr  St  Ltd
//   capital and consonants     ^[A-Z][bcdfghjklmnpqrstvwxyz]+$
//   capitals then lower case   ^[A-Z]*[a-z]+$              Dr  etc
//
// They are compiled with the document library's expression engine and kept
// for the splitter's lifetime, but a word is tested against them with the
// equivalent byte loops below: the tests run for nearly every word of every
// paragraph, and a backtracking engine costs far more there than the loop.
// The splitter's tests check that both give the same answers. Note that the
// range A-z also holds the six bytes [ \ ] ^ _ ` between Z and a.
#pragma once

#include <cstddef>
#include <string_view>

struct regexp;

namespace word_shape_detail {
inline bool in_a_to_z_range(unsigned char c) { return c >= 'A' && c <= 'z'; }
inline bool upper(unsigned char c) { return c >= 'A' && c <= 'Z'; }
inline bool lower(unsigned char c) { return c >= 'a' && c <= 'z'; }

// ^([A-z]([.][A-z])+[.]?)$ : a letter, then one or more period-letter pairs,
// then an optional period.
inline bool letters_with_periods(std::string_view s) {
  if (s.size() < 3 || !in_a_to_z_range(static_cast<unsigned char>(s[0]))) return false;
  size_t i = 1, pairs = 0;
  while (i + 1 < s.size() && s[i] == '.' && in_a_to_z_range(static_cast<unsigned char>(s[i + 1]))) {
    i += 2;
    ++pairs;
  }
  if (pairs == 0) return false;
  if (i < s.size() && s[i] == '.') ++i;
  return i == s.size();
}

// Byte sets of the bracket expressions.
struct ByteSet {
  bool in[256] = {};
  constexpr explicit ByteSet(const char* members) {
    for (const char* p = members; *p; ++p) in[static_cast<unsigned char>(*p)] = true;
  }
  constexpr bool operator()(char c) const { return in[static_cast<unsigned char>(c)]; }
};
inline constexpr ByteSet kVowels("AaOoUuEeIiYy");
inline constexpr ByteSet kConsonants("bcdfghjklmnpqrstvwxyz");

inline bool no_vowels(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (kVowels(c)) return false;
  return true;
}

inline bool capital_consonants(std::string_view s) {
  if (s.size() < 2 || !upper(static_cast<unsigned char>(s[0]))) return false;
  for (size_t i = 1; i < s.size(); ++i)
    if (!kConsonants(s[i])) return false;
  return true;
}

inline bool capitals_then_lower(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && upper(static_cast<unsigned char>(s[i]))) ++i;
  if (i == s.size()) return false;
  for (; i < s.size(); ++i)
    if (!lower(static_cast<unsigned char>(s[i]))) return false;
  return true;
}

}  // namespace word_shape_detail

class WordShapes {
 public:
  enum Shape { kLettersWithPeriods, kNoVowels, kCapitalConsonants, kCapitalsThenLower, kCount };

  WordShapes();
  ~WordShapes();
  WordShapes(const WordShapes&) = delete;
  WordShapes& operator=(const WordShapes&) = delete;

  static inline bool matches(Shape shape, std::string_view text);
  // The same test through the compiled expression (for cross-checks).
  bool matches_compiled(Shape shape, const char* text) const;

  static const char* expression(Shape shape);

 private:
  regexp* compiled_[kCount] = {};
};

bool WordShapes::matches(Shape shape, std::string_view text) {
  using namespace word_shape_detail;
  switch (shape) {
    case kLettersWithPeriods: return letters_with_periods(text);
    case kNoVowels: return no_vowels(text);
    case kCapitalConsonants: return capital_consonants(text);
    case kCapitalsThenLower: return capitals_then_lower(text);
    case kCount: break;
  }
  return false;
}
