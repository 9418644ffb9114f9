// Shared internals of the parser's files (xmlparser.cpp: content and
// messages; xmlparser_dtd.cpp: declarations; dtd_validate.cpp: validity
// checks; dtd.cpp and namespaces.cpp share its helpers).  Not a public
// interface.
#pragma once

#include <cstdarg>
#include <cstring>
#include <vector>

#include "xmldoc/parser/ctype16.h"
#include "xmldoc/parser/utf8_check.h"
#include "xmldoc/parser/xmlparser.h"
#include "xmldoc/std/hash.h"
#include "xmldoc/std/memory.h"

enum { ErrorBufferSize = 2048 };

struct parser_private {
    char8 error_buffer[ErrorBufferSize];    // messages of error bits
    char8 warning_buffer[ErrorBufferSize];  // messages of warning bits
    HashStruct *id_table;                   // ID values: val 1 defined, 0 only referred to
    struct parser_limits limits;
    long expanded_bytes;                    // replacement text read from entities so far
    long closed_external_bytes;             // bytes read from external sources already popped
    int entity_depth;                       // sources on the stack
    int utf8;                               // character references become UTF-8 bytes
    int check_utf8;                         // the current source is UTF-8: its sequences are checked
    int conditional_depth;                  // nested conditional sections
    int error_state;                        // state when the last error stopped the parser
    unsigned long tag_stamp;                // marks attribute definitions present in the current tag
    Entity dtd_entity;                      // the subset ParseDtd is reading
    int dtd_source_depth;                   // stack depth of its source
    std::vector<InputSource> pe_sources;    // sources of parameter entities being read
    Char *spare_text;                       // a text string of an earlier bit, reused when large enough
    int spare_size;
    int last_text_size;                     // allocated size of the current bit's text
    Char *last_text;                        // that text
    NamespaceBinding pending_bindings;      // bindings of the current tag not yet owned by an open element
    int pending_count;
    Attribute spare_attributes;             // attribute records of earlier tags (values freed), reused
};

