// qx-safe.cpp — error numbers, the error handler and threshold, the library's
// error output, and file helpers that report their failures.
#include "xmldoc/std/qx-safe.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <vector>

extern "C" {

// The position is the error number: "File error" sits at index 4 because QXSTD_ERR_FILE is 4.
// Inserting or removing a line shifts the messages after it, so new texts go at the end, together
// with the enum's size and last number.
const char *const QXSTD_builtin_errlist[QXSTD_ERRLIST_SIZE] = {
    "",
    "Empty argument",
    "Library-level catastrophe",
    "Malloc failed",
    "File error",
    "Mmap failed",
    "(U)free failed",
    "Not a DDB file",
    "Write failed",
    "Read failed",
    "Subproc failed",
    "Regexp failure",
    "DDB failure",
    "Application-level catastrophe",
    "Application-level error",
    "Application-level warning",
    "VYL-level catastrophe",
    "Not in doctype",
    "Invalid attribute value type",
    "Bad internal cmd argument",
    "Lost parsing attribute defn",
    "Bad attribute type",
    "Missing doctype",
    "Parser lost",
    "Unexpected defn tag",
    "Bad DDB PI",
    "Badly nested elements",
    "Not Supported",
    "Already free",
    "Memory exhausted",
    "No doctype for input file",
    "Required VYL_File arg't not supplied",
    "m(un)map failed",
    "Second ddb file",
    "Ill-formed query",
    "Multiply defined reference",
    "IO error: trying to write to an input file",
    "XML version mismatch",
    "Parser detected error",
    "Offset not available",
    "Pointer argument is NULL",
    "Character/encoding error",
    "XML/nSGML mixup",
};

int QXSTD_errno = 0;
// Starts at 12, so numbers 13 to 42 have no text until QXSTD_install_library_errors raises the
// limit, although the table already holds them.
int QXSTD_nerr = QXSTD_LAST_SUPPORT_ERROR;
const char *const *QXSTD_errlist = QXSTD_builtin_errlist;
// With 0 and no handler, a warning (severity 0) lets the program go on, while a failed s_open
// (severity 1) ends it with exit status 4. The null and -1 returns of the helpers below are
// reached only with a handler or a higher threshold.
int QXSTD_errthresh = 0;
int ErrorMessageEncoding = 0;

}  // extern "C"

namespace {

QXSTDErrorHandler error_handler = nullptr;
std::atomic<int> errors_raised{0};  // severity >= 1; atomic because worker threads may allocate
QXSTDErrorWriter error_writer = nullptr;
void *error_writer_data = nullptr;
FILE *error_file = nullptr;  // null means stderr

// The single exit for error text: a writer takes precedence over the stream. The stream is flushed
// per message, so the text is out before the caller goes on to raise the error.
void write_error_text(const char *text, size_t length) {
    if (length == 0) return;
    if (error_writer) {
        error_writer(text, length, error_writer_data);
        return;
    }
    FILE *f = error_file ? error_file : stderr;
    fwrite(text, 1, length, f);
    fflush(f);
}

}  // namespace

