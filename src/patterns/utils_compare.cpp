/* utils_compare.cpp — prefix, suffix and case-insensitive comparisons and
 * the case editors of utils.h.  Case-insensitive forms compare toupper of
 * both bytes (as unsigned char), which in the default locale folds only
 * a..z.
 *
 * EndsWith and InsensitiveEndsWith are also declared among the parser's
 * 8-bit string functions (xmldoc/parser/string16.h); this is their one
 * definition.
 */
#include "patterns/utils.h"

#include <cctype>
#include <cstring>

namespace {

// Compares byte strings at either end or as a whole, and rewrites case in place. The prefix and
// suffix entry points only pick the fold flag for two shared testers, which check lengths before
// comparing. Equality ignoring case is taken from the ordering function, so the two agree on
// folding. No state is shared, and the editors never lengthen their text.
int upper(char c) { return std::toupper(static_cast<unsigned char>(c)); }

bool same_ignoring_case(const char *a, const char *b, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    if (upper(a[i]) != upper(b[i])) return false;
  }
  return true;
}

bool suffix_test(const char *text, const char *suffix, bool fold) {
  if (!text || !suffix) return false;
  std::size_t n = std::strlen(text), m = std::strlen(suffix);
  // Must come before the subtraction: n - m would wrap when the suffix is longer. For "a.TXT" and
  // ".txt", 5 - 4 starts the comparison at byte 1.
  if (m > n) return false;
  return fold ? same_ignoring_case(text + n - m, suffix, m) : std::memcmp(text + n - m, suffix, m) == 0;
}

bool prefix_test(const char *text, const char *prefix, bool fold) {
  if (!text || !prefix) return false;
  std::size_t m = std::strlen(prefix);
  if (std::strlen(text) < m) return false;
  return fold ? same_ignoring_case(text, prefix, m) : std::memcmp(text, prefix, m) == 0;
}

bool ignored_by_super_match(char c) { return c == ' ' || c == '-'; }

}  // namespace

int EndsWith(const char *text, const char *suffix) {
  return suffix_test(text, suffix, false);
}
int InsensitiveEndsWith(const char *text, const char *suffix) {
  return suffix_test(text, suffix, true);
}
int StartsWith(const char *text, const char *prefix) { return prefix_test(text, prefix, false); }
int InsensitiveStartsWith(const char *text, const char *prefix) { return prefix_test(text, prefix, true); }

int InsensitiveMatch(const char *a, const char *b) {
  // Needed because InsensitiveComp gives 0 for two null texts, which would count as a match here.
  if (!a || !b) return 0;
  return InsensitiveComp(a, b) == 0;
}

int SuperInsensitiveMatch(const char *a, const char *b) {
  if (!a || !b) return 0;
  for (;;) {
    while (ignored_by_super_match(*a)) ++a;
    while (ignored_by_super_match(*b)) ++b;
    // Ignored bytes were skipped first, so "ab -" still equals "AB"; the result is 1 only when
    // both texts are used up.
    if (*a == '\0' || *b == '\0') return *a == *b;
    if (upper(*a) != upper(*b)) return 0;
    ++a;
    ++b;
  }
}

int InsensitiveComp(const char *a, const char *b) {
  if (!a || !b) return a ? 1 : (b ? -1 : 0);
  for (;; ++a, ++b) {
    int x = upper(*a), y = upper(*b);
    if (x != y) return x < y ? -1 : 1;
    // Reached only on equal bytes, so both texts end here. With "ab" and "abc" the NUL differs
    // from "C" and gives -1.
    if (x == 0) return 0;
  }
}

char *MakeAllcap(char *text) {
  if (!text) return nullptr;
  for (char *p = text; *p; ++p) *p = static_cast<char>(upper(*p));
  return text;
}

char *uppercaseStr(char *text) {
  if (!text) return nullptr;
  for (char *p = text; *p; ++p) {
    if (*p >= 'a' && *p <= 'z') *p = static_cast<char>(*p - 'a' + 'A');
  }
  return text;
}

// The write position never passes the read position, so one buffer is enough: "U.S.-12" becomes
// "us12".
char *NormalizeLower(char *text) {
  if (!text) return nullptr;
  char *out = text;
  for (const char *p = text; *p; ++p) {
    unsigned char c = static_cast<unsigned char>(*p);
    if (std::isalnum(c)) *out++ = static_cast<char>(std::tolower(c));
  }
  *out = '\0';
  return text;
}

// The result is the end, not the start; for an all-blank text the two coincide.
char *ZapTrailingWhite(char *text) {
  if (!text) return nullptr;
  char *end = text + std::strlen(text);
  while (end > text && std::isspace(static_cast<unsigned char>(end[-1]))) --end;
  *end = '\0';
  return end;
}
