// FILE16 streams: the four kinds (system stream, string, gzip, socket), the
// output conversion, and the Fprintf family.
//
// Output conversion works on chunks of at most 4096 characters into a
// local buffer, so a write never allocates.  Text that is UTF-8 (or of
// unspecified 8-bit encoding) written to a UTF-16/UCS-2 file is decoded as
// UTF-8; a sequence cut by the end of one write is kept in the stream and
// completed by the next (bytes that are not UTF-8 are taken as Latin-1).
//
// The formatter copies literal text and converted fields into a 4096-byte
// buffer that is handed to Writeu when full; numeric fields are formatted by
// the C library from a conversion directive rebuilt from the parsed
// one (with "*" widths and precisions resolved).
#include "xmldoc/parser/stdio16.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>
#include <zlib.h>

#include "xmldoc/std/memory.h"
#include "xmldoc/std/qx-safe.h"

// Puts one stream interface over C files, memory buffers, gzip handles and sockets: each Make
// function fills a FILE16 with a handle and a set of function pointers, and the common operations
// call through them. Formatted output runs from the Printf functions through format_to into an Out
// buffer, then to Writeu, which picks a conversion from the text and file encodings and calls the
// stream's write function. An incomplete UTF-8 sequence waits in the stream between writes, so
// Fclose is needed to get the last bytes out. The standard streams are made during static
// initialisation; init_stdio16 then sets the encoding of Stderr and routes the library's error
// text to it.
enum { ERR_CHARACTER_ENCODING = 41 };
// The work and output arrays of the conversions are sized as multiples of this, so their growth
// factors must be kept when it changes.
enum { CHUNK = 4096 };

// Set by make_standard_streams, which takes a non-null Stdin as the sign that it has already run.
FILE16 *Stdin, *Stdout, *Stderr;

static FILE16 *new_file16(const char *mode) {
    FILE16 *f = static_cast<FILE16 *>(salloc(sizeof(FILE16)));
    if (!f)
        return nullptr;
    std::memset(f, 0, sizeof *f);
    // Only a leading 'r' selects reading; any other first letter, 'a' included, selects writing,
    // and a '+' anywhere adds the other direction.
    f->flags = (mode[0] == 'r' ? FILE16_read : FILE16_write);
    if (std::strchr(mode, '+'))
        f->flags |= FILE16_read | FILE16_write;
    f->enc = InternalCharacterEncoding;
    f->text_enc = InternalCharacterEncoding;
    return f;
}

// ---- System streams -------------------------------------------------------

static int file_read(FILE16 *f, unsigned char *buf, int max) {
    FILE *fp = static_cast<FILE *>(f->handle);
    size_t n = std::fread(buf, 1, static_cast<size_t>(max), fp);
    // A read that got some bytes before an error returns them as data; the error shows in a later
    // call that gets none.
    if (n == 0 && std::ferror(fp))
        return -1;
    return static_cast<int>(n);
}

static int file_write(FILE16 *f, const unsigned char *buf, int count) {
    FILE *fp = static_cast<FILE *>(f->handle);
    // A short write counts as failure, and a count of zero succeeds without touching the file.
    if (count > 0 && std::fwrite(buf, 1, static_cast<size_t>(count), fp) != static_cast<size_t>(count))
        return -1;
    return 0;
}

static int file_seek(FILE16 *f, long offset, int whence) {
    return std::fseek(static_cast<FILE *>(f->handle), offset, whence) == 0 ? 0 : -1;
}

static int file_flush(FILE16 *f) {
    return std::fflush(static_cast<FILE *>(f->handle)) == 0 ? 0 : -1;
}

static int file_close(FILE16 *f) {
    FILE *fp = static_cast<FILE *>(f->handle);
    // Without the flag the FILE belongs to the caller and stays open, but written data is flushed
    // because this stream is about to go away.
    if (f->flags & FILE16_close_underlying)
        return std::fclose(fp) == 0 ? 0 : -1;
    return (f->flags & FILE16_write) ? file_flush(f) : 0;
}

// The FILE remains the caller's to close unless SetCloseUnderlying hands it over.
FILE16 *MakeFILE16FromFILE(FILE *fp, const char *mode) {
    FILE16 *f = new_file16(mode);
    if (!f)
        return nullptr;
    f->handle = fp;
    f->read = file_read;
    f->write = file_write;
    f->seek = file_seek;
    f->flush = file_flush;
    f->close = file_close;
    return f;
}

// ---- Strings --------------------------------------------------------------

static int string_read(FILE16 *f, unsigned char *buf, int max) {
    // For strings handle2 is the size in bytes (-1 when unbounded) and handle3 the current
    // position.
    long left = f->handle2 - f->handle3;
    long n = left < max ? left : max;
    // Covers the end of the text and also a size of -1, where the remainder is negative; both read
    // as end of data.
    if (n <= 0)
        return 0;
    std::memcpy(buf, static_cast<unsigned char *>(f->handle) + f->handle3, static_cast<size_t>(n));
    f->handle3 += n;
    return static_cast<int>(n);
}

