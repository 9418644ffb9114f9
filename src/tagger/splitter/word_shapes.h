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

#include <string_view>

struct regexp;

class WordShapes {
 public:
  enum Shape { kLettersWithPeriods, kNoVowels, kCapitalConsonants, kCapitalsThenLower, kCount };

  WordShapes();
  ~WordShapes();
  WordShapes(const WordShapes&) = delete;
  WordShapes& operator=(const WordShapes&) = delete;

  static bool matches(Shape shape, std::string_view text);
  // The same test through the compiled expression (for cross-checks).
  bool matches_compiled(Shape shape, const char* text) const;

  static const char* expression(Shape shape);

 private:
  regexp* compiled_[kCount] = {};
};
