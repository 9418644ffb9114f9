/* hash_section.h — compiled hash-table sections: a chained hash table
 * (xmldoc/std/hash.h) with text keys and values written into a byte stream
 * and read back without rehashing, as a file of its own or as one section of
 * a larger file (models and compiled tries embed them).
 *
 * Layout (integers 32-bit little-endian; offsets are absolute positions in
 * the stream as written, so an embedded section carries offsets of the whole
 * file):
 *   type name length, type name bytes (no NUL)     the section's cookie
 *   capacity                                       number of buckets
 *   value section end, value texts each + "\n"     distinct texts, first use order
 *   key section end, keys each + NUL               entry order
 *   bucket table: capacity words                   first entry's ordinal or -1
 *   entry section size, 16-byte entries            next (0 = last of its bucket),
 *                                                  ordinal, key length, text number
 * Entry order is bucket order, then chain order; reading restores the same
 * buckets and chains, so a walk visits the entries in the same order after
 * reading as before writing (model files rely on this).
 *
 * Reading treats the stream as outside input: each part is read in bounded
 * chunks so that no count in the file can make it allocate more than the
 * stream really holds, and the structure (sequential chains, key lengths,
 * each key in the bucket its hash gives) is checked before a table is built.
 */
#ifndef QX_TAGGER_MODELS_HASH_SECTION_H
#define QX_TAGGER_MODELS_HASH_SECTION_H

#include <cstdio>

#include "xmldoc/std/hash.h"

/* Turns an entry's value into its text: a new malloc'ed text, or null for
 * "no value".  The writer frees the text. */
typedef char *(*HashValueToText)(void *value);
/* Turns a value text read back into the entry's value.  The text is freed
 * after the call, so keep a copy if the value needs it. */
typedef void *(*HashTextToValue)(const char *text);

/* Writes the table at the stream's position and leaves the stream after it;
 * the table is not changed.  Without a callback each value is taken as a
 * text; an entry without a value (or whose callback gives null) is written
 * as "N".  Entries whose key was freed are left out.  Returns 1, or 0 after
 * a message on stderr: "error during fwrite" for a short write, or a
 * description of what cannot be stored (a value text holding a line feed, a
 * key holding a NUL byte, a type name of 256 bytes or more, a section beyond
 * the 32-bit offsets). */
int WriteCompiledHash(HashStruct *table, FILE *out, HashValueToText to_text, const char *type_name);

/* Reads one section from the stream's position and leaves the stream after
 * it.  Returns a new table (of the stored capacity) whose keys are salloc'ed
 * copies, or null after a message on stderr:
 *   "File  is not of compiled type\n"        type name of 256 bytes or more
 *   "Compiled hash file not of right type\n" type name differs from expected
 *   "error during fread"                     the stream ends inside the section
 *   "Compiled hash section is damaged\n"     inconsistent counts or chains
 * A text number outside the value texts prints "%d wrong tag class\n" and
 * leaves the number itself as the entry's value.
 * The value texts (converted by to_value when given, else the texts
 * themselves, malloc'ed) go, as a null-terminated malloc'ed array, to
 * *values when values is not null; free it with FreeCompiledHashValues.
 * Without a callback the entries point at these texts, so pass a place for
 * them.  A callback that gives null for a text ends the array early for
 * FreeCompiledHashValues, and values already converted are not released when
 * the section turns out damaged.  expected_type may be null (any type). */
HashStruct *ReadCompiledHash(FILE *in, HashTextToValue to_value, const char *expected_type, void ***values);

/* Opens the file as a byte stream, reads one section from its start and
 * closes it; "Can't open compiled hash file : NAME\n" and null when it cannot
 * be opened. */
HashStruct *ReadCompiledHashFile(const char *filename, HashTextToValue to_value, const char *expected_type,
                                 void ***values);

/* Frees a value array of ReadCompiledHash, handing each value to free_value
 * (use free for the texts; null to keep the values). */
void FreeCompiledHashValues(void **values, void (*free_value)(void *));

/* The entry after previous (the first for null), in bucket order then chain
 * order, skipping freed entries; null after the last.  The bucket of
 * previous is found by hashing its key. */
HashList *NextHashEntry(HashStruct *table, HashList *previous);

/* For every entry holding a key: frees the key (sfree) when free_keys is set
 * and hands a non-null value to free_value (when given); then frees the
 * table.  Tables read by ReadCompiledHash are freed with free_keys set (and
 * without free_value when their values live in the value array). */
void FreeHashTableAndContents(HashStruct *table, int free_keys, void (*free_value)(void *));

#endif
