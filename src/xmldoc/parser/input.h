// Entities and the input sources that read them line by line.
//
// An input source presents its entity as a sequence of lines.  The parser
// takes characters with the inline `get` (one compare and one load on the
// current line; only at the end of a line does it call get_with_fill), and
// may step back one character with `unget`.  A line ends at a newline or a
// carriage return; a carriage return is delivered as a newline and a
// newline directly after it is dropped, so every character of a line is one
// byte of the entity and byte offsets stay exact (SourceTell, SourceSeek).
//
// Lines are read from a 64 KB buffer and, when a line lies inside the
// buffer, handed out in place (no copy); only a line that crosses the end
// of the buffer is gathered in a growable line buffer.  A name or token
// never crosses the end of `line`: a line longer than the buffer is handed
// out in pieces cut right after a '>' or a blank, which no name, reference
// or markup delimiter spans; a run of more than 1 MiB without either is cut
// at a byte that starts no delimiter and no UTF-8 sequence.  A line of any
// length thus streams in bounded memory; its pieces count as one line in
// positions.  `line` stays valid until the next call of get_with_fill.
//
// Internal entities are read straight from their replacement text as one
// line (their text has been normalised when it was declared, so nothing is
// translated); their positions are computed when a message asks for them.
#pragma once

#include "xmldoc/parser/charset.h"
#include "xmldoc/parser/stdio16.h"

// The distinguished value get returns at the end of an entity (and at every
// get after it).
enum { XEOE = -999 };

typedef enum entity_type { ET_external, ET_internal } EntityType;
typedef enum markup_language { ML_xml, ML_nsgml, ML_unspecified } MarkupLanguage;
typedef enum standalone_value { SDD_unspecified, SDD_no, SDD_yes, SDD_enum_count } StandaloneDeclaration;

struct notation_definition;  // declared with the DTD model

typedef struct entity *Entity;
struct entity {
    // Common: all strings are owned by the entity (salloc'd) and freed with it.
    const Char *name;  // null for the document entity and the DTD subsets
    EntityType type;
    CharacterEncoding encoding;  // preset, detected or declared
    Entity next;                 // for entity lists

    // Internal entities.
    const Char *text;          // replacement text
    Entity parent;             // internal: entity in which it was defined; external: the referring entity
    int line_offset;           // line of the definition in `parent` (0-based), -1 unknown
    int line1_char_offset;     // character of the definition on that line (0-based)
    int matches_parent_text;   // text is a verbatim part of the parent: positions map onto it
    int is_internal_subset;    // the internal DTD subset

    // External entities.
    const char8 *systemid;
    const char8 *publicid;
    struct notation_definition *notation;  // unparsed entities
    char8 *url;                // resolved URL, cached by EntityURL
    const char8 *base_url;     // set by EntitySetBaseURL; else the URL
    int catalogs_consulted;    // the URL is the catalogs' choice, or they had none

    // What the entity's declarations said.
    MarkupLanguage ml_decl;
    const char8 *version_decl;
    CharacterEncoding encoding_decl;
    StandaloneDeclaration standalone_decl;
    const char8 *ddb_filename;  // from "<?VYL DDB name 0>"
};

// A description for messages: the URL of an external entity, or "<string>"
// / "internal entity \"name\"" for internal ones.  Returns text owned by
// the entity or static text.
const char8 *EntityDescription(Entity e);
// Resolves the system identifier against the parent's base URL (or the
// default base) once and caches the result; null on failure.
const char8 *EntityURL(Entity e);
// Copies `url`; 0 on success, -1 on allocation failure.
int EntitySetBaseURL(Entity e, const char8 *url);
// The base URL for identifiers inside `e`: the one set, else its URL; for
// internal entities the parent's.
const char8 *EntityBaseURL(Entity e);

typedef struct input_source *InputSource;
struct input_source {
    Entity entity;
    FILE16 *file16;  // null for internal entities

    // Current line: line[next] is the next character; next == line_length
    // means the line is used up.
    const Char *line;
    int line_length;
    int next;

    int seen_eoe;    // the last get returned XEOE
    int read_error;  // an I/O error ended the entity

    // Growable buffer for lines that cross the read buffer's end.
    Char *line_buf;
    size_t line_buf_alloc;
    int line_was_cut;       // the current line is a piece: the next one continues it
    long line_char_base;    // characters of the line before the current piece

    // Read buffer (inbuf_alloc bytes) with its fill and position.
    unsigned char *inbuf;
    int inbuf_alloc;
    int inbuf_start;
    int inbuf_end;
    int at_eof;  // the stream has no more data

    long bytes_before_current_line;  // offset of line[0] in the entity
    long bytes_before_next_line;     // offset of the byte after the line
    int line_number;                 // 0-based, -1 when unknown (after SourceSeek)
    int last_was_cr;                 // the current line ended with a carriage return
    int not_read_yet;                // nothing read yet (first line not started)
    int owns_entity;                 // the entity was made by SourceFrom* and is freed with the source

    InputSource parent;  // the next (outer) source
};

// An input source on `e`: internal entities read their text; external ones
// are opened with url_open at their URL.  Null on failure (reported).
InputSource EntityOpen(Entity e);
// Sources on an already open stream.  The entity (an external entity whose
// system identifier is `description`) is made here and freed by SourceClose;
// a description without "/" gets the current directory as base URL.
InputSource SourceFromStream(const char8 *description, FILE *file);
InputSource SourceFromFILE16(const char8 *description, FILE16 *file16);
// file16 may be null for an internal entity.  Null on allocation failure.
InputSource NewInputSource(Entity e, FILE16 *file16);
// Closes the stream (and frees the entity made by SourceFrom*).  0 or -1.
int SourceClose(InputSource s);

// Byte offset of the next character in the entity.
long SourceTell(InputSource s);
// Moves to byte `offset`, drops the current line; the line number becomes
// unknown.  0 or -1.
int SourceSeek(InputSource s, long offset);
// Entity and byte offset of the next character.
void SourcePosition(InputSource s, Entity *entity, long *byte_offset);
// 1: *line / *charnum give the 0-based line and character of the next
// character; 0: they give where the internal entity was defined; -1: nothing
// is known.
int SourceLineAndChar(InputSource s, int *line, int *charnum);

// Looks at the first bytes and sets the entity's encoding (see input.cpp);
// a byte order mark is skipped.  An encoding preset on the entity is kept.
void determine_character_encoding(InputSource s);

// Reads the next line and returns its first character, or XEOE.
int get_with_fill(InputSource s);

// The next character (0..255) or XEOE.
inline int get(InputSource s) {
    return s->next < s->line_length ? (unsigned char)s->line[s->next++] : get_with_fill(s);
}
// Steps back over the character last returned by get (XEOE included).
inline void unget(InputSource s) {
    if (s->seen_eoe)
        s->seen_eoe = 0;
    else
        s->next--;
}
// 1 when the source is at its end (the next get returns XEOE).
int at_eoe(InputSource s);
