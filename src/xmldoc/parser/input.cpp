// Input sources: line reading with carriage-return handling, encoding
// detection, positions for messages, and entity URLs.
//
// Reading keeps one invariant: bytes_before_next_line is the entity offset
// of inbuf[inbuf_start], the first byte not yet handed out.  A new line is
// cut at the first newline or carriage return in the buffer and handed out
// in place.  When no terminator is in the buffer, the partial line is moved
// to the front and the buffer refilled; only a line longer than the whole
// buffer is gathered in the growable line buffer.  A carriage return is
// never taken as a line end while it is the last byte of the buffer, so the
// newline that may follow it is always seen with it and dropped at once:
// SourceTell is then exact at every position, also right after a CRLF.
#include "xmldoc/parser/input.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "xmldoc/parser/catalog.h"
#include "xmldoc/parser/string16.h"
#include "xmldoc/parser/url.h"
#include "xmldoc/std/memory.h"
#include "xmldoc/std/qx-safe.h"

enum { INBUF_SIZE = 65536 };
// Longest piece gathered while no '>' or blank offers a place to cut.
const size_t kLongestPiece = size_t(1) << 20;
enum { ERR_CHARACTER_ENCODING = 41 };

static const Char empty_line[1] = {0};

// ---- Entities -------------------------------------------------------------

const char8 *EntityURL(Entity e) {
    if (e->url)
        return e->url;
    if (e->type == ET_internal)
        return e->parent ? EntityURL(e->parent) : nullptr;
    if (!e->systemid)
        return nullptr;
    const char8 *base = e->parent ? EntityBaseURL(e->parent) : nullptr;
    e->url = url_merge(e->systemid, base, nullptr, nullptr, nullptr, nullptr);
    return e->url;
}

const char8 *EntityDescription(Entity e) {
    if (e->url)
        return e->url;
    if (e->type == ET_external)
        return e->systemid ? e->systemid : "<unknown>";
    if (e->parent)
        return EntityDescription(e->parent);
    return e->name ? e->name : "<unknown>";
}

int EntitySetBaseURL(Entity e, const char8 *url) {
    char8 *copy = nullptr;
    if (url && !(copy = strdup8(url)))
        return -1;
    sfree(const_cast<char8 *>(e->base_url));
    e->base_url = copy;
    return 0;
}

const char8 *EntityBaseURL(Entity e) {
    if (e->base_url)
        return e->base_url;
    if (e->type == ET_internal)
        return e->parent ? EntityBaseURL(e->parent) : nullptr;
    return EntityURL(e);
}

static Entity new_stream_entity(const char8 *description) {
    Entity e = static_cast<Entity>(salloc(sizeof(struct entity)));
    if (!e)
        return nullptr;
    std::memset(e, 0, sizeof *e);
    e->type = ET_external;
    e->encoding = CE_unknown;
    e->line_offset = -1;
    e->ml_decl = ML_unspecified;
    e->encoding_decl = CE_unknown;
    e->standalone_decl = SDD_unspecified;
    e->systemid = strdup8(description);
    if (!e->systemid) {
        sfree(e);
        return nullptr;
    }
    if (!std::strchr(description, '/'))
        e->base_url = default_base_url();
    return e;
}

// Frees an entity made by new_stream_entity, with what the parser recorded in it.
static void free_stream_entity(Entity e) {
    sfree(const_cast<char8 *>(e->systemid));
    sfree(const_cast<char8 *>(e->base_url));
    sfree(e->url);
    sfree(const_cast<char8 *>(e->version_decl));
    sfree(const_cast<char8 *>(e->ddb_filename));
    sfree(e);
}

// ---- Sources --------------------------------------------------------------

InputSource NewInputSource(Entity e, FILE16 *file16) {
    InputSource s = static_cast<InputSource>(salloc(sizeof(struct input_source)));
    if (!s)
        return nullptr;
    std::memset(s, 0, sizeof *s);
    s->entity = e;
    s->file16 = file16;
    if (!file16) {
        // Internal entity: its text is the one line.
        s->line = e->text ? e->text : empty_line;
        s->line_length = static_cast<int>(std::strlen(s->line));
        return s;
    }
    s->inbuf = static_cast<unsigned char *>(salloc(INBUF_SIZE));
    if (!s->inbuf) {
        sfree(s);
        return nullptr;
    }
    s->inbuf_alloc = INBUF_SIZE;
    s->line = empty_line;
    s->not_read_yet = 1;
    return s;
}

