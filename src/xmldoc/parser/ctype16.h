// Character classes of the 8-bit characters the parser sees.
//
// One table of 256 entries (`xml_char_map`) with a bit for each class, so
// that the parser tests a character with one load and a mask.  Bytes from
// 128 up are valid characters, name start characters and name characters:
// that is the 8-bit behaviour of ISO-8859 documents; in UTF-8 sources the
// parser decodes such bytes and checks the character instead
// (utf8_check.h).  Case mapping is ASCII only, so that folding never changes the
// bytes of a UTF-8 sequence.
#pragma once

#include "xmldoc/parser/charset.h"

enum {
    xml_legal = 1,
    xml_namestart = 2,
    xml_namechar = 4,
    xml_whitespace = 8
};

extern unsigned char xml_char_map[256];

// `c` is a character value as the input sources return it (0..255) or a
// Char; XEOE and other negative values are in no class.
inline bool is_xml_legal(int c) { return c >= -128 && c < 256 && (xml_char_map[c & 0xff] & xml_legal); }
inline bool is_xml_namestart(int c) { return c >= -128 && c < 256 && (xml_char_map[c & 0xff] & xml_namestart); }
inline bool is_xml_namechar(int c) { return c >= -128 && c < 256 && (xml_char_map[c & 0xff] & xml_namechar); }
inline bool is_xml_whitespace(int c) { return c >= -128 && c < 256 && (xml_char_map[c & 0xff] & xml_whitespace); }

// ASCII case mapping; every other value is returned unchanged.
inline int Toupper(int c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; }
inline int Tolower(int c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; }

// Fills the table (also done statically; calling it again is harmless).
int init_ctype16(void);
