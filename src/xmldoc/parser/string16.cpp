// 8-bit and 16-bit string functions.
#include "xmldoc/parser/string16.h"

#include "xmldoc/std/memory.h"

// Compares, copies, searches and converts NUL-terminated strings, with case folding for A to Z
// alone. The unbounded comparisons run through their counted forms, and substring search builds on
// counted comparison. Only the two duplicating functions allocate; the others that write rely on
// the caller's buffer being large enough.
static int fold8(unsigned char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; }

char8 *strdup8(const char8 *s) {
    if (!s)
        return nullptr;
    std::size_t n = std::strlen(s) + 1;
    char8 *t = static_cast<char8 *>(salloc(n));
    if (t)
        std::memcpy(t, s, n);
    return t;
}

int strcasecmp8(const char8 *a, const char8 *b) {
    // The cast gives the largest size_t, so the terminator ends the loop, not the count.
    return strncasecmp8(a, b, static_cast<std::size_t>(-1));
}

int strncasecmp8(const char8 *a, const char8 *b, std::size_t n) {
    for (std::size_t i = 0; i < n; i++) {
        int ca = fold8(static_cast<unsigned char>(a[i]));
        int cb = fold8(static_cast<unsigned char>(b[i]));
        if (ca != cb)
            return ca - cb;
        // Both characters are equal here, so one test detects the end of both strings.
        if (ca == 0)
            return 0;
    }
    return 0;
}

std::size_t strlen16(const char16 *s) {
    std::size_t n = 0;
    while (s[n])
        n++;
    return n;
}

char16 *strcpy16(char16 *dst, const char16 *src) {
    char16 *d = dst;
    while ((*d++ = *src++))
        ;
    return dst;
}

char16 *strncpy16(char16 *dst, const char16 *src, std::size_t n) {
    std::size_t i = 0;
    for (; i < n && src[i]; i++)
        dst[i] = src[i];
    // Zero-fills the rest; when src has n or more units, dst gets no terminator.
    for (; i < n; i++)
        dst[i] = 0;
    return dst;
}

char16 *strcat16(char16 *dst, const char16 *src) {
    strcpy16(dst + strlen16(dst), src);
    return dst;
}

int strcmp16(const char16 *a, const char16 *b) {
    return strncmp16(a, b, static_cast<std::size_t>(-1));
}

int strncmp16(const char16 *a, const char16 *b, std::size_t n) {
    for (std::size_t i = 0; i < n; i++) {
        if (a[i] != b[i])
            return a[i] < b[i] ? -1 : 1;
        if (a[i] == 0)
            return 0;
    }
    return 0;
}

char16 *strchr16(const char16 *s, int c) {
    for (;; s++) {
        // Testing for a match before the end lets c == 0 find the terminator.
        if (*s == c)
            return const_cast<char16 *>(s);
        if (*s == 0)
            return nullptr;
    }
}

char16 *strstr16(const char16 *s, const char16 *t) {
    std::size_t m = strlen16(t);
    for (; *s; s++)
        if (strncmp16(s, t, m) == 0)
            return const_cast<char16 *>(s);
    // Reached with s at its end: an empty t still matches an empty s.
    return m == 0 ? const_cast<char16 *>(s) : nullptr;
}

char16 *strdup16(const char16 *s) {
    // Unlike strdup8, s must not be null.
    std::size_t n = strlen16(s) + 1;
    char16 *t = static_cast<char16 *>(salloc(n * sizeof(char16)));
    if (t)
        std::memcpy(t, s, n * sizeof(char16));
    return t;
}

char16 *translate_latin1_utf16(const char8 *from, char16 *to) {
    std::size_t i = 0;
    // Without the cast, a signed byte 0xE9 would widen to 0xFFE9 instead of 0x00E9.
    for (; from[i]; i++)
        to[i] = static_cast<unsigned char>(from[i]);
    to[i] = 0;
    return to;
}

char8 *translate_utf16_latin1(const char16 *from, char8 *to) {
    std::size_t i = 0;
    // Works per unit, so a surrogate pair becomes two question marks.
    for (; from[i]; i++)
        to[i] = from[i] > 255 ? '?' : static_cast<char8>(from[i]);
    to[i] = 0;
    return to;
}
