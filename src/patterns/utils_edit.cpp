/* utils_edit.cpp — the in-place string editors of utils.h, and the
 * bounded appending and XML escaping into caller buffers.
 *
 * Each editor that can lengthen a text has a sized form that checks the
 * result against the buffer's capacity before writing; the plain form is
 * the sized one with an unlimited capacity (the caller vouches for room).
 */
#include "patterns/utils.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

// Edits text inside the caller's buffer, mostly by shifting the tail with memmove and then filling
// the gap. The plain forms pass kUnlimited, which skips the capacity test in the inserting and
// replacing editors. Escaping walks the text twice through one piece generator, first to add up
// the length and then to write, so both passes see the same pieces.
constexpr std::size_t kUnlimited = SIZE_MAX;
constexpr int kMaxReplacements = 100000;

// length excludes the NUL, so capacity 8 admits at most 7. Zero is tested first because capacity -
// 1 would wrap to the largest value and admit everything.
bool fits(std::size_t length, std::size_t capacity) { return capacity != 0 && length <= capacity - 1; }

bool is_name_start(unsigned char c) { return std::isalpha(c) || c == '_' || c == ':'; }
bool is_name_char(unsigned char c) { return std::isalnum(c) || c == '_' || c == ':' || c == '.' || c == '-'; }

// Length of the reference that starts at p ("&name;", "&#99;", "&#x9f;" or,
// after "%", "%name;"), or 0 when p does not start one.
std::size_t reference_length(const char *p) {
  const unsigned char *s = reinterpret_cast<const unsigned char *>(p);
  std::size_t i = 1;
  if (s[0] == '&' && s[1] == '#') {
    i = 2;
    bool hex = s[2] == 'x';
    if (hex) ++i;
    std::size_t digits = i;
    while (hex ? std::isxdigit(s[i]) : std::isdigit(s[i])) ++i;
    // At least one digit is required, so "&#;" and "&#x;" give 0. For "&#x9f;" the scan stops at
    // index 5 and the length is 6.
    return (i > digits && s[i] == ';') ? i + 1 : 0;
  }
  if (!is_name_start(s[1])) return 0;
  for (i = 2; is_name_char(s[i]); ++i) {
  }
  return s[i] == ';' ? i + 1 : 0;
}

const char *escape_for(char c) {
  switch (c) {
    case '&': return "&amp;";
    case '%': return "&#37;";
    case '<': return "&lt;";
    default: return nullptr;
  }
}

}  // namespace

// One forward pass that does not look again at joined bytes: removing "ab" from "aabb" leaves
// "ab".
char *strdel(char *text, const char *pattern) {
  if (!text || !pattern || !*pattern) return text;
  std::size_t m = std::strlen(pattern);
  char *out = text;
  const char *in = text;
  while (*in) {
    if (std::strncmp(in, pattern, m) == 0) {
      in += m;
    } else {
      *out++ = *in++;
    }
  }
  *out = '\0';
  return text;
}

char *strdelchar(char *text, int position, int count) {
  if (!text || position < 0 || count <= 0) return text;
  std::size_t n = std::strlen(text), pos = static_cast<std::size_t>(position);
  if (pos >= n) return text;
  std::size_t cut = static_cast<std::size_t>(count);
  if (cut > n - pos) cut = n - pos;
  // The extra byte moves the NUL along with the tail. For "abcdef", position 2 and count 10, cut
  // is clipped to 4 and only the NUL moves.
  std::memmove(text + pos, text + pos + cut, n - pos - cut + 1);
  return text;
}

char *strinsert(char *text, std::size_t capacity, const char *insert, int position) {
  if (!text || !insert) return nullptr;
  std::size_t n = std::strlen(text), m = std::strlen(insert);
  // With 5 bytes of text, -1 gives 5, -2 gives 4, -6 gives 0, and -7 gives -1, which is refused
  // below.
  long long pos = position == -1 ? static_cast<long long>(n)
                  : position < 0 ? static_cast<long long>(n) + 1 + position
                                 : position;
  if (pos < 0 || pos > static_cast<long long>(n)) return nullptr;
  if (capacity != kUnlimited && !fits(n + m, capacity)) return nullptr;
  std::size_t at = static_cast<std::size_t>(pos);
  // The tail and its NUL must move before the copy overwrites them. insert must not overlap the
  // bytes being changed.
  std::memmove(text + at + m, text + at, n - at + 1);
  std::memcpy(text + at, insert, m);
  return text;
}

char *strinsert(char *text, const char *insert, int position) {
  return strinsert(text, kUnlimited, insert, position);
}

char *strinsert_local_version(char *text, const char *insert, int position) {
  return strinsert(text, kUnlimited, insert, position);
}

