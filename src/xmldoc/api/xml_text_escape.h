// The escaping of character data in the XML dialect, shared by the printer
// and by code that writes output bytes itself: '&' and '<' become character
// references, '>' becomes "&gt;" where it would close "]]>" (which
// character data may not contain), and a carriage return becomes "&#13;"
// (written raw, every XML reader would read it back as a newline).
#ifndef QX_XMLDOC_API_XML_TEXT_ESCAPE_H
#define QX_XMLDOC_API_XML_TEXT_ESCAPE_H

#include <stddef.h>
#include <string.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "xmldoc/api/sgmlfiles.h"

// Bytes that end a run of plain text: those the escaping looks at.
struct VYLXmlTextStops {
  bool stop[256] = {};
  constexpr VYLXmlTextStops() {
    const char stops[] = "&<>]\r";
    for (const char c : stops)
      if (c) stop[(unsigned char)c] = true;
  }
};
inline constexpr VYLXmlTextStops kVYLXmlTextStops;

// The first byte in [p, end) that the escaping looks at, or end; sixteen
// bytes at a time where SSE2 is there.
inline const Char *VYLSkipPlainXmlText(const Char *p, const Char *end) {
#if defined(__SSE2__)
  const __m128i amp = _mm_set1_epi8('&'), lt = _mm_set1_epi8('<'), gt = _mm_set1_epi8('>');
  const __m128i rb = _mm_set1_epi8(']'), cr = _mm_set1_epi8('\r');
  while (end - p >= 16) {
    __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    __m128i stop = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, amp), _mm_cmpeq_epi8(x, lt)),
                                _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, gt), _mm_cmpeq_epi8(x, rb)),
                                             _mm_cmpeq_epi8(x, cr)));
    unsigned mask = unsigned(_mm_movemask_epi8(stop));
    if (mask) return p + __builtin_ctz(mask);
    p += 16;
  }
#endif
  while (p < end && !kVYLXmlTextStops.stop[(unsigned char)*p]) p++;
  return p;
}

// Hands the escaped text [text, end) to write(bytes, count) in runs (0 or
// -1 for a failed write).  *brackets counts the ']' that ended the text
// written just before, and is left counting those that end this one.
template <class Write>
int VYLPutXmlEscaped(const Write &write, const Char *text, const Char *end, int *brackets) {
  const Char *run = text;
  int closing = *brackets;
  for (const Char *p = text; p < end; p++) {
    if (!kVYLXmlTextStops.stop[(unsigned char)*p]) {
      // Plain bytes break a "]]" run; skip them all at once.
      closing = 0;
      p = VYLSkipPlainXmlText(p + 1, end) - 1;
      continue;
    }
    Char c = *p;
    if (c == ']') {
      if (closing < 2) closing++;
      continue;
    }
    bool close_sequence = c == '>' && closing == 2;
    closing = 0;
    if (c == '>' && !close_sequence) continue;
    if (write(run, size_t(p - run)) < 0) return -1;
    if (write(c == '&' ? "&#38;" : c == '<' ? "&#60;" : c == '\r' ? "&#13;" : "&gt;", c == '>' ? 4 : 5) < 0)
      return -1;
    run = p + 1;
  }
  *brackets = closing;
  return write(run, size_t(end - run));
}

// Writes text as PrintText writes it in the XML dialect's normal style to
// dest, which has room for kEscapedXmlTextGrowth bytes per byte of text;
// returns the end of what was written.
enum { kEscapedXmlTextGrowth = 5 };
inline char *EscapeXmlText(const Char *text, size_t length, int *brackets, char *dest) {
  VYLPutXmlEscaped(
      [&dest](const char *s, size_t n) {
        memcpy(dest, s, n);
        dest += n;
        return 0;
      },
      text, text + length, brackets);
  return dest;
}

#endif
