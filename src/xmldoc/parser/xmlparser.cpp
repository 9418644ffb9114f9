// The parser's engine: creation and flags, the source stack, the main
// dispatch, character data, tags and attributes, references, comments,
// processing instructions, CDATA sections, the document type declaration,
// the XML and VYL declarations, and the error and warning messages.
//
// The hot loops (character data, attribute values, comments) scan the
// current line of the innermost source directly and copy whole runs into the
// text buffer; only markup characters and line ends leave the fast path.
// Nothing here recurses over the document's structure: open elements live
// on a growable stack and entities on the source stack, both bounded by
// settings (ParserLimits) so that hostile input gives an error, not a crash.
#include "xmldoc/parser/xmlparser.h"

#include <cctype>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define QX_HAVE_AVX2_PATH 1
#endif
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "xmldoc/api/doctype.h"
#include "xmldoc/parser/ctype16.h"
#include "xmldoc/parser/stdio16.h"
#include "xmldoc/parser/string16.h"
#include "xmldoc/parser/url.h"
#include "xmldoc/parser/xmlparser_internal.h"
#include "xmldoc/std/memory.h"
#include "xmldoc/std/qx-safe.h"

// Indexed by the type of a bit, so the strings must stay in the order of the enum constants.
const char8 *const XBitTypeName[XBIT_enum_count] = {
    "dtd", "start", "empty", "end", "eof", "pcdata", "pi", "comment", "cdsect", "error", "warning",
    "none"};

namespace {

// Positive, so that it cannot be confused with 0 (a bit is ready) or -1 (error). parse answers it
// by going round its loop again.
enum { CONTINUE = 1 };  // internal result: nothing to return yet, go on parsing

// A flag that is not listed starts switched off, among them FoldCase, ValidateDocument,
// ProcessNamespaces and StrictUndefinedEntities. ParserSetFlag changes single bits later.
const unsigned int DefaultFlags =
    (1u << ResolveCharReferences) | (1u << ResolveEntityReferences) |
    (1u << PiEndsWithQuestionMark) | (1u << AllowSlashEmptyTags) | (1u << BuiltinEntities) |
    (1u << QuotedValuesOnly) | (1u << CollapseValueWhitespace) | (1u << DeliverComments) |
    (1u << WarnRedeclarations) | (1u << ReadDoctypeSubsets) | (1u << XmlSyntaxExternalIds) |
    (1u << XmlContentChecks) | (1u << TrackOpenElements) | (1u << StrictLessThan);

// Bytes that end the fast run in character data, attribute values,
// comments and CDATA sections: markup characters, and characters that are
// not legal XML characters.  The second table of each pair also stops at
// bytes from 0x80 up, so that a UTF-8 source can check their sequences.
unsigned char pcdata_stop[2][256];
unsigned char attr_stop[2][256];
unsigned char comment_stop[2][256];
unsigned char cdata_stop[2][256];
// Name characters; the second table leaves bytes from 0x80 up to the UTF-8
// check.
unsigned char name_char[2][256];
// Set by init_parser as its last step, after the tables and the predefined entities exist.
int initialised = 0;
// Found out once in build_tables. The AVX2 function must not be called while this is false,
// because the processor may lack its instructions.
bool use_avx2 = false;  // the processor runs the AVX2 text skip

#if defined(QX_HAVE_AVX2_PATH)
// The 32-byte ASCII skip of skip_plain_text with one 256-bit compare per
// block; stops at the first block holding a stop or a byte from 0x80 up.
__attribute__((target("avx2"))) int skip_ascii_blocks_avx2(const Char *line, int i, int n) {
    const __m256i amp = _mm256_set1_epi8('&'), lt = _mm256_set1_epi8('<'), rb = _mm256_set1_epi8(']');
    const __m256i space = _mm256_set1_epi8(0x20);
    while (i + 32 <= n) {
        __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(line + i));
        // The compare with the space is a signed one: bytes from 0x80 up count as negative and so
        // fall below 0x20 together with the control characters. One compare thus finds both kinds.
        __m256i stop = _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(x, amp), _mm256_cmpeq_epi8(x, lt)),
                                       _mm256_or_si256(_mm256_cmpeq_epi8(x, rb), _mm256_cmpgt_epi8(space, x)));
        // The block is not searched for the exact place. i stays at its start, and the narrower
        // loops of skip_plain_text find the byte.
        if (_mm256_movemask_epi8(stop)) break;
        i += 32;
    }
    return i;
}
#endif

void build_tables() {
#if defined(QX_HAVE_AVX2_PATH)
    __builtin_cpu_init();
    use_avx2 = __builtin_cpu_supports("avx2");
#endif
    for (int utf8 = 0; utf8 < 2; utf8++)
        for (int c = 0; c < 256; c++) {
            // Common to the four stop tables: a byte that is not a legal XML character and, in the
            // UTF-8 half, any byte from 0x80 up. Line ends are legal and so do not stop character
            // data, comments or CDATA sections.
            bool stop = !(xml_char_map[c] & xml_legal) || (utf8 && c >= 0x80);
            pcdata_stop[utf8][c] = stop || c == '<' || c == '&' || c == ']';
            // Both quotes stop the scan because one table serves values in either kind.
            // parse_attribute_value then decides whether the quote closes the value. Tab and line
            // ends stop it as they may have to become spaces.
            attr_stop[utf8][c] = stop || c == '<' || c == '&' || c == '\'' || c == '"' || c == '\t' ||
                                 c == '\n' || c == '\r';
            comment_stop[utf8][c] = stop || c == '-';
            cdata_stop[utf8][c] = stop || c == ']';
            name_char[utf8][c] = (xml_char_map[c] & xml_namechar) && !(utf8 && c >= 0x80);
        }
}

inline int peek_next(InputSource s) { return peek_next_char(s); }
inline int load(InputSource s) { return load_next_char(s); }

// Skips to the first byte that may end a run of character data: a byte
// below 0x20, '&', '<' or ']' (the byte loop after it decides exactly).
// Sixteen bytes at a time with SSE2, else eight with word arithmetic.
//
// With Utf8 the bytes skipped are checked too.  Two-byte characters
// (U+0080 to U+07FF, every one an XML character) are recognised sixteen
// bytes at a time from the masks of their lead and continuation bytes,
// without a branch; at any other byte from 0x80 up the skip stops, at the
// start of its sequence, and the byte loop checks it.
template <bool Utf8>
inline int skip_plain_text(const Char *line, int i, int n) {
#if defined(__SSE2__)
    const __m128i amp = _mm_set1_epi8('&'), lt = _mm_set1_epi8('<'), rb = _mm_set1_epi8(']');
    // The largest control byte. The maximum of a byte and 0x1f equals 0x1f exactly when the byte
    // is at most 0x1f, which gives the unsigned compare that SSE2 does not offer directly.
    const __m128i ctl = _mm_set1_epi8(0x1f);
    // As signed bytes, continuation bytes 0x80..0xBF lie below 0xC0 and the
    // leads of two-byte characters 0xC2..0xDF between 0xC1 and 0xE0.
    const __m128i c0 = _mm_set1_epi8((char)0xc0), c1 = _mm_set1_epi8((char)0xc1), e0 = _mm_set1_epi8((char)0xe0);
    unsigned pending = 0;  // the block before ended with a lead byte
    // Most text is ASCII without a stop: 32 bytes at a time, with one signed
    // compare for both the control bytes and the bytes from 0x80 up.
    const __m128i space = _mm_set1_epi8(0x20);
#if defined(QX_HAVE_AVX2_PATH)
    // The call is made only when at least two full 32-byte blocks remain. Whatever it leaves is
    // taken up by the loops below from the same i.
    if (use_avx2 && i + 64 <= n) i = skip_ascii_blocks_avx2(line, i, n);
#endif
    while (i + 32 <= n) {
        __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(line + i));
        __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i *>(line + i + 16));
        __m128i sx = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, amp), _mm_cmpeq_epi8(x, lt)),
                                  _mm_or_si128(_mm_cmpeq_epi8(x, rb), _mm_cmplt_epi8(x, space)));
        __m128i sy = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(y, amp), _mm_cmpeq_epi8(y, lt)),
                                  _mm_or_si128(_mm_cmpeq_epi8(y, rb), _mm_cmplt_epi8(y, space)));
        // A stop or a byte from 0x80 up somewhere in the 32 bytes ends this loop, even in a source
        // that is not checked as UTF-8. The 16-byte loop then looks at the same bytes again in
        // more detail.
        if (_mm_movemask_epi8(_mm_or_si128(sx, sy))) break;
        i += 32;
    }
    while (i + 16 <= n) {
        __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(line + i));
        __m128i stop = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, amp), _mm_cmpeq_epi8(x, lt)),
                                    _mm_or_si128(_mm_cmpeq_epi8(x, rb), _mm_cmpeq_epi8(_mm_max_epu8(x, ctl), ctl)));
        unsigned mask = (unsigned)_mm_movemask_epi8(stop);
        if (Utf8) {
            unsigned high = (unsigned)_mm_movemask_epi8(x);
            unsigned cont = (unsigned)_mm_movemask_epi8(_mm_cmplt_epi8(x, c0));
            unsigned lead = (unsigned)_mm_movemask_epi8(_mm_and_si128(_mm_cmpgt_epi8(x, c1), _mm_cmplt_epi8(x, e0)));
            // Two conditions must hold: a byte from 0x80 up is a continuation or a two-byte lead,
            // and continuations stand exactly one place after leads. With such a character at
            // bytes 3 and 4, lead is 0x08, cont 0x10 and high 0x18, so both differences are 0. In
            // the test below, a first stop at bit 5 gives the range mask 0x3f, bits 0 to 5;
            // without a stop the range is all sixteen.
            unsigned bad = (((cont | lead) ^ high) | (cont ^ ((lead << 1) | pending))) & 0xffffu;
            // Only the bytes up to the first stop count (all sixteen
            // without one); a lead just before the stop lacks its
            // continuation.
            if (bad && (bad & ((((mask & (0u - mask)) << 1) - 1) & 0xffffu))) return i - (int)pending;
            // A lead in byte 15 has its continuation in the next block, where pending stands for
            // bit 0 of the expected continuations. If that block turns out bad, the result steps
            // back by one so that the sequence is looked at from its lead.
            pending = lead >> 15;
        }
        if (mask) return i + __builtin_ctz(mask);
        i += 16;
    }
    // The last full block ended with a lead byte whose continuation has not been seen. Going back
    // one byte leaves the whole character to the check in the byte loop.
    if (Utf8 && pending) return i - 1;
#endif
    const std::uint64_t ones = 0x0101010101010101ULL, high = 0x8080808080808080ULL;
    while (i + 8 <= n) {
        std::uint64_t w;
        std::memcpy(&w, line + i, 8);
        std::uint64_t a = w ^ (ones * '&'), b = w ^ (ones * '<'), c = w ^ (ones * ']');
        // Each term sets the top bit of a byte that is below 0x20 or equal to one of the three
        // characters: after the exclusive or an equal byte is 0, and subtracting 1 borrows into
        // its top bit. A borrow can mark a neighbouring byte too, which does no harm, since the
        // word is only tested as a whole and the caller looks at the single bytes.
        std::uint64_t stop = ((w - ones * 0x20) & ~w) | ((a - ones) & ~a) | ((b - ones) & ~b) | ((c - ones) & ~c);
        if (Utf8) stop |= w;
        if (stop & high) break;
        i += 8;
    }
    return i;
}

// Frees the values as well as the records. The definitions are not touched, since they belong to
// the DTD model.
void free_attributes(Attribute a) {
    while (a) {
        Attribute next = a->next;
        std::free(a->value);
        std::free(a);
        a = next;
    }
}

// The count matters because the chain runs on through parent into the bindings of the enclosing
// elements. Only the innermost count entries belong to the caller; freeing further would take
// namespaces away from elements still open.
void free_bindings(NamespaceBinding b, int count) {
    while (b && count-- > 0) {
        NamespaceBinding parent = b->parent;
        std::free(const_cast<Char *>(b->prefix));
        std::free(b);
        b = parent;
    }
}

// Forgets the pointers without freeing anything, so whatever the bit owned must have been released
// or handed on before. The entity and byte offset keep their values.
void clear_bit(XBit bit) {
    bit->type = XBIT_none;
    bit->error_message = nullptr;
    bit->pcdata_chars = nullptr;
    bit->pi_chars = nullptr;
    bit->element_definition = nullptr;
    bit->ns_element_definition = nullptr;
    bit->attributes = nullptr;
    bit->ns_dict = nullptr;
    bit->nsc = 0;
}

// Compared by address and not by name, so an entity that a document declares under the name "lt"
// is not taken for the built-in one.
bool is_predefined(Entity e) {
    for (Entity x = predefined_list; x; x = x->next)
        if (x == e) return true;
    return false;
}

void vformat(char8 *buffer, const char8 *format, va_list args) {
    Vsnprintf(buffer, ErrorBufferSize, InternalCharacterEncoding, format, args);
}

}  // namespace

Entity predefined_list = nullptr;

// ---------------------------------------------------------------- messages

const char8 *escape(int c) {
    // Four buffers are used in turn, so that one message can show up to four characters. A result
    // is overwritten by the fourth call after it and must be used before that.
    static char8 buffers[4][16];
    static int which = 0;
    char8 *b = buffers[which++ & 3];
    if (c == XEOE)
        std::strcpy(b, "<EOE>");
    else if (c == ' ')
        std::strcpy(b, "<space>");
    else if (c > 32 && c < 127) {
        b[0] = (char8)c;
        b[1] = 0;
    } else
        std::snprintf(b, 16, "<0x%x>", c >= 0 ? (unsigned)c : (unsigned)(c & 0xffff));
    return b;
}

int cut_name_length(Parser p, const Char *name, int length, int max) {
    if (length <= max) return length;
    // name[n] is the first byte to be left out. While it is a continuation byte the cut would
    // split a character, so it moves back to the lead: with max 50 and a two-byte character at
    // bytes 49 and 50 the result is 49.
    int n = max;
    // Never end inside a multi-byte UTF-8 sequence.
    while (n > 0 && ((unsigned char)name[n] & 0xc0) == 0x80) n--;
    return n;
}

// Returns -1 so that callers can write "return error(...)". Afterwards the state is PS_error and
// the next parse gives an eof bit. The message lives in the parser's one error buffer, so a later
// error replaces it.
int error(Parser p, const char8 *format, ...) {
    va_list args;
    va_start(args, format);
    vformat(PRIV(p)->error_buffer, format, args);
    va_end(args);
    p->xbit.type = XBIT_error;
    p->xbit.error_message = PRIV(p)->error_buffer;
    // The state is kept before it is overwritten, because ParserPerrorTo needs it to tell whether
    // the trouble came up at the end of the prolog or of the body.
    PRIV(p)->error_state = p->state;
    p->state = PS_error;
    return -1;
}

