// Encoding names, lookup, compatibility and conversion choice; the
// character-class table; string helpers.
#include <gtest/gtest.h>

#include <string>

#include "xmldoc/parser/charset.h"
#include "xmldoc/parser/ctype16.h"
#include "xmldoc/parser/input.h"
#include "xmldoc/parser/string16.h"
#include "xmldoc/std/memory.h"

// Pins the functions that name encodings, reconcile a detected encoding with a declared one and
// choose a conversion for output, together with the character classes and string helpers. The
// tests share no fixture, and several loop over a table of cases, adding the case's values to the
// failure message so that the row can be found. The ISO table test calls init_charset before it
// reads the tables.
TEST(IoCharset, FindEncodingAcceptsNamesByteOrderNamesAndAliases) {
    struct Case {
        const char *name;
        CharacterEncoding enc;
    } cases[] = {
        {"UTF-8", CE_UTF_8},
        {"utf-8", CE_UTF_8},
        {"iso-8859-1", CE_ISO_8859_1},
        {"ISO-8859-9", CE_ISO_8859_9},
        {"UTF-16", CE_UTF_16B},  // the plain name matches the first of its byte orders
        {"UTF-16-L", CE_UTF_16L},
        {"iso-10646-ucs-2-l", CE_ISO_10646_UCS_2L},
        {"ISO-10646-UCS-2", CE_ISO_10646_UCS_2B},
        {"unspecified_ascii_superset", CE_unspecified_ascii_superset},
        {"unspecified-ascii-superset", CE_unspecified_ascii_superset},
        {"ASCII", CE_ISO_646},
        {"iso-latin-1", CE_ISO_8859_1},
        {"ISO-Latin-8", CE_ISO_8859_8},
        {"UCS-2", CE_ISO_10646_UCS_2B},
        {"EBCDIC", CE_unknown},
        {"UTF-8x", CE_unknown},
        {"", CE_unknown},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FindEncoding(c.name), c.enc) << c.name;
}

TEST(IoCharset, NamesOfEveryEncodingLeadBackToIt) {
    for (int i = 1; i < CE_enum_count; i++) {
        auto enc = CharacterEncoding(i);
        // The name with byte order is needed here: the plain name "UTF-16" finds CE_UTF_16B, so
        // CE_UTF_16L could not be reached from it.
        EXPECT_EQ(FindEncoding(CharacterEncodingNameAndByteOrder[i]), enc) << i;
    }
    EXPECT_STREQ(CharacterEncodingName[CE_UTF_16L], "UTF-16");
    EXPECT_STREQ(CharacterEncodingName[InternalCharacterEncoding], "unspecified-ascii-superset");
}

TEST(IoCharset, CompatibilityOfDetectedAndDeclaredEncodings) {
    // In the compatible rows the declaration decides the kind of encoding and the detected one its
    // byte order: CE_UTF_16B with a declared CE_ISO_10646_UCS_2L gives CE_ISO_10646_UCS_2B. Mixing
    // a 16-bit encoding with an 8-bit one is refused, since the bytes already read rule the
    // declaration out.
    struct Case {
        CharacterEncoding used, declared;
        int compatible;
        CharacterEncoding result;
    } cases[] = {
        {CE_unspecified_ascii_superset, CE_UTF_8, 1, CE_UTF_8},
        {CE_unspecified_ascii_superset, CE_ISO_8859_2, 1, CE_ISO_8859_2},
        {CE_UTF_8, CE_ISO_8859_1, 1, CE_ISO_8859_1},
        {CE_unspecified_ascii_superset, CE_UTF_16B, 0, CE_unknown},
        {CE_UTF_16L, CE_UTF_16B, 1, CE_UTF_16L},  // the detected byte order stays
        {CE_UTF_16B, CE_ISO_10646_UCS_2L, 1, CE_ISO_10646_UCS_2B},
        {CE_ISO_10646_UCS_2L, CE_UTF_16B, 1, CE_UTF_16L},
        {CE_UTF_16B, CE_UTF_8, 0, CE_unknown},
        {CE_unknown, CE_UTF_8, 0, CE_unknown},
    };
    for (const Case &c : cases) {
        // Preset so that a refused pair compares equal whether the function writes CE_unknown or
        // leaves the result alone.
        CharacterEncoding result = CE_unknown;
        EXPECT_EQ(EncodingsCompatible(c.used, c.declared, &result), c.compatible) << c.used << " " << c.declared;
        EXPECT_EQ(result, c.result) << c.used << " " << c.declared;
    }
}

