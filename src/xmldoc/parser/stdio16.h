// Streams that convert the library's 8-bit text to a file's encoding, and
// the library's own formatted printing.
//
// A FILE16 is one record with the operations of its kind (system stream,
// string buffer, gzip handle, socket), the kind's handle, its read/write
// flags, and two encodings: the encoding of the file and the encoding of
// the 8-bit text written to it (see charset.h).  Writes are converted in
// chunks of up to 4096 characters; with the text encoding left at the
// internal encoding, bytes pass unchanged to an ASCII-superset or UTF-8
// file, so a UTF-8 document is written back byte for byte.
//
// The Fprintf family formats like printf, plus "%S" for a Char string
// (null prints "(null)", as does a null "%s").  Formatting goes through a
// local buffer and one Writeu per 4096 bytes, never through the C library's
// stream functions, so every conversion applies to formatted text too.
#pragma once

#include <cstdarg>
#include <cstdio>

#include "xmldoc/parser/charset.h"

struct FILE16;

typedef int ReadProc(FILE16 *file, unsigned char *buf, int max_count);
typedef int WriteProc(FILE16 *file, const unsigned char *buf, int count);
typedef int SeekProc(FILE16 *file, long offset, int whence);
typedef int FlushProc(FILE16 *file);
typedef int CloseProc(FILE16 *file);

enum {
    FILE16_read = 1,
    FILE16_write = 2,
    FILE16_close_underlying = 4,
    FILE16_error = 8,  // a read or write failed
    FILE16_eof = 16,      // the last read reached the end
    FILE16_standard = 32  // one of Stdin, Stdout, Stderr: Fclose only flushes it
};

struct FILE16 {
    void *handle;    // FILE*, gzFile, string buffer or socket record
    long handle2;    // string: size (-1 unbounded)
    long handle3;    // string: position
    ReadProc *read;
    WriteProc *write;
    SeekProc *seek;
    FlushProc *flush;
    CloseProc *close;
    int flags;
    CharacterEncoding enc;       // encoding of the file
    CharacterEncoding text_enc;  // encoding of the 8-bit text written to it
    unsigned char pending[4];    // start of a UTF-8 sequence split between two writes
    int pending_count;
};

extern FILE16 *Stdin, *Stdout, *Stderr;

// mode as for fopen ("r", "w", "a", with or without "b").
FILE16 *MakeFILE16FromFILE(FILE *f, const char *mode);
// size -1: unbounded (the caller guarantees room).  A bounded string stream
// never writes past `size` bytes: a write that does not fit stores what
// fits and fails.
FILE16 *MakeFILE16FromString(void *buf, long size, const char *mode);
// gzip_handle is a gzFile from zlib.
FILE16 *MakeFILE16FromGzip(void *gzip_handle, const char *mode);
// A socket descriptor, read only; `description` (copied) names it in
// messages, timeout_seconds bounds each wait for data (0: no bound).  The
// descriptor is closed with the stream.
FILE16 *MakeFILE16FromSocket(int fd, const char *description, int timeout_seconds);

// Number of bytes read (0 at end of data), -1 on error.
int Readu(FILE16 *file, unsigned char *buf, int max_count);
// Writes count characters of 8-bit text, converted; 0 or -1.
int Writeu(FILE16 *file, const unsigned char *buf, int count);
int Fseek(FILE16 *file, long offset, int whence);
int Fflush(FILE16 *file);
int Fclose(FILE16 *file);
FILE *GetFILE(FILE16 *file);  // the system stream, or null for other kinds
void SetCloseUnderlying(FILE16 *file, int cu);
void SetFileEncoding(FILE16 *file, CharacterEncoding enc);
CharacterEncoding GetFileEncoding(FILE16 *file);
void SetFileTextEncoding(FILE16 *file, CharacterEncoding enc);
CharacterEncoding GetFileTextEncoding(FILE16 *file);

// Formatted output; the number of bytes of text produced, -1 on error.
// (No printf format attribute: "%S" takes a Char string, not a wide one.)
int Fprintf(FILE16 *file, const char *format, ...);
int Printf(const char *format, ...);
int Vfprintf(FILE16 *file, const char *format, va_list args);
int Vprintf(const char *format, va_list args);
// Sprintf writes into a buffer the caller guarantees large enough, in the
// given encoding, NUL-terminated.  Snprintf never writes more than `size`
// bytes including the NUL; it returns -1 when the text had to be cut.
// Use Snprintf whenever the text comes from outside.
int Sprintf(void *buf, CharacterEncoding enc, const char *format, ...);
int Vsprintf(void *buf, CharacterEncoding enc, const char *format, va_list args);
int Snprintf(void *buf, long size, CharacterEncoding enc, const char *format, ...);
int Vsnprintf(void *buf, long size, CharacterEncoding enc, const char *format, va_list args);

// Reporting versions: a failure prints "sFprintf failed: %s\n" and the like
// on the error stream and raises error 8.
int sFprintf(FILE16 *file, const char *format, ...);
int sFflush(FILE16 *file);
int sPutc(int c, FILE16 *file);
int sFputs(const char *s, FILE16 *file);

// Stdin, Stdout and Stderr exist from start-up.  init_stdio16 gives Stderr
// the encoding ErrorMessageEncoding names (when set) and sends the library's
// error output through Stderr, whatever stream it is at the time (assign
// another FILE16 to Stderr to redirect it).  0 on success.
int init_stdio16(void);
