/* regexp.h — a small backtracking regular-expression engine (queries).
 *
 * Syntax: alternatives separated by "|"; a piece is an atom optionally
 * followed by "*", "+" or "?" (greedy); atoms: "." any character, "^" start
 * of text, "$" end of text, "[...]" sets ("^" first complements, ranges with
 * "-", "]" or "-" first taken literally), "(...)" groups (at most 9),
 * "\<" start of a word, "\>" end of a word, "\n" newline, "\c" the character
 * c, and any other character for itself.  Word characters: letters, digits,
 * "_".
 *
 * Failures print "kxregexp failure: ...\n" and raise error 11 (severity 1).
 */
#ifndef QX_XMLDOC_STD_REGEXP_H
#define QX_XMLDOC_STD_REGEXP_H

#ifdef __cplusplus
extern "C" {
#endif

#define NSUBEXP 10

typedef struct regexp {
    const char *startp[NSUBEXP];  /* [0] whole match, [1..9] groups; null when unset */
    const char *endp[NSUBEXP];
    char regstart;                /* every match begins with this character, or 0 */
    char reganch;                 /* anchored at the start of the text */
    const char *regmust;          /* a literal every match contains (points into program), or null */
    int regmlen;                  /* its length */
    int progsize;                 /* bytes of program */
    char program[1];              /* byte code; begins with a magic byte */
} regexp;

/* Compiles a pattern; null on failure.  Free the result with kxregfree. */
regexp *kxregcomp(const char *pattern);

/* 1 when the expression matches somewhere in the text (leftmost match, startp
 * and endp filled), 0 otherwise or on failure. */
int kxregexec(regexp *prog, const char *text);

void kxregfree(regexp *prog);

/* Matching limits: the backtracking stack (entries) and the work (nodes
 * visited plus characters scanned) one kxregexec call may use.  Beyond them
 * the call fails with "kxregexp failure: out of space\n" or "kxregexp failure:
 * too much backtracking\n" (error 11).  0 keeps a value. */
#define KXREG_DEFAULT_STACK (1L << 21)
#define KXREG_DEFAULT_STEPS 100000000L
void kxregsetlimits(long stack_entries, long steps);

#ifdef __cplusplus
}
#endif

#endif
