/* hash.h — growable chained hash tables keyed by byte strings.
 *
 * A table has an array of buckets, each a singly linked chain of entries.
 * The bucket of a key is h % buckets where h starts at 0 and becomes
 * h * 33 + b for every byte b of the key taken as a signed char, in unsigned
 * 32-bit arithmetic.  Compiled table files store entries bucket by bucket in
 * chain order, so this function, the bucket counts and the chain order are
 * part of those files and must not change.
 *
 * Keys are kept by reference (only AddWordToTableXM copies).  A freed entry
 * stays in its chain with a null key and is reused by the next insertion into
 * that chain; otherwise new entries are appended at the chain's end.  When the
 * entry count exceeds the bucket count after an insertion, the table is
 * rehashed to twice as many buckets: live entries are relinked (their
 * addresses stay valid) in bucket order, chain order; freed entries are
 * dropped.
 */
#ifndef QX_XMLDOC_STD_HASH_H
#define QX_XMLDOC_STD_HASH_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct HashList {
    struct HashList *next;
    char *word;     /* key bytes (not NUL-terminated necessarily); null when freed */
    int length;     /* key length in bytes */
    void *val;      /* one word of value for the caller (pointer or number) */
} HashList;

typedef struct HashStruct {
    int size;          /* number of buckets */
    HashList **lists;  /* bucket chains */
    int count;         /* entries holding a key */
    char *pool;        /* one block of entries and keys the table owns (see HashAdoptPool), or null */
    size_t pool_bytes;
} HashStruct;

enum { QXSTD_DEFAULT_HASH_BUCKETS = 3000 };

HashStruct *NewHashStruct(void);                 /* 3000 buckets */
HashStruct *NewSizedHashStruct(int buckets);     /* buckets < 1 are taken as 1 */
void FreeHashStruct(HashStruct *table);          /* frees entries and table, not keys */
void FreeHashStructM(HashStruct *table, int free_keys);

/* The raw 32-bit hash of a key, and its bucket in a table. */
unsigned int HashKeyValue(const char *word, int length);
int CalcHashNum(const HashStruct *table, const char *word, int length);

HashList *FindWordInTable(HashStruct *table, const char *word);
HashList *FindWordInTableX(HashStruct *table, const char *word, int length);

/* Add an entry (no duplicate check).  Null on allocation failure. */
HashList *AddWordToTable(HashStruct *table, char *word);
HashList *AddWordToTableX(HashStruct *table, char *word, int length);
/* Same, keeping a NUL-terminated copy of the key (freed by FreeHashStructM). */
HashList *AddWordToTableXM(HashStruct *table, const char *word, int length);
/* Finds the entry or adds one for the key (kept by reference). */
HashList *WordEntryInTableX(HashStruct *table, char *word, int length);

/* Clears the entry's key for reuse; the count drops when it held one. */
void FreeHashListEl(HashStruct *table, HashList *entry);

/* A table holding the n words (keys by reference). */
HashStruct *HashNLabels(int count, char **words);

/* Calls fn for every entry holding a key, buckets from the last to the first,
 * each chain from its head; stops at the first zero result.  Returns 1 when
 * every entry was visited, 0 when the walk was stopped. */
typedef int (*HashMapFn)(HashList *entry);
typedef int (*HashMapFn1)(HashList *entry, void *arg);
int MapHashLists(HashStruct *table, HashMapFn fn);
int MapHashLists1(HashStruct *table, HashMapFn1 fn, void *arg);

/* Chain helpers. */
HashList *GetEndOfList(HashList *chain);                 /* last entry or null */
HashList *GetFreeListEl(HashList *chain);                /* first freed entry or null */
HashList *FindWordInList(HashList *chain, const char *word, int length);
HashList *NewNullHashList(void);                         /* a cleared entry */

/* A table read in one go may keep its entries and keys in one block (of
 * salloc): the table takes the block over and frees it with itself; entries
 * and keys inside it are never freed one by one, whatever the free_keys
 * argument says.  Entries added later are allocated as usual.  A table
 * holds at most one block; HashPoolHolds tells whether an address lies in it
 * (free a key taken from such a table only when it does not). */
void HashAdoptPool(HashStruct *table, char *pool, size_t bytes);
int HashPoolHolds(const HashStruct *table, const void *address);

#ifdef __cplusplus
}
#endif

#endif