static int deliver_warning(Parser p) {
    // A warning travels in a bit of its own, so that p->xbit, which may be half filled at this
    // moment, is not disturbed. That bit and its message are valid during the callback only.
    struct xbit bit;
    clear_bit(&bit);
    bit.type = XBIT_warning;
    bit.error_message = PRIV(p)->warning_buffer;
    if (p->source) {
        long offset = 0;
        SourcePosition(p->source, &bit.entity, &offset);
        bit.byte_offset = offset;
    } else {
        bit.entity = nullptr;
        bit.byte_offset = 0;
    }
    if (p->warning_callback)
        p->warning_callback(&bit, p->callback_arg);
    else
        ParserPerror(p, &bit);
    // The result is 0, so a warning lets the parse go on. Callers that test warn() for a negative
    // value merely treat it in the same way as error().
    return 0;
}

int warn(Parser p, const char8 *format, ...) {
    va_list args;
    va_start(args, format);
    vformat(PRIV(p)->warning_buffer, format, args);
    va_end(args);
    return deliver_warning(p);
}

int validity_error(Parser p, const char8 *format, ...) {
    va_list args;
    va_start(args, format);
    // The flag picks both the buffer and the outcome. Reported as a warning, the problem returns 0
    // and the caller continues; as an error, it stops the parser as error() does.
    char8 *buffer = FLAG(p, ValidityIsError) ? PRIV(p)->error_buffer : PRIV(p)->warning_buffer;
    vformat(buffer, format, args);
    va_end(args);
    if (!FLAG(p, ValidityIsError)) return deliver_warning(p);
    p->xbit.type = XBIT_error;
    p->xbit.error_message = buffer;
    PRIV(p)->error_state = p->state;
    p->state = PS_error;
    return -1;
}

void ParserPerrorTo(FILE16 *out, Parser p, XBit bit) {
    Fprintf(out, "%s: %s\n", bit->type == XBIT_warning ? "Warning" : "Error",
            bit->error_message ? bit->error_message : "");
    // An error bit is reported as of the state the parser was in when it
    // stopped.
    int state = p->state == PS_error && bit->type == XBIT_error ? PRIV(p)->error_state : p->state;
    // Problems of the final checks have no useful position in the text, so the message names the
    // end of the prolog or body instead of listing the open entities.
    if (state == PS_validate_dtd || state == PS_validate_final) {
        Fprintf(out, " (detected at end of %s of document %s)\n",
                state == PS_validate_final ? "body" : "prolog",
                p->document_entity ? EntityDescription(p->document_entity) : "");
        return;
    }
    // Goes from the innermost source outwards, so that the report shows where the trouble is first
    // and then where each entity around it was being read. Lines and characters are counted from 0
    // and shown from 1.
    for (InputSource s = p->source; s; s = s->parent) {
        if (s->entity->name)
            Fprintf(out, " in entity \"%S\"", s->entity->name);
        else
            Fprintf(out, " in unnamed entity");
        int line = 0, charnum = 0;
        switch (SourceLineAndChar(s, &line, &charnum)) {
        case 1: Fprintf(out, " at line %d char %d of", line + 1, charnum + 1); break;
        case 0: Fprintf(out, " defined at line %d char %d of", line + 1, charnum + 1); break;
        default: Fprintf(out, " defined in"); break;
        }
        Fprintf(out, " %s\n", EntityDescription(s->entity));
    }
}

void ParserPerror(Parser p, XBit bit) { ParserPerrorTo(Stderr, p, bit); }

// ---------------------------------------------------------------- buffers

int text_grow(Parser p, int extra) {
    // The sum is formed as a long, so that it cannot overflow before it is compared with the
    // largest int. With 250 bytes used, 300 more and a buffer of 256, want is 550 and the size
    // doubles to 512 and then 1024.
    long want = (long)p->pbufnext + extra;
    long size = p->pbufsize ? p->pbufsize : 256;
    if (want > 0x7fffffffL)
        return error(p, "Text of more than %ld bytes in one piece is not supported", 0x7fffffffL);
    while (size < want) size *= 2;
    // The last doubling can reach 2^31, one more than pbufsize can hold, so it is cut back. The
    // largest permitted want still fits.
    if (size > 0x7fffffffL) size = 0x7fffffffL;
    // The old buffer stays in p->pbuf when srealloc fails, so it is still there for FreeParser to
    // release.
    Char *n = static_cast<Char *>(srealloc(p->pbuf, size));
    if (!n) return error(p, "System error");
    p->pbuf = n;
    p->pbufsize = (int)size;
    return 0;
}

// Takes n bytes and adds a NUL; s need not end in one. The copy belongs to the caller.
Char *copy_chars(const Char *s, int n) {
    Char *c = static_cast<Char *>(salloc(n + 1));
    if (!c) return nullptr;
    std::memcpy(c, s, n);
    c[n] = 0;
    return c;
}

Char *text_copy(Parser p) {
    // The buffer does not exist before the first text is added, so an empty comment or value at
    // the very start is copied from "".
    Char *c = copy_chars(p->pbuf ? p->pbuf : "", p->pbufnext);
    if (!c) error(p, "System error");
    return c;
}

// The name buffer: names are copied (and folded) here.
static int name_store(Parser p, const Char *s, int n) {
    static_assert(sizeof(Char) == 1, "8-bit characters");
    // One byte more than the name is needed for the NUL. The size starts at 64 and doubles: a name
    // of 70 bytes needs 71 and gets 128.
    if (n + 1 > p->save_pbufsize) {
        int size = p->save_pbufsize ? p->save_pbufsize : 64;
        while (size < n + 1) size *= 2;
        Char *b = static_cast<Char *>(srealloc(p->save_pbuf, size));
        if (!b) return error(p, "System error");
        p->save_pbuf = b;
        p->save_pbufsize = size;
    }
    if (FLAG(p, FoldCase))
        for (int i = 0; i < n; i++) p->save_pbuf[i] = (Char)Toupper((unsigned char)s[i]);
    else
        std::memcpy(p->save_pbuf, s, n);
    p->save_pbuf[n] = 0;
    // p->name points into the shared buffer, so it holds only until the next name is read. Callers
    // that need the name for longer copy it first.
    p->name = p->save_pbuf;
    p->namelen = n;
    return 0;
}

// ---------------------------------------------------------------- UTF-8 characters

// Reports the sequence u at line[i]; the position is just after its bytes.
static int utf8_error(Parser p, InputSource s, int i, const Utf8Char &u, const char8 *where) {
    // Moving past the bad bytes makes the position in the report point just behind them. The parse
    // does not resume from there, since an error ends it.
    s->next = i + u.length;
    if (u.fault == Utf8Ok) return error(p, "Illegal character %s %s", escape((int)u.code), where);
    // Room for the four bytes a sequence can have; a byte from 0x80 up is printed as six
    // characters, for example "<0xc3>".
    char8 bytes[4 * 7 + 1];
    int used = 0;
    for (int k = 0; k < u.length; k++)
        used += std::snprintf(bytes + used, sizeof bytes - used, "<0x%x>", (unsigned)(unsigned char)s->line[i + k]);
    return error(p, "Malformed UTF-8 sequence %s (%s) %s", bytes, utf8_fault_text(u.fault), where);
}

__attribute__((noinline, cold)) int report_utf8_char(Parser p, InputSource s, int i, const char8 *where) {
    // The decoder sees only what is left of the current line, so a sequence cut off by the end of
    // the line is reported as truncated.
    Utf8Char u = utf8_decode(s->line + i, s->line_length - i);
    if (u.fault == Utf8Ok && xml_legal_code(u.code)) return u.length;
    return utf8_error(p, s, i, u, where);
}

int take_utf8_char(Parser p, InputSource s, const char8 *where, bool store) {
    // The caller has already read the first byte with get, so the character starts one position
    // back. s->next is set behind the whole character only after it has been checked and, if
    // wanted, stored.
    int i = s->next - 1;
    int k = check_utf8_char(p, s, i, where);
    if (k < 0) return -1;
    if (store && text_add(p, s->line + i, k) < 0) return -1;
    s->next = i + k;
    return 0;
}

// Scans line[i..n) up to the first byte that `stop` marks, checking the
// UTF-8 characters on the way when the source is UTF-8: the index of that
// byte (or n), or -1 after an error.
static inline int scan_run(Parser p, InputSource s, int i, const unsigned char *stop, bool utf8,
                           const char8 *where) {
    const Char *line = s->line;
    int n = s->line_length;
    for (;;) {
        while (i < n && !stop[(unsigned char)line[i]]) i++;
        // A byte below 0x80 here is one that the caller must deal with. From 0x80 up it was only a
        // halt for checking, and a good character lets the scan go on behind it. Callers must pass
        // the half of the stop table that belongs to utf8.
        if (!utf8 || i == n || (unsigned char)line[i] < 0x80) return i;
        int k = check_utf8_char(p, s, i, where);
        if (k < 0) return -1;
        i += k;
    }
}

bool utf8_name_start_at(const Char *line, int i, int n) {
    Utf8Char u = utf8_decode(line + i, n - i);
    return u.fault == Utf8Ok && xml_namestart_code(u.code);
}

// Takes a name character out of a finished, NUL-terminated value instead of out of a source line.
// *length tells the caller how far to move on, and it is 1 when the character is refused as
// malformed.
static bool value_name_class(Parser p, const Char *v, int *length, bool start) {
    int c = (unsigned char)*v;
    *length = 1;
    if (c < 0x80 || !checks_utf8(p)) return start ? is_namestart(c) : is_namechar(c);
    // A sequence is at most four bytes; the NUL ends one early (it is not a
    // continuation byte), so nothing past it is read.
    Utf8Char u = utf8_decode(v, 4);
    if (u.fault != Utf8Ok) return false;
    *length = u.length;
    return start ? xml_namestart_code(u.code) : xml_namechar_code(u.code);
}

bool value_name_start(Parser p, const Char *v, int *length) { return value_name_class(p, v, length, true); }
bool value_name_char(Parser p, const Char *v, int *length) { return value_name_class(p, v, length, false); }

// The end of the name characters from line[i] on, or -1 after an error (a
// malformed sequence).
static inline int name_chars_end(Parser p, InputSource s, int i) {
    const Char *line = s->line;
    int n = s->line_length;
    bool utf8 = checks_utf8(p);
    const unsigned char *name = name_char[utf8];
    for (;;) {
        while (i < n && name[(unsigned char)line[i]]) i++;
        // Three ways to stop without an error: the source is not checked as UTF-8, the line is at
        // its end, or an ASCII character that is not a name character was met. Anything else is a
        // character from 0x80 up and is judged by its code point.
        if (!utf8 || i == n || (unsigned char)line[i] < 0x80) return i;
        Utf8Char u = utf8_decode(line + i, n - i);
        if (u.fault != Utf8Ok) return utf8_error(p, s, i, u, "in name");
        if (!xml_namechar_code(u.code)) return i;
        i += u.length;
    }
}

// A printable form of the character c found at s->line[s->next]: a UTF-8
// character is shown by its code point.
static const char8 *escape_next(Parser p, InputSource s, int c) {
    // Must be called after the character was put back, as s->next has to point at it. The compare
    // with c guards against the end of the entity and against a position that no longer matches;
    // then the plain form is used.
    if (c >= 0x80 && checks_utf8(p) && s->next < s->line_length && (unsigned char)s->line[s->next] == c) {
        Utf8Char u = utf8_decode(s->line + s->next, s->line_length - s->next);
        if (u.fault == Utf8Ok) return escape((int)u.code);
    }
    return escape(c);
}

// Whether the current source is read as checked UTF-8: an entity of an XML
// document whose encoding is UTF-8 or undeclared; an internal entity is
// read as the external entity it was defined in.  nSGML documents keep the
// 8-bit behaviour.
static void note_source_encoding(Parser p) {
    bool on = false;
    InputSource s = p->source;
    // Worked out again whenever the current source or its encoding changes. An internal entity
    // takes the answer of the external one it was defined in, and an entity without such a parent,
    // like a predefined one, takes the document's.
    if (s && !(p->document_entity && p->document_entity->ml_decl == ML_nsgml)) {
        Entity e = s->entity;
        while (e && e->type == ET_internal) e = e->parent;
        on = e ? e->encoding == CE_UTF_8 || e->encoding == CE_unspecified_ascii_superset : PRIV(p)->utf8 != 0;
    }
    PRIV(p)->check_utf8 = on;
}

// ---------------------------------------------------------------- reading

int skip_whitespace(Parser p) {
    InputSource s = p->source;
    int count = 0;
    for (;;) {
        // Spaces within the line are counted without a call for each. Only at the end of the line
        // does get fetch the next one, whose first character is then judged like the rest.
        while (s->next < s->line_length && is_ws((unsigned char)s->line[s->next])) {
            s->next++;
            count++;
        }
        if (s->next < s->line_length) return count;
        int c = get(s);
        // The end of the entity is put back like any other character and no source is popped, so
        // the whitespace counted lies within one entity.
        if (c == XEOE || !is_ws(c)) {
            unget(s);
            return count;
        }
        count++;
    }
}

int expect(Parser p, int expected, const char8 *where) {
    int c = get(p->source);
    if (c == expected) return 0;
    // Put back before the message is made, so that the position is that of the unexpected
    // character and escape_next can decode it in full.
    unget(p->source);
    char8 e[2] = {(char8)expected, 0};
    return error(p, "Expected %s %s, but got %s", e, where, escape_next(p, p->source, c));
}

int require_whitespace(Parser p, const char8 *where) {
    if (skip_whitespace(p) > 0) return 0;
    return error(p, "Expected whitespace %s", where);
}

int looking_at(Parser p, const char8 *text) {
    InputSource s = p->source;
    // Makes sure that the line has a character to look at. At the end of the entity the answer is
    // no, and nothing is consumed.
    if (load(s) == XEOE) return 0;
    int n = (int)std::strlen(text);
    // The text has to lie completely in the current line. The position moves only after a full
    // match, so callers can try several texts one after another.
    if (s->line_length - s->next < n) return 0;
    const Char *l = s->line + s->next;
    bool fold = FLAG(p, FoldCase);
    for (int i = 0; i < n; i++) {
        int c = (unsigned char)l[i];
        // A space in the pattern stands for one whitespace character of any kind: "<?xml " also
        // matches when a tab follows the "l".
        if (text[i] == ' ') {
            if (!is_ws(c)) return 0;
        } else if (fold ? Toupper(c) != Toupper((unsigned char)text[i]) : c != (unsigned char)text[i])
            return 0;
    }
    s->next += n;
    return 1;
}

