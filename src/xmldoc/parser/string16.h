// String functions for 8-bit text, for `Char` text and for 16-bit text.
//
// The `Char` versions (Strlen, Strcmp, ...) are the ones the parser uses;
// since `Char` is 8 bits wide they are the 8-bit functions.  The 16-bit
// functions serve text converted to or from 16-bit encodings.  Strings
// returned by the *dup functions are allocated with salloc and freed with
// sfree.
#pragma once

#include <cstddef>
#include <cstring>

#include "xmldoc/parser/charset.h"

char8 *strdup8(const char8 *s);
// ASCII case folding; other bytes compare by value.
int strcasecmp8(const char8 *a, const char8 *b);
int strncasecmp8(const char8 *a, const char8 *b, std::size_t n);
// 1 when `s` ends with `suffix` (exactly, or ignoring ASCII case), else 0;
// defined with the string utilities (patterns/utils.h).
int EndsWith(const char8 *s, const char8 *suffix);
int InsensitiveEndsWith(const char8 *s, const char8 *suffix);

std::size_t strlen16(const char16 *s);
char16 *strcpy16(char16 *dst, const char16 *src);
char16 *strncpy16(char16 *dst, const char16 *src, std::size_t n);
char16 *strcat16(char16 *dst, const char16 *src);
int strcmp16(const char16 *a, const char16 *b);
int strncmp16(const char16 *a, const char16 *b, std::size_t n);
char16 *strchr16(const char16 *s, int c);
char16 *strstr16(const char16 *s, const char16 *t);
char16 *strdup16(const char16 *s);

// Converts a NUL-terminated string; `to` must have room for strlen(from)+1
// units.  Characters above 255 become '?'.  Returns `to`.
char16 *translate_latin1_utf16(const char8 *from, char16 *to);
char8 *translate_utf16_latin1(const char16 *from, char8 *to);

// Char strings.
inline std::size_t Strlen(const Char *s) { return std::strlen(s); }
inline int Strcmp(const Char *a, const Char *b) { return std::strcmp(a, b); }
inline int Strncmp(const Char *a, const Char *b, std::size_t n) { return std::strncmp(a, b, n); }
inline Char *Strcpy(Char *d, const Char *s) { return std::strcpy(d, s); }
inline Char *Strncpy(Char *d, const Char *s, std::size_t n) { return std::strncpy(d, s, n); }
inline Char *Strcat(Char *d, const Char *s) { return std::strcat(d, s); }
inline const Char *Strchr(const Char *s, int c) { return std::strchr(s, c); }
inline const Char *Strstr(const Char *s, const Char *t) { return std::strstr(s, t); }
inline Char *Strdup(const Char *s) { return strdup8(s); }
inline int Strcasecmp(const Char *a, const Char *b) { return strcasecmp8(a, b); }
inline int Strncasecmp(const Char *a, const Char *b, std::size_t n) { return strncasecmp8(a, b, n); }
