/* qx-safe.h — the support layer's error mechanism and reporting file helpers.
 *
 * Every failing library function prints its own message on the library's error
 * output, then calls QXSTDError with an error number and a severity
 * (0 warning, 1 error, 2 internal error).  An installed handler receives every
 * error instead; without one an error whose severity exceeds QXSTD_errthresh
 * prints "Fatal QXSTD error ..." with the message for the number and ends the
 * program with the number as exit status.
 *
 * The error output is stderr by default.  It can be redirected to another
 * stdio stream (QXSTD_set_error_file) or to a writer function
 * (QXSTD_set_error_writer), which the 16-bit stream layer uses to route all
 * library error text through its own encoded stream.
 *
 * The file helpers wrap open/stdio/seek calls: on failure they print a message
 * with the system's error text, raise error 4 (open, seek, stat), 8 (write) or
 * 9 (read) with severity 1, and return null or -1.
 */
#ifndef QX_XMLDOC_STD_QX_SAFE_H
#define QX_XMLDOC_STD_QX_SAFE_H

#include <stdarg.h>
#include <stddef.h>
#include <stdio.h>
#include <sys/types.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__) || defined(__clang__)
#define QXSTD_PRINTF(fmt, args) __attribute__((format(printf, fmt, args)))
#else
#define QXSTD_PRINTF(fmt, args)
#endif

/* ---- Error numbers --------------------------------------------------- */

enum {
    QXSTD_ERR_NONE = 0,
    QXSTD_ERR_EMPTY_ARG = 1,      /* "Empty argument" */
    QXSTD_ERR_CATASTROPHE = 2,    /* "Library-level catastrophe" */
    QXSTD_ERR_MALLOC = 3,         /* "Malloc failed" */
    QXSTD_ERR_FILE = 4,           /* "File error" */
    QXSTD_ERR_MMAP = 5,           /* "Mmap failed" */
    QXSTD_ERR_UFREE = 6,          /* "(U)free failed" */
    QXSTD_ERR_NOT_DDB = 7,        /* "Not a DDB file" */
    QXSTD_ERR_WRITE = 8,          /* "Write failed" */
    QXSTD_ERR_READ = 9,           /* "Read failed" */
    QXSTD_ERR_SUBPROC = 10,       /* "Subproc failed" */
    QXSTD_ERR_REGEXP = 11,        /* "Regexp failure" */
    QXSTD_ERR_DDB = 12,           /* "DDB failure" */
    QXSTD_LAST_SUPPORT_ERROR = 12,
    QXSTD_LAST_LIBRARY_ERROR = 42,
    QXSTD_ERRLIST_SIZE = 43
};

/* Severities. */
enum { QXSTD_WARNING = 0, QXSTD_ERROR = 1, QXSTD_INTERNAL = 2 };

/* ---- Error state (process-wide, one thread) -------------------------- */

extern int QXSTD_errno;                     /* last error number raised */
extern int QXSTD_nerr;                      /* highest valid number: 12, or 42 once the library table is installed */
extern const char *const *QXSTD_errlist;    /* message table, indexed by error number */
extern int QXSTD_errthresh;                 /* severities above this are fatal without a handler (0 until set) */
extern int ErrorMessageEncoding;            /* encoding of error text; holds a CharacterEncoding value of the stream layer */

/* The built-in table of all 43 messages (support layer 0-12, document library 13-42). */
extern const char *const QXSTD_builtin_errlist[QXSTD_ERRLIST_SIZE];

typedef void (*QXSTDErrorHandler)(int error_number);

/* Records the number; calls the handler if one is installed, otherwise ends
 * the program (exit status = number) when severity > QXSTD_errthresh. */
void QXSTDError(int error_number, int severity, const char *source_file, int line);

/* Convenience: raise an error with the caller's file and line. */
#define QXSTD_RAISE(number, severity) QXSTDError((number), (severity), __FILE__, __LINE__)

/* Prints "prefix: " (when prefix is non-empty) and the message for QXSTD_errno. */
void QXSTD_perror(const char *prefix);

/* The message text for a number, or null when it is outside 0..QXSTD_nerr. */
const char *QXSTD_error_text(int error_number);

/* The run's outcome: how many errors of severity 1 or more were raised
 * (with or without a handler) since the start or the last reset.  Programs
 * end with a failure status when this is not 0, whatever else went well. */
int QXSTD_error_count(void);
void QXSTD_reset_error_count(void);
/* Sets the count back to an earlier value: for a failure the caller gets
 * past by design and reports as a warning itself. */
void QXSTD_restore_error_count(int count);

/* Installs a handler (null removes it); returns the previous one. */
QXSTDErrorHandler QXSTD_set_error_handler(QXSTDErrorHandler handler);
QXSTDErrorHandler QXSTD_get_error_handler(void);

/* Makes the document library's messages 13-42 valid (QXSTD_nerr = 42) using
 * the built-in table.  Called by the library's initialisation. */
void QXSTD_install_library_errors(void);

/* Replaces the message table: entries 0..highest must be valid. */
void QXSTD_set_errlist(const char *const *table, int highest);

/* ---- Error output ----------------------------------------------------- */

/* A writer receives formatted error text (not NUL-terminated). */
typedef void (*QXSTDErrorWriter)(const char *text, size_t length, void *data);

/* Sends all library error output to the writer (null restores the stdio stream). */
void QXSTD_set_error_writer(QXSTDErrorWriter writer, void *data);
/* Sends error output to a stdio stream (null means stderr) when no writer is set. */
void QXSTD_set_error_file(FILE *file);
FILE *QXSTD_error_file(void);

/* printf-style output on the library's error output; returns bytes written or -1. */
int QXSTD_eprintf(const char *format, ...) QXSTD_PRINTF(1, 2);
int QXSTD_veprintf(const char *format, va_list args);
/* Writes a text unchanged. */
void QXSTD_eputs(const char *text);

/* ---- Files with reporting -------------------------------------------- */

/* The system's text for the current errno. */
const char *strErr(void);

int s_open(const char *path, int flags, int mode);            /* descriptor or -1 */
FILE *sfopen(const char *path, const char *mode);             /* stream or null */
/* "stdin"/"stdout"/"stderr" and ""/"-" (by mode) give standard streams. */
FILE *stdsfopen(const char *path, const char *mode);
int stdfclose(FILE *file);                                    /* closes unless standard; 0 or EOF */
FILE *sfdopen(int fd, const char *mode);

long long file_len(int fd);                                   /* size or -1 */
long long file_length(const char *path);                      /* size or -1 */

/* Seeks; the name (may be null) is only used in the failure message. */
off_t slseek(int fd, off_t offset, int whence, const char *name);
long sftell(FILE *file, const char *name);
int sfseek(FILE *file, long offset, int whence, const char *name);

int sfflush(FILE *file);                                      /* 0 or EOF */
int sfclose(FILE *file);                                      /* 0 or EOF */
ssize_t sread(int fd, void *buffer, size_t count);            /* bytes read or -1 */
int sputc(int c, FILE *file);                                 /* c or EOF */
int sfputs(const char *text, FILE *file);                     /* >= 0 or EOF */
int sputw(int word, FILE *file);                              /* 0 or EOF */
size_t sfwrite(const void *data, size_t size, size_t count, FILE *file); /* items written */
int sfprintf(FILE *file, const char *format, ...) QXSTD_PRINTF(2, 3); /* bytes or -1 */

#ifdef __cplusplus
}
#endif

#endif