// The end of the name that starts at line[start] in a UTF-8 source, by
// the XML 1.0 name classes; -1 after an error.
static int utf8_name_end(Parser p, InputSource s, int start, const char8 *where) {
    const Char *line = s->line;
    int n = s->line_length;
    int i = start + 1;
    // A first byte from 0x80 up must form a character that may start a name; the wider class of
    // name characters applies only from the second character on. An ASCII first byte was already
    // tested by parse_name.
    if ((unsigned char)line[start] >= 0x80) {
        Utf8Char u = utf8_decode(line + start, n - start);
        if (u.fault != Utf8Ok) return utf8_error(p, s, start, u, where);
        if (!xml_namestart_code(u.code)) return error(p, "Expected name, but got %s %s", escape((int)u.code), where);
        i = start + u.length;
    }
    return name_chars_end(p, s, i);
}

int parse_name(Parser p, const char8 *where) {
    InputSource s = p->source;
    int c = load(s);
    if (!is_namestart(c)) {
        get(s);
        unget(s);
        return error(p, "Expected name, but got %s %s", escape(c), where);
    }
    const Char *line = s->line;
    int start = s->next, i = start + 1, n = s->line_length;
    // Bytes from 0x80 up count as name characters here; a UTF-8 source
    // then looks at the characters they make.
    unsigned seen = (unsigned)c;
    while (i < n && is_namechar((unsigned char)line[i])) seen |= (unsigned char)line[i++];
    // seen is the OR of all bytes of the name, so one test tells whether any is from 0x80 up.
    // Plain ASCII names skip the decoding, and the others are measured again from their start,
    // since the true end may come earlier.
    if ((seen & 0x80) && checks_utf8(p)) {
        i = utf8_name_end(p, s, start, where);
        if (i < 0) return -1;
    }
    s->next = i;
    return name_store(p, line + start, i - start);
}

int parse_nmtoken(Parser p, const char8 *where) {
    InputSource s = p->source;
    int c = load(s);
    // Unlike a name, this token may begin with any name character, such as a digit or a hyphen.
    // Its first character is tested apart so that an empty token gets a message of its own.
    if (c < 0x80 || !checks_utf8(p)) {
        if (!is_namechar(c)) return error(p, "Expected nmtoken value, but got %s %s", escape(c), where);
    } else {
        int at = s->next;
        Utf8Char u = utf8_decode(s->line + at, s->line_length - at);
        if (u.fault != Utf8Ok) return utf8_error(p, s, at, u, where);
        if (!xml_namechar_code(u.code))
            return error(p, "Expected nmtoken value, but got %s %s", escape((int)u.code), where);
    }
    int start = s->next;
    int i = name_chars_end(p, s, start);
    if (i < 0) return -1;
    s->next = i;
    return name_store(p, s->line + start, i - start);
}

// The character range of XML 1.0: tab, line feed and carriage return below 0x20, no surrogates,
// and neither 0xfffe nor 0xffff.
static bool valid_xml_code(unsigned long v) {
    return v == 0x9 || v == 0xa || v == 0xd || (v >= 0x20 && v <= 0xd7ff) ||
           (v >= 0xe000 && v <= 0xfffd) || (v >= 0x10000 && v <= 0x10ffff);
}

// Expects a code that valid_xml_code has accepted, so the last form is used for at most 0x10ffff.
// For example 0xe9 is below 0x800 and gives 0xc3 0xa9, and 0x20ac gives 0xe2 0x82 0xac.
static int utf8_encode(unsigned long v, Char *out) {
    if (v < 0x80) {
        out[0] = (Char)v;
        return 1;
    }
    if (v < 0x800) {
        out[0] = (Char)(0xc0 | (v >> 6));
        out[1] = (Char)(0x80 | (v & 0x3f));
        return 2;
    }
    if (v < 0x10000) {
        out[0] = (Char)(0xe0 | (v >> 12));
        out[1] = (Char)(0x80 | ((v >> 6) & 0x3f));
        out[2] = (Char)(0x80 | (v & 0x3f));
        return 3;
    }
    out[0] = (Char)(0xf0 | (v >> 18));
    out[1] = (Char)(0x80 | ((v >> 12) & 0x3f));
    out[2] = (Char)(0x80 | ((v >> 6) & 0x3f));
    out[3] = (Char)(0x80 | (v & 0x3f));
    return 4;
}

// After "&#": reads the digits and ";" and gives the character's bytes in
// out (up to 4; *outlen 0 when the reference is dropped).
int parse_character_reference(Parser p, Char *out, int *outlen, int expand) {
    InputSource s = p->source;
    int base = 10;
    int c = get(s);
    if (c == 'x') {
        base = 16;
        c = get(s);
    }
    unsigned long value = 0;
    int digits = 0;
    // The end of the entity is no digit either and lands in the error branch, so a reference has
    // to be complete within the entity it begins in.
    while (c != ';') {
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else {
            unget(s);
            return error(p, "Illegal character %s in base-%d character reference", escape(c), base);
        }
        // The value stops growing once it is beyond the Unicode range, while the remaining digits
        // are still read. A reference with hundreds of digits therefore cannot wrap round to a
        // valid character.
        if (value <= 0x10ffff) value = value * base + d;
        digits++;
        c = get(s);
    }
    if (digits == 0) {
        unget(s);
        return error(p, "Illegal character %s in base-%d character reference", escape(c), base);
    }
    *outlen = 0;
    bool ok;
    // The encoding of the document decides what a reference may name. With UTF-8 that is any XML
    // character, written as one to four bytes; otherwise the value has to fit in one byte and be
    // legal in the 8-bit table.
    if (PRIV(p)->utf8)
        ok = valid_xml_code(value);
    else
        ok = value <= 255 && (xml_char_map[value] & xml_legal);
    unsigned shown = value > 0x10ffff ? 0x110000u : (unsigned)value;
    // Unless the flag for strict references is set, the character is dropped with a warning:
    // *outlen is 0 by now, so the caller adds nothing to its text.
    if (!ok) {
        if (FLAG(p, StrictCharReferences))
            return error(p, "0x%x is not a valid 8-bit XML character", shown);
        return warn(p, "0x%x is not a valid 8-bit XML character; ignored", shown);
    }
    if (PRIV(p)->utf8)
        *outlen = utf8_encode(value, out);
    else {
        out[0] = (Char)value;
        *outlen = 1;
    }
    (void)expand;
    return 0;
}

// ---------------------------------------------------------------- sources

int ParserPush(Parser p, InputSource source);

// Counts the document's own source too, so the result is 1 while no entity is being read.
static int source_count(Parser p) {
    int n = 0;
    for (InputSource s = p->source; s; s = s->parent) n++;
    return n;
}

// Bytes read so far from the document and its external entities: what
// entity expansion is measured against.
static long input_bytes_read(Parser p) {
    // Sources that are closed had their size added by ParserPop; those still open are asked for
    // their position. Internal entities have no file and add nothing, since their text is
    // expansion and not input.
    long n = PRIV(p)->closed_external_bytes;
    for (InputSource s = p->source; s; s = s->parent)
        if (s->file16) n += SourceTell(s);
    return n;
}

// Refuses the expansion of an internal entity when the replacement text read
// so far passes the absolute limit, or (beyond a floor) the allowed multiple
// of the input read.
static int check_expansion(Parser p, Entity e) {
    struct parser_limits &lim = PRIV(p)->limits;
    // The length is added at each opening, also when the entity has been expanded before. Nested
    // entities that multiply each other are thus counted by what they would produce, before their
    // text is read.
    long expanded = PRIV(p)->expanded_bytes += (long)std::strlen(e->text ? e->text : "");
    if (lim.max_entity_expansion_bytes > 0 && expanded > lim.max_entity_expansion_bytes)
        return error(p,
                     "Entity expansion exceeds %ld characters (entity \"%S\"); "
                     "stopped to prevent amplification",
                     lim.max_entity_expansion_bytes, e->name);
    if (lim.max_expansion_ratio > 0 && expanded > lim.expansion_ratio_floor) {
        long input = input_bytes_read(p);
        // Dividing the output avoids a product that could overflow. With a ratio of 10, 3000000
        // expanded characters need at least 300000 bytes of input: 299999 bytes are refused,
        // 300000 pass.
        if (expanded / lim.max_expansion_ratio > input)
            return error(p,
                         "Entity expansion of %ld characters from %ld bytes of input exceeds %d "
                         "times the input (entity \"%S\"); stopped to prevent amplification",
                         expanded, input, lim.max_expansion_ratio, e->name);
    }
    return 0;
}

int push_entity(Parser p, Entity e, int parameter, const char8 *where) {
    (void)where;
    if (e->notation) return error(p, "Illegal reference to unparsed entity \"%S\"", e->name);
    // Compares with the entities being read at this moment. Using an entity twice in a row is
    // fine, because its first source is closed by then; meeting it inside its own text, directly
    // or through others, would never end.
    for (InputSource s = p->source; s; s = s->parent)
        if (s->entity == e) return error(p, "Recursive reference to entity \"%S\"", e->name);
    struct parser_limits &lim = PRIV(p)->limits;
    // The document's source is part of the count, so a limit of 64 lets 64 entities be open on top
    // of it and refuses the next. A limit of 0 switches the test off.
    if (lim.max_entity_depth > 0 && source_count(p) > lim.max_entity_depth)
        return error(p, "Entity references nested more than %d deep", lim.max_entity_depth);
    InputSource s;
    if (e->type == ET_internal) {
        if (!is_predefined(e) && check_expansion(p, e) < 0) return -1;
        s = EntityOpen(e);
    } else {
        // Only external entities go to the application's opener, which can fetch them from
        // wherever it likes. Without one they are opened in the same way as internal ones.
        s = p->entity_opener ? p->entity_opener(e, p->callback_arg) : EntityOpen(e);
    }
    if (!s) return error(p, "Couldn't open entity %S, %s", e->name, EntityDescription(e));
    // Noted before ParserPush, which links the source in even when it then returns an error.
    // ParserPop compares with the top of pe_sources to know when to count the depth down again.
    if (parameter) {
        PRIV(p)->pe_sources.push_back(s);
        p->external_pe_depth++;
    }
    return ParserPush(p, s);
}

// XML declaration: after "<?xml" and one whitespace character.
static int parse_xml_declaration(Parser p) {
    InputSource s = p->source;
    Entity e = s->entity;
    bool strict = FLAG(p, XmlDeclarationChecks);
    // Listed in their required order. The index serves as a rank for the order test and as the
    // place in values, whose strings belong to this function until the end.
    static const char8 *const names[3] = {"version", "encoding", "standalone"};
    char8 *values[3] = {nullptr, nullptr, nullptr};
    int last = -1;
    int result = 0;
    for (;;) {
        int ws = skip_whitespace(p);
        if (looking_at(p, "?>")) break;
        // The whitespace before the first attribute was read with "<?xml ", so it is asked for
        // only between attributes.
        if (last >= 0 && ws == 0) {
            result = error(p, "Expected whitespace after attribute in XML declaration");
            break;
        }
        if (parse_name(p, "in XML declaration") < 0) {
            result = -1;
            break;
        }
        int which = -1;
        for (int i = 0; i < 3; i++)
            if (FLAG(p, FoldCase) ? strcasecmp8(p->name, names[i]) == 0 : std::strcmp(p->name, names[i]) == 0)
                which = i;
        if (which < 0) {
            result = error(p, "Expected \"version\", \"encoding\" or \"standalone\" in XML declaration");
            break;
        }
        // Equal means a repetition, lower means out of order. When that is tolerated, a repeated
        // attribute replaces the earlier value, which is why the old string is freed below.
        if (which <= last) {
            if (strict) {
                result = error(p, "Misordered or repeated attributes in XML declaration");
                break;
            }
            warn(p, "Misordered or repeated attributes in XML declaration");
        }
        last = which;
        skip_whitespace(p);
        if (expect(p, '=', "after attribute name in XML declaration") < 0) {
            result = -1;
            break;
        }
        skip_whitespace(p);
        Char *value = nullptr;
        if (parse_string(p, "in XML declaration", LIT_plain, &value) < 0) {
            result = -1;
            break;
        }
        // Values are folded to upper case like names are, so the later comparisons have to accept
        // either case when the flag is set.
        if (FLAG(p, FoldCase))
            for (Char *v = value; *v; v++) *v = (Char)Toupper((unsigned char)*v);
        std::free(values[which]);
        values[which] = value;
    }
    // From here on each check runs only while result is 0. The first error is thus the one
    // reported, and the values are still freed in one place at the end.
    if (result == 0 && values[0]) {
        for (const Char *v = values[0]; *v; v++) {
            int c = (unsigned char)*v;
            if (!(c < 128 && (std::isalnum(c) || c == '-' || c == '.' || c == ':' || c == '_'))) {
                result = error(p, "Illegal character %s in version number", escape(c));
                break;
            }
        }
    }
    if (result == 0 && values[1]) {
        const Char *v = values[1];
        if (!((*v >= 'a' && *v <= 'z') || (*v >= 'A' && *v <= 'Z')))
            result = error(p, "Encoding name does not begin with letter");
        for (; result == 0 && *v; v++) {
            int c = (unsigned char)*v;
            if (!(c < 128 && (std::isalnum(c) || c == '-' || c == '.' || c == '_')))
                result = error(p, "Illegal character %s in encoding name", escape(c));
        }
        if (result == 0) {
            CharacterEncoding enc = FindEncoding(values[1]);
            CharacterEncoding use;
            if (enc == CE_unknown)
                result = error(p, "Unknown declared encoding %s", values[1]);
            else if (!EncodingsCompatible(e->encoding, enc, &use))
                result = error(p, "Declared encoding %s is incompatible with %s which was used to read it",
                               CharacterEncodingName[enc], CharacterEncodingName[e->encoding]);
            else {
                e->encoding_decl = enc;
                e->encoding = use;
            }
        }
    }
    StandaloneDeclaration sd = SDD_unspecified;
    if (result == 0 && values[2]) {
        if (strcasecmp8(values[2], "yes") == 0 && (FLAG(p, FoldCase) || std::strcmp(values[2], "yes") == 0))
            sd = SDD_yes;
        else if (strcasecmp8(values[2], "no") == 0 && (FLAG(p, FoldCase) || std::strcmp(values[2], "no") == 0))
            sd = SDD_no;
        else
            result = error(p, "Expected \"yes\" or \"no\" for standalone in XML declaration");
    }
    if (result == 0) {
        e->ml_decl = ML_xml;
        e->standalone_decl = sd;
        // The version string changes hands: the entity owns it now, and the null keeps the loop at
        // the end from freeing it.
        if (values[0]) {
            std::free(const_cast<char8 *>(e->version_decl));
            e->version_decl = values[0];
            values[0] = nullptr;
        }
        // The document entity and external entities have opposite rules. The document must give a
        // version and may say standalone; an external entity must give its encoding and may not
        // say standalone.
        if (e == p->document_entity) {
            p->standalone = sd;
            if (!e->version_decl) result = error(p, "XML declaration in document entity lacked version number");
        } else if (values[2])
            result = error(p, "Standalone attribute not allowed except in document entity");
        else if (!values[1])
            result = error(p, "Encoding declaration is required in text declaration");
    }
    for (auto *v : values) std::free(v);
    return result;
}

