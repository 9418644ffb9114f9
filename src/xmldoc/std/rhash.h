/* rhash.h — position-independent hash tables.
 *
 * Layout (32-bit words in the machine's byte order): a 16-byte header
 * (number of buckets, a power of two not below 128; mask = buckets - 1;
 * offset of the next free key byte; total size in bytes), then the buckets,
 * 8 bytes each (offset of the key, 0 when empty; value), then the keys as
 * NUL-terminated strings.  Every offset counts from the table's start, so a
 * table is used in place wherever it is mapped (compiled doctype files).
 *
 * Probing starts at hash & mask and goes downwards, wrapping from bucket 0 to
 * the last bucket.
 */
#ifndef QX_XMLDOC_STD_RHASH_H
#define QX_XMLDOC_STD_RHASH_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct RHashTableHeader {
    uint32_t nbuckets;
    uint32_t mask;
    uint32_t freeptr;   /* offset of the next free byte of key space */
    uint32_t size;      /* total size in bytes */
} RHashTableHeader;

typedef struct RHashBucket {
    uint32_t key;       /* offset of the key from the table's start; 0 = empty */
    int32_t value;
} RHashBucket;

/* The buckets follow the header. */
#define RHashBuckets(table) ((RHashBucket *)((char *)(table) + sizeof(RHashTableHeader)))
/* The key of a used bucket. */
#define RHashKey(table, bucket) ((char *)(table) + (bucket)->key)

/* A zero-filled table for the expected entries; key_space 0 means 20 bytes per
 * expected entry.  Free with sfree/free. */
RHashTableHeader *rcreate(int expected_entries, int key_space);

unsigned int rhash(const char *key, int length);

/* Stores the key (with a NUL) and takes the first empty bucket in probe order.
 * The caller checks that there is room for the key and a free bucket. */
RHashBucket *rinsert(const char *key, int length, RHashTableHeader *table, int value);

/* The bucket holding the key, or null. */
RHashBucket *rsearch(const char *key, int length, const RHashTableHeader *table);

/* Calls fn for every used bucket in bucket order; stops at the first zero
 * result.  Returns 1 when every bucket was visited, else 0. */
typedef int (*RHashMapFn)(RHashBucket *bucket, char *key, void *arg);
int rmaphash(RHashMapFn fn, RHashTableHeader *table, void *arg);

#ifdef __cplusplus
}
#endif

#endif