// A local copy that a catalog names for the entity becomes its URL (and so
// the base of what it refers to).  A relative system identifier is looked up
// as written and as resolved.
static void resolve_through_catalogs(Entity e) {
    if (e->catalogs_consulted || (!e->publicid && !e->systemid))
        return;
    e->catalogs_consulted = 1;
    char8 *found = CatalogResolve(e->publicid, e->systemid);
    if (!found && e->systemid && !std::strchr(e->systemid, ':')) {
        const char8 *merged = EntityURL(e);  // cached in e->url
        if (merged)
            found = CatalogResolve(nullptr, merged);
    }
    if (found) {
        sfree(e->url);
        e->url = found;
    }
}

InputSource EntityOpen(Entity e) {
    if (e->type == ET_internal)
        return NewInputSource(e, nullptr);
    resolve_through_catalogs(e);
    const char8 *url = EntityURL(e);
    if (!url)
        return nullptr;
    FILE16 *f = url_open(url, nullptr, "r", nullptr);
    if (!f)
        return nullptr;
    InputSource s = NewInputSource(e, f);
    if (!s)
        Fclose(f);
    return s;
}

InputSource SourceFromFILE16(const char8 *description, FILE16 *file16) {
    Entity e = new_stream_entity(description);
    if (!e)
        return nullptr;
    InputSource s = NewInputSource(e, file16);
    if (!s) {
        free_stream_entity(e);
        return nullptr;
    }
    s->owns_entity = 1;
    return s;
}

InputSource SourceFromStream(const char8 *description, FILE *file) {
    FILE16 *f = MakeFILE16FromFILE(file, "r");
    if (!f)
        return nullptr;
    InputSource s = SourceFromFILE16(description, f);
    if (!s)
        Fclose(f);
    return s;
}

int SourceClose(InputSource s) {
    int r = 0;
    if (s->file16 && Fclose(s->file16) < 0)
        r = -1;
    sfree(s->inbuf);
    sfree(s->line_buf);
    if (s->owns_entity)
        free_stream_entity(s->entity);
    sfree(s);
    return r;
}

// ---- Reading --------------------------------------------------------------

// Appends to the read buffer; the bytes read, 0 at the end, -1 on error.
static int fill(InputSource s) {
    int n = Readu(s->file16, s->inbuf + s->inbuf_end, s->inbuf_alloc - s->inbuf_end);
    if (n < 0) {
        QXSTD_eprintf("I/O error on stream <%s>, ignore further errors\n", EntityDescription(s->entity));
        s->read_error = 1;
        s->at_eof = 1;
        QXSTDError(ERR_CHARACTER_ENCODING, 1, __FILE__, __LINE__);
        return -1;
    }
    if (n == 0)
        s->at_eof = 1;
    s->inbuf_end += n;
    return n;
}

static void compact(InputSource s) {
    int n = s->inbuf_end - s->inbuf_start;
    if (s->inbuf_start > 0 && n > 0)
        std::memmove(s->inbuf, s->inbuf + s->inbuf_start, static_cast<size_t>(n));
    s->inbuf_start = 0;
    s->inbuf_end = n;
}

void determine_character_encoding(InputSource s) {
    Entity e = s->entity;
    if (!s->file16 || e->encoding != CE_unknown)
        return;
    while (s->inbuf_end - s->inbuf_start < 4 && !s->at_eof) {
        compact(s);
        fill(s);
    }
    const unsigned char *b = s->inbuf + s->inbuf_start;
    int n = s->inbuf_end - s->inbuf_start;
    int skip = 0;
    if (n >= 2 && b[0] == 0xFE && b[1] == 0xFF)
        e->encoding = CE_UTF_16B, skip = 2;
    else if (n >= 2 && b[0] == 0xFF && b[1] == 0xFE)
        e->encoding = CE_UTF_16L, skip = 2;
    else if (n >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF)
        e->encoding = CE_UTF_8, skip = 3;
    else if (n >= 4 && b[0] == 0x00 && b[1] == 0x3C && b[2] == 0x00 && b[3] == 0x3F)
        e->encoding = CE_UTF_16B;
    else if (n >= 4 && b[0] == 0x3C && b[1] == 0x00 && b[2] == 0x3F && b[3] == 0x00)
        e->encoding = CE_UTF_16L;
    else
        e->encoding = CE_unspecified_ascii_superset;
    s->inbuf_start += skip;
    s->bytes_before_next_line += skip;
    s->bytes_before_current_line = s->bytes_before_next_line;
}

// `cut`: the line goes on in the next piece.
static void start_line(InputSource s, const Char *line, int length, int skipped, bool cut = false) {
    if (s->line_was_cut) {
        s->line_char_base += s->line_length;
    } else {
        s->line_char_base = 0;
        if (!s->not_read_yet && s->line_number >= 0 && s->line_number < INT_MAX)
            s->line_number++;
    }
    s->line_was_cut = cut;
    s->not_read_yet = 0;
    s->bytes_before_current_line = s->bytes_before_next_line;
    s->bytes_before_next_line += length + skipped;
    s->line = line;
    s->line_length = length;
    s->next = 0;
}