// VYL declaration: after "<?VYL ".
static int parse_vyl_declaration(Parser p) {
    InputSource s = p->source;
    // The accepted form is "DDB", a file name without whitespace, and "0>". The file name is
    // copied out because the line it stands in is replaced as reading goes on.
    if (!looking_at(p, "DDB ")) return error(p, "Expected \"DDB\" in VYL declaration");
    skip_whitespace(p);
    int start = s->next;
    while (s->next < s->line_length && !is_ws((unsigned char)s->line[s->next])) s->next++;
    if (s->next == start) return error(p, s->next >= s->line_length ? "EOE in VYL declaration" : "Syntax error in VYL declaration");
    Char *name = copy_chars(s->line + start, s->next - start);
    if (!name) return error(p, "System error");
    // The name ran to the end of the line without whitespace behind it, so the declaration cannot
    // be complete.
    if (s->next >= s->line_length) {
        std::free(name);
        return error(p, "EOE in VYL declaration");
    }
    if (skip_whitespace(p) == 0) {
        std::free(name);
        return error(p, "Syntax error in VYL declaration");
    }
    if (!looking_at(p, "0>")) {
        std::free(name);
        return error(p, load(s) == XEOE ? "EOE in VYL declaration" : "Expected \"0>\" at end of VYL declaration");
    }
    Entity e = s->entity;
    e->ml_decl = ML_nsgml;
    std::free(const_cast<char8 *>(e->ddb_filename));
    e->ddb_filename = name;
    // Such a document is read as plain 8-bit text. Leaving UTF-8 here also makes ParserPush switch
    // the UTF-8 handling of character references off.
    if (e->encoding == CE_UTF_8) e->encoding = CE_unspecified_ascii_superset;
    return 0;
}

int ParserPush(Parser p, InputSource source) {
    // The first source ever pushed makes its entity the document entity. The test on
    // document_entity keeps a later push onto an empty stack from replacing it.
    if (!p->source && !p->document_entity) p->document_entity = source->entity;
    // Linked in before anything is read, so that an error in the declaration is reported at its
    // place. It also means that the source stays on the stack when this function returns -1.
    source->parent = p->source;
    p->source = source;
    PRIV(p)->entity_depth++;
    Entity e = source->entity;
    // Internal entities carry no declaration and have no encoding of their own, so they are ready
    // at once.
    if (e->type != ET_external) {
        note_source_encoding(p);
        return 0;
    }
    determine_character_encoding(source);
    // Needed here because the declaration is already read with the UTF-8 check in force, and once
    // more at the end because the declaration may have changed the encoding.
    note_source_encoding(p);
    if (!EncodingIsAsciiSuperset(e->encoding))
        return error(p, "Unsupported character encoding %s", CharacterEncodingName[e->encoding]);
    int r = 0;
    // The setting is remembered, and it is put back before a declaration is parsed so that the
    // names inside follow the caller's choice. The upper-case form is the exception: it turns
    // folding on for good, whatever it was.
    bool fold_before = FLAG(p, FoldCase);
    // The declarations are recognised case-sensitively whatever FoldCase says.
    p->flags &= ~(1u << FoldCase);
    if (looking_at(p, "<?VYL ")) {
        if (fold_before) p->flags |= 1u << FoldCase;
        r = parse_vyl_declaration(p);
    } else if (looking_at(p, "<?xml ")) {
        if (fold_before) p->flags |= 1u << FoldCase;
        r = parse_xml_declaration(p);
    } else if (!FLAG(p, XmlDeclarationChecks) && looking_at(p, "<?XML ")) {
        p->flags |= 1u << FoldCase;
        warn(p, "Found <?XML instead of <?xml; switching to case-insensitive mode");
        r = parse_xml_declaration(p);
    } else if (fold_before)
        p->flags |= 1u << FoldCase;
    // The document entity alone decides this, so that character references come out in the same
    // form whatever entity they stand in.
    if (e == p->document_entity)
        PRIV(p)->utf8 = e->encoding == CE_UTF_8 || e->encoding == CE_unspecified_ascii_superset;
    note_source_encoding(p);
    return r;
}

void ParserPop(Parser p) {
    InputSource s = p->source;
    if (!s) return;
    p->source = s->parent;
    PRIV(p)->entity_depth--;
    // Only sources opened for parameter entities are on this list. The compare with its top keeps
    // other sources from lowering the depth.
    std::vector<InputSource> &pes = PRIV(p)->pe_sources;
    if (!pes.empty() && pes.back() == s) {
        pes.pop_back();
        p->external_pe_depth--;
    }
    // The position has to be taken before the source is closed. Without this sum the bytes of
    // finished external entities would be missing from the input that the expansion ratio is
    // measured against.
    if (s->file16) PRIV(p)->closed_external_bytes += SourceTell(s);
    SourceClose(s);
    note_source_encoding(p);
}

InputSource ParserRootSource(Parser p) {
    InputSource s = p->source;
    while (s && s->parent) s = s->parent;
    return s;
}

Entity ParserRootEntity(Parser p) {
    InputSource s = ParserRootSource(p);
    return s ? s->entity : nullptr;
}

// ---------------------------------------------------------------- literals

static int parse_reference_name(Parser p, int parameter, Entity *result) {
    if (parse_name(p, parameter ? "after % in parameter entity reference" : "after & in entity reference") < 0)
        return -1;
    if (expect(p, ';', parameter ? "after parameter entity name" : "after entity name") < 0) return -1;
    Entity e = FindEntityN(p->dtd, p->name, p->namelen, parameter);
    if (!e) {
        int n = cut_name_length(p, p->name, p->namelen, 50);
        // Parameter entities are stricter, as unknown declarations could change how the rest is
        // read. An unknown general entity is only warned about unless the flag asks for more.
        if (parameter || FLAG(p, StrictUndefinedEntities))
            return error(p, "Undefined%s entity %.*S", parameter ? " parameter" : "", n, p->name);
        if (warn(p, "Undefined%s entity %.*S", "", n, p->name) < 0) return -1;
        // Defined on the spot so that the reference survives expansion as text.
        int len = p->namelen;
        // Five bytes for "&#38;", the name, the semicolon and a NUL make len + 7. Read as content,
        // the character reference gives a literal ampersand, so "&foo;" comes out as the text
        // "&foo;". As the entity is now defined, later references find it.
        Char *text = static_cast<Char *>(salloc(len + 7));
        if (!text) return error(p, "System error");
        std::memcpy(text, "&#38;", 5);
        std::memcpy(text + 5, p->name, len);
        text[len + 5] = ';';
        text[len + 6] = 0;
        e = NewInternalEntityN(p->name, len, text, p->source->entity, -1, 0, 0);
        std::free(text);
        if (!e || !DefineEntity(p->dtd, e, 0)) return error(p, "System error");
    }
    *result = e;
    return 0;
}

int parse_string(Parser p, const char8 *where, int kind, Char **result) {
    // The source holding the opening quote is remembered: a quote inside the replacement text of
    // an entity is ordinary text, and the string may not end in another source than it began in.
    InputSource start = p->source;
    int quote = get(start);
    if (quote != '"' && quote != '\'') {
        unget(start);
        return error(p, "Expected quoted string %s, but got %s", where, escape(quote));
    }
    p->pbufnext = 0;
    for (;;) {
        InputSource s = p->source;
        int c = get(s);
        if (c == XEOE) {
            if (s == start) return error(p, "Quoted string goes past entity end");
            // The end of an entity that was referred to inside the string: reading goes on after
            // the reference, in the source below it.
            ParserPop(p);
            continue;
        }
        if (c == quote && s == start) break;
        if (kind == LIT_entity && c == '%') {
            // In the internal subset itself a parameter entity may not be used inside a
            // declaration. The depth is above 0 within the external subset and within parameter
            // entities, where it may.
            if (p->external_pe_depth == 0)
                return error(p, "PE ref not allowed here in internal subset");
            Entity e;
            if (parse_reference_name(p, 1, &e) < 0) return -1;
            if (push_entity(p, e, 1, where) < 0) return -1;
            continue;
        }
        if (kind == LIT_entity && c == '&') {
            // Character references are replaced at once, while general references below are copied
            // as they are. In an entity value "&#38;lt;" is therefore stored as "&lt;" and
            // expanded when the entity is used.
            if (peek_next(s) == '#') {
                get(s);
                Char bytes[4];
                int n;
                if (parse_character_reference(p, bytes, &n, 1) < 0) return -1;
                if (text_add(p, bytes, n) < 0) return -1;
                continue;
            }
            // General references stay as written (the name is checked).
            if (text_put(p, '&') < 0) return -1;
            if (parse_name(p, "after & in entity value") < 0) return -1;
            if (text_add(p, p->name, p->namelen) < 0) return -1;
            if (expect(p, ';', "after entity name") < 0) return -1;
            if (text_put(p, ';') < 0) return -1;
            continue;
        }
        // The literal for a public identifier is left out because its characters are limited to a
        // small ASCII set, checked further down with a message of its own.
        if (c >= 0x80 && checks_utf8(p) && kind != LIT_public) {
            if (take_utf8_char(p, s, where, true) < 0) return -1;
            continue;
        }
        if (!(char_class(c) & xml_legal)) return error(p, "Illegal character %s %s", escape(c), where);
        if (kind == LIT_public) {
            bool ok = (c < 128 && std::isalnum(c)) || std::strchr("-'()+,./:=?;!*#@$_% \r\n", c);
            if (!ok) return error(p, "Illegal character %s in public id", escape(c));
        }
        if (text_put(p, c) < 0) return -1;
    }
    *result = text_copy(p);
    return *result ? 0 : -1;
}

void normalise_tokens(Char *value) {
    // Works in place: out can never overtake in, since each step writes at most as much as it
    // reads. "  a   b " becomes "a b", with the spaces at both ends gone.
    Char *in = value, *out = value;
    while (*in == ' ') in++;
    while (*in) {
        if (*in == ' ') {
            while (*in == ' ') in++;
            if (*in) *out++ = ' ';
        } else
            *out++ = *in++;
    }
    *out = 0;
}

// A quoted attribute value (also default values in ATTLIST declarations).
int parse_attribute_value(Parser p, AttributeDefinition a, Char **result) {
    InputSource start = p->source;
    int quote = get(start);
    if (quote != '"' && quote != '\'') {
        unget(start);
        return error(p, "Expected quoted string %s, but got %s", "in attribute value", escape(quote));
    }
    bool collapse = FLAG(p, CollapseValueWhitespace);
    bool plain_amp = FLAG(p, PlainAmpersand);
    bool content_checks = FLAG(p, XmlContentChecks);
    p->pbufnext = 0;
    for (;;) {
        InputSource s = p->source;
        // Fast run over ordinary characters.
        bool utf8 = checks_utf8(p);
        // scan_run takes in everything that needs no decision, so the code below sees only the
        // characters in attr_stop. The run is added before the next get, which may replace the
        // line.
        int runstart = s->next;
        int i = scan_run(p, s, runstart, attr_stop[utf8], utf8, "in attribute value");
        if (i < 0) return -1;
        if (i > runstart && text_add(p, s->line + runstart, i - runstart) < 0) return -1;
        s->next = i;
        int c = get(s);
        if (c == XEOE) {
            if (s == start) return error(p, "Quoted string goes past entity end");
            ParserPop(p);
            continue;
        }
        // A quote closes the value only in the source that opened it. In an entity's text the same
        // character falls through to the switch and is added as text.
        if (c == quote && s == start) break;
        switch (c) {
        // Only whitespace that is written out is changed. One given by a reference such as "&#10;"
        // goes straight into the buffer further down and keeps its value.
        case '\t': case '\n': case '\r':
            if (text_put(p, collapse ? ' ' : c) < 0) return -1;
            continue;
        case '\'': case '"':
            if (text_put(p, c) < 0) return -1;
            continue;
        // This also catches a bare "<" in the text of an entity used in the value. The predefined
        // "lt" passes, because its text is a character reference whose result is added without
        // coming through here.
        case '<':
            if (content_checks) return error(p, "Illegal character '<' %s", "in attribute value");
            if (text_put(p, c) < 0) return -1;
            continue;
        case '&': {
            if (plain_amp) {
                if (text_put(p, c) < 0) return -1;
                continue;
            }
            if (peek_next(s) == '#') {
                // With references left alone, just the ampersand is added here; the "#" and the
                // digits follow as ordinary characters in the next run.
                if (!FLAG(p, ResolveCharReferences)) {
                    if (text_put(p, c) < 0) return -1;
                    continue;
                }
                get(s);
                Char bytes[4];
                int k;
                if (parse_character_reference(p, bytes, &k, 1) < 0) return -1;
                if (text_add(p, bytes, k) < 0) return -1;
                continue;
            }
            if (!FLAG(p, ResolveEntityReferences)) {
                if (text_put(p, c) < 0) return -1;
                continue;
            }
            Entity e;
            if (parse_reference_name(p, 0, &e) < 0) return -1;
            // An unparsed entity is let through this test on purpose: push_entity refuses it with
            // a message that fits better.
            if (e->type == ET_external && !e->notation && content_checks)
                return error(p, "Illegal reference to external entity");
            // The replacement text is read by this same loop, so references and whitespace inside
            // it get the same treatment. Its end is seen as XEOE and popped above.
            if (push_entity(p, e, 0, "in attribute value") < 0) return -1;
            continue;
        }
        default:
            if (!(char_class(c) & xml_legal)) return error(p, "Illegal character %s %s", escape(c), "in attribute value");
            if (text_put(p, c) < 0) return -1;
            continue;
        }
    }
    if (p->pbuf) p->pbuf[p->pbufnext] = 0;
    Char *v = text_copy(p);
    if (!v) return -1;
    // Types other than CDATA hold tokens, so outer and repeated spaces do not count. Without a
    // definition, when a is null, the value is left as it is.
    if (collapse && a && a->type != AT_cdata) normalise_tokens(v);
    *result = v;
    return 0;
}

// ---------------------------------------------------------------- comments and PIs