static int string_write(FILE16 *f, const unsigned char *buf, int count) {
    long n = count;
    int result = 0;
    // Writes what fits and still reports failure. With size 10, position 8 and 5 bytes to write,
    // two bytes are copied, the position becomes 10 and the result is -1.
    if (f->handle2 >= 0 && f->handle3 + n > f->handle2) {
        n = f->handle2 - f->handle3;
        result = -1;
    }
    if (n > 0) {
        std::memcpy(static_cast<unsigned char *>(f->handle) + f->handle3, buf, static_cast<size_t>(n));
        f->handle3 += n;
    }
    return result;
}

static int string_seek(FILE16 *f, long offset, int whence) {
    long base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? f->handle3 : f->handle2;
    // An unbounded buffer has no known end to seek from.
    if (whence == SEEK_END && f->handle2 < 0)
        return -1;
    long pos = base + offset;
    // A position equal to the size is allowed: it is the end, where reads return 0.
    if (pos < 0 || (f->handle2 >= 0 && pos > f->handle2))
        return -1;
    f->handle3 = pos;
    return 0;
}

static int string_flush(FILE16 *) { return 0; }

// A written string is NUL-terminated when there is room for the terminator.
static int string_close(FILE16 *f) {
    if (f->flags & FILE16_write) {
        // The terminator is one unit of the file's encoding. In a 16-bit buffer of 10 bytes it is
        // written at position 8 but no longer at 9.
        int width = EncodingIs16Bit(f->enc) ? 2 : 1;
        if (f->handle2 < 0 || f->handle3 + width <= f->handle2)
            std::memset(static_cast<unsigned char *>(f->handle) + f->handle3, 0, static_cast<size_t>(width));
    }
    return 0;
}

// The buffer is borrowed and must outlive the stream. When writing with a negative size nothing
// limits the output, so the caller must provide enough room.
FILE16 *MakeFILE16FromString(void *buf, long size, const char *mode) {
    FILE16 *f = new_file16(mode);
    if (!f)
        return nullptr;
    // Only a pure reader can measure its text; a buffer open for writing may not hold a string
    // yet, so its size stays negative.
    if (size < 0 && (f->flags & FILE16_read) && !(f->flags & FILE16_write))
        size = static_cast<long>(std::strlen(static_cast<const char *>(buf)));
    f->handle = buf;
    f->handle2 = size;
    f->handle3 = 0;
    f->read = string_read;
    f->write = string_write;
    f->seek = string_seek;
    f->flush = string_flush;
    f->close = string_close;
    return f;
}

// ---- gzip -----------------------------------------------------------------

static void gzip_report(FILE16 *f, const char *what) {
    int code = 0;
    const char *text = gzerror(static_cast<gzFile>(f->handle), &code);
    // zlib names a descriptor-opened stream "<fd:N>: "; the caller names the URL.
    const char *sep = text[0] == '<' ? std::strstr(text, ">: ") : nullptr;
    // Skips the three characters of the separator: "<fd:5>: incorrect data check" is reported as
    // "incorrect data check".
    if (sep)
        text = sep + 3;
    // Z_ERRNO means the failure came from the system, so the system's error text says more than
    // zlib's.
    QXSTD_eprintf("Error: gzip %s failed: %s\n", what, code == Z_ERRNO ? strErr() : text);
}

// zlib ends a truncated stream like a complete one and only records the
// error; the end of data is checked so that a cut file is not taken as whole.
static int gzip_read(FILE16 *f, unsigned char *buf, int max) {
    int n = gzread(static_cast<gzFile>(f->handle), buf, static_cast<unsigned>(max));
    if (n > 0)
        return n;
    int code = Z_OK;
    // Called for the code alone. A file that ends inside a gzip stream gives Z_BUF_ERROR here
    // although gzread returned 0.
    gzerror(static_cast<gzFile>(f->handle), &code);
    if (n < 0 || (code != Z_OK && code != Z_STREAM_END)) {
        gzip_report(f, "read");
        return -1;
    }
    return 0;
}

static int gzip_write(FILE16 *f, const unsigned char *buf, int count) {
    // A negative count would become a huge length in the unsigned cast below.
    if (count <= 0)
        return 0;
    if (gzwrite(static_cast<gzFile>(f->handle), buf, static_cast<unsigned>(count)) != count) {
        gzip_report(f, "write");
        return -1;
    }
    return 0;
}

static int gzip_seek(FILE16 *f, long offset, int whence) {
    // gzseek returns the new position, which is reduced to 0 or -1 here. zlib does not support
    // SEEK_END.
    return gzseek(static_cast<gzFile>(f->handle), offset, whence) < 0 ? -1 : 0;
}

static int gzip_flush(FILE16 *f) {
    // A sync flush writes out what has been compressed so far without ending the gzip stream;
    // flushing often costs compression.
    return gzflush(static_cast<gzFile>(f->handle), Z_SYNC_FLUSH) == Z_OK ? 0 : -1;
}

static int gzip_close(FILE16 *f) {
    return gzclose(static_cast<gzFile>(f->handle)) == Z_OK ? 0 : -1;
}

