// Tests of the position-independent hash tables: sizes, probing order,
// full tables, walking and use from a copied image.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "xmldoc/std/rhash.h"

namespace {

// A table is one block holding header, buckets and keys, so a single free releases everything.
struct Freer {
    void operator()(RHashTableHeader *t) const { free(t); }
};
using RTable = std::unique_ptr<RHashTableHeader, Freer>;

// Pointer subtraction gives the bucket's position in the array, which lets the tests check where
// probing ended. The const_cast only satisfies RHashBuckets; nothing is written.
int bucket_index(const RHashTableHeader *t, const RHashBucket *b) {
    return static_cast<int>(b - RHashBuckets(const_cast<RHashTableHeader *>(t)));
}

TEST(StdRhash, CreateSizes) {
    struct Case {
        int expected, key_space;
        uint32_t buckets, size;
    };
    // The bucket count is the smallest power of two that is at least twice the expected entries,
    // with a floor of 128: 64 entries still fit 128 buckets, 65 need 256. With a key space of 0,
    // each expected entry reserves 20 bytes for keys.
    const Case cases[] = {
        {0, 0, 128, 16 + 128 * 8},
        {63, 0, 128, 16 + 128 * 8 + 63 * 20},
        {64, 0, 128, 16 + 128 * 8 + 64 * 20},
        {65, 0, 256, 16 + 256 * 8 + 65 * 20},
        {100, 0, 256, 16 + 256 * 8 + 2000},
        {1024, 0, 2048, 16 + 2048 * 8 + 1024 * 20},
        {10, 5, 128, 16 + 128 * 8 + 8},  // 5 bytes of keys rounded up to a multiple of 4
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.expected);
        RTable t(rcreate(c.expected, c.key_space));
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->nbuckets, c.buckets);
        // The mask picks the low bits of a hash as the start bucket, which works only while the
        // bucket count is a power of two.
        EXPECT_EQ(t->mask, c.buckets - 1);
        // Offsets count from the start of the table, so the first free key byte lies just after
        // the 16-byte header and the 8-byte buckets.
        EXPECT_EQ(t->freeptr, 16 + 8 * c.buckets);
        EXPECT_EQ(t->size, c.size);
        // Key offset 0 marks an empty bucket. No stored key can have it, because the header
        // occupies that position.
        for (uint32_t i = 0; i < t->nbuckets; ++i) EXPECT_EQ(RHashBuckets(t.get())[i].key, 0u);
    }
}

TEST(StdRhash, HashAndStartBucket) {
    EXPECT_EQ(rhash("", 0), 0u);
    EXPECT_EQ(rhash("AB", 2), 65u * 33 + 66);
    // The byte is sign-extended before it is added: 0xfe counts as -2, which becomes 0xFFFFFFFE.
    EXPECT_EQ(rhash("\xfe", 1), 0xFFFFFFFEu);
}

TEST(StdRhash, InsertStoresKeyAndSearchFindsIt) {
    RTable t(rcreate(10, 0));
    const char *names[] = {"HTML", "BODY", "P", "TITLE", "A"};
    for (int i = 0; i < 5; ++i)
        ASSERT_NE(rinsert(names[i], static_cast<int>(strlen(names[i])), t.get(), i * 10), nullptr);
    // Each key takes its length plus a NUL: 5 + 5 + 2 + 6 + 2 = 20 bytes, so the offset moves from
    // 1040 to 1060.
    uint32_t expected_free = 16 + 128 * 8;
    for (const char *n : names) expected_free += static_cast<uint32_t>(strlen(n)) + 1;
    EXPECT_EQ(t->freeptr, expected_free);
    for (int i = 0; i < 5; ++i) {
        RHashBucket *b = rsearch(names[i], static_cast<int>(strlen(names[i])), t.get());
        ASSERT_NE(b, nullptr) << names[i];
        EXPECT_EQ(b->value, i * 10);
        EXPECT_STREQ(RHashKey(t.get(), b), names[i]);
        // This holds only because the five names start in different buckets; a colliding key would
        // be stored elsewhere.
        EXPECT_EQ(bucket_index(t.get(), b),
                  static_cast<int>(rhash(names[i], static_cast<int>(strlen(names[i]))) & t->mask));
    }
    EXPECT_EQ(rsearch("HTM", 3, t.get()), nullptr);     // a prefix of a key
    EXPECT_EQ(rsearch("HTMLX", 5, t.get()), nullptr);
    EXPECT_EQ(rsearch("BODY", 3, t.get()), nullptr);    // "BOD"
}