// After "<!--".  The text goes to the text buffer when `store` is set.
static int read_comment(Parser p, int store) {
    InputSource s = p->source;
    // With store off the text buffer is not touched at all. parse_pcdata depends on that when it
    // reads over a comment in the middle of a text it is collecting.
    if (store) p->pbufnext = 0;
    bool utf8 = checks_utf8(p);
    for (;;) {
        int runstart = s->next;
        int i = scan_run(p, s, runstart, comment_stop[utf8], utf8, "in comment");
        if (i < 0) return -1;
        if (store && i > runstart && text_add(p, s->line + runstart, i - runstart) < 0) return -1;
        s->next = i;
        int c = get(s);
        // Comments are not left through the end of an entity: they have to close in the source
        // where they opened.
        if (c == XEOE) return error(p, "EOE in comment");
        if (c == '-') {
            // Two hyphens must be followed directly by ">"; anything else, a third hyphen
            // included, is an error. A single hyphen is ordinary text.
            if (peek_next(s) == '-') {
                get(s);
                if (peek_next(s) == '>') {
                    get(s);
                    return 0;
                }
                return error(p, "-- in comment");
            }
            if (store && text_put(p, c) < 0) return -1;
            continue;
        }
        if (!(char_class(c) & xml_legal)) return error(p, "Illegal character %s in comment", escape(c));
        if (store && text_put(p, c) < 0) return -1;
    }
}

int parse_comment_body(Parser p, XBit bit) {
    if (read_comment(p, 1) < 0) return -1;
    bit->type = XBIT_comment;
    bit->pcdata_chars = text_copy(p);
    return bit->pcdata_chars ? 0 : -1;
}

// After "<?".
int parse_pi_body(Parser p, XBit bit) {
    InputSource s = p->source;
    if (parse_name(p, "after <?") < 0) return -1;
    Char *target = copy_chars(p->name, p->namelen);
    if (!target) return error(p, "System error");
    // Stored in the bit at once, so that the copy is released with the bit if one of the checks
    // below fails.
    bit->pcdata_chars = target;
    // A real declaration has been read by ParserPush before this point, so the name "xml" in any
    // case is out of place here. Longer names that merely begin with it are not affected.
    if (p->namelen == 3 && strncasecmp8(target, "xml", 3) == 0) {
        if (FLAG(p, XmlDeclarationChecks)) return error(p, "Misplaced or wrong-case xml declaration");
        if (!FLAG(p, QuietDeclarationPlacement) &&
            warn(p, "Misplaced or wrong-case xml declaration; treating as PI") < 0)
            return -1;
    }
    if (FLAG(p, ProcessNamespaces) && std::strchr(target, ':') && warn(p, "PI name %S contains colon", target) < 0)
        return -1;
    const char8 *end = FLAG(p, PiEndsWithQuestionMark) ? "?>" : ">";
    p->pbufnext = 0;
    // An instruction may consist of its name alone, and then needs no whitespace. The text is
    // delivered as an empty string in that case, not as null.
    if (!looking_at(p, end)) {
        if (skip_whitespace(p) == 0) return error(p, "Expected whitespace after PI name");
        int e0 = end[0];
        for (;;) {
            int c = get(s);
            if (c == XEOE) return error(p, "EOE in PI");
            // For the two-character end a "?" counts only with ">" after it. Then the second
            // character is read too; for the plain ">" there is nothing more to take.
            if (c == e0 && (end[1] == 0 || peek_next(s) == '>')) {
                if (end[1]) get(s);
                break;
            }
            if (c >= 0x80 && checks_utf8(p)) {
                if (take_utf8_char(p, s, "in PI", true) < 0) return -1;
                continue;
            }
            if (!(char_class(c) & xml_legal)) return error(p, "Illegal character %s in PI", escape(c));
            if (text_put(p, c) < 0) return -1;
        }
    }
    bit->pi_chars = text_copy(p);
    if (!bit->pi_chars) return -1;
    bit->type = XBIT_pi;
    return 0;
}

// ---------------------------------------------------------------- character data

// An attribute record for the tag being read: one of an earlier tag, or new.
static Attribute new_attribute_record(Parser p) {
    // A record that is used again still holds the definition, quoted flag and links of its earlier
    // tag. The caller has to set all of its fields.
    struct parser_private *pv = PRIV(p);
    if (Attribute a = pv->spare_attributes) {
        pv->spare_attributes = a->next;
        return a;
    }
    return static_cast<Attribute>(salloc(sizeof(struct attribute)));
}

// Null outside the root element, and also when open elements are not tracked, since the stack
// stays empty then.
static ElementDefinition open_element(Parser p) {
    return p->element_depth > 0 ? p->element_stack[p->element_depth - 1].definition : nullptr;
}

static bool validating(Parser p) { return FLAG(p, ValidateDocument); }

// The character that a reference to a predefined entity contributes to
// character data, as reading its replacement text would give it; -1 when
// the entity must be read as a source (any other entity, character
// references left as written, or the nesting limit reached, which
// push_entity reports).
static int predefined_char(Parser p, Entity e) {
    if (!is_predefined(e) || !FLAG(p, ResolveCharReferences) || !e->text) return -1;
    int limit = PRIV(p)->limits.max_entity_depth;
    // The same test as in push_entity. Returning -1 sends the reference there, so that this
    // shortcut does not hide an error that normal reading would give.
    if (limit > 0 && source_count(p) > limit) return -1;
    const Char *t = e->text;
    // Reads the decimal reference in the entity's text: "&#60;" gives v = 60, which is "<" as
    // plain text. The digits must be followed by ";" and the end of the string, and the result has
    // to be ASCII.
    if (t[0] == '&' && t[1] == '#') {
        int v = 0;
        for (t += 2; *t >= '0' && *t <= '9'; t++) v = v * 10 + (*t - '0');
        return *t == ';' && t[1] == 0 && v > 0 && v < 0x80 ? v : -1;
    }
    // A text of one ASCII character stands for itself, as with ">" or the quotes. A bare "&" or
    // "<" is excluded, since as replacement text it would be read as markup.
    return t[0] && !t[1] && (unsigned char)t[0] < 0x80 && t[0] != '&' && t[0] != '<' ? (unsigned char)t[0] : -1;
}

// The pcdata bit of the text chars[0, length).
static int deliver_pcdata(Parser p, const Char *chars, int length);

// "<!--" at line[i], read in place as part of the text (comments not delivered).
static bool skipped_comment_at(Parser p, const Char *line, int i, int n, bool join) {
    return join && !FLAG(p, DeliverComments) && i + 3 < n && line[i + 1] == '!' && line[i + 2] == '-' &&
           line[i + 3] == '-';
}

// Whether the '<' at line[i] starts markup that ends the text.
static bool markup_ends_text(Parser p, const Char *line, int i, int n, bool join) {
    // XEOE stands for a missing next character, so a "<" at the very end of the line does not
    // count as the start of markup here.
    int next = i + 1 < n ? (int)(unsigned char)line[i + 1] : (int)XEOE;
    return (name_start_at(p, line, i + 1, n) || next == '!' || next == '/' || next == '?') &&
           !skipped_comment_at(p, line, i, n, join);
}

// Character data from the current position (the first character is text).
static int parse_pcdata(Parser p) {
    // Whitespace between the parts of the prolog and after the body does not get here, because
    // parse skips it beforehand. What arrives in these states is real text.
    if (p->state == PS_prolog1 || p->state == PS_prolog2)
        return error(p, "Character data not allowed in prolog");
    if (p->state == PS_epilog) return error(p, "Character data not allowed after body");
    bool join = FLAG(p, JoinCharacterData);
    bool plain_amp = FLAG(p, PlainAmpersand);
    bool strict_lt = FLAG(p, StrictLessThan);
    bool checks = FLAG(p, XmlContentChecks);
    p->pbufnext = 0;
    for (;;) {
        // The source is fetched anew on each round, since references push sources and the end of
        // an entity pops them.
        InputSource s = p->source;
        int i = s->next, n = s->line_length;
        const Char *line = s->line;
        int runstart = i;
        if (checks_utf8(p)) {
            // Each character from 0x80 up is checked on the way.
            for (;;) {
                // After the fast skip the byte loop goes on to the exact stop. A row of characters
                // from 0x80 up is checked in the inner loop without returning to the skip in
                // between, which would halt at each of them.
                i = skip_plain_text<true>(line, i, n);
                while (i < n && !pcdata_stop[1][(unsigned char)line[i]]) i++;
                if (i == n || (unsigned char)line[i] < 0x80) break;
                do {
                    int k = check_utf8_char(p, s, i, "in pcdata");
                    if (k < 0) return -1;
                    i += k;
                } while (i < n && (unsigned char)line[i] >= 0x80);
            }
        } else {
            i = skip_plain_text<false>(line, i, n);
            while (i < n && !pcdata_stop[0][(unsigned char)line[i]]) i++;
        }
        // Taken when the text began in this run and markup follows on the same line. Not while
        // validating, because the test of element content further down reads the text buffer,
        // which this way leaves empty.
        if (i > runstart && p->pbufnext == 0 && i < n && line[i] == '<' && !validating(p) &&
            markup_ends_text(p, line, i, n, join)) {
            // The whole text is this run of the line: no copy into the buffer.
            s->next = i;
            return deliver_pcdata(p, line + runstart, i - runstart);
        }
        if (i > runstart && text_add(p, line + runstart, i - runstart) < 0) return -1;
        s->next = i;
        if (i == n) {
            // The limit is looked at only at the end of a line, so a piece can be longer than
            // asked for. The text must not be empty, or the same place would be reached again
            // without progress.
            long piece = PRIV(p)->limits.text_piece;
            if (piece > 0 && p->pbufnext >= piece) break;  // the rest comes in the next bit
            int c = get(s);
            if (c != XEOE) {
                unget(s);
                continue;
            }
            unget(s);
            // When texts are joined, the end of an entity does not end the text: reading goes on
            // after the reference. Otherwise the text stops here and parse pops the source.
            if (join && s->parent) {
                ParserPop(p);
                continue;
            }
            break;
        }
        int c = (unsigned char)line[i];
        int next = i + 1 < n ? (int)(unsigned char)line[i + 1] : (int)XEOE;
        if (c == '<') {
            if (name_start_at(p, line, i + 1, n) || next == '!' || next == '/' || next == '?') {
                // A comment that is not delivered leaves no gap: "a<!--x-->b" gives the one text
                // "ab". read_comment is told not to store, so what has been collected stays.
                if (skipped_comment_at(p, line, i, n, join)) {
                    s->next = i + 4;
                    if (read_comment(p, 0) < 0) return -1;
                    continue;
                }
                break;
            }
            // With the flag set a "<" that starts no markup ends the text, and parse hands it to
            // parse_markup, which reports the error. Without it the character is text.
            if (strict_lt) break;
            s->next = i + 1;
            if (text_put(p, c) < 0) return -1;
        } else if (c == '&') {
            if (plain_amp) {
                s->next = i + 1;
                if (text_put(p, c) < 0) return -1;
            } else if (next == '#') {
                s->next = i + 2;
                if (!FLAG(p, ResolveCharReferences)) {
                    if (text_add(p, "&#", 2) < 0) return -1;
                    continue;
                }
                Char bytes[4];
                int k;
                // A refused character that is only warned about gives k = 0, and the text goes on
                // as if the reference were not there.
                if (parse_character_reference(p, bytes, &k, 1) < 0) return -1;
                if (text_add(p, bytes, k) < 0) return -1;
            } else if (join && FLAG(p, ResolveEntityReferences)) {
                s->next = i + 1;
                Entity e;
                if (parse_reference_name(p, 0, &e) < 0) return -1;
                // For the built-in entities the character is added directly, which saves opening
                // and closing a source for each "&amp;". The other entities are pushed and read by
                // this loop.
                int k = predefined_char(p, e);
                if (k >= 0) {
                    if (text_put(p, k) < 0) return -1;
                    continue;
                }
                if (push_entity(p, e, 0, "in content") < 0) return -1;
            } else
                break;
        } else if (c == ']') {
            // The first of three brackets in "]]]>" passes, because the third character is not
            // ">"; the second one then meets the condition.
            if (checks && next == ']' && i + 2 < n && line[i + 2] == '>')
                return error(p, "Illegal character sequence ']]>' in pcdata");
            s->next = i + 1;
            if (text_put(p, c) < 0) return -1;
        } else {
            s->next = i + 1;
            return error(p, "Illegal character %s in pcdata", escape(c));
        }
    }
    // There may be nothing to deliver, for example when the text was just a character reference
    // that was dropped. CONTINUE makes parse go on instead of returning an empty text.
    if (p->pbufnext == 0) return CONTINUE;
    if (validating(p) && p->element_depth > 0) {
        ElementDefinition e = open_element(p);
        // An element declared empty may hold no text at all. One with element content may hold
        // whitespace between its children, so only a character that is not whitespace is a
        // problem.
        bool problem = e->type == CT_empty;
        if (e->type == CT_element)
            for (int k = 0; k < p->pbufnext && !problem; k++)
                if (!is_ws((unsigned char)p->pbuf[k])) problem = true;
        if (problem && validity_error(p, "PCDATA not allowed here") < 0) return -1;
    }
    return deliver_pcdata(p, p->pbuf, p->pbufnext);
}

// chars may point into the source line, which does not last, so the text is copied in either
// branch. The copy belongs to the bit, and a caller who wants to keep it takes it out of there.
static int deliver_pcdata(Parser p, const Char *chars, int length) {
    p->xbit.type = XBIT_pcdata;
    // Character data is the most frequent bit: reuse the string of an
    // earlier bit that the caller left to the parser.
    struct parser_private *pv = PRIV(p);
    // The size must exceed the length by at least one for the NUL. Once handed out, the string is
    // no longer the spare one, so it cannot be given away twice.
    if (pv->spare_text && pv->spare_size > length) {
        std::memcpy(pv->spare_text, chars, length);
        pv->spare_text[length] = 0;
        p->xbit.pcdata_chars = pv->spare_text;
        pv->last_text = pv->spare_text;
        pv->last_text_size = pv->spare_size;
        pv->spare_text = nullptr;
        pv->spare_size = 0;
        return 0;
    }
    // At least 64 bytes are asked for, so that the string of a short text is likely to fit the
    // next one too.
    int size = length + 1 < 64 ? 64 : length + 1;
    Char *text = static_cast<Char *>(salloc(size));
    if (!text) return error(p, "System error");
    std::memcpy(text, chars, length);
    text[length] = 0;
    p->xbit.pcdata_chars = text;
    // Lets reset_bit and ParserGiveBackText recognise this string and know its real size, which
    // cannot be told from its length.
    pv->last_text = text;
    pv->last_text_size = size;
    return 0;
}