// The stream takes over the gzip handle: gzip_close closes it without consulting
// FILE16_close_underlying. When null is returned the handle still belongs to the caller.
FILE16 *MakeFILE16FromGzip(void *gzip_handle, const char *mode) {
    FILE16 *f = new_file16(mode);
    if (!f)
        return nullptr;
    f->handle = gzip_handle;
    f->read = gzip_read;
    f->write = gzip_write;
    f->seek = gzip_seek;
    f->flush = gzip_flush;
    f->close = gzip_close;
    f->flags |= FILE16_close_underlying;
    return f;
}

// ---- Sockets --------------------------------------------------------------

struct socket_stream {
    // Owned by the stream once MakeFILE16FromSocket succeeds; socket_close closes it.
    int fd;
    // In seconds, kept for the timeout message; zero or less means no receive timeout was set.
    int timeout;
    char *description;
};

static int socket_read(FILE16 *f, unsigned char *buf, int max) {
    auto *s = static_cast<socket_stream *>(f->handle);
    for (;;) {
        ssize_t n = ::read(s->fd, buf, static_cast<size_t>(max));
        // Zero means the peer closed the connection, which Readu records as end of file.
        if (n >= 0)
            return static_cast<int>(n);
        // A signal interrupted the wait before any data came, so the read is simply repeated.
        if (errno == EINTR)
            continue;
        // A receive timeout set with SO_RCVTIMEO shows up as one of these two codes, not as a code
        // of its own.
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            QXSTD_eprintf("Error: timed out after %d seconds waiting for data from %s\n", s->timeout,
                          s->description);
        else
            QXSTD_eprintf("Error: read from socket failed for %s: %s\n", s->description, strErr());
        return -1;
    }
}

// Socket streams are read-only and cannot be repositioned, so write and seek fail; flush succeeds
// because nothing is ever buffered for output.
static int socket_write(FILE16 *, const unsigned char *, int) { return -1; }
static int socket_seek(FILE16 *, long, int) { return -1; }
static int socket_flush(FILE16 *) { return 0; }

static int socket_close(FILE16 *f) {
    auto *s = static_cast<socket_stream *>(f->handle);
    // The result is kept while the memory is released, so a failing close leaks nothing.
    int r = ::close(s->fd) == 0 ? 0 : -1;
    sfree(s->description);
    sfree(s);
    return r;
}

