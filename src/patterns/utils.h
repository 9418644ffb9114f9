/* utils.h — operations on NUL-terminated byte strings shared by both programs:
 * splitting a text into words, testing a file for its cookie, loading files,
 * joining file names, expanding "$NAME" parts, case-insensitive comparisons,
 * in-place edits and the token form classes of the sentence splitter.
 *
 * Character classes are those of <ctype.h> in the default ("C") locale;
 * bytes are always passed to it as unsigned char.  Every text returned as
 * "new" is allocated with malloc and belongs to the caller (free it).
 *
 * The in-place editors come in two forms: the plain one trusts the caller
 * to provide room (as its callers always did), the one with a capacity
 * argument (the byte size of the whole buffer, NUL included) refuses an
 * edit that would not fit.  Use the sized form for text from outside.
 */
#ifndef QX_PATTERNS_UTILS_H
#define QX_PATTERNS_UTILS_H

#include <cstddef>

/* ---- Splitting ---------------------------------------------------------- */

/* Splits text into words separated by runs of delimiter bytes and stores at
 * most size of them in array; returns their count.  Destructive: a NUL is put
 * after each word in text and the array points into it.  Otherwise every word
 * is a new copy and text is unchanged. */
int tokenize_string_custom(char *text, char **array, int size, const char *delimiters,
                           int destructive);
/* Copies the words separated by blanks, line feeds, carriage returns and tabs. */
int tokenize_string(const char *text, char **array, int size);
/* Cuts text in place at the delimiters (destructive splitting). */
int tokenize_buffer(char *text, char **array, int size, const char *delimiters);
/* Frees every non-null entry among the first size (each pointer once, even
 * when it occurs several times) and clears the entries. */
void free_char_array(char **array, int size);

/* ---- Files -------------------------------------------------------------- */

/* 1 when the file opens and begins with the cookie followed by a NUL byte. */
int is_cookie_file(const char *filename, const char *cookie);
/* The whole file as a new NUL-terminated text, or null when it cannot be
 * opened or read.  *length, when given, receives its byte count (the text
 * may hold NUL bytes of its own). */
char *load_file(const char *filename, std::size_t *length = nullptr);
/* The name joined to the directory (new text); see utils.cpp for the rules
 * on separators, drive letters and the URL-style flag. */
char *MkFullFilename(const char *directory, const char *name, int url_style);
/* The text with up to ten "$NAME" parts replaced by the environment's value
 * (empty when unset; NAME is letters, digits and "_").  A text without "$" is
 * returned itself, otherwise the result is new. */
char *expand_env(char *text);
/* A new copy of the value of the first line that begins with name (after it:
 * blanks, an optional "=", blanks; the value runs to a blank, a line feed or
 * the end), or null when no line begins with it. */
char *get_attr(const char *text, const char *name);
/* Copies the next line of *cursor, with its line feed, into buffer and moves
 * *cursor past it; the last line without a line feed is copied whole and
 * *cursor becomes null.  At most length - 1 bytes are copied: a longer line
 * is delivered in pieces, as by fgets.  Returns buffer, or null when *cursor
 * is null or at the end of its text, or length is below 2. */
char *fgets_from_s(char *buffer, int length, char **cursor);

/* ---- Comparison and case (case-insensitive forms compare toupper) ------- */

int EndsWith(const char *text, const char *suffix);
int InsensitiveEndsWith(const char *text, const char *suffix);
int StartsWith(const char *text, const char *prefix);
int InsensitiveStartsWith(const char *text, const char *prefix);
/* 1 when equal ignoring case; 0 when either text is absent. */
int InsensitiveMatch(const char *a, const char *b);
/* 1 when equal ignoring case, blanks and "-"; 0 when either is absent. */
int SuperInsensitiveMatch(const char *a, const char *b);
/* 0 when equal ignoring case, -1 when a is smaller at the first difference,
 * else 1 (bytes compared unsigned; an absent text is smaller than any). */
int InsensitiveComp(const char *a, const char *b);
char *MakeAllcap(char *text);      /* toupper of every byte, in place */
char *uppercaseStr(char *text);    /* a..z to A..Z only, in place */
char *NormalizeLower(char *text);  /* keeps letters and digits, lowered */
/* Removes trailing white space; returns the new end (the NUL). */
char *ZapTrailingWhite(char *text);

/* ---- Editing in place --------------------------------------------------- */

/* Removes every occurrence of pattern (an empty pattern removes nothing). */
char *strdel(char *text, const char *pattern);
/* Removes count bytes at position (clipped to the text). */
char *strdelchar(char *text, int position, int count);
/* Inserts insert at position: -1 appends, another negative position counts
 * from the end (-2 is before the last byte).  Null, and nothing done, when
 * the position lies outside the text (or, sized, the result would not fit). */
char *strinsert(char *text, const char *insert, int position);
char *strinsert(char *text, std::size_t capacity, const char *insert, int position);
char *strinsert_local_version(char *text, const char *insert, int position);
/* Replaces occurrences of from by to, at most max of them (all, up to
 * 100000, when max <= 0), each search starting after the last replacement;
 * returns how many were replaced.  The sized form stops before a
 * replacement that would not fit. */
int replacestr(char *text, const char *from, const char *to, int max);
int replacestr(char *text, std::size_t capacity, const char *from, const char *to, int max);
/* From the last byte back to the second, replaces each byte of set by
 * replacement (the first byte is not examined).  The sized form returns
 * null, with text unchanged, when the result would not fit. */
char *replacech(char *text, const char *set, const char *replacement);
char *replacech(char *text, std::size_t capacity, const char *set, const char *replacement);
/* At end (inside the buffer that starts at start and holds size bytes)
 * writes blanks blanks (none when end == start or blanks < 0) and value
 * when the result, with its NUL, fits; returns the new end.  Otherwise
 * prints "value too long" on stderr and returns start. */
char *appendString(char *start, char *end, const char *value, int size, int blanks);
/* Writes into buffer a copy of text with "&", "%" and "<" escaped as "&amp;",
 * "&#37;" and "&lt;"; an "&" or "%" that already starts a reference
 * ("&name;", "&#99;", "&#x9f;", "%name;") is left as it is.  Null, and
 * nothing written, when text holds none of the three (or, sized, when the
 * copy with its NUL would not fit in capacity bytes). */
char *sanitize2xml(const char *text, char *buffer);
char *sanitize2xml(const char *text, char *buffer, std::size_t capacity);

/* ---- Token form classes ------------------------------------------------- */

enum TokenClassBits {
  TOKEN_CLASS_PRESENT = 1,
  TOKEN_CLASS_ALPHA = 2,
  TOKEN_CLASS_LOWER = 4,
  TOKEN_CLASS_CAPITALISED = 8,
  TOKEN_CLASS_ALLCAPS = 16,
  TOKEN_CLASS_MIXED = 32,
  TOKEN_CLASS_NUMBER = 64,
  TOKEN_CLASS_ALPHANUMERIC = 128,
  TOKEN_CLASS_PUNCTUATION = 256,
  TOKEN_CLASS_ALPHA_OTHER = 512
};
/* The form bits of a token text (0 for an absent text). */
int getTokenClass(const char *text);

#endif