inline struct parser_private *PRIV(Parser p) { return p->priv; }
inline bool FLAG(Parser p, enum ParserFlag f) { return (p->flags >> f) & 1u; }
inline unsigned char char_class(int c) { return c < 0 ? 0 : xml_char_map[c & 0xff]; }
inline bool is_ws(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
inline bool is_namestart(int c) { return c >= 0 && (xml_char_map[c & 0xff] & xml_namestart); }
inline bool is_namechar(int c) { return c >= 0 && (xml_char_map[c & 0xff] & xml_namechar); }

// The character after the one get returned last (lines are complete, so
// it lies on the same line, or the entity ends there).
inline int peek_next_char(InputSource s) {
    return s->next < s->line_length ? (int)(unsigned char)s->line[s->next] : (int)XEOE;
}
// Makes sure the line holds the next character; returns it (not consumed) or XEOE.
inline int load_next_char(InputSource s) {
    if (s->next < s->line_length) return (unsigned char)s->line[s->next];
    int c = get(s);
    unget(s);
    return c;
}

// UTF-8 sources (an XML entity read as UTF-8 or without a declared
// encoding): multi-byte sequences are decoded to check them, names follow
// the XML 1.0 name classes.  Other sources keep the 8-bit behaviour.
inline bool checks_utf8(Parser p) { return p->priv->check_utf8 != 0; }
// Checks the character at s->line[i], a byte from 0x80 up in a UTF-8
// source: its length, or -1 after an error ("Malformed UTF-8 sequence" or
// "Illegal character", followed by `where`).
int report_utf8_char(Parser p, InputSource s, int i, const char8 *where);
inline int check_utf8_char(Parser p, InputSource s, int i, const char8 *where) {
    int k = utf8_xml_char_length(s->line + i, s->line_length - i);
    return k ? k : report_utf8_char(p, s, i, where);
}
// After get returned a byte from 0x80 up from a UTF-8 source: checks the
// character it starts, consumes the rest of it and, with `store`, adds it
// to the text buffer.  0, or -1 after an error.
int take_utf8_char(Parser p, InputSource s, const char8 *where, bool store);
// Whether the character at line[i] starts a name (false when i >= n).
bool utf8_name_start_at(const Char *line, int i, int n);
inline bool name_start_at(Parser p, const Char *line, int i, int n) {
    if (i >= n) return false;
    int c = (unsigned char)line[i];
    return c < 0x80 || !checks_utf8(p) ? is_namestart(c) : utf8_name_start_at(line, i, n);
}
// Whether a value (a NUL-terminated string) starts with a name start
// character / its next character is a name character; the length of that
// character in *length (1 for ASCII and 8-bit characters).
bool value_name_start(Parser p, const Char *v, int *length);
bool value_name_char(Parser p, const Char *v, int *length);

// Messages.  error() turns the current bit into an error bit, moves the
// parser to the error state and returns -1; warn() delivers a warning bit
// and returns 0 (or -1 when delivering failed); validity_error() is one or
// the other according to ValidityIsError.
int error(Parser p, const char8 *format, ...);
int warn(Parser p, const char8 *format, ...);
int validity_error(Parser p, const char8 *format, ...);
// A printable form of a character for messages (rotating static buffers).
const char8 *escape(int c);
// Length of `name` cut to at most `max` bytes without splitting a UTF-8 sequence.
int cut_name_length(Parser p, const Char *name, int length, int max);

// Reading.
int skip_whitespace(Parser p);                 // characters skipped
int expect(Parser p, int expected, const char8 *where);
int require_whitespace(Parser p, const char8 *where);
int looking_at(Parser p, const char8 *text);   // consumes on match; ' ' matches one whitespace
int parse_name(Parser p, const char8 *where);  // into p->name/namelen (folded with FoldCase)
int parse_nmtoken(Parser p, const char8 *where);
int parse_character_reference(Parser p, Char *out, int *outlen, int expand);
int parse_string(Parser p, const char8 *where, int kind, Char **result);
int parse_attribute_value(Parser p, AttributeDefinition a, Char **result);
void normalise_tokens(Char *value);
int push_entity(Parser p, Entity e, int parameter, const char8 *where);
int parse_pi_body(Parser p, XBit bit);
int parse_comment_body(Parser p, XBit bit);
int text_grow(Parser p, int extra);
inline int text_add(Parser p, const Char *s, int n) {
    if (p->pbufnext + n + 1 > p->pbufsize && text_grow(p, n + 1) < 0) return -1;
    std::memcpy(p->pbuf + p->pbufnext, s, n);
    p->pbufnext += n;
    return 0;
}
inline int text_put(Parser p, int c) {
    if (p->pbufnext + 2 > p->pbufsize && text_grow(p, 2) < 0) return -1;
    p->pbuf[p->pbufnext++] = (Char)c;
    return 0;
}
Char *text_copy(Parser p);                     // the text buffer as a new string

// Kinds of quoted strings for parse_string.
enum LiteralKind { LIT_entity, LIT_system, LIT_public, LIT_plain };

// The five predefined entities (built by init_parser; shared, never freed).
extern Entity predefined_list;

// Declarations (xmlparser_dtd.cpp).
int parse_external_id(Parser p, int required, char8 **publicid, char8 **systemid,
                      int preferred_public, int in_dtd);
int parse_markup_declarations(Parser p, int in_conditional);
int skip_dtd_whitespace(Parser p, int in_declaration);
int parse_cp(Parser p, ContentParticle *result, int depth);
int check_content_decl(Parser p, ContentParticle cp);
void predefine_entities(Parser p, int on);

// Makes room for one more entry in a growable array: it doubles, starting
// with `first` entries.  0 when memory runs out (the array stays as it was).
template <typename T>
int make_room(T *&array, int count, int &alloc, int first) {
    if (count < alloc) return 1;
    int n = alloc ? alloc * 2 : first;
    void *grown = srealloc(array, sizeof(T) * n);
    if (!grown) return 0;
    array = static_cast<T *>(grown);
    alloc = n;
    return 1;
}

// Copies of strings with salloc.
Char *copy_chars(const Char *s, int n);