// The line [b, last] lies in the read buffer.
static void take_line_in_place(InputSource s, unsigned char *b, unsigned char *last) {
    int length = static_cast<int>(last - b) + 1;
    int skipped = 0;
    s->last_was_cr = *last == '\r';
    if (s->last_was_cr) {
        *last = '\n';
        if (last + 1 < s->inbuf + s->inbuf_end && last[1] == '\n')
            skipped = 1;
    }
    s->inbuf_start += length + skipped;
    start_line(s, reinterpret_cast<const Char *>(b), length, skipped);
}

static unsigned char *find_line_end(unsigned char *b, unsigned char *e) {
    auto *lf = static_cast<unsigned char *>(std::memchr(b, '\n', static_cast<size_t>(e - b)));
    auto *cr = static_cast<unsigned char *>(std::memchr(b, '\r', static_cast<size_t>((lf ? lf : e) - b)));
    return cr ? cr : lf;
}

// The last '>' or blank in [b, e): a piece of a long line may end with it,
// since no name, reference or delimiter goes on past either.  Null when
// there is none.
static unsigned char *find_cut(unsigned char *b, unsigned char *e) {
    size_t n = static_cast<size_t>(e - b);
    auto *gt = static_cast<unsigned char *>(memrchr(b, '>', n));
    auto *blank = static_cast<unsigned char *>(memrchr(gt ? gt + 1 : b, ' ', static_cast<size_t>(e - (gt ? gt + 1 : b))));
    return blank ? blank : gt;
}

// Where a piece that reached the longest length is cut in a run without
// '>' or blank, in [b, e) (the current fill; `gathered` bytes of the piece
// are in the line buffer already): at the latest near the limit, not after a
// byte that may start a delimiter, and never inside a UTF-8 sequence (a run
// of delimiter bytes is still cut).  Null when this fill offers no such
// place; the piece then takes the fill and the next one is tried.
static unsigned char *force_cut(InputSource s, unsigned char *b, unsigned char *e, size_t gathered) {
    size_t room = kLongestPiece > gathered ? kLongestPiece - gathered : 0;
    unsigned char *limit = b + std::min(room, static_cast<size_t>(e - b) - 1);
    unsigned char *lowest = gathered ? b : b + 1;  // a piece is never empty
    auto before = [&](unsigned char *p) -> unsigned char {
        return p > b ? p[-1] : s->line_buf[gathered - 1];
    };
    auto whole = [&](unsigned char *p) { return (*p & 0xC0) != 0x80 && before(p) < 0xC0; };
    for (unsigned char *p = limit; p >= lowest && limit - p < 16; --p)
        if (whole(p) && !std::strchr("<&]-?!/", before(p)))
            return p;
    for (unsigned char *p = limit; p >= lowest && limit - p < 4; --p)
        if (whole(p))
            return p;
    return nullptr;
}

// A line longer than the read buffer, gathered in the line buffer up to its
// end, up to a place to cut it, or up to the longest piece.
static bool take_long_line(InputSource s) {
    size_t length = 0;
    bool cut = false;
    for (;;) {
        unsigned char *b = s->inbuf + s->inbuf_start, *e = s->inbuf + s->inbuf_end;
        unsigned char *stop = find_line_end(b, e);
        unsigned char *end = stop ? stop + 1 : e;
        if (!stop) {
            if (unsigned char *c = find_cut(b, e)) {
                end = c + 1;
                cut = true;
            } else if (length + static_cast<size_t>(e - b) > kLongestPiece) {
                if (unsigned char *c = force_cut(s, b, e, length)) {
                    end = c;
                    cut = true;
                }
            }
        }
        size_t n = static_cast<size_t>(end - b);
        if (length + n > s->line_buf_alloc) {
            size_t want = s->line_buf_alloc ? s->line_buf_alloc : size_t(INBUF_SIZE);
            while (want < length + n)
                want *= 2;
            Char *grown = static_cast<Char *>(srealloc(s->line_buf, want));
            if (!grown) {
                s->read_error = 1;
                s->at_eof = 1;
                return false;
            }
            s->line_buf = grown;
            s->line_buf_alloc = want;
        }
        std::memcpy(s->line_buf + length, b, n);
        length += n;
        s->inbuf_start += static_cast<int>(n);
        if (stop || cut)
            break;
        s->inbuf_start = s->inbuf_end = 0;
        if (s->at_eof || fill(s) <= 0)
            break;
    }
    if (cut) {
        s->last_was_cr = 0;
        start_line(s, s->line_buf, static_cast<int>(length), 0, true);
        return true;
    }
    int skipped = 0;
    s->last_was_cr = s->line_buf[length - 1] == '\r';
    if (s->last_was_cr) {
        s->line_buf[length - 1] = '\n';
        if (s->inbuf_start == s->inbuf_end && !s->at_eof) {
            s->inbuf_start = s->inbuf_end = 0;
            fill(s);
        }
        if (s->inbuf_start < s->inbuf_end && s->inbuf[s->inbuf_start] == '\n') {
            s->inbuf_start++;
            skipped = 1;
        }
    }
    start_line(s, s->line_buf, static_cast<int>(length), skipped);
    return true;
}