// "<![CDATA[" already read.
static int parse_cdata(Parser p) {
    // Relies on the order of the state constants: the states of the prolog come before PS_body.
    if (p->state <= PS_validate_dtd) return error(p, "CDATA section not allowed in prolog");
    if (p->state == PS_epilog) return error(p, "CDATA section not allowed after body");
    // Stricter than for plain text: in element content even a section of pure whitespace is
    // refused.
    if (validating(p) && p->element_depth > 0) {
        ElementDefinition e = open_element(p);
        if ((e->type == CT_empty || e->type == CT_element) &&
            validity_error(p, "CDATA section not allowed here") < 0)
            return -1;
    }
    InputSource s = p->source;
    p->pbufnext = 0;
    bool utf8 = checks_utf8(p);
    for (;;) {
        int runstart = s->next;
        int i = scan_run(p, s, runstart, cdata_stop[utf8], utf8, "in CDATA section");
        if (i < 0) return -1;
        if (i > runstart && text_add(p, s->line + runstart, i - runstart) < 0) return -1;
        s->next = i;
        int c = get(s);
        if (c == XEOE) return error(p, "EOE in CDATA section");
        if (c == ']' && s->next + 1 < s->line_length + 1 && peek_next(s) == ']' &&
            s->next + 1 < s->line_length && s->line[s->next + 1] == '>') {
            s->next += 2;
            break;
        }
        if (!(char_class(c) & xml_legal)) return error(p, "Illegal character %s in CDATA section", escape(c));
        if (text_put(p, c) < 0) return -1;
    }
    p->xbit.type = XBIT_cdsect;
    p->xbit.pcdata_chars = text_copy(p);
    return p->xbit.pcdata_chars ? 0 : -1;
}

// ---------------------------------------------------------------- tags

static int check_qualified_name(Parser p, const Char *name, const char8 *what) {
    const Char *colon = std::strchr(name, ':');
    if (!colon) return 0;
    // One colon with something on both sides is right, as in "a:b". The names ":a", "a:" and
    // "a:b:c" are warned about but still used.
    if (colon == name || colon[1] == 0 || std::strchr(colon + 1, ':'))
        return warn(p, "%s name %S is not a valid qualified name", what, name);
    return 0;
}

static int end_of_body(Parser p) {
    if (validating(p)) {
        // The state is changed before the checks run, so that an error found in them is reported
        // as lying at the end of the body.
        p->state = PS_validate_final;
        if (validate_final(p) < 0) return -1;
    }
    p->state = PS_epilog;
    return 0;
}

// Found by the definition, which is the same object for each use of the attribute name in an
// element, so no names are compared.
static Attribute find_attribute(Attribute list, AttributeDefinition d) {
    for (; list; list = list->next)
        if (list->definition == d) return list;
    return nullptr;
}

// Whether the tag being read has the attribute (a mark on the definition,
// so that tags with many attributes are not searched quadratically).
static inline bool in_tag(Parser p, AttributeDefinition d) { return d->tag_stamp == PRIV(p)->tag_stamp; }

static int xml_space_value(const Char *v) {
    while (is_ws((unsigned char)*v)) v++;
    char8 b[9];
    int n = 0;
    while (n < 8 && v[n]) {
        b[n] = v[n];
        n++;
    }
    b[n] = 0;
    if (std::strcmp(b, "preserve") == 0) return 2;
    if (std::strcmp(b, "default") == 0) return 1;
    return 0;
}

static NamespaceBinding find_binding(NamespaceBinding b, const Char *prefix, int length) {
    // The chain begins with the innermost element, so the first match is the declaration in force.
    // A null prefix asks for the default namespace, which is stored with a null prefix as well.
    for (; b; b = b->parent) {
        if (!prefix) {
            if (!b->prefix) return b;
        } else if (b->prefix && (int)std::strlen(b->prefix) == length && std::strncmp(b->prefix, prefix, length) == 0)
            return b;
    }
    return nullptr;
}

static Namespace lookup_prefix(Parser p, NamespaceBinding scope, const Char *prefix, int length, bool *bound) {
    *bound = true;
    // The prefix "xml" has a fixed meaning that needs no declaration. It is tested first, so a
    // declaration in the document cannot change it.
    if (prefix && length == 3 && std::strncmp(prefix, "xml", 3) == 0) return p->xml_namespace;
    NamespaceBinding b = find_binding(scope, prefix, length);
    // Without a declaration, no prefix simply means no namespace and is in order; a prefix counts
    // as unbound. A binding whose namespace is null, from an empty default declaration, counts as
    // bound.
    if (!b) {
        *bound = prefix == nullptr;
        return nullptr;
    }
    return b->ns;
}

// Namespace processing of the tag just read (bindings, element and
// attribute namespace definitions).
static int process_namespaces(Parser p, NamespaceBinding outer, int *added, unsigned long default_mark) {
    XBit bit = &p->xbit;
    NamespaceBinding scope = outer;
    int count = 0;
    // The declarations are collected before any name is resolved, since they apply to the
    // element's own name and to attributes written before them. They are also taken out of the
    // attribute list, so the caller sees them only as bindings.
    for (Attribute *link = &bit->attributes; *link;) {
        Attribute a = *link;
        const Char *prefix = a->definition->ns_attr_prefix;
        if (!prefix) {
            link = &a->next;
            continue;
        }
        bool bind = true;
        // A prefix cannot be bound to an empty URI, so that declaration is ignored after the
        // warning. An empty default declaration is allowed and makes a binding to no namespace,
        // which hides an outer default.
        if (*prefix && !*a->value) {
            if (warn(p, "Namespace declaration for %S has empty URI", a->definition->name) < 0) return -1;
            bind = false;
        }
        if (bind) {
            auto *b = static_cast<NamespaceBinding>(salloc(sizeof(struct namespace_binding)));
            if (!b) return error(p, "System error");
            b->prefix = *prefix ? strdup8(prefix) : nullptr;
            b->ns = *a->value ? FindNamespace(p->dtd->namespace_universe, a->value, 1) : nullptr;
            b->parent = scope;
            scope = b;
            count++;
            // Until push_element gives them to the open element, the new bindings are registered
            // here, so that reset_bit frees them after an error or an empty element.
            PRIV(p)->pending_bindings = scope;
            PRIV(p)->pending_count = count;
        }
        *link = a->next;
        std::free(a->value);
        std::free(a);
    }
    bit->ns_dict = scope;
    bit->nsc = count;
    *added = count;

    ElementDefinition e = bit->element_definition;
    bool bound;
    Namespace ens = lookup_prefix(p, scope, e->prefix, e->prefix ? (int)std::strlen(e->prefix) : 0, &bound);
    if (!bound && warn(p, "Element name %S has unbound prefix", e->name) < 0) return -1;
    NSElementDefinition nse = nullptr;
    if (ens) {
        // Each element definition remembers the namespace last used with it. The lookup is
        // repeated only when the prefix or default means something else than at the previous use.
        if (e->cached_ns != ens) {
            e->cached_nsdef = NamespacifyElementDefinition(e, ens);
            e->cached_ns = ens;
        }
        nse = e->cached_nsdef;
    }
    bit->ns_element_definition = nse;
    p->ns_element_definition = nse;
    for (Attribute a = bit->attributes; a; a = a->next) {
        AttributeDefinition d = a->definition;
        if (d->prefix) {
            Namespace ans = lookup_prefix(p, scope, d->prefix, (int)std::strlen(d->prefix), &bound);
            if (!bound) {
                if (warn(p, "Attribute name %S has unbound prefix", d->name) < 0) return -1;
                continue;
            }
            if (ans) {
                if (d->cached_ns != ans) {
                    d->cached_nsdef = NamespacifyGlobalAttributeDefinition(d, ans);
                    d->cached_ns = ans;
                }
                a->ns_definition = d->cached_nsdef;
            }
        } else if (nse) {
            // An attribute without a prefix belongs to its element and not to a namespace. The
            // element's namespace definition serves as the key of the cache here; the cast is only
            // for this comparison by address.
            if (d->cached_ns != (Namespace)nse) {
                d->cached_nsdef = NamespacifyElementAttributeDefinition(d, nse);
                d->cached_ns = (Namespace)nse;
            }
            a->ns_definition = d->cached_nsdef;
        }
    }
    // Finds attributes that differ in prefix but mean the same, such as a:x and b:x with both
    // prefixes bound to one URI. They share one namespace definition, so the second meets the
    // stamp that the first has just left.
    for (Attribute a = bit->attributes; a; a = a->next) {
        if (!a->ns_definition) continue;
        if (a->ns_definition->tag_stamp == PRIV(p)->tag_stamp)
            return error(p, "Repeated attribute %S in namespace %s", a->definition->name, a->ns_definition->ns->nsname);
        a->ns_definition->tag_stamp = PRIV(p)->tag_stamp;
    }
    // Default values were added so that declarations among them could take effect. The caller did
    // not ask for defaults, so those still in the list are taken out again; the mark tells them
    // from attributes written in the tag.
    if (!FLAG(p, AddDefaultAttributes)) {
        for (Attribute *link = &bit->attributes; *link;) {
            Attribute a = *link;
            if (a->quoted == (int)default_mark) {
                *link = a->next;
                std::free(a->value);
                std::free(a);
            } else
                link = &a->next;
        }
    }
    return 0;
}

static int push_element(Parser p, ElementDefinition e, int xml_space) {
    int max = PRIV(p)->limits.max_element_depth;
    if (max > 0 && p->element_depth >= max) return error(p, "Elements nested more than %d deep", max);
    // The room is made before the reference to the new entry is taken, because growing can move
    // the stack.
    if (!make_room(p->element_stack, p->element_depth, p->element_stack_alloc, 8))
        return error(p, "System error");
    struct element_stack_entry &top = p->element_stack[p->element_depth++];
    top.definition = e;
    top.ns_definition = p->xbit.ns_element_definition;
    top.entity = p->source->entity;
    top.state = nullptr;
    if (validating(p) && (e->type == CT_mixed || e->type == CT_element)) {
        // The automaton of the content model starts in its first state and is moved on by the
        // child elements. For other content types the state stays null, which switches the checks
        // of children and end off.
        FSM fsm = BuildContentFSM(e);
        top.state = fsm ? fsm->start_node : nullptr;
    }
    top.xml_space = xml_space;
    // The depth has been raised already, so the enclosing element is at depth - 2. Its bindings
    // are inherited when the tag itself carries none.
    top.ns = p->xbit.ns_dict ? p->xbit.ns_dict
                             : (p->element_depth > 1 ? p->element_stack[p->element_depth - 2].ns : nullptr);
    // The number of bindings that this element added itself. The end tag frees just so many, and
    // with 0 it leaves the inherited ones alone.
    top.nsc = p->xbit.nsc;
    // The element owns its bindings now.
    PRIV(p)->pending_bindings = nullptr;
    PRIV(p)->pending_count = 0;
    return 0;
}