int replacestr(char *text, std::size_t capacity, const char *from, const char *to, int max) {
  if (!text || !from || !*from || !to) return 0;
  if (max <= 0) max = kMaxReplacements;
  std::size_t n = std::strlen(text), f = std::strlen(from), t = std::strlen(to);
  int done = 0;
  char *cursor = text;
  while (done < max) {
    char *hit = std::strstr(cursor, from);
    if (!hit) break;
    std::size_t after = n - f + t;
    // Replacements already made stay in the text, and done counts just those.
    if (capacity != kUnlimited && !fits(after, capacity)) break;
    std::memmove(hit + t, hit + f, n - static_cast<std::size_t>(hit - text) - f + 1);
    std::memcpy(hit, to, t);
    n = after;
    // Continuing after the new text keeps a replacement that contains from, such as "a" to "aa",
    // from being matched again.
    cursor = hit + t;
    ++done;
  }
  return done;
}

int replacestr(char *text, const char *from, const char *to, int max) {
  return replacestr(text, kUnlimited, from, to, max);
}

char *replacech(char *text, std::size_t capacity, const char *set, const char *replacement) {
  if (!text || !set || !replacement) return text;
  std::size_t n = std::strlen(text), r = std::strlen(replacement);
  if (capacity != kUnlimited) {
    std::size_t hits = 0;
    // Starts at 1 like the editing loop. Both stay below n, since strchr would also find the NUL
    // that ends set.
    for (std::size_t i = 1; i < n; ++i) hits += std::strchr(set, text[i]) != nullptr;
    // Checked before any edit, so a refusal leaves text intact. "a,b,c" with "," replaced by two
    // bytes needs 5 + 4 - 2 = 7 bytes plus the NUL.
    if (!fits(n + hits * r - hits, capacity)) return nullptr;
  }
  // Walking backwards leaves the replacement texts unexamined.
  for (std::size_t i = n; i-- > 1;) {
    if (!std::strchr(set, text[i])) continue;
    // n - i covers the bytes after i and the NUL. The tail may hold earlier replacements, which is
    // why n is updated after each one.
    std::memmove(text + i + r, text + i + 1, n - i);
    std::memcpy(text + i, replacement, r);
    n = n - 1 + r;
  }
  return text;
}

char *replacech(char *text, const char *set, const char *replacement) {
  return replacech(text, kUnlimited, set, replacement);
}

// A result equal to start does not by itself mean failure: appending an empty value at start
// succeeds and returns the same pointer.
char *appendString(char *start, char *end, const char *value, int size, int blanks) {
  if (!start || !end || !value || end < start || size <= 0) {
    std::fputs("value too long", stderr);
    return start;
  }
  std::size_t used = static_cast<std::size_t>(end - start);
  std::size_t pad = (end == start || blanks < 0) ? 0 : static_cast<std::size_t>(blanks);
  std::size_t v = std::strlen(value);
  // With size 10, 3 bytes used and 1 blank, a value of 5 bytes fits (9 plus the NUL) and one of 6
  // does not.
  if (!fits(used + pad + v, static_cast<std::size_t>(size))) {
    std::fputs("value too long", stderr);
    return start;
  }
  std::memset(end, ' ', pad);
  std::memcpy(end + pad, value, v + 1);
  return end + pad + v;
}

namespace {

// Calls emit(bytes, length) for each piece of the escaped copy of text.
template <class Emit>
void for_each_escaped_piece(const char *text, Emit emit) {
  for (const char *p = text; *p;) {
    // A complete reference is kept as one piece; otherwise its "&" or "%" would be escaped a
    // second time.
    std::size_t keep = (*p == '&' || *p == '%') ? reference_length(p) : 0;
    if (keep) {
      emit(p, keep);
      p += keep;
    } else if (const char *escape = escape_for(*p)) {
      emit(escape, std::strlen(escape));
      ++p;
    } else {
      emit(p, 1);
      ++p;
    }
  }
}

}  // namespace

char *sanitize2xml(const char *text, char *buffer, std::size_t capacity) {
  // A text whose only special bytes already start references still passes this test and yields a
  // plain copy, not null.
  if (!text || !buffer || !std::strpbrk(text, "&%<")) return nullptr;
  std::size_t needed = 0;
  for_each_escaped_piece(text, [&](const char *, std::size_t n) { needed += n; });
  // Nothing has been written yet. "a<b & c" needs 14 bytes, so capacity must be at least 15.
  if (!fits(needed, capacity)) return nullptr;
  std::size_t out = 0;
  // text is read again while buffer is filled, so the two must not overlap.
  for_each_escaped_piece(text, [&](const char *piece, std::size_t n) {
    std::memcpy(buffer + out, piece, n);
    out += n;
  });
  buffer[out] = '\0';
  return buffer;
}

char *sanitize2xml(const char *text, char *buffer) { return sanitize2xml(text, buffer, kUnlimited); }