// Makes the next line current; false at the end of the entity (the old
// line stays, so that unget still works).
static bool next_line(InputSource s) {
    for (;;) {
        if (s->inbuf_start == s->inbuf_end) {
            if (s->at_eof)
                return false;
            s->inbuf_start = s->inbuf_end = 0;
            fill(s);
            continue;
        }
        unsigned char *b = s->inbuf + s->inbuf_start, *e = s->inbuf + s->inbuf_end;
        unsigned char *stop = find_line_end(b, e);
        bool cr_at_buffer_end = stop && *stop == '\r' && stop + 1 == e && !s->at_eof;
        if (stop && !cr_at_buffer_end) {
            take_line_in_place(s, b, stop);
            return true;
        }
        if (s->at_eof) {
            take_line_in_place(s, b, e - 1);
            return true;
        }
        if (s->inbuf_start > 0) {
            compact(s);
            fill(s);
            continue;
        }
        if (s->inbuf_end < s->inbuf_alloc) {  // a short read: there is room for more
            fill(s);
            continue;
        }
        // A full buffer and no line end: a piece up to a place to cut, in place.
        if (unsigned char *cut = find_cut(b, e)) {
            s->last_was_cr = 0;
            int length = static_cast<int>(cut - b) + 1;
            s->inbuf_start += length;
            start_line(s, reinterpret_cast<const Char *>(b), length, 0, true);
            return true;
        }
        return take_long_line(s);
    }
}

int get_with_fill(InputSource s) {
    if (s->next < s->line_length)
        return static_cast<unsigned char>(s->line[s->next++]);
    if (s->file16 && !s->read_error) {
        if (s->not_read_yet)
            determine_character_encoding(s);
        if (next_line(s))
            return static_cast<unsigned char>(s->line[s->next++]);
    }
    s->seen_eoe = 1;
    return XEOE;
}

int at_eoe(InputSource s) {
    int c = get(s);
    unget(s);
    return c == XEOE;
}

// ---- Positions ------------------------------------------------------------

long SourceTell(InputSource s) {
    if (s->next < s->line_length)
        return s->bytes_before_current_line + s->next;
    return s->bytes_before_next_line + (s->file16 ? 0 : s->line_length);
}

int SourceSeek(InputSource s, long offset) {
    if (!s->file16) {
        if (offset < 0 || offset > s->line_length)
            return -1;
        s->next = static_cast<int>(offset);
        s->seen_eoe = 0;
        return 0;
    }
    if (offset < 0 || Fseek(s->file16, offset, SEEK_SET) < 0)
        return -1;
    s->inbuf_start = s->inbuf_end = 0;
    s->at_eof = 0;
    s->read_error = 0;
    s->seen_eoe = 0;
    s->last_was_cr = 0;
    s->not_read_yet = 0;
    s->line = empty_line;
    s->line_length = s->next = 0;
    s->line_was_cut = 0;
    s->line_char_base = 0;
    s->bytes_before_current_line = s->bytes_before_next_line = offset;
    s->line_number = -1;
    return 0;
}

void SourcePosition(InputSource s, Entity *entity, long *byte_offset) {
    *entity = s->entity;
    *byte_offset = SourceTell(s);
}

int SourceLineAndChar(InputSource s, int *line, int *charnum) {
    Entity e = s->entity;
    if (s->file16) {
        if (s->line_number < 0)
            return -1;
        long c = s->line_char_base + s->next;
        *line = s->line_number;
        *charnum = c < INT_MAX ? static_cast<int>(c) : INT_MAX;
        return 1;
    }
    if (e->line_offset < 0)
        return -1;
    if (!e->matches_parent_text) {
        *line = e->line_offset;
        *charnum = e->line1_char_offset;
        return 0;
    }
    int newlines = 0, column = 0;
    for (int i = 0; i < s->next; i++) {
        if (s->line[i] == '\n')
            newlines++, column = 0;
        else
            column++;
    }
    *line = e->line_offset + newlines;
    *charnum = (newlines == 0 ? e->line1_char_offset : 0) + column;
    return 1;
}