// On success the stream owns the descriptor. On null it has not been closed and remains the
// caller's.
FILE16 *MakeFILE16FromSocket(int fd, const char *description, int timeout_seconds) {
    auto *s = static_cast<socket_stream *>(salloc(sizeof(socket_stream)));
    if (!s)
        return nullptr;
    size_t n = std::strlen(description) + 1;
    s->description = static_cast<char *>(salloc(n));
    // The stream is made only when the description was allocated, so one test below covers both
    // failures.
    FILE16 *f = s->description ? new_file16("r") : nullptr;
    if (!f) {
        sfree(s->description);
        sfree(s);
        return nullptr;
    }
    std::memcpy(s->description, description, n);
    s->fd = fd;
    s->timeout = timeout_seconds;
    if (timeout_seconds > 0) {
        struct timeval tv = {timeout_seconds, 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    }
    f->handle = s;
    f->read = socket_read;
    f->write = socket_write;
    f->seek = socket_seek;
    f->flush = socket_flush;
    f->close = socket_close;
    f->flags |= FILE16_close_underlying;
    return f;
}

// ---- Common operations ----------------------------------------------------

int Readu(FILE16 *f, unsigned char *buf, int max_count) {
    // Using a stream in a direction it was not opened for returns -1 without setting the error
    // flag.
    if (!(f->flags & FILE16_read))
        return -1;
    int n = f->read(f, buf, max_count);
    if (n < 0)
        f->flags |= FILE16_error;
    else if (n == 0)
        f->flags |= FILE16_eof;
    return n;
}

// Writes at most three bytes, which is enough for the 16-bit values of the conversion tables.
// U+00E9 becomes C3 A9: 0xE9 >> 6 is 3, and the low six bits are 0x29.
static unsigned char *put_utf8(unsigned char *p, unsigned int c) {
    if (c < 0x80) {
        *p++ = static_cast<unsigned char>(c);
    } else if (c < 0x800) {
        *p++ = static_cast<unsigned char>(0xC0 | (c >> 6));
        *p++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
    } else {
        *p++ = static_cast<unsigned char>(0xE0 | (c >> 12));
        *p++ = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
        *p++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
    }
    return p;
}

// The byte order is set explicitly and does not depend on the machine: 0x20AC goes out as 20 AC
// when big is set and as AC 20 otherwise.
static unsigned char *put_unit(unsigned char *p, unsigned int u, bool big) {
    if (big) {
        *p++ = static_cast<unsigned char>(u >> 8);
        *p++ = static_cast<unsigned char>(u & 0xFF);
    } else {
        *p++ = static_cast<unsigned char>(u & 0xFF);
        *p++ = static_cast<unsigned char>(u >> 8);
    }
    return p;
}

static unsigned char *put_16(unsigned char *p, unsigned int c, CharacterEncoding enc) {
    bool big = enc == CE_UTF_16B || enc == CE_ISO_10646_UCS_2B;
    if (c < 0x10000)
        return put_unit(p, c, big);
    // UCS-2 has no surrogate pairs, so a character beyond U+FFFF is replaced by a single question
    // mark.
    if (enc == CE_ISO_10646_UCS_2B || enc == CE_ISO_10646_UCS_2L)
        return put_unit(p, '?', big);
    // Splits the code into a surrogate pair. U+1F600 leaves 0xF600; its upper bits 0x3D give D83D
    // and its lower ten bits 0x200 give DE00.
    c -= 0x10000;
    p = put_unit(p, 0xD800 | (c >> 10), big);
    return put_unit(p, 0xDC00 | (c & 0x3FF), big);
}

// Length of the UTF-8 sequence starting at s[0] (n bytes available): the
// sequence length when it is complete and valid, 0 when it is a valid but
// incomplete start, -1 when s[0] does not start a valid sequence.
static int utf8_sequence(const unsigned char *s, int n, unsigned int *code) {
    unsigned char b = s[0];
    int len;
    unsigned int c;
    // Bounds for the second byte only; later bytes may take the full range 80 to BF.
    unsigned char lo = 0x80, hi = 0xBF;
    if (b < 0x80) {
        *code = b;
        return 1;
    } else if (b >= 0xC2 && b <= 0xDF) {
        len = 2, c = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
        len = 3, c = b & 0x0F;
        // E0 followed by less than A0 would encode a character that fits in two bytes, which UTF-8
        // forbids.
        if (b == 0xE0) lo = 0xA0;
        // ED followed by more than 9F would encode a surrogate.
        if (b == 0xED) hi = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        len = 4, c = b & 0x07;
        // F0 followed by less than 90 would be an overlong form of a three-byte character.
        if (b == 0xF0) lo = 0x90;
        // F4 followed by more than 8F would lie beyond U+10FFFF.
        if (b == 0xF4) hi = 0x8F;
    } else {
        // Continuation bytes, C0 and C1 (which could only start overlong forms) and F5 to FF end
        // up here.
        return -1;
    }
    for (int i = 1; i < len; i++) {
        // Reached only when the bytes so far are valid: E2 82 alone gives 0 and can still be
        // completed, while E2 41 gives -1 at once.
        if (i >= n)
            return 0;
        unsigned char t = s[i];
        if (t < (i == 1 ? lo : 0x80) || t > (i == 1 ? hi : 0xBF))
            return -1;
        c = (c << 6) | (t & 0x3F);
    }
    *code = c;
    return len;
}

static int write_bad_encoding(FILE16 *f) {
    int e = f->enc;
    // The number is checked against the table's range before it is used to look up the name.
    QXSTD_eprintf("Bad output character encoding %d (%s)\n", e,
                  e >= 0 && e < CE_enum_count ? CharacterEncodingName[e] : "unknown");
    QXSTDError(ERR_CHARACTER_ENCODING, 1, __FILE__, __LINE__);
    return -1;
}

// UTF-8 text to a 16-bit file; `final` flushes an incomplete sequence as Latin-1.
static int write_utf8_as_16(FILE16 *f, const unsigned char *buf, int count, bool final) {
    // An incomplete sequence has at most three bytes, so the four extra bytes are enough for the
    // pending start in front of a full chunk.
    unsigned char work[CHUNK + 4];
    // An input byte yields at most two output bytes, whether it is taken as Latin-1 or is part of
    // a sequence, so four per byte leave ample room.
    unsigned char out[(CHUNK + 4) * 4];
    // With final set the loop runs once even without new input, in order to emit the pending
    // bytes.
    while (count > 0 || (final && f->pending_count > 0)) {
        int have = f->pending_count;
        std::memcpy(work, f->pending, static_cast<size_t>(have));
        int take = count < CHUNK ? count : CHUNK;
        if (take > 0) {
            std::memcpy(work + have, buf, static_cast<size_t>(take));
            buf += take;
        }
        count -= take;
        int n = have + take;
        // Cleared once the bytes are in the work buffer; it is set again only if this chunk also
        // ends inside a sequence.
        f->pending_count = 0;
        unsigned char *p = out;
        int i = 0;
        while (i < n) {
            unsigned int c;
            int len = utf8_sequence(work + i, n - i, &c);
            // Keeps the start of a sequence for the next chunk or call. If one write ends with E2
            // 82 and the next begins with AC, the three bytes are joined there and come out as
            // U+20AC. In the last round of a final call nothing more can follow, so the bytes fall
            // through to the Latin-1 case.
            if (len == 0 && !(final && count == 0)) {
                f->pending_count = n - i;
                std::memcpy(f->pending, work + i, static_cast<size_t>(n - i));
                break;
            }
            // Only one byte is consumed, so decoding tries again at the very next byte. The
            // character has to be set here because utf8_sequence stores a code only for a complete
            // sequence.
            if (len <= 0) {
                c = work[i];
                len = 1;
            }
            p = put_16(p, c, f->enc);
            i += len;
        }
        // Nothing has been produced when the whole chunk was the start of one sequence.
        if (p > out && f->write(f, out, static_cast<int>(p - out)) < 0)
            return -1;
    }
    return 0;
}

int Writeu(FILE16 *f, const unsigned char *buf, int count) {
    if (!(f->flags & FILE16_write))
        return -1;
    // Chosen anew on each call, so a change of either encoding takes effect with the next write.
    enum output_conversion conv = OutputConversion(f->text_enc, f->enc);
    if (conv == OC_refused)
        return write_bad_encoding(f);
    int r = 0;
    if (conv == OC_copy) {
        r = f->write(f, buf, count);
    } else if (conv == OC_utf8_to_16) {
        // Not final: a sequence cut at the end of this buffer stays pending until the next write
        // or Fclose.
        r = write_utf8_as_16(f, buf, count, false);
    } else {
        // The tables are indexed by distance from CE_ISO_8859_1, so they must stay in the order of
        // the encoding constants.
        const std::uint16_t *table = iso_to_unicode[f->text_enc - CE_ISO_8859_1];
        // A table value takes up to three bytes as UTF-8 and two as a 16-bit unit, so three per
        // character are enough.
        unsigned char out[CHUNK * 3];
        while (count > 0 && r == 0) {
            int take = count < CHUNK ? count : CHUNK;
            unsigned char *p = out;
            for (int i = 0; i < take; i++) {
                unsigned int c = table[buf[i]];
                // U+FFFD is the Unicode replacement character; a question mark is written in its
                // place.
                if (c == 0xFFFD)
                    c = '?';
                p = conv == OC_8bit_to_utf8 ? put_utf8(p, c) : put_16(p, c, f->enc);
            }
            r = f->write(f, out, static_cast<int>(p - out));
            buf += take;
            count -= take;
        }
    }
    if (r < 0)
        f->flags |= FILE16_error;
    return r;
}

int Fseek(FILE16 *f, long offset, int whence) {
    // Cleared before the seek and whatever its result, so a new position does not inherit the old
    // end of file.
    f->flags &= ~FILE16_eof;
    return f->seek(f, offset, whence);
}

int Fflush(FILE16 *f) { return f->flush(f); }

int Fclose(FILE16 *f) {
    int r = 0;
    // Must come before the close, since the pending bytes are still written through the stream and
    // a string stream puts its terminator after them.
    if ((f->flags & FILE16_write) && f->pending_count > 0)
        r = write_utf8_as_16(f, nullptr, 0, true);
    // The standard streams are flushed but neither closed nor freed, so Stdin, Stdout and Stderr
    // remain valid.
    if (f->flags & FILE16_standard)
        return (f->flags & FILE16_write) && f->flush(f) < 0 ? -1 : r;
    // Called even when writing the pending bytes failed, so the handle is still released; the
    // earlier failure is kept in the result.
    if (f->close(f) < 0)
        r = -1;
    sfree(f);
    return r;
}

// The kind of stream is recognised by its read function; string, gzip and socket streams give
// null.
FILE *GetFILE(FILE16 *f) { return f->read == file_read ? static_cast<FILE *>(f->handle) : nullptr; }

void SetCloseUnderlying(FILE16 *f, int cu) {
    if (cu)
        f->flags |= FILE16_close_underlying;
    else
        f->flags &= ~FILE16_close_underlying;
}

void SetFileEncoding(FILE16 *f, CharacterEncoding enc) { f->enc = enc; }
CharacterEncoding GetFileEncoding(FILE16 *f) { return f->enc; }
void SetFileTextEncoding(FILE16 *f, CharacterEncoding enc) { f->text_enc = enc; }
CharacterEncoding GetFileTextEncoding(FILE16 *f) { return f->text_enc; }

// ---- Formatting -----------------------------------------------------------

namespace {

// Gathers the pieces of one formatted output so that Writeu is called per full buffer, not per
// field. Nothing is flushed on destruction, so format_to must call flush at the end.
struct Out {
    FILE16 *file;
    unsigned char buf[CHUNK];
    int used = 0;
    // Counts bytes before encoding conversion, so the result of a Printf call can differ from the
    // number of bytes that reach the file.
    long total = 0;
    bool failed = false;

    void flush() {
        // After the first failure nothing more is written, but the buffer is still emptied so that
        // put can go on.
        if (used > 0 && !failed && Writeu(file, buf, used) < 0)
            failed = true;
        total += used;
        used = 0;
    }
    void put(const char *s, size_t n) {
        while (n > 0) {
            size_t room = CHUNK - static_cast<size_t>(used);
            size_t take = n < room ? n : room;
            std::memcpy(buf + used, s, take);
            used += static_cast<int>(take);
            s += take;
            n -= take;
            // Flushing as soon as the buffer is full guarantees room for at least one byte on the
            // next pass.
            if (used == CHUNK)
                flush();
        }
    }
    void pad(long n) {
        static const char blanks[] = "                                ";
        // Works in slices of up to 32 blanks: a padding of 70 is put as 32, 32 and 6.
        while (n > 0) {
            long take = n < 32 ? n : 32;
            put(blanks, static_cast<size_t>(take));
            n -= take;
        }
    }
    long count() const { return total + used; }
};

// The spec must match the type T, because the C library reads the value by what the spec says.
template <class T>
void put_formatted(Out &o, const char *spec, T value) {
    char tmp[512];
    // The result is the length the full text needs, even when the array was too small. "%600d"
    // returns 600, so the field is formatted a second time into 601 allocated bytes.
    int n = std::snprintf(tmp, sizeof tmp, spec, value);
    if (n < 0) {
        o.failed = true;
        return;
    }
    if (n < static_cast<int>(sizeof tmp)) {
        o.put(tmp, static_cast<size_t>(n));
        return;
    }
    char *big = static_cast<char *>(salloc(static_cast<size_t>(n) + 1));
    if (!big) {
        o.failed = true;
        return;
    }
    std::snprintf(big, static_cast<size_t>(n) + 1, spec, value);
    o.put(big, static_cast<size_t>(n));
    sfree(big);
}

// A string field: precision limits the characters, width pads with blanks.
void put_string(Out &o, const char *s, bool left, long width, long precision) {
    if (!s)
        s = "(null)";
    // With a precision no byte beyond it is read, so the string need not be terminated. The count
    // is in bytes: "%-6.3s" with "abcdef" takes three of them and adds three blanks.
    size_t n = precision >= 0 ? strnlen(s, static_cast<size_t>(precision)) : std::strlen(s);
    long padding = width > static_cast<long>(n) ? width - static_cast<long>(n) : 0;
    if (!left)
        o.pad(padding);
    o.put(s, n);
    if (left)
        o.pad(padding);
}

// The longest directive accepted, counted from the percent sign to the conversion letter.
enum { SPEC_MAX = 100 };

}  // namespace

// Parses and prints one format; the result is the byte count or -1.
static int format_to(Out &o, const char *format, va_list args) {
    const char *p = format;
    while (*p) {
        if (*p != '%') {
            const char *q = std::strchr(p, '%');
            size_t n = q ? static_cast<size_t>(q - p) : std::strlen(p);
            o.put(p, n);
            p += n;
            continue;
        }
        const char *start = p++;
        // Leaves room for the minus sign that a negative "*" width adds below.
        char flags[SPEC_MAX + 2];
        int nflags = 0;
        while (*p && std::strchr("-+ #0", *p)) {
            if (nflags < SPEC_MAX)
                flags[nflags++] = *p;
            p++;
        }
        long width = -1, precision = -1;
        if (*p == '*') {
            width = va_arg(args, int);
            // As in C, a negative width argument means left alignment in a field of the absolute
            // width.
            if (width < 0) {
                flags[nflags++] = '-';
                width = -width;
            }
            p++;
        } else {
            // Without digits the width stays -1, meaning none was given, which keeps it out of the
            // rebuilt directive.
            for (width = *p >= '0' && *p <= '9' ? 0 : -1; *p >= '0' && *p <= '9'; p++)
                width = width > INT_MAX / 10 ? INT_MAX : width * 10 + (*p - '0');
        }
        if (*p == '.') {
            p++;
            if (*p == '*') {
                precision = va_arg(args, int);
                // As in C, a negative precision argument counts as if none had been given.
                if (precision < 0)
                    precision = -1;
                p++;
            } else {
                // A dot without digits means precision 0, so "%.s" prints nothing.
                for (precision = 0; *p >= '0' && *p <= '9'; p++)
                    precision = precision > INT_MAX / 10 ? INT_MAX : precision * 10 + (*p - '0');
            }
        }
        int hs = 0, ls = 0;
        bool big_l = false;
        for (; *p == 'h' || *p == 'l' || *p == 'L'; p++)
            *p == 'h' ? hs++ : *p == 'l' ? ls++ : (big_l = true, 0);
        // An L counts like ll for integers, so "%Ld" reads a long long; the floating-point cases
        // test big_l directly.
        enum { LEN_none, LEN_hh, LEN_h, LEN_l, LEN_ll } length =
            big_l || ls >= 2 ? LEN_ll : ls == 1 ? LEN_l : hs >= 2 ? LEN_hh : hs == 1 ? LEN_h : LEN_none;
        char conv = *p;
        // Checked before the directive is rebuilt, because it also bounds the flags. The 48 extra
        // bytes of spec then hold the resolved width and precision, the modifier, the letter and
        // the terminator.
        if (p - start + 1 > SPEC_MAX) {
            QXSTD_eprintf("Printf: format specifier too long");
            return -1;
        }
        // The format ended inside a directive. This is tested before p advances, so p never moves
        // past the terminator.
        if (!conv) {
            QXSTD_eprintf("unknown format character %c\n", '%');
            return -1;
        }
        p++;
        // The directive handed to the C library: "%", flags, width, precision,
        // then the length modifier and conversion chosen below.
        char spec[SPEC_MAX + 48];
        int k = 0;
        spec[k++] = '%';
        std::memcpy(spec + k, flags, static_cast<size_t>(nflags));
        k += nflags;
        if (width >= 0)
            k += std::snprintf(spec + k, sizeof spec - static_cast<size_t>(k), "%ld", width);
        if (precision >= 0)
            k += std::snprintf(spec + k, sizeof spec - static_cast<size_t>(k), ".%ld", precision);
        // Completes the directive in place at offset k and returns spec itself, so the text is
        // valid only until the next call.
        auto with = [&](const char *modifier) -> const char * {
            std::snprintf(spec + k, sizeof spec - static_cast<size_t>(k), "%s%c", modifier, conv);
            return spec;
        };
        bool left = std::memchr(flags, '-', static_cast<size_t>(nflags)) != nullptr;
        switch (conv) {
        case 'd':
        case 'i':
            // va_arg has to name the promoted type: a short or a signed char arrives as an int and
            // is narrowed afterwards.
            if (length == LEN_l)
                put_formatted(o, with("l"), va_arg(args, long));
            else if (length == LEN_ll)
                put_formatted(o, with("ll"), va_arg(args, long long));
            else if (length == LEN_h)
                put_formatted(o, with("h"), static_cast<short>(va_arg(args, int)));
            else if (length == LEN_hh)
                put_formatted(o, with("hh"), static_cast<signed char>(va_arg(args, int)));
            else
                put_formatted(o, with(""), va_arg(args, int));
            break;
        case 'o':
        case 'u':
        case 'x':
        case 'X':
            // The narrowing casts drop the upper bits: "%hhx" with 0x1FF prints "ff".
            if (length == LEN_l)
                put_formatted(o, with("l"), va_arg(args, unsigned long));
            else if (length == LEN_ll)
                put_formatted(o, with("ll"), va_arg(args, unsigned long long));
            else if (length == LEN_h)
                put_formatted(o, with("h"), static_cast<unsigned short>(va_arg(args, unsigned)));
            else if (length == LEN_hh)
                put_formatted(o, with("hh"), static_cast<unsigned char>(va_arg(args, unsigned)));
            else
                put_formatted(o, with(""), va_arg(args, unsigned));
            break;
        case 'e':
        case 'E':
        case 'f':
        case 'F':
        case 'g':
        case 'G':
            // A float argument arrives as a double, and a single l changes nothing here; only L
            // selects long double.
            if (big_l)
                put_formatted(o, with("L"), va_arg(args, long double));
            else
                put_formatted(o, with(""), va_arg(args, double));
            break;
        case 'c': {
            char c = static_cast<char>(va_arg(args, int));
            long padding = width > 1 ? width - 1 : 0;
            if (!left)
                o.pad(padding);
            // Put with an explicit length, so a NUL character is written like any other.
            o.put(&c, 1);
            if (left)
                o.pad(padding);
            break;
        }
        case 's':
        case 'S':
            // Both letters take a plain byte string; length modifiers have no effect on them.
            put_string(o, va_arg(args, const char *), left, width, precision);
            break;
        case 'p':
            put_formatted(o, with(""), va_arg(args, void *));
            break;
        case 'n': {
            // Includes bytes still waiting in the buffer, and like the final result counts them
            // before conversion.
            long n = o.count();
            if (length == LEN_hh)
                *va_arg(args, signed char *) = static_cast<signed char>(n);
            else if (length == LEN_h)
                *va_arg(args, short *) = static_cast<short>(n);
            else if (length == LEN_l)
                *va_arg(args, long *) = n;
            else if (length == LEN_ll)
                *va_arg(args, long long *) = n;
            else
                *va_arg(args, int *) = static_cast<int>(n);
            break;
        }
        case '%':
            // Flags and width before the second percent sign are parsed but not used: "%5%" prints
            // a single "%".
            o.put("%", 1);
            break;
        default:
            // Returning here skips the final flush, so text gathered since the last full buffer is
            // not written.
            QXSTD_eprintf("unknown format character %c\n", conv);
            return -1;
        }
        // Stops at the first failed directive, before any further arguments are fetched.
        if (o.failed)
            return -1;
    }
    o.flush();
    if (o.failed)
        return -1;
    return o.total > INT_MAX ? INT_MAX : static_cast<int>(o.total);
}

int Vfprintf(FILE16 *file, const char *format, va_list args) {
    Out o;
    o.file = file;
    va_list copy;
    // format_to consumes the copy, so the caller's list is left where it was.
    va_copy(copy, args);
    int r = format_to(o, format, copy);
    va_end(copy);
    return r;
}

int Fprintf(FILE16 *file, const char *format, ...) {
    va_list args;
    va_start(args, format);
    int r = Vfprintf(file, format, args);
    va_end(args);
    return r;
}

int Vprintf(const char *format, va_list args) { return Vfprintf(Stdout, format, args); }

int Printf(const char *format, ...) {
    va_list args;
    va_start(args, format);
    int r = Vfprintf(Stdout, format, args);
    va_end(args);
    return r;
}

// Formats into a string stream of `size` bytes (-1: unbounded), leaving room
// for the terminator, then writes the terminator.
int Vsnprintf(void *buf, long size, CharacterEncoding enc, const char *format, va_list args) {
    long width = EncodingIs16Bit(enc) ? 2 : 1;
    // Not even the terminator would fit, so the buffer is left untouched.
    if (size >= 0 && size < width)
        return -1;
    // A temporary stream with only the members that Writeu needs; its close, flush and seek
    // pointers are null, so it must not reach Fclose.
    FILE16 file;
    std::memset(&file, 0, sizeof file);
    file.handle = buf;
    // Reserves the terminator's bytes: of 8 bytes in a 16-bit encoding, 6 are open to text. Text
    // that does not fit is cut there and the result is -1, unlike the C library's snprintf, which
    // returns the needed length.
    file.handle2 = size < 0 ? -1 : size - width;
    file.write = string_write;
    file.flags = FILE16_write;
    file.enc = enc;
    file.text_enc = InternalCharacterEncoding;
    int r = Vfprintf(&file, format, args);
    // There is no Fclose for this stream, so an incomplete sequence at the end of the text is
    // written here.
    if (file.pending_count > 0 && write_utf8_as_16(&file, nullptr, 0, true) < 0)
        r = -1;
    // The position never exceeds the reduced size, so the terminator always fits, after a cut text
    // as well.
    std::memset(static_cast<unsigned char *>(buf) + file.handle3, 0, static_cast<size_t>(width));
    return r;
}

int Snprintf(void *buf, long size, CharacterEncoding enc, const char *format, ...) {
    va_list args;
    va_start(args, format);
    int r = Vsnprintf(buf, size, enc, format, args);
    va_end(args);
    return r;
}

int Vsprintf(void *buf, CharacterEncoding enc, const char *format, va_list args) {
    // Unbounded: the caller must make sure the buffer holds the converted text and a terminator of
    // one unit.
    return Vsnprintf(buf, -1, enc, format, args);
}

int Sprintf(void *buf, CharacterEncoding enc, const char *format, ...) {
    va_list args;
    va_start(args, format);
    int r = Vsnprintf(buf, -1, enc, format, args);
    va_end(args);
    return r;
}

// ---- Reporting versions ---------------------------------------------------

enum { ERR_WRITE = 8 };

static void report_write(const char *format) {
    // The format must contain exactly one %s, which receives the system error text.
    QXSTD_eprintf(format, strErr());
    QXSTDError(ERR_WRITE, 1, __FILE__, __LINE__);
}

int sFprintf(FILE16 *file, const char *format, ...) {
    va_list args;
    va_start(args, format);
    int r = Vfprintf(file, format, args);
    va_end(args);
    if (r < 0)
        report_write("sFprintf failed: %s\n");
    return r;
}

int sFflush(FILE16 *file) {
    int r = Fflush(file);
    if (r < 0)
        report_write("fflush failed: %s\n");
    return r;
}

int sPutc(int c, FILE16 *file) {
    // The result is the byte as 0 to 255, so writing 0xFF returns 255 and cannot be mistaken for
    // the failure value -1.
    unsigned char b = static_cast<unsigned char>(c);
    if (Writeu(file, &b, 1) < 0) {
        report_write("putc failed: %s\n");
        return -1;
    }
    return b;
}

int sFputs(const char *s, FILE16 *file) {
    // Unlike puts in the C library, no newline is added.
    if (Writeu(file, reinterpret_cast<const unsigned char *>(s), static_cast<int>(std::strlen(s))) < 0) {
        report_write("puts failed: %s\n");
        return -1;
    }
    return 0;
}

// ---- Standard streams -----------------------------------------------------

static int make_standard_streams() {
    // Runs from the static initialiser at the end and again from init_stdio16; this test makes the
    // later call do nothing.
    if (Stdin)
        return 0;
    Stdin = MakeFILE16FromFILE(stdin, "r");
    Stdout = MakeFILE16FromFILE(stdout, "w");
    Stderr = MakeFILE16FromFILE(stderr, "w");
    if (!Stdin || !Stdout || !Stderr)
        return -1;
    // Marks the streams so that Fclose leaves them open and allocated.
    Stdin->flags |= FILE16_standard;
    Stdout->flags |= FILE16_standard;
    Stderr->flags |= FILE16_standard;
    return 0;
}

// The library's error text goes to whatever stream Stderr is at the time,
// converted to its encoding.
static void write_error_text(const char *text, size_t length, void *) {
    // Looks up Stderr at each call, so replacing it redirects later messages; without a stream the
    // text is dropped.
    if (Stderr)
        Writeu(Stderr, reinterpret_cast<const unsigned char *>(text), static_cast<int>(length));
}

int init_stdio16(void) {
    if (make_standard_streams() < 0)
        return -1;
    // A value outside the known encodings is ignored, and Stderr keeps the encoding it has.
    if (ErrorMessageEncoding > CE_unknown && ErrorMessageEncoding < CE_enum_count)
        SetFileEncoding(Stderr, CharacterEncoding(ErrorMessageEncoding));
    // Installed last, when Stderr exists and has its encoding, so the first message is already
    // converted properly.
    QXSTD_set_error_writer(write_error_text, nullptr);
    return 0;
}

// Makes the streams usable before main without a call to init_stdio16. If another static
// initialiser calls init_stdio16 earlier, the streams are made then and this finds them in place.
[[maybe_unused]] static const int standard_streams_made = make_standard_streams();
