// Character type and character encodings of the document library.
//
// Characters are 8 bits wide throughout: `Char` is a plain `char`, and a
// UTF-8 document passes through the library as its bytes (a byte from 128
// up is an ordinary character, never split, decoded or re-encoded on the
// way from input to output).  16-bit encodings are recognised (so that they
// can be refused with a clear message) and can be written, but not read.
//
// What the 8-bit text means is told by the encoding the document was read
// with: text read as ISO-8859-1..9 holds one character per byte of that
// set; text read as UTF-8 or as "unspecified-ascii-superset" holds UTF-8
// (or unknown 8-bit) bytes.  Output streams use the same enumeration for
// both sides: the encoding of the file and the encoding of the text given
// to them (see SetFileTextEncoding in stdio16.h and OutputConversion
// below), so that Latin-x text is converted when written as UTF-8 while a
// UTF-8 document is written back byte for byte.
#pragma once

#include <cstdint>

typedef char char8;
typedef std::uint16_t char16;
typedef char Char;  // the parser's character type (8-bit)

typedef enum character_encoding {
    CE_unknown,
    CE_unspecified_ascii_superset,
    CE_UTF_8,
    CE_ISO_646,
    CE_ISO_8859_1,
    CE_ISO_8859_2,
    CE_ISO_8859_3,
    CE_ISO_8859_4,
    CE_ISO_8859_5,
    CE_ISO_8859_6,
    CE_ISO_8859_7,
    CE_ISO_8859_8,
    CE_ISO_8859_9,
    CE_UTF_16B,
    CE_UTF_16L,
    CE_ISO_10646_UCS_2B,
    CE_ISO_10646_UCS_2L,
    CE_enum_count
} CharacterEncoding;

// Names used in messages and XML declarations ("UTF-16" for both byte orders).
extern const char8 *const CharacterEncodingName[CE_enum_count];
// Names that also tell the byte order ("UTF-16-B", "UTF-16-L", ...).
extern const char8 *const CharacterEncodingNameAndByteOrder[CE_enum_count];

struct character_encoding_alias {
    const char8 *name;
    CharacterEncoding enc;
};
enum { NCharacterEncodingAlias = 10 };
extern const struct character_encoding_alias CharacterEncodingAlias[NCharacterEncodingAlias];

// The encoding of the library's own 8-bit text: "unspecified-ascii-superset".
extern const CharacterEncoding InternalCharacterEncoding;

// Encodings 1 to 12 (unspecified-ascii-superset, UTF-8, ISO-646, ISO-8859-x).
inline bool EncodingIsAsciiSuperset(CharacterEncoding enc) {
    return enc >= CE_unspecified_ascii_superset && enc <= CE_ISO_8859_9;
}
inline bool EncodingIs16Bit(CharacterEncoding enc) {
    return enc >= CE_UTF_16B && enc <= CE_ISO_10646_UCS_2L;
}
// The 8-bit ISO sets ISO-8859-1 to ISO-8859-9.
inline bool EncodingIsIso8859(CharacterEncoding enc) {
    return enc >= CE_ISO_8859_1 && enc <= CE_ISO_8859_9;
}

// Case-insensitive lookup: names with byte order, then plain names, then
// aliases.  CE_unknown (0) when nothing matches.
CharacterEncoding FindEncoding(const char8 *name);

// Whether text read with `enc` may carry the declaration `declared`; when it
// may, *result is the encoding to go on with.  Returns 1 or 0.
int EncodingsCompatible(CharacterEncoding enc, CharacterEncoding declared, CharacterEncoding *result);

// How 8-bit text of encoding `text` is turned into bytes of a file in
// encoding `file`:
enum output_conversion {
    OC_copy,          // bytes written unchanged
    OC_8bit_to_utf8,  // each byte >= 128 (a character of an ISO-8859 set) becomes its UTF-8 sequence
    OC_8bit_to_16,    // each byte becomes one 16-bit unit (the character of an ISO-8859 set)
    OC_utf8_to_16,    // UTF-8 sequences become 16-bit units (invalid bytes taken as Latin-1)
    OC_refused        // the file's encoding cannot be written
};
enum output_conversion OutputConversion(CharacterEncoding text, CharacterEncoding file);

// Unicode code point of byte `c` in ISO-8859-`n` (n from 1 to 9; 0xFFFD when
// the set has no character there), and the inverse (the byte, or '?' when
// the set has no such character).  Built by init_charset.
extern std::uint16_t iso_to_unicode[9][256];
unsigned char unicode_to_iso(unsigned int code, int n);

// Builds the tables once; 0 on success (failures end the program with
// "Malloc failed in charset initialisation\n").
int init_charset(void);
