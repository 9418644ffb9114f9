// rhash.cpp — position-independent hash tables (layout in rhash.h).
//
// Look-ups never trust a stored key offset blindly: a key that would lie
// outside the table's recorded size is treated as a mismatch, so a damaged
// mapped table gives "not found" instead of a wild read.
#include "xmldoc/std/rhash.h"

#include <stdlib.h>
#include <string.h>

#include "xmldoc/std/hash.h"
#include "xmldoc/std/qx-safe.h"

namespace {

const uint32_t kHeaderSize = sizeof(RHashTableHeader);

uint32_t bucket_count_for(int expected) {
    if (expected < 64) return 128;
    uint32_t p = 1;
    while (p < static_cast<uint32_t>(expected)) p <<= 1;
    return p * 2;
}

// The key of a bucket equals key[0..length) followed by a NUL, within the table.
bool key_matches(const RHashTableHeader *table, const RHashBucket *b, const char *key,
                 int length) {
    uint32_t off = b->key;
    if (off >= table->size || static_cast<uint64_t>(off) + static_cast<uint64_t>(length) >=
                                  static_cast<uint64_t>(table->size))
        return false;
    const char *stored = reinterpret_cast<const char *>(table) + off;
    return memcmp(stored, key, static_cast<size_t>(length)) == 0 && stored[length] == '\0';
}

}  // namespace

extern "C" {

// The same byte-string hash as the chained tables.
unsigned int rhash(const char *key, int length) { return HashKeyValue(key, length); }

RHashTableHeader *rcreate(int expected_entries, int key_space) {
    if (expected_entries < 0) expected_entries = 0;
    if (expected_entries > (1 << 26)) expected_entries = 1 << 26;  // keeps sizes within 32 bits
    uint32_t buckets = bucket_count_for(expected_entries);
    uint64_t keys = key_space > 0 ? static_cast<uint64_t>(key_space)
                                  : 20ull * static_cast<uint64_t>(expected_entries);
    uint64_t total = kHeaderSize + 8ull * buckets + keys;
    total = (total + 3) & ~static_cast<uint64_t>(3);
    void *p = total <= 0xFFFFFFFCull ? calloc(1, static_cast<size_t>(total)) : nullptr;
    if (!p) {
        QXSTD_eprintf("couldn't calloc %llu", static_cast<unsigned long long>(total));
        QXSTD_RAISE(QXSTD_ERR_MALLOC, QXSTD_ERROR);
        return nullptr;
    }
    RHashTableHeader *t = static_cast<RHashTableHeader *>(p);
    t->nbuckets = buckets;
    t->mask = buckets - 1;
    t->freeptr = kHeaderSize + 8u * buckets;
    t->size = static_cast<uint32_t>(total);
    return t;
}

RHashBucket *rinsert(const char *key, int length, RHashTableHeader *table, int value) {
    if (!key || !table || length < 0) return nullptr;
    // Callers check for room; refusing here keeps a full table from being overrun.
    if (static_cast<uint64_t>(table->freeptr) + static_cast<uint64_t>(length) + 1 >
        static_cast<uint64_t>(table->size))
        return nullptr;
    RHashBucket *buckets = RHashBuckets(table);
    uint32_t i = rhash(key, length) & table->mask;
    for (uint32_t probes = 0; probes < table->nbuckets; ++probes) {
        RHashBucket *b = &buckets[i];
        if (b->key == 0) {
            char *dest = reinterpret_cast<char *>(table) + table->freeptr;
            memcpy(dest, key, static_cast<size_t>(length));
            dest[length] = '\0';
            b->key = table->freeptr;
            b->value = value;
            table->freeptr += static_cast<uint32_t>(length) + 1;
            return b;
        }
        i = (i == 0 ? table->nbuckets : i) - 1;
    }
    return nullptr;
}

RHashBucket *rsearch(const char *key, int length, const RHashTableHeader *table) {
    if (!key || !table || length < 0 || table->nbuckets == 0) return nullptr;
    RHashBucket *buckets = RHashBuckets(const_cast<RHashTableHeader *>(table));
    uint32_t i = rhash(key, length) & table->mask;
    if (i >= table->nbuckets) return nullptr;  // mask and bucket count disagree
    for (uint32_t probes = 0; probes < table->nbuckets; ++probes) {
        RHashBucket *b = &buckets[i];
        if (b->key == 0) return nullptr;
        if (key_matches(table, b, key, length)) return b;
        i = (i == 0 ? table->nbuckets : i) - 1;
    }
    return nullptr;
}

int rmaphash(RHashMapFn fn, RHashTableHeader *table, void *arg) {
    if (!fn || !table) return 0;
    RHashBucket *buckets = RHashBuckets(table);
    for (uint32_t i = 0; i < table->nbuckets; ++i) {
        RHashBucket *b = &buckets[i];
        if (b->key != 0 && !fn(b, RHashKey(table, b), arg)) return 0;
    }
    return 1;
}

}  // extern "C"
