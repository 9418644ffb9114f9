// IRS: the value of an affix rule.
//
// A rule says: a word whose affix matches may stand for a base word of class
// `base`; when the base word (the word with the affix cut off and `text`
// put in its place) has that class, the word gets class `result`.
//
// Its text form is "base_result" or "base_result~text" (for example "12_34~y").
// Two rules are equal only when both numbers are equal and both carry the
// same replacement text; two rules without text never compare equal, so a
// trie stores every such rule as a record of its own.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct IRS {
  int32_t base = -1;                // class the base word must have
  int32_t result = -1;              // class guessed for the word
  std::optional<std::string> text;  // replacement text, or none

  // Reads the text form: blanks skipped, the decimal base, one separator
  // character (normally '_'), the decimal result, and after a '~' the
  // replacement text up to a blank or the end. Parts that are missing or not
  // numbers leave their defaults (-1, -1, none); an empty text after '~'
  // counts as none.
  static IRS parse(std::string_view text);

  // The text form ("base_result" or "base_result~text").
  std::string to_text() const;

  friend bool operator==(const IRS& a, const IRS& b) {
    return a.base == b.base && a.result == b.result && a.text && b.text && *a.text == *b.text;
  }
};

// Decimal integer at the front of text (optional sign), as atoi reads it:
// leading blanks skipped, digits up to the first non-digit, 0 when there are
// none; values beyond 32 bits are clamped instead of overflowing.
int32_t parse_class_number(std::string_view text);
