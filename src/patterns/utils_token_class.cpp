/* utils_token_class.cpp — getTokenClass, the form bits that the sentence
 * splitter keeps for every token.
 *
 * One pass over the bytes collects what kinds of byte occur; digits may
 * carry ".", ",", "-" and ":" once a digit was seen (1,000  12:30), letters
 * may carry "." and "-" once a letter was seen (U.S.  well-known), and a
 * single apostrophe is allowed in a word (don't).  The bit set is then read
 * off the collected flags.
 */
#include "patterns/utils.h"

#include <array>

namespace {

struct FormFlags {
  bool digit = false, letter = false, capital = false, not_capital = false;
  bool first_capital = false, apostrophe = false, other = false;
};

// What each byte is, as the C locale's isdigit, isalpha and isupper say, and
// which bytes may join digits or letters; one table look-up per byte keeps
// this off the library's per-call ctype path.
enum : unsigned char { kDigit = 1, kLower = 2, kUpper = 4, kJoinsDigits = 8, kJoinsLetters = 16 };

constexpr std::array<unsigned char, 256> make_byte_kinds() {
  std::array<unsigned char, 256> kinds{};
  for (int c = '0'; c <= '9'; ++c) kinds[c] = kDigit;
  for (int c = 'a'; c <= 'z'; ++c) kinds[c] = kLower;
  for (int c = 'A'; c <= 'Z'; ++c) kinds[c] = kUpper;
  for (unsigned char c : {'.', ',', '-', ':'}) kinds[c] |= kJoinsDigits;
  for (unsigned char c : {'.', '-'}) kinds[c] |= kJoinsLetters;
  return kinds;
}
constexpr std::array<unsigned char, 256> kByteKinds = make_byte_kinds();

FormFlags scan_form(const char *text) {
  FormFlags f;
  for (const char *p = text; *p; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    const unsigned char kind = kByteKinds[c];
    if ((kind & kDigit) || (f.digit && (kind & kJoinsDigits))) {
      f.digit = true;
    } else if ((kind & (kLower | kUpper)) || (f.letter && (kind & kJoinsLetters))) {
      f.letter = true;
      if (kind & kUpper) {
        f.capital = true;
        if (p == text) f.first_capital = true;
      } else {
        f.not_capital = true;
      }
    } else if (c == '\'' && !f.apostrophe) {
      f.apostrophe = true;
    } else {
      f.other = true;  // any other byte, or a second apostrophe
    }
  }
  return f;
}

}  // namespace

int getTokenClass(const char *text) {
  if (!text) return 0;
  const FormFlags f = scan_form(text);
  int bits = TOKEN_CLASS_PRESENT;
  if (f.letter && !f.digit && !f.other) {
    bits |= TOKEN_CLASS_ALPHA;
    if (!f.capital) {
      bits |= TOKEN_CLASS_LOWER;
    } else if (!f.not_capital) {
      bits |= TOKEN_CLASS_CAPITALISED | TOKEN_CLASS_ALLCAPS;
    } else if (f.first_capital) {
      bits |= TOKEN_CLASS_CAPITALISED;
    } else {
      bits |= TOKEN_CLASS_MIXED;
    }
  } else if (f.letter && !f.other) {
    bits |= TOKEN_CLASS_ALPHANUMERIC;
  } else if (f.letter) {
    bits |= TOKEN_CLASS_ALPHA_OTHER;
  } else if (f.digit) {
    bits |= TOKEN_CLASS_NUMBER;
  } else if (f.other || f.apostrophe) {
    bits |= TOKEN_CLASS_PUNCTUATION;
  }
  return bits;
}
