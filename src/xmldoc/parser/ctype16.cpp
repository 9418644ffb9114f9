// The character-class table of the 8-bit characters.
//
// ASCII follows XML 1.0: tab, newline, carriage return and the printable
// range are legal, letters, "_" and ":" start names, digits, "." and "-"
// continue them.  Every byte from 128 up is legal and counts as a name start
// and name character (the 8-bit behaviour; the parser checks the characters
// of UTF-8 sources itself).
#include "xmldoc/parser/ctype16.h"

unsigned char xml_char_map[256];

int init_ctype16(void) {
    for (int c = 0; c < 256; c++) {
        unsigned char bits = 0;
        if (c == 0x09 || c == 0x0A || c == 0x0D || c >= 0x20)
            bits |= xml_legal;
        if (c == 0x09 || c == 0x0A || c == 0x0D || c == 0x20)
            bits |= xml_whitespace;
        bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        if (letter || c == '_' || c == ':' || c >= 0x80)
            bits |= xml_namestart | xml_namechar;
        if ((c >= '0' && c <= '9') || c == '.' || c == '-')
            bits |= xml_namechar;
        xml_char_map[c] = bits;
    }
    return 0;
}

[[maybe_unused]] static const int ctype_initialised = init_ctype16();