TEST(IoCharset, OutputConversionDependsOnTextAndFile) {
    // The unspecified superset is treated like UTF-8: for a 16-bit file both give OC_utf8_to_16,
    // whereas ISO-8859 text gives OC_8bit_to_16.
    struct Case {
        CharacterEncoding text, file;
        output_conversion conv;
    } cases[] = {
        {CE_unspecified_ascii_superset, CE_UTF_8, OC_copy},  // UTF-8 documents round-trip
        {CE_UTF_8, CE_UTF_8, OC_copy},
        {CE_ISO_8859_1, CE_UTF_8, OC_8bit_to_utf8},
        {CE_ISO_8859_7, CE_UTF_8, OC_8bit_to_utf8},
        {CE_ISO_8859_1, CE_ISO_8859_1, OC_copy},
        {CE_UTF_8, CE_ISO_8859_1, OC_copy},
        {CE_UTF_8, CE_unspecified_ascii_superset, OC_copy},
        {CE_ISO_8859_1, CE_UTF_16B, OC_8bit_to_16},
        {CE_UTF_8, CE_UTF_16L, OC_utf8_to_16},
        {CE_unspecified_ascii_superset, CE_ISO_10646_UCS_2B, OC_utf8_to_16},
        {CE_UTF_8, CE_ISO_646, OC_refused},
        {CE_UTF_8, CE_unknown, OC_refused},
    };
    for (const Case &c : cases)
        EXPECT_EQ(OutputConversion(c.text, c.file), c.conv) << c.text << " " << c.file;
}

TEST(IoCharset, IsoTablesMapBothWays) {
    // An assertion rather than an expectation, because the rest of the test reads the tables this
    // call prepares.
    ASSERT_EQ(init_charset(), 0);
    // The first index is the ISO-8859 part number less one, so [6] is ISO-8859-7, while
    // unicode_to_iso takes the part number itself.
    EXPECT_EQ(iso_to_unicode[0][0xE9], 0xE9);    // Latin-1 is the identity
    EXPECT_EQ(iso_to_unicode[1][0xA1], 0x0104);  // ISO-8859-2: A with ogonek
    EXPECT_EQ(iso_to_unicode[6][0xE1], 0x03B1);  // ISO-8859-7: alpha
    EXPECT_EQ(iso_to_unicode[2][0xA5], 0xFFFD);  // ISO-8859-3 has no character there
    EXPECT_EQ(unicode_to_iso(0x03B1, 7), 0xE1);
    EXPECT_EQ(unicode_to_iso(0x41, 5), 'A');
    EXPECT_EQ(unicode_to_iso(0x20AC, 1), '?');  // the euro sign is not in Latin-1
    // Each defined byte must survive the way to Unicode and back. Positions holding 0xFFFD are
    // left out: that value marks a byte without a character, such as 0xA5 in part 3, and cannot
    // lead back to one byte.
    for (int n = 1; n <= 9; n++)
        for (int c = 0; c < 256; c++)
            if (iso_to_unicode[n - 1][c] != 0xFFFD) {
                EXPECT_EQ(unicode_to_iso(iso_to_unicode[n - 1][c], n), c) << n << " " << c;
            }
}

