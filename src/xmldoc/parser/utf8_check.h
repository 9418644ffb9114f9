// UTF-8 checking for the parser: decoding one multi-byte sequence (only to
// check it; the bytes themselves pass through unchanged) and the XML 1.0
// name classes of non-ASCII characters.
//
// The name classes are those of the fifth edition of XML 1.0
// (NameStartChar and NameChar), which libxml2 applies too.
#pragma once

#include "xmldoc/parser/charset.h"

enum Utf8Fault {
    Utf8Ok = 0,
    Utf8StrayContinuation,  // a continuation byte where a character starts
    Utf8BadByte,            // a byte that never occurs in UTF-8 (F8 to FF)
    Utf8Truncated,          // the sequence ends before its last byte
    Utf8Overlong,           // a longer form than the character needs
    Utf8Surrogate,          // an encoded surrogate, U+D800 to U+DFFF
    Utf8AboveRange,         // a code point above U+10FFFF
};

struct Utf8Char {
    unsigned code;    // the code point (when fault is Utf8Ok)
    int length;       // bytes taken: the sequence, or the bytes shown for a fault
    Utf8Fault fault;
};

// The sequence that starts at s[0], a byte from 0x80 up, with `avail` bytes
// (at least 1) available.
inline Utf8Char utf8_decode(const Char *s, int avail) {
    unsigned b0 = (unsigned char)s[0];
    int need;
    unsigned code, min;
    if (b0 < 0xc0) return {0, 1, Utf8StrayContinuation};
    if (b0 < 0xe0) need = 2, code = b0 & 0x1f, min = 0x80;
    else if (b0 < 0xf0) need = 3, code = b0 & 0x0f, min = 0x800;
    else if (b0 < 0xf8) need = 4, code = b0 & 0x07, min = 0x10000;
    else return {0, 1, Utf8BadByte};
    for (int k = 1; k < need; k++) {
        if (k >= avail || ((unsigned char)s[k] & 0xc0) != 0x80) return {0, k, Utf8Truncated};
        code = (code << 6) | ((unsigned char)s[k] & 0x3f);
    }
    if (code < min) return {code, need, Utf8Overlong};
    if (code >= 0xd800 && code <= 0xdfff) return {code, need, Utf8Surrogate};
    if (code > 0x10ffff) return {code, need, Utf8AboveRange};
    return {code, need, Utf8Ok};
}

// The length of the sequence at s[0] (a byte from 0x80 up) when it is a
// well-formed XML character, else 0.  Two- and three-byte characters are
// decided here; the rest goes through utf8_decode.
inline int utf8_xml_char_length(const Char *s, int avail) {
    unsigned b0 = (unsigned char)s[0];
    if (b0 >= 0xc2 && b0 <= 0xdf) return avail >= 2 && ((unsigned char)s[1] & 0xc0) == 0x80 ? 2 : 0;
    if (b0 >= 0xe1 && b0 <= 0xec && avail >= 3 && ((unsigned char)s[1] & 0xc0) == 0x80 &&
        ((unsigned char)s[2] & 0xc0) == 0x80)
        return 3;
    Utf8Char u = utf8_decode(s, avail);
    return u.fault == Utf8Ok && u.code != 0xfffe && u.code != 0xffff ? u.length : 0;
}

// What the fault is, for messages.
inline const char8 *utf8_fault_text(Utf8Fault f) {
    switch (f) {
    case Utf8StrayContinuation: return "stray continuation byte";
    case Utf8BadByte: return "byte not used in UTF-8";
    case Utf8Truncated: return "truncated sequence";
    case Utf8Overlong: return "overlong form";
    case Utf8Surrogate: return "encoded surrogate";
    case Utf8AboveRange: return "code point above U+10FFFF";
    default: return "";
    }
}

// Characters from U+0080 up that XML 1.0 allows (U+FFFE and U+FFFF are the
// only ones a well-formed sequence can give that it does not).
inline bool xml_legal_code(unsigned c) { return c != 0xfffe && c != 0xffff; }

// NameStartChar from U+0080 up.
inline bool xml_namestart_code(unsigned c) {
    if (c < 0x300) return c >= 0xc0 && c != 0xd7 && c != 0xf7;
    if (c < 0x2000) return c >= 0x370 && c != 0x37e;
    if (c < 0x3001)
        return (c >= 0x200c && c <= 0x200d) || (c >= 0x2070 && c <= 0x218f) || (c >= 0x2c00 && c <= 0x2fef);
    if (c < 0xe000) return c <= 0xd7ff;
    if (c < 0x10000) return (c >= 0xf900 && c <= 0xfdcf) || (c >= 0xfdf0 && c <= 0xfffd);
    return c <= 0xeffff;
}

// NameChar from U+0080 up.
inline bool xml_namechar_code(unsigned c) {
    return xml_namestart_code(c) || c == 0xb7 || (c >= 0x300 && c <= 0x36f) || c == 0x203f || c == 0x2040;
}