extern "C" {

/* ---- Error output ---- */

void QXSTD_set_error_writer(QXSTDErrorWriter writer, void *data) {
    error_writer = writer;
    error_writer_data = data;
}

void QXSTD_set_error_file(FILE *file) { error_file = file; }

FILE *QXSTD_error_file(void) { return error_file ? error_file : stderr; }

int QXSTD_veprintf(const char *format, va_list args) {
    char small[512];
    va_list again;
    // The first vsnprintf uses up args, so a second pass over the same arguments needs its own
    // copy, taken beforehand.
    va_copy(again, args);
    int n = vsnprintf(small, sizeof small, format, args);
    if (n < 0) {
        va_end(again);
        return -1;
    }
    // n is the full length without the terminating NUL, even when the text was cut. 511 bytes
    // still fit in small; 512 do not, and are formatted again into a block of 513.
    if (static_cast<size_t>(n) < sizeof small) {
        write_error_text(small, static_cast<size_t>(n));
    } else {
        std::vector<char> big(static_cast<size_t>(n) + 1);
        vsnprintf(big.data(), big.size(), format, again);
        write_error_text(big.data(), static_cast<size_t>(n));
    }
    va_end(again);
    return n;
}

int QXSTD_eprintf(const char *format, ...) {
    va_list args;
    va_start(args, format);
    int n = QXSTD_veprintf(format, args);
    va_end(args);
    return n;
}

void QXSTD_eputs(const char *text) {
    // Bypasses formatting, so percent signs in the text come out as they are; null prints nothing.
    if (text) write_error_text(text, strlen(text));
}

/* ---- Error mechanism ---- */

const char *QXSTD_error_text(int error_number) {
    // Checked against QXSTD_nerr, not the table's size, so a table set by QXSTD_set_errlist must
    // reach as far as the highest number given with it.
    if (error_number < 0 || error_number > QXSTD_nerr || !QXSTD_errlist) return nullptr;
    return QXSTD_errlist[error_number];
}

void QXSTD_perror(const char *prefix) {
    if (prefix && *prefix) QXSTD_eprintf("%s: ", prefix);
    const char *text = QXSTD_error_text(QXSTD_errno);
    if (text)
        QXSTD_eprintf("%s\n", text);
    else
        QXSTD_eprintf("[no message for QXSTD_errno: %d]\n", QXSTD_errno);
}

void QXSTDError(int error_number, int severity, const char *source_file, int line) {
    // Stored before the handler runs and before QXSTD_perror, which looks the message up through
    // this variable.
    QXSTD_errno = error_number;
    // Counted ahead of the handler's early return, so handled errors still show in
    // QXSTD_error_count. Relaxed order is enough because the counter guards no other data.
    if (severity >= QXSTD_ERROR) errors_raised.fetch_add(1, std::memory_order_relaxed);
    if (error_handler) {
        // The handler gets the number only, for warnings too; once it returns, the threshold is
        // not consulted and the failing function carries on to its own failure return.
        error_handler(error_number);
        return;
    }
    if (severity > QXSTD_errthresh) {
        QXSTD_eprintf("Fatal QXSTD error (severity %d) at %s.%d: ", severity,
                      source_file ? source_file : "", line);
        QXSTD_perror(nullptr);
        exit(error_number);
    }
}

int QXSTD_error_count(void) { return errors_raised.load(std::memory_order_relaxed); }

void QXSTD_reset_error_count(void) { errors_raised.store(0, std::memory_order_relaxed); }

// Takes a value read earlier from QXSTD_error_count: with 2 read before and 3 after the tolerated
// failure, storing 2 drops that failure from the outcome.
void QXSTD_restore_error_count(int count) { errors_raised.store(count, std::memory_order_relaxed); }

QXSTDErrorHandler QXSTD_set_error_handler(QXSTDErrorHandler handler) {
    // The previous handler is handed back so that a caller can install its own for a while and
    // then put the old one back.
    QXSTDErrorHandler old = error_handler;
    error_handler = handler;
    return old;
}

QXSTDErrorHandler QXSTD_get_error_handler(void) { return error_handler; }

void QXSTD_install_library_errors(void) {
    // Also drops a table set earlier through QXSTD_set_errlist.
    QXSTD_errlist = QXSTD_builtin_errlist;
    QXSTD_nerr = QXSTD_LAST_LIBRARY_ERROR;
}

void QXSTD_set_errlist(const char *const *table, int highest) {
    QXSTD_errlist = table ? table : QXSTD_builtin_errlist;
    // Null goes back to the built-in table with the limit at 12, not 42; messages 13 to 42 then
    // need QXSTD_install_library_errors again.
    QXSTD_nerr = table ? highest : QXSTD_LAST_SUPPORT_ERROR;
}

/* ---- Files ---- */

const char *strErr(void) { return strerror(errno); }

int s_open(const char *path, int flags, int mode) {
    int fd = open(path, flags, mode);
    if (fd < 0) {
        // strErr is evaluated as an argument, before any output is made, so errno is still the one
        // left by open. The message precedes the raise because the raise may end the program.
        QXSTD_eprintf("Couldn't open file %s: %s\n", path, strErr());
        QXSTD_RAISE(QXSTD_ERR_FILE, QXSTD_ERROR);
    }
    return fd;
}

FILE *sfopen(const char *path, const char *mode) {
    FILE *f = fopen(path, mode);
    // A directory opens for reading but gives nothing but read errors:
    // refused here, where the name can still be told.
    struct stat st;
    if (f && fstat(fileno(f), &st) == 0 && S_ISDIR(st.st_mode)) {
        fclose(f);
        f = nullptr;
        // Set after fclose, which may change errno itself, so that the message below names the
        // directory as the cause.
        errno = EISDIR;
    }
    if (!f) {
        QXSTD_eprintf("Couldn't open file %s: %s\n", path, strErr());
        QXSTD_RAISE(QXSTD_ERR_FILE, QXSTD_ERROR);
    }
    return f;
}

FILE *stdsfopen(const char *path, const char *mode) {
    if (!path) {
        QXSTD_eprintf("Call to stdsfopen made without instantiated filename.\n");
        QXSTD_RAISE(QXSTD_ERR_EMPTY_ARG, QXSTD_ERROR);
        return nullptr;
    }
    if (!mode) {
        QXSTD_eprintf("Call to stdsfopen made without instantiated mode.\n");
        QXSTD_RAISE(QXSTD_ERR_EMPTY_ARG, QXSTD_ERROR);
        return nullptr;
    }
    // These names win whatever the mode is; a real file called stdin can still be opened as
    // ./stdin.
    if (strcmp(path, "stdin") == 0) return stdin;
    if (strcmp(path, "stdout") == 0) return stdout;
    if (strcmp(path, "stderr") == 0) return stderr;
    if (*path == '\0' || strcmp(path, "-") == 0) {
        // The mode must match exactly: for "-", "r" gives stdin and "w" gives stdout, while "a" or
        // "rb" raises error 4.
        if (strcmp(mode, "r") == 0) return stdin;
        if (strcmp(mode, "w") == 0) return stdout;
        QXSTD_eprintf("FATAL: std*** implied in illegal mode %s\n", mode);
        QXSTD_RAISE(QXSTD_ERR_FILE, QXSTD_ERROR);
        return nullptr;
    }
    return sfopen(path, mode);
}

int stdfclose(FILE *file) {
    // Counterpart of stdsfopen: its result can be passed here without knowing whether it was a
    // standard stream. Those stay open and are not flushed either.
    if (!file || file == stdin || file == stdout || file == stderr) return 0;
    return sfclose(file);
}

FILE *sfdopen(int fd, const char *mode) {
    FILE *f = fdopen(fd, mode);
    // On failure the descriptor is still open and remains the caller's to close; on success
    // closing the stream closes it too.
    if (!f) {
        QXSTD_eprintf("Failed to assign stream to file %d\n", fd);
        QXSTD_RAISE(QXSTD_ERR_FILE, QXSTD_ERROR);
    }
    return f;
}

long long file_len(int fd) {
    struct stat st;
    if (fstat(fd, &st) != 0) {
        QXSTD_eprintf("Couldn't stat file: %s", strErr());
        QXSTD_RAISE(QXSTD_ERR_FILE, QXSTD_ERROR);
        return -1;
    }
    return static_cast<long long>(st.st_size);
}

long long file_length(const char *path) {
    struct stat st;
    if (!path || stat(path, &st) != 0) {
        QXSTD_eprintf("Couldn't stat file: %s", strErr());
        QXSTD_RAISE(QXSTD_ERR_FILE, QXSTD_ERROR);
        return -1;
    }
    return static_cast<long long>(st.st_size);
}

static const char *name_or_file(const char *name) { return name ? name : "file"; }

off_t slseek(int fd, off_t offset, int whence, const char *name) {
    off_t r = lseek(fd, offset, whence);
    // Compared with -1 exactly, as lseek's own failure value; otherwise the result is the new
    // offset from the start of the file.
    if (r == static_cast<off_t>(-1)) {
        QXSTD_eprintf("Unable to seek %s: %s", name_or_file(name), strErr());
        QXSTD_RAISE(QXSTD_ERR_FILE, QXSTD_ERROR);
    }
    return r;
}

long sftell(FILE *file, const char *name) {
    long r = ftell(file);
    if (r < 0) {
        QXSTD_eprintf("Unable to ftell %s: %s", name_or_file(name), strErr());
        QXSTD_RAISE(QXSTD_ERR_FILE, QXSTD_ERROR);
    }
    return r;
}

int sfseek(FILE *file, long offset, int whence, const char *name) {
    int r = fseek(file, offset, whence);
    if (r != 0) {
        QXSTD_eprintf("Unable to fseek %s: %s", name_or_file(name), strErr());
        QXSTD_RAISE(QXSTD_ERR_FILE, QXSTD_ERROR);
        return -1;
    }
    return 0;
}

int sfflush(FILE *file) {
    // A null file makes fflush flush all open output streams.
    if (fflush(file) != 0) {
        QXSTD_eprintf("fflush failed: %s\n", strErr());
        QXSTD_RAISE(QXSTD_ERR_WRITE, QXSTD_ERROR);
        return EOF;
    }
    return 0;
}

int sfclose(FILE *file) {
    // Closing writes out what is still buffered, so a full disk may show only here, hence the
    // write error. The stream is gone even after a failure and must not be used or closed again.
    if (fclose(file) != 0) {
        QXSTD_eprintf("fclose failed: %s\n", strErr());
        QXSTD_RAISE(QXSTD_ERR_WRITE, QXSTD_ERROR);
        return EOF;
    }
    return 0;
}

ssize_t sread(int fd, void *buffer, size_t count) {
    ssize_t n;
    do {
        n = read(fd, buffer, count);
    } while (n < 0 && errno == EINTR);
    // Only interrupted calls are repeated. A short read is returned as it is and 0 means end of
    // file, so a caller that needs the full count must loop.
    if (n < 0) {
        QXSTD_eprintf("read failed: %s\n", strErr());
        QXSTD_RAISE(QXSTD_ERR_READ, QXSTD_ERROR);
    }
    return n;
}

int sputc(int c, FILE *file) {
    // putc returns the byte as an unsigned char, so writing -1 gives 255 and is not mistaken for
    // EOF.
    int r = putc(c, file);
    if (r == EOF) {
        QXSTD_eprintf("putc failed: %s\n", strErr());
        QXSTD_RAISE(QXSTD_ERR_WRITE, QXSTD_ERROR);
    }
    return r;
}

int sfputs(const char *text, FILE *file) {
    int r = fputs(text, file);
    if (r == EOF) {
        QXSTD_eprintf("puts failed: %s\n", strErr());
        QXSTD_RAISE(QXSTD_ERR_WRITE, QXSTD_ERROR);
    }
    return r;
}

int sputw(int word, FILE *file) {
    // Writes the int's bytes as they lie in memory, so the file depends on the machine's byte
    // order and int size. The result is 0 rather than the word, since a word of -1 would look like
    // EOF.
    if (fwrite(&word, sizeof word, 1, file) != 1) {
        QXSTD_eprintf("sputw failed\n");
        QXSTD_RAISE(QXSTD_ERR_WRITE, QXSTD_ERROR);
        return EOF;
    }
    return 0;
}

size_t sfwrite(const void *data, size_t size, size_t count, FILE *file) {
    size_t n = fwrite(data, size, count, file);
    // A short count has already been reported when it is returned; the items before it may have
    // been written.
    if (n != count) {
        QXSTD_eprintf("sfwrite failed: %s\n", strErr());
        QXSTD_RAISE(QXSTD_ERR_WRITE, QXSTD_ERROR);
    }
    return n;
}

int sfprintf(FILE *file, const char *format, ...) {
    va_list args;
    va_start(args, format);
    int n = vfprintf(file, format, args);
    va_end(args);
    // Success means only that the stream took the text; a later failure to write the buffer out
    // shows in sfflush or sfclose.
    if (n < 0) {
        QXSTD_eprintf("sfprintf failed: %s\n", strErr());
        QXSTD_RAISE(QXSTD_ERR_WRITE, QXSTD_ERROR);
        return -1;
    }
    return n;
}

}  // extern "C"