TEST(IoCharset, CharacterClasses) {
    struct Case {
        int c;
        bool legal, namestart, namechar, space;
    } cases[] = {
        {'a', true, true, true, false},   {'Z', true, true, true, false},   {'_', true, true, true, false},
        {':', true, true, true, false},   {'5', true, false, true, false},  {'-', true, false, true, false},
        {'.', true, false, true, false},  {' ', true, false, false, true},  {'\t', true, false, false, true},
        {'\n', true, false, false, true}, {'\r', true, false, false, true}, {0x01, false, false, false, false},
        {0, false, false, false, false},  {'<', true, false, false, false}, {0x7F, true, false, false, false},
        // Every byte from 128 up, as get() returns it or as a signed Char.
        {0xC3, true, true, true, false},  {0xA9, true, true, true, false},  {(signed char)0xA9, true, true, true, false},
        {XEOE, false, false, false, false},
    };
    // The same byte can arrive in two forms: (signed char)0xA9 is -87 and must be classed like
    // 169. The class tests therefore have to accept negative values as well, and XEOE, which
    // belongs to no class.
    for (const Case &c : cases) {
        EXPECT_EQ(is_xml_legal(c.c), c.legal) << c.c;
        EXPECT_EQ(is_xml_namestart(c.c), c.namestart) << c.c;
        EXPECT_EQ(is_xml_namechar(c.c), c.namechar) << c.c;
        EXPECT_EQ(is_xml_whitespace(c.c), c.space) << c.c;
    }
    // Case mapping leaves the bytes of UTF-8 sequences alone.
    EXPECT_EQ(Toupper('q'), 'Q');
    EXPECT_EQ(Tolower('Q'), 'q');
    EXPECT_EQ(Toupper(0xE9), 0xE9);
    EXPECT_EQ(Tolower(0xC9), 0xC9);
}

TEST(IoCharset, StringHelpers) {
    EXPECT_EQ(strcasecmp8("Hello", "hELLO"), 0);
    // The order is that of the folded letters, c before d. Compared as plain bytes, 'a' (97) would
    // come after 'A' (65) and the sign would be reversed.
    EXPECT_LT(strcasecmp8("abc", "ABD"), 0);
    // The strings differ from the fourth character on, which the length of 3 leaves out.
    EXPECT_EQ(strncasecmp8("abcX", "ABCy", 3), 0);
    EXPECT_NE(strcasecmp8("\xC3\xA9", "\xC3\x89"), 0);  // no folding beyond ASCII
    EXPECT_TRUE(EndsWith("doc.xml.gz", ".gz"));
    EXPECT_FALSE(EndsWith("doc.xml.GZ", ".gz"));
    EXPECT_TRUE(InsensitiveEndsWith("doc.xml.GZ", ".gz"));
    // The text is shorter than the suffix, so the answer must be no without looking before the
    // start of the text.
    EXPECT_FALSE(EndsWith("gz", ".gz"));
    char8 *d = strdup8("copy");
    EXPECT_STREQ(d, "copy");
    sfree(d);

    char16 w[16];
    translate_latin1_utf16("ab\xE9", w);
    // The array starts uninitialised, so a length of 3 relies on the translation writing the
    // terminating zero.
    EXPECT_EQ(strlen16(w), 3u);
    EXPECT_EQ(w[2], 0xE9);
    const char16 needle[] = {'b', 0xE9, 0};
    // The searches return pointers into the searched string itself, so the position can be checked
    // by address.
    EXPECT_EQ(strstr16(w, needle), w + 1);
    EXPECT_EQ(strchr16(w, 0xE9), w + 2);
    EXPECT_EQ(strchr16(w, 'z'), nullptr);
    char16 w2[16];
    strcpy16(w2, w);
    EXPECT_EQ(strcmp16(w, w2), 0);
    // 0x100 is the first value beyond Latin-1 and serves twice: it must sort after 0xE9, and it
    // must become '?' on the way back. Comparing byte by byte on a little-endian machine would set
    // 0xE9 against 0x00 and get the order wrong.
    w2[2] = 0x100;
    EXPECT_LT(strcmp16(w, w2), 0);
    char8 back[16];
    translate_utf16_latin1(w2, back);
    EXPECT_STREQ(back, "ab?");
}