TEST(StdRhash, CollisionsProbeDownwardsAndWrap) {
    RTable t(rcreate(1, 0));
    // Three keys whose start bucket is 0 in 128 buckets.
    std::string k1 = "\x80";             // start bucket 0
    std::string k2 = "\x01_";            // 33 + 95 = 128 -> start bucket 0
    std::string k3 = "\x02>";            // 66 + 62 = 128 -> start bucket 0
    // k1 needs no such check: the low seven bits of 0x80 are zero with or without sign extension.
    ASSERT_EQ(rhash(k2.data(), 2) & 127, 0u);
    ASSERT_EQ(rhash(k3.data(), 2) & 127, 0u);
    // Insertion order decides the positions below, since the first key takes the shared start
    // bucket and later ones move down.
    RHashBucket *b1 = rinsert(k1.data(), 1, t.get(), 1);
    RHashBucket *b2 = rinsert(k2.data(), 2, t.get(), 2);
    RHashBucket *b3 = rinsert(k3.data(), 2, t.get(), 3);
    EXPECT_EQ(bucket_index(t.get(), b1), 0);
    EXPECT_EQ(bucket_index(t.get(), b2), 127);  // wrapped from bucket 0 to the last
    EXPECT_EQ(bucket_index(t.get(), b3), 126);
    EXPECT_EQ(rsearch(k3.data(), 2, t.get()), b3);
    EXPECT_EQ(rsearch(k2.data(), 2, t.get()), b2);
}

TEST(StdRhash, SearchInFullTableProbesEveryBucketOnceAndFails) {
    // The 128 keys need 530 of these 768 bytes, so the table runs out of buckets before it runs
    // out of key space.
    RTable t(rcreate(0, 128 * 6));
    std::vector<std::string> keys;
    for (int i = 0; i < 128; ++i) keys.push_back("k" + std::to_string(i));
    for (int i = 0; i < 128; ++i)
        ASSERT_NE(rinsert(keys[i].data(), static_cast<int>(keys[i].size()), t.get(), i), nullptr);
    for (uint32_t i = 0; i < t->nbuckets; ++i) ASSERT_NE(RHashBuckets(t.get())[i].key, 0u);
    // With no empty bucket to end the probe, the search has to stop by itself after one full
    // round.
    EXPECT_EQ(rsearch("absent", 6, t.get()), nullptr);
    for (int i = 0; i < 128; ++i) {
        RHashBucket *b = rsearch(keys[i].data(), static_cast<int>(keys[i].size()), t.get());
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->value, i);
    }
    // No empty bucket left: the insertion is refused instead of looping.
    EXPECT_EQ(rinsert("more", 4, t.get(), 0), nullptr);
}

TEST(StdRhash, InsertRefusesKeyThatDoesNotFit) {
    RTable t(rcreate(1, 8));  // 8 bytes of key space
    EXPECT_NE(rinsert("seven77", 7, t.get(), 1), nullptr);  // 7 + NUL fills it
    // Plenty of buckets are empty here, so the refusal comes from the key space alone. The failed
    // call leaves freeptr where it was.
    EXPECT_EQ(rinsert("x", 1, t.get(), 2), nullptr);
    EXPECT_EQ(t->freeptr, t->size);
}

TEST(StdRhash, WorksFromACopiedImage) {
    RTable t(rcreate(3, 0));
    rinsert("alpha", 5, t.get(), 11);
    rinsert("beta", 4, t.get(), 22);
    std::vector<char> image(t->size + 4);
    // an address that differs from the original (and keeps 4-byte alignment)
    std::memcpy(image.data() + 4, t.get(), t->size);
    auto *copy = reinterpret_cast<RHashTableHeader *>(image.data() + 4);
    // The original is released before the search, so the lookup has to work from offsets inside
    // the copy alone.
    t.reset();
    RHashBucket *b = rsearch("beta", 4, copy);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->value, 22);
    EXPECT_STREQ(RHashKey(copy, b), "beta");
}

TEST(StdRhash, DamagedKeyOffsetIsNotFollowed) {
    RTable t(rcreate(1, 0));
    RHashBucket *b = rinsert("key", 3, t.get(), 5);
    // The offset is not 0, so the bucket still counts as used, and the search has to compare it
    // with the table size before reading any key bytes.
    b->key = t->size + 1000;  // points outside the table
    EXPECT_EQ(rsearch("key", 3, t.get()), nullptr);
}

TEST(StdRhash, WalkVisitsUsedBucketsInOrderAndStops) {
    RTable t(rcreate(1, 0));
    // one-byte keys land in bucket = byte value
    rinsert("c", 1, t.get(), 3);
    // The insertion order c, a, b differs from the bucket order 97, 98, 99, so the result shows
    // that the walk follows bucket positions.
    rinsert("a", 1, t.get(), 1);
    rinsert("b", 1, t.get(), 2);
    std::vector<std::string> seen;
    EXPECT_EQ(rmaphash(
                  [](RHashBucket *b, char *key, void *arg) {
                      // The third argument of rmaphash reaches the callback unchanged, which is
                      // how a lambda without captures can fill the vector.
                      static_cast<std::vector<std::string> *>(arg)->push_back(
                          std::string(key) + "=" + std::to_string(b->value));
                      return 1;
                  },
                  t.get(), &seen),
              1);
    EXPECT_EQ(seen, (std::vector<std::string>{"a=1", "b=2", "c=3"}));
    int calls = 0;
    // A callback result of 0 ends the walk at once and makes rmaphash return 0. Here that happens
    // at the second of three used buckets.
    EXPECT_EQ(rmaphash([](RHashBucket *, char *, void *n) { return ++*static_cast<int *>(n) == 2 ? 0 : 1; },
                       t.get(), &calls),
              0);
    EXPECT_EQ(calls, 2);
}

}  // namespace