// After "<"; the name follows.
static int parse_starttag(Parser p) {
    XBit bit = &p->xbit;
    if (p->state == PS_epilog && !FLAG(p, AcceptSeveralRoots))
        return error(p, "Document contains multiple elements");
    // The DTD is checked as a whole once, before the first element. Setting the state first makes
    // an error appear as lying at the end of the prolog.
    if (validating(p) && p->state <= PS_validate_dtd) {
        p->state = PS_validate_dtd;
        if (validate_dtd(p) < 0) return -1;
    }
    p->state = PS_body;
    // Stamps are unique across parsers: a DTD model may serve several.
    static unsigned long last_tag_stamp = 0;
    PRIV(p)->tag_stamp = ++last_tag_stamp;
    if (parse_name(p, "after <") < 0) return -1;
    ElementDefinition e = FindElementN(p->dtd, p->name, p->namelen);
    // A tentative definition comes from use and not from a declaration, so for these checks it is
    // treated as missing. It is still used below, which avoids a second one for the same name.
    if (!e || e->tentative) {
        if (p->have_dtd && FLAG(p, StrictElementDeclarations))
            return error(p, "Start tag for undeclared element %.*S", p->namelen, p->name);
        if (validating(p) && validity_error(p, "Start tag for undeclared element %.*S", p->namelen, p->name) < 0)
            return -1;
        if (!e) {
            e = TentativelyDefineElementN(p->dtd, p->name, p->namelen);
            if (!e) return error(p, "System error");
            if (FLAG(p, ProcessNamespaces) && check_qualified_name(p, e->name, "Element") < 0) return -1;
        }
    }
    bit->element_definition = e;
    p->element_definition = e;
    if (validating(p)) {
        if (p->element_depth > 0) {
            struct element_stack_entry &parent = p->element_stack[p->element_depth - 1];
            ElementDefinition pe = parent.definition;
            if (pe->type == CT_empty) {
                if (validity_error(p, "Content model for %S does not allow anything here", pe->name) < 0) return -1;
            } else if (parent.state) {
                // Each child moves the parent's automaton one step. After an element that does not
                // fit, the state becomes null and the following children are not compared, so one
                // mistake is not reported over and over.
                FSMNode next = validate_content(parent.state, e);
                if (!next &&
                    validity_error(p, "Content model for %S does not allow element %S here", pe->name, e->name) < 0)
                    return -1;
                parent.state = next;
            }
        } else if (p->dtd->name && std::strcmp(p->dtd->name, e->name) != 0) {
            if (validity_error(p, "Root element is %S, should be %S", e->name, p->dtd->name) < 0) return -1;
        }
    }

    // Attributes.
    InputSource s = p->source;
    // tail points at the link to be filled next, so that attributes stay in the order of the tag
    // without walking the list.
    Attribute *tail = &bit->attributes;
    int count = 0;
    for (;;) {
        int ws = skip_whitespace(p);
        int c = get(s);
        if (c == '>') {
            p->tag_end = '>';
            break;
        }
        if (c == '/' && FLAG(p, AllowSlashEmptyTags)) {
            if (expect(p, '>', "after / in start tag") < 0) return -1;
            p->tag_end = '/';
            break;
        }
        unget(s);
        // Whitespace is required between attributes, not before the first one, where the end of
        // the element name is already certain.
        if (count > 0 && ws == 0) return error(p, "Expected whitespace or tag end in start tag");
        if (parse_name(p, "in start tag") < 0) return -1;
        AttributeDefinition a = FindAttributeN(e, p->name, p->namelen);
        if (!a) {
            if (p->have_dtd && FLAG(p, StrictAttributeDeclarations))
                return error(p, "Undeclared attribute %.*S for element %S", p->namelen, p->name, e->name);
            if (validating(p) &&
                validity_error(p, "Undeclared attribute %.*S for element %S", p->namelen, p->name, e->name) < 0)
                return -1;
            // An unknown attribute is entered into the element's definition as optional CDATA, so
            // that later tags with the same name find it there.
            a = DefineAttributeN(e, p->name, p->namelen, AT_cdata, nullptr, DT_implied, nullptr);
            if (!a) return error(p, "System error");
            if (FLAG(p, ProcessNamespaces) && !a->ns_attr_prefix &&
                check_qualified_name(p, a->name, "Attribute") < 0)
                return -1;
        }
        // The stamp of the definition equals that of this tag when the attribute has occurred in
        // it before. It is set straight afterwards, before the value is read.
        if (in_tag(p, a)) return error(p, "Repeated attribute %.*S", p->namelen, p->name);
        a->tag_stamp = PRIV(p)->tag_stamp;
        skip_whitespace(p);
        if (expect(p, '=', "after attribute name") < 0) return -1;
        skip_whitespace(p);
        // The record joins the list before its value exists. If reading the value fails, reset_bit
        // finds it there and takes it back.
        Attribute attr = new_attribute_record(p);
        if (!attr) return error(p, "System error");
        attr->definition = a;
        attr->value = nullptr;
        attr->ns_definition = nullptr;
        attr->next = nullptr;
        *tail = attr;
        tail = &attr->next;
        count++;
        // s is still the right source after a value with entity references, because
        // parse_attribute_value ends in the source where it started.
        int q = load(s);
        if (q == '"' || q == '\'') {
            attr->quoted = 1;
            if (parse_attribute_value(p, a, &attr->value) < 0) return -1;
        } else if (!FLAG(p, QuotedValuesOnly)) {
            attr->quoted = 0;
            if (parse_nmtoken(p, "in unquoted attribute value") < 0) return -1;
            attr->value = copy_chars(p->name, p->namelen);
            if (!attr->value) return error(p, "System error");
        } else
            return error(p, "Value of attribute is unquoted");
        if (validating(p) && validate_attribute(p, a, e, attr->value) < 0) return -1;
    }

    if (validating(p)) {
        // Looks at the declared attributes after the whole tag has been read. in_tag answers from
        // the stamp, so no list is searched for each of them.
        for (int i = 0; i < e->nattributes; i++) {
            AttributeDefinition a = e->attributes[i];
            if (a->default_type == DT_required && !in_tag(p, a) &&
                validity_error(p, "Required attribute %S for element %S is not present", a->name, e->name) < 0)
                return -1;
        }
    }
    // Defaults: quoted flag 1 for values added for the caller, 2 for values
    // added only so that namespace declarations among them take effect.
    bool add_defaults = FLAG(p, AddDefaultAttributes);
    bool namespaces = FLAG(p, ProcessNamespaces);
    if (add_defaults || namespaces) {
        for (int i = 0; i < e->nattributes; i++) {
            AttributeDefinition a = e->attributes[i];
            // Only a plain or a fixed default is filled in. Required and optional attributes that
            // are absent stay absent.
            if (!a->default_value || (a->default_type != DT_none && a->default_type != DT_fixed)) continue;
            if (in_tag(p, a)) continue;
            Attribute attr = new_attribute_record(p);
            if (!attr) return error(p, "System error");
            attr->definition = a;
            attr->value = strdup8(a->default_value);
            attr->quoted = add_defaults ? 1 : 2;
            attr->ns_definition = nullptr;
            attr->next = nullptr;
            *tail = attr;
            tail = &attr->next;
            if (!attr->value) return error(p, "System error");
        }
    }
    int xml_space = 0;
    if (FLAG(p, TrackXmlSpace)) {
        // Three sources in order: the attribute in the tag, also under a definition that was not
        // declared; then the declared default, which may not have been added to the list; then the
        // value of the enclosing element.
        Attribute sp = e->xml_space_attribute ? find_attribute(bit->attributes, e->xml_space_attribute) : nullptr;
        if (!sp) {
            for (Attribute a = bit->attributes; a && !sp; a = a->next)
                if (std::strcmp(a->definition->name, "xml:space") == 0) sp = a;
        }
        if (sp)
            xml_space = xml_space_value(sp->value);
        else if (e->xml_space_attribute && e->xml_space_attribute->default_value &&
                 (e->xml_space_attribute->default_type == DT_fixed || e->xml_space_attribute->default_type == DT_none))
            xml_space = xml_space_value(e->xml_space_attribute->default_value);
        else if (p->element_depth > 0)
            xml_space = p->element_stack[p->element_depth - 1].xml_space;
    }
    if (namespaces) {
        // The root begins with no bindings. A nested element starts from the chain of its parent
        // and puts its own in front.
        NamespaceBinding outer = p->element_depth > 0 ? p->element_stack[p->element_depth - 1].ns : nullptr;
        int added = 0;
        if (process_namespaces(p, outer, &added, 2) < 0) return -1;
    }
    if (p->tag_end == '/') {
        bit->type = XBIT_empty;
        if (validating(p) && (e->type == CT_mixed || e->type == CT_element)) {
            FSM fsm = BuildContentFSM(e);
            // An empty tag is start and end at once, so the first state of the content model must
            // already allow the end.
            if (fsm && !fsm->start_node->end_node &&
                validity_error(p, "Content model for %S does not allow it to end here", e->name) < 0)
                return -1;
        }
        // An empty root element closes the body immediately. An empty element is not pushed, so
        // its bindings stay registered as pending and last until the next bit is read.
        if (FLAG(p, TrackOpenElements) && p->element_depth == 0 && end_of_body(p) < 0) return -1;
    } else {
        bit->type = XBIT_start;
        if (FLAG(p, TrackOpenElements) && push_element(p, e, xml_space) < 0) return -1;
    }
    return 0;
}

// After "</".
// The end tag usually names the open element: compare in place, without
// copying the name.
static bool end_tag_matches_open_element(Parser p) {
    // With case folding the bytes in the line may differ from the stored name, so the general way
    // through parse_name is taken.
    if (p->element_depth == 0 || FLAG(p, FoldCase)) return false;
    ElementDefinition e = p->element_stack[p->element_depth - 1].definition;
    InputSource s = p->source;
    int i = s->next, n = e->namelen;
    // The byte after the name has to be in the line as well and must not continue it. Otherwise
    // "</ab>" would match an open element "a".
    if (s->line_length - i < n + 1 || std::memcmp(s->line + i, e->name, n) != 0 ||
        is_namechar((unsigned char)s->line[i + n]))
        return false;
    s->next = i + n;
    // Points at the definition's own name, so that the code after this can use p->name whichever
    // way it was read. It must not be written through.
    p->name = const_cast<Char *>(e->name);
    p->namelen = n;
    return true;
}

static int parse_endtag(Parser p) {
    XBit bit = &p->xbit;
    if (!end_tag_matches_open_element(p) && parse_name(p, "after </") < 0) return -1;
    if (FLAG(p, TrackOpenElements)) {
        if (p->element_depth == 0)
            return error(p, "End tag </%.*S> outside of any element", p->namelen, p->name);
        struct element_stack_entry &top = p->element_stack[p->element_depth - 1];
        ElementDefinition e = top.definition;
        if (e->namelen != p->namelen || std::memcmp(e->name, p->name, p->namelen) != 0)
            return error(p, "Mismatched end tag: expected </%S>, got </%.*S>", e->name, p->namelen, p->name);
        // Start and end tag have to stand in the same entity, so an entity cannot close an element
        // that was opened outside it.
        if (top.entity != p->source->entity)
            return error(p, "Element ends in different entity from that in which it starts");
        // The children seen so far must form a complete content. A null state, from an unchecked
        // content type or an earlier mismatch, passes.
        if (validating(p) && top.state && !top.state->end_node &&
            validity_error(p, "Content model for %S does not allow it to end here", e->name) < 0)
            return -1;
        bit->element_definition = e;
        bit->ns_element_definition = top.ns_definition;
        // Frees the bindings the element added itself, before its stack entry is given up. Those
        // of outer elements further along the chain remain.
        free_bindings(top.ns, top.nsc);
        p->element_depth--;
    } else {
        // Without tracking there is no open element to compare with, so a tag is accepted when its
        // name is known at all.
        ElementDefinition e = FindElementN(p->dtd, p->name, p->namelen);
        if (!e) return error(p, "End tag for unknown element %.*S", p->namelen, p->name);
        bit->element_definition = e;
    }
    skip_whitespace(p);
    if (expect(p, '>', "after name in end tag") < 0) return -1;
    bit->type = XBIT_end;
    // The last open element has been closed, so the body is finished and only comments,
    // instructions and whitespace may follow.
    if (FLAG(p, TrackOpenElements) && p->element_depth == 0 && end_of_body(p) < 0) return -1;
    return 0;
}

// ---------------------------------------------------------------- DOCTYPE

// Reads the internal subset as raw text up to the matching "]", skipping
// quoted strings, comments and PIs.
static int read_internal_subset(Parser p) {
    InputSource s = p->source;
    p->pbufnext = 0;
    int quote = 0;
    for (;;) {
        int c = get(s);
        if (c == XEOE) return error(p, "EOE in DTD");
        // Inside quotes only the same quote counts, so the "]" in a value such as "a]b" does not
        // end the subset. The characters are stored all the same, further down.
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == ']') {
            break;
        } else if (c == '<' && (peek_next(s) == '!' || peek_next(s) == '?')) {
            if (text_put(p, c) < 0) return -1;
            // Comments and instructions are copied as a whole. An apostrophe inside one, as in
            // "don't", would otherwise be taken for the start of a quoted string and hide the
            // closing bracket.
            if (looking_at(p, "!--")) {
                if (text_add(p, "!--", 3) < 0) return -1;
                // Copy the comment through.
                int dashes = 0;
                for (;;) {
                    int d = get(s);
                    if (d == XEOE) return error(p, "EOE in DTD");
                    if (text_put(p, d) < 0) return -1;
                    // Needs two hyphens directly before the ">". The two of the opening are not
                    // counted, so "<!-->" does not close itself.
                    if (d == '>' && dashes >= 2) break;
                    dashes = d == '-' ? dashes + 1 : 0;
                }
                continue;
            }
            if (peek_next(s) == '?') {
                for (int prev = 0;;) {
                    int d = get(s);
                    if (d == XEOE) return error(p, "EOE in DTD");
                    if (text_put(p, d) < 0) return -1;
                    if (d == '>' && prev == '?') break;
                    prev = d;
                }
                continue;
            }
            // Another declaration: its "<" is stored and the rest goes through the main loop, so
            // that the quotes in it are noticed.
            continue;
        }
        if (c >= 0x80 && checks_utf8(p)) {
            if (take_utf8_char(p, s, "in DTD", true) < 0) return -1;
            continue;
        }
        if (!(char_class(c) & xml_legal)) return error(p, "Illegal character %s in DTD", escape(c));
        if (text_put(p, c) < 0) return -1;
    }
    return 0;
}

// "<!DOCTYPE" and one whitespace character already read.
static int parse_doctype(Parser p) {
    // The declaration belongs before everything but comments and instructions. A later one is read
    // through to its end so that the parse can go on after it, and then it is dropped.
    bool misplaced = p->state != PS_prolog1;
    if (misplaced && FLAG(p, XmlDeclarationChecks)) return error(p, "Misplaced or repeated DOCTYPE declaration");
    skip_whitespace(p);
    if (parse_name(p, "for name in doctype declaration") < 0) return -1;
    Char *name = copy_chars(p->name, p->namelen);
    if (!name) return error(p, "System error");
    if (FLAG(p, ProcessNamespaces) && check_qualified_name(p, name, "Doctype") < 0) {
        std::free(name);
        return -1;
    }
    char8 *publicid = nullptr, *systemid = nullptr;
    Char *subset = nullptr;
    int line = -1, charnum = 0;
    int r = 0;
    skip_whitespace(p);
    r = parse_external_id(p, 0, &publicid, &systemid, 0, 0);
    if (r == 0) {
        skip_whitespace(p);
        if (looking_at(p, "[")) {
            // The position of the subset in its source is kept with the entity, so that messages
            // about it can point into the document. -1 stands for an unknown line.
            if (SourceLineAndChar(p->source, &line, &charnum) != 1) line = -1;
            r = read_internal_subset(p);
            if (r == 0) {
                subset = text_copy(p);
                if (!subset) r = -1;
            }
            if (r == 0) skip_whitespace(p);
        }
    }
    if (r == 0) r = expect(p, '>', "at end of doctype declaration");
    // Nothing from a misplaced declaration reaches the DTD model: the four strings are freed and
    // parse continues with the next item.
    if (r == 0 && misplaced) {
        if (!FLAG(p, QuietDeclarationPlacement)) r = warn(p, "Misplaced or repeated DOCTYPE declaration");
        std::free(name);
        std::free(publicid);
        std::free(systemid);
        std::free(subset);
        return r < 0 ? -1 : CONTINUE;
    }
    if (r < 0) {
        std::free(name);
        std::free(publicid);
        std::free(systemid);
        std::free(subset);
        return -1;
    }
    // The model records exactly this declaration's subsets: a part it lacks
    // is recorded as absent.  A model that came with subsets of its own (a
    // doctype shared between documents) has them kept by its owner.
    Dtd dtd = p->dtd;
    // The model takes over the name, so it is not freed below; the identifiers and the subset text
    // are released here once their entities have been made.
    std::free(dtd->name);
    dtd->name = name;
    dtd->internal_part = nullptr;
    dtd->external_part = nullptr;
    if (subset) {
        dtd->internal_part = NewInternalEntityN(nullptr, 0, subset, p->document_entity, line, charnum, 1);
        std::free(subset);
        if (!dtd->internal_part) {
            std::free(publicid);
            std::free(systemid);
            return error(p, "System error");
        }
        dtd->internal_part->is_internal_subset = 1;
    }
    if (systemid || publicid) {
        dtd->external_part = NewExternalEntity(nullptr, publicid, systemid, nullptr, p->document_entity);
        if (!dtd->external_part) {
            std::free(publicid);
            std::free(systemid);
            return error(p, "System error");
        }
    }
    std::free(publicid);
    std::free(systemid);
    p->state = PS_prolog2;
    if (FLAG(p, ReadDoctypeSubsets)) {
        // The internal subset is read before the external one. In XML the first declaration of an
        // entity or attribute counts, so this order lets the document override the external DTD.
        if (dtd->internal_part && ParseDtd(p, dtd->internal_part)->type == XBIT_error) return -1;
        // A document that calls itself standalone does not depend on the external subset, so it is
        // left unread unless validation needs the declarations.
        if (dtd->external_part && (validating(p) || p->standalone != SDD_yes) &&
            ParseDtd(p, dtd->external_part)->type == XBIT_error)
            return -1;
    }
    // Reading the subsets has used the same bit for its own results, so it is emptied before the
    // one for the whole declaration is made.
    clear_bit(&p->xbit);
    p->xbit.type = XBIT_dtd;
    return 0;
}

// ---------------------------------------------------------------- dispatch

static int parse_markup(Parser p) {
    InputSource s = p->source;
    int c = get(s);
    if (c == '!') {
        // The kinds are told apart by what follows "<!". looking_at consumes a text only when it
        // matches, so each test starts from the same place.
        if (looking_at(p, "--")) {
            if (FLAG(p, DeliverComments)) return parse_comment_body(p, &p->xbit);
            return read_comment(p, 0) < 0 ? -1 : CONTINUE;
        }
        if (looking_at(p, "DOCTYPE ")) return parse_doctype(p);
        if (looking_at(p, "[CDATA[")) return parse_cdata(p);
        return error(p, "Syntax error after <!");
    }
    if (c == '/') return parse_endtag(p);
    if (c == '?') {
        if (parse_pi_body(p, &p->xbit) < 0) return -1;
        return 0;
    }
    // The character is the first one of the element name, which parse_starttag reads itself.
    unget(s);
    return parse_starttag(p);
}

