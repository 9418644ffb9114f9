// WordShapes: byte-loop forms of the four word-shape expressions, and the
// compiled expressions themselves.
#include "tagger/splitter/word_shapes.h"

#include <cstring>

#include "xmldoc/std/regexp.h"

namespace {

constexpr const char* kExpressions[WordShapes::kCount] = {
    "^([A-z]([.][A-z])+[.]?)$",
    "^[^AaOoUuEeIiYy]+$",
    "^[A-Z][bcdfghjklmnpqrstvwxyz]+$",
    "^[A-Z]*[a-z]+$",
};

bool in_a_to_z_range(unsigned char c) { return c >= 'A' && c <= 'z'; }
bool upper(unsigned char c) { return c >= 'A' && c <= 'Z'; }
bool lower(unsigned char c) { return c >= 'a' && c <= 'z'; }

// ^([A-z]([.][A-z])+[.]?)$ : a letter, then one or more period-letter pairs,
// then an optional period.
bool letters_with_periods(std::string_view s) {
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
  explicit ByteSet(const char* members) {
    for (const char* p = members; *p; ++p) in[static_cast<unsigned char>(*p)] = true;
  }
  bool operator()(char c) const { return in[static_cast<unsigned char>(c)]; }
};
const ByteSet kVowels("AaOoUuEeIiYy");
const ByteSet kConsonants("bcdfghjklmnpqrstvwxyz");

bool no_vowels(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (kVowels(c)) return false;
  return true;
}

bool capital_consonants(std::string_view s) {
  if (s.size() < 2 || !upper(static_cast<unsigned char>(s[0]))) return false;
  for (size_t i = 1; i < s.size(); ++i)
    if (!kConsonants(s[i])) return false;
  return true;
}

bool capitals_then_lower(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && upper(static_cast<unsigned char>(s[i]))) ++i;
  if (i == s.size()) return false;
  for (; i < s.size(); ++i)
    if (!lower(static_cast<unsigned char>(s[i]))) return false;
  return true;
}

}  // namespace

WordShapes::WordShapes() {
  for (int k = 0; k < kCount; ++k) compiled_[k] = kxregcomp(kExpressions[k]);
}

WordShapes::~WordShapes() {
  for (regexp* r : compiled_)
    if (r) kxregfree(r);
}

const char* WordShapes::expression(Shape shape) { return kExpressions[shape]; }

bool WordShapes::matches(Shape shape, std::string_view text) {
  switch (shape) {
    case kLettersWithPeriods: return letters_with_periods(text);
    case kNoVowels: return no_vowels(text);
    case kCapitalConsonants: return capital_consonants(text);
    case kCapitalsThenLower: return capitals_then_lower(text);
    case kCount: break;
  }
  return false;
}

bool WordShapes::matches_compiled(Shape shape, const char* text) const {
  return compiled_[shape] && text && kxregexec(compiled_[shape], text) == 1;
}