static void reset_bit(Parser p) {
    XBit bit = &p->xbit;
    struct parser_private *pv = PRIV(p);
    // The attribute records go back to the parser for the next tags.
    for (Attribute a = bit->attributes, next; a; a = next) {
        next = a->next;
        std::free(a->value);
        a->value = nullptr;
        a->next = pv->spare_attributes;
        pv->spare_attributes = a;
    }
    bit->attributes = nullptr;
    // last_text_size is above 0 only for strings made by deliver_pcdata, whose true size is known.
    // Text made elsewhere is simply freed below.
    if (bit->type == XBIT_pcdata && bit->pcdata_chars && pv->last_text_size > 0) {
        // Not taken over by the caller: keep it for the next text.
        if (pv->last_text_size > pv->spare_size) {
            // The larger of the two strings is kept, so the spare one grows to the size that the
            // document's texts need. One that is not larger stays in the bit and is freed with it.
            std::free(pv->spare_text);
            pv->spare_text = bit->pcdata_chars;
            pv->spare_size = pv->last_text_size;
            bit->pcdata_chars = nullptr;
        }
    }
    pv->last_text_size = 0;
    pv->last_text = nullptr;
    // Bindings that no open element took over, from an empty tag or one that failed. They had to
    // live until now because the bit refers to them.
    if (PRIV(p)->pending_count > 0) free_bindings(PRIV(p)->pending_bindings, PRIV(p)->pending_count);
    PRIV(p)->pending_bindings = nullptr;
    PRIV(p)->pending_count = 0;
    // Most bits own nothing by now (their text was taken or kept).
    if (bit->pcdata_chars || bit->pi_chars)
        FreeXBit(bit);
    else
        clear_bit(bit);
}

// Produces one bit and returns 0, or -1 with an error bit. It loops over things that give no bit,
// such as an entity that was opened or closed or a comment that is not delivered.
static int parse(Parser p) {
    for (;;) {
        reset_bit(p);
        // After an error the parser does not try again: each further read gives eof, as after the
        // regular end.
        if (p->state == PS_end || p->state == PS_error) {
            p->xbit.type = XBIT_eof;
            return 0;
        }
        if (!p->source) return error(p, "No input source");
        if (p->state == PS_prolog1 || p->state == PS_prolog2 || p->state == PS_epilog) skip_whitespace(p);
        InputSource s = p->source;
        long offset = 0;
        // Taken after the whitespace and before the first character is read, so that the offset is
        // where the item itself begins.
        SourcePosition(s, &p->xbit.entity, &offset);
        p->xbit.byte_offset = offset;
        int c = get(s);
        int r;
        if (c == XEOE) {
            // The end of an entity inside the document is no event for the caller. Only the end of
            // the outermost source ends the document, and that is in order only after the root
            // element has been closed.
            if (s->parent) {
                ParserPop(p);
                continue;
            }
            unget(s);
            if (p->state == PS_epilog) {
                p->state = PS_end;
                p->xbit.type = XBIT_eof;
                return 0;
            }
            return error(p, "Document ends too soon");
        }
        if (c == '<') {
            // A "<" that starts no markup is text when the flag permits it. With StrictLessThan it
            // goes to parse_markup, which reports what is wrong.
            int next = peek_next(s);
            if (name_start_at(p, s->line, s->next, s->line_length) || next == '!' || next == '/' || next == '?' || FLAG(p, StrictLessThan))
                r = parse_markup(p);
            else {
                unget(s);
                r = parse_pcdata(p);
            }
        } else if (c == '&' && !FLAG(p, PlainAmpersand)) {
            if (p->state == PS_prolog1 || p->state == PS_prolog2)
                return error(p, "Entity reference not allowed in prolog");
            if (p->state == PS_epilog) return error(p, "Entity reference not allowed after body");
            // A character reference is part of a text, so the ampersand is put back and
            // parse_pcdata reads it together with what follows.
            if (peek_next(s) == '#') {
                unget(s);
                r = parse_pcdata(p);
            } else if (FLAG(p, ResolveEntityReferences)) {
                Entity e;
                if (parse_reference_name(p, 0, &e) < 0) return -1;
                // Pushing is enough: the loop goes on and reads the replacement text as if it
                // stood in place of the reference, markup included.
                if (push_entity(p, e, 0, "in content") < 0) return -1;
                r = CONTINUE;
            } else {
                // An unexpanded reference is a text of its own.
                if (parse_name(p, "after & in entity reference") < 0) return -1;
                if (expect(p, ';', "after entity name") < 0) return -1;
                if (p->state == PS_epilog) return error(p, "Character data not allowed after body");
                p->pbufnext = 0;
                if (text_put(p, '&') < 0 || text_add(p, p->name, p->namelen) < 0 || text_put(p, ';') < 0)
                    return -1;
                p->xbit.type = XBIT_pcdata;
                p->xbit.pcdata_chars = text_copy(p);
                return p->xbit.pcdata_chars ? 0 : -1;
            }
        } else {
            unget(s);
            r = parse_pcdata(p);
        }
        if (r == CONTINUE) continue;
        return r;
    }
}

XBit ReadXBit(Parser p) {
    // The bit is the parser's own and the same one each time. Its contents last until the next
    // read, so anything needed for longer has to be taken or copied before.
    if (p->peeked) {
        p->peeked = 0;
        return &p->xbit;
    }
    parse(p);
    return &p->xbit;
}

XBit PeekXBit(Parser p) {
    // There is room for one bit of lookahead only. The mark stays set here, so the next ReadXBit
    // hands out this error.
    if (p->peeked) {
        reset_bit(p);
        error(p, "Attempt to peek twice");
        return &p->xbit;
    }
    parse(p);
    p->peeked = 1;
    return &p->xbit;
}

void ParserGiveBackText(Parser p, Char *text) {
    struct parser_private *pv = PRIV(p);
    XBit bit = &p->xbit;
    // The text is accepted only if it is the latest one handed out, the bit is still that text's
    // and the caller has emptied it. In any other case the string is just freed, so the caller
    // gives it up either way.
    if (text && text == pv->last_text && !p->peeked && bit->type == XBIT_pcdata && !bit->pcdata_chars) {
        bit->pcdata_chars = text;  // reset_bit keeps it as the spare string
        return;
    }
    std::free(text);
}

void FreeXBit(XBit bit) {
    // Releases what the bit owns and empties it, so a second call does nothing. The attributes are
    // freed here for good, while reset_bit keeps their records for the next tags.
    std::free(bit->pcdata_chars);
    std::free(bit->pi_chars);
    free_attributes(bit->attributes);
    clear_bit(bit);
}

// ---------------------------------------------------------------- DTD subsets

XBit ParseDtd(Parser p, Entity e) {
    // The bit is the parser's: whatever the previous one held goes now.
    if (p->xbit.type != XBIT_dtd && p->xbit.type != XBIT_error) reset_bit(p);
    if (p->state == PS_error) {
        error(p, "Attempt to continue reading DTD after error");
        return &p->xbit;
    }
    InputSource s;
    // Remembered because a failed opening may count as an error of the program. If the document
    // can be read without the subset, the count goes back to this value.
    int errors_before = QXSTD_error_count();
    if (e->type == ET_external && p->entity_opener)
        s = p->entity_opener(e, p->callback_arg);
    else
        s = EntityOpen(e);
    // Applies to the external subset named by the document and not while validating, where its
    // declarations are needed. external_part_unread records that the model is incomplete.
    if (!s && e->type == ET_external && e == p->dtd->external_part && !validating(p)) {
        // An external subset that cannot be had (a DTD on the web, read
        // offline) is not needed to read the document: said, and done without.
        QXSTD_restore_error_count(errors_before);
        p->dtd->external_part_unread = 1;
        if (warn(p, "Couldn't open dtd entity %s; the document is read without it",
                 EntityDescription(e)) < 0)
            return &p->xbit;
        clear_bit(&p->xbit);
        p->xbit.type = XBIT_dtd;
        return &p->xbit;
    }
    if (!s) {
        error(p, "Couldn't open dtd entity %s", EntityDescription(e));
        return &p->xbit;
    }
    // Saved and restored so that a call leaves the parser's notes about the subset as it found
    // them.
    Entity saved_entity = PRIV(p)->dtd_entity;
    int saved_depth = PRIV(p)->dtd_source_depth;
    int saved_pe = p->external_pe_depth;
    int saved_state = p->state;
    PRIV(p)->dtd_entity = e;
    p->have_dtd = 1;
    int r = ParserPush(p, s);
    // Taken after the push, so it includes the subset's own source. Popping while the count is at
    // least this removes the subset and whatever is still open above it, and stops at the source
    // below.
    PRIV(p)->dtd_source_depth = source_count(p);
    // The external subset itself counts as one level, which allows parameter entities inside its
    // declarations. The internal subset starts at 0, where parse_string refuses them.
    p->external_pe_depth = e->type == ET_external ? 1 : 0;
    if (r == 0) {
        clear_bit(&p->xbit);
        r = parse_markup_declarations(p, 0);
    }
    // Pop what is left of the subset (and any entity inside it).  After an
    // error the sources stay, so that the report can say where it was.
    if (r >= 0)
        while (p->source && source_count(p) >= PRIV(p)->dtd_source_depth) ParserPop(p);
    // Restored on the error path as well. The sources may then remain on the stack; FreeParser
    // pops them later.
    PRIV(p)->dtd_entity = saved_entity;
    PRIV(p)->dtd_source_depth = saved_depth;
    p->external_pe_depth = saved_pe;
    if (r >= 0) {
        (void)saved_state;
        clear_bit(&p->xbit);
        p->xbit.type = XBIT_dtd;
    }
    return &p->xbit;
}

// ---------------------------------------------------------------- set-up

static void init_predefined() {
    static const char8 *const names[5] = {"lt", "gt", "amp", "apos", "quot"};
    // The texts of "lt" and "amp" are character references. As bare characters they would be read
    // as the start of markup or of a reference when the entity is expanded.
    static const char8 *const texts[5] = {"&#60;", ">", "&#38;", "'", "\""};
    Entity last = nullptr;
    // Goes backwards so that the finished list has the order of the names. If one cannot be made,
    // predefined_list stays null, and init_parser takes that as failure.
    for (int i = 4; i >= 0; i--) {
        Entity e = NewInternalEntityN(names[i], (int)std::strlen(names[i]), texts[i], nullptr, -1, 0, 0);
        if (!e) return;
        e->next = last;
        last = e;
    }
    predefined_list = last;
}

void predefine_entities(Parser p, int on) {
    // The list is shared by all parsers; only the pointer in the model is set or cleared.
    if (p->dtd) p->dtd->predefined_entities = on ? predefined_list : nullptr;
}

int init_parser(void) {
    if (initialised) return 0;
    // Character tables come first, as build_tables reads xml_char_map. Because initialised is set
    // at the very end, a failed call is tried again by the next NewParser.
    if (init_charset() != 0 || init_ctype16() != 0 || init_stdio16() != 0 || init_url() != 0 ||
        init_namespaces() != 0)
        return -1;
    build_tables();
    init_predefined();
    VYLSetDtdHooks(&ParserDtdHooks);
    if (!predefined_list) return -1;
    initialised = 1;
    return 0;
}

static EntityOpenerProc *default_entity_opener = nullptr;

// Affects parsers made afterwards: NewParser copies the pointer, and existing parsers keep theirs.
void ParserSetDefaultEntityOpener(EntityOpenerProc *opener) { default_entity_opener = opener; }

Parser NewParser(void) {
    if (init_parser() != 0) return nullptr;
    auto *p = static_cast<Parser>(salloc(sizeof(struct parser_state)));
    if (!p) return nullptr;
    // Zero is the right start for the counters, buffers and callbacks, and it lets FreeParser deal
    // with a parser that is only partly built.
    std::memset(p, 0, sizeof(*p));
    p->priv = new (std::nothrow) parser_private();
    if (!p->priv) {
        std::free(p);
        return nullptr;
    }
    // The settings can be changed through ParserLimits. The ratio of 10 is looked at only above
    // the floor of 2 MB (2097152 characters), so small documents may expand freely up to there.
    p->priv->limits.max_entity_expansion_bytes = 100000000L;
    p->priv->limits.max_entity_depth = 64;
    p->priv->limits.max_element_depth = 10000;
    p->priv->limits.expansion_ratio_floor = 2L << 20;
    p->priv->limits.max_expansion_ratio = 10;
    // Assumed until the document entity has been opened; ParserPush then sets it by the encoding
    // found.
    p->priv->utf8 = 1;
    p->priv->id_table = NewSizedHashStruct(100);
    p->state = PS_prolog1;
    p->flags = DefaultFlags;
    p->entity_opener = default_entity_opener;
    p->dtd = NewDtd();
    clear_bit(&p->xbit);
    if (!p->dtd || !p->priv->id_table) {
        FreeParser(p);
        return nullptr;
    }
    predefine_entities(p, 1);
    p->xml_namespace = FindNamespace(p->dtd->namespace_universe, xml_namespace_uri, 1);
    return p;
}

void FreeParser(Parser p) {
    if (!p) return;
    while (p->source) ParserPop(p);
    reset_bit(p);
    // Elements can still be open after an error or an early stop. Each frees the bindings it added
    // itself, from the innermost outwards.
    for (int i = p->element_depth - 1; i >= 0; i--) free_bindings(p->element_stack[i].ns, p->element_stack[i].nsc);
    std::free(p->element_stack);
    std::free(p->pbuf);
    std::free(p->save_pbuf);
    if (p->priv) {
        if (p->priv->id_table) FreeHashStructM(p->priv->id_table, 1);
        std::free(p->priv->spare_text);
        free_attributes(p->priv->spare_attributes);
        delete p->priv;
    }
    std::free(p);
}

void ParserSetFlag(Parser p, enum ParserFlag flag, int value) {
    if (value)
        p->flags |= 1u << flag;
    else
        p->flags &= ~(1u << flag);
    // This flag is not asked for at each lookup. It works through the list attached to the DTD
    // model, so it has to be applied there at once.
    if (flag == BuiltinEntities) predefine_entities(p, value);
}

void ParserSetCallbackArg(Parser p, void *arg) { p->callback_arg = arg; }
void ParserSetDtdCallback(Parser p, CallbackProc *cb) { p->dtd_callback = cb; }
void ParserSetWarningCallback(Parser p, CallbackProc *cb) { p->warning_callback = cb; }
void ParserSetEntityOpener(Parser p, EntityOpenerProc *opener) { p->entity_opener = opener; }
// Gives the live settings, not a copy, so a change holds from the next check on. For the depth,
// expansion and piece limits 0 means no limit.
struct parser_limits *ParserLimits(Parser p) { return &p->priv->limits; }
