// Tests of the chained hash tables: the exact hash, growth, reuse of freed
// entries, chain and walk order.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "xmldoc/std/hash.h"

namespace {

// An independent statement of the hash: h = h * 33 + signed byte, mod 2^32.
uint32_t reference_hash(const std::string &key) {
    // The sum is kept in 64 unsigned bits and masked after each byte, so nothing overflows as a
    // signed number. A byte such as 0xFF is widened to -1 first, and from h = 0 the mask turns it
    // into 0xFFFFFFFF.
    uint64_t h = 0;
    for (char c : key) h = (h * 33 + static_cast<uint64_t>(static_cast<int64_t>(static_cast<signed char>(c)))) & 0xFFFFFFFFu;
    return static_cast<uint32_t>(h);
}

// Suits tables whose words belong to the test. The test with copied keys calls FreeHashStructM
// itself instead.
struct TableDeleter {
    void operator()(HashStruct *t) const { FreeHashStruct(t); }
};
using Table = std::unique_ptr<HashStruct, TableDeleter>;

// The callback is a plain function pointer and cannot capture, so the vector travels through the
// void argument. Words are copied by their stored length, because a key may be just the beginning
// of a longer string. Returning 1 keeps the walk going.
std::vector<std::string> walk(HashStruct *t) {
    std::vector<std::string> seen;
    MapHashLists1(
        t,
        [](HashList *e, void *arg) {
            static_cast<std::vector<std::string> *>(arg)->emplace_back(e->word, e->length);
            return 1;
        },
        &seen);
    return seen;
}

TEST(StdHash, HashValuesTakeBytesAsSigned) {
    EXPECT_EQ(HashKeyValue("", 0), 0u);
    EXPECT_EQ(HashKeyValue("a", 1), 97u);
    EXPECT_EQ(HashKeyValue("ab", 2), 97u * 33 + 98);
    EXPECT_EQ(HashKeyValue("\xff", 1), 0xFFFFFFFFu);          // -1
    // The literal is split because "\x80a" would be read as a single hex escape. The value is -128
    // * 33 + 97 = -4127, taken modulo 2^32.
    EXPECT_EQ(HashKeyValue("\x80" "a", 2), static_cast<uint32_t>(-128 * 33 + 97));
    // The last key contains a zero byte, which shows that the given length, not a terminator, ends
    // the key.
    for (const std::string &key : std::vector<std::string>{"lexicon", "\xc3\xa9t\xc3\xa9", std::string(40, 'z'), std::string("a\0b", 3)})
        EXPECT_EQ(HashKeyValue(key.data(), static_cast<int>(key.size())), reference_hash(key)) << key;
    Table t(NewSizedHashStruct(7));
    // The remainder is taken from the unsigned value: 4294967295 % 7 is 3. Taking it from -1 would
    // give -1, which is no valid bucket index.
    EXPECT_EQ(CalcHashNum(t.get(), "\xff", 1), static_cast<int>(0xFFFFFFFFu % 7));
}

TEST(StdHash, DefaultAndSizedBucketCounts) {
    Table d(NewHashStruct());
    EXPECT_EQ(d->size, 3000);
    EXPECT_EQ(d->count, 0);
    // A request for zero buckets is raised to one, so the remainder that picks a bucket never
    // divides by zero.
    Table s(NewSizedHashStruct(0));
    EXPECT_EQ(s->size, 1);
}

TEST(StdHash, ThreeBucketTableGrowsToSixOnFourthWord) {
    Table t(NewSizedHashStruct(3));
    char w[][4] = {"one", "two", "six", "ten"};
    for (int i = 0; i < 3; ++i) {
        HashList *e = AddWordToTable(t.get(), w[i]);
        ASSERT_NE(e, nullptr);
        // Numbers from 1 up serve as payloads, so a value lost during growth would differ from
        // what the last loop expects.
        e->val = reinterpret_cast<void *>(static_cast<intptr_t>(i + 1));
    }
    EXPECT_EQ(t->size, 3);
    // The fourth word makes the count 4, more than the 3 buckets, and the table doubles to 6. All
    // four entries must then be found again with their values.
    HashList *fourth = AddWordToTable(t.get(), w[3]);
    ASSERT_NE(fourth, nullptr);
    fourth->val = reinterpret_cast<void *>(intptr_t{4});
    EXPECT_EQ(t->size, 6);
    EXPECT_EQ(t->count, 4);
    for (int i = 0; i < 4; ++i) {
        HashList *e = FindWordInTable(t.get(), w[i]);
        ASSERT_NE(e, nullptr) << w[i];
        // Both sides are char pointers, so this compares addresses and not letters.
        EXPECT_EQ(e->word, w[i]);  // kept by reference
        EXPECT_EQ(reinterpret_cast<intptr_t>(e->val), i + 1);
        // each entry sits in the bucket its hash names
        int b = CalcHashNum(t.get(), w[i], 3);
        EXPECT_NE(FindWordInList(t->lists[b], w[i], 3), nullptr);
    }
    EXPECT_EQ(FindWordInTable(t.get(), "nine"), nullptr);
}

TEST(StdHash, RehashKeepsChainOrderOfEqualBuckets) {
    // One bucket: every key collides, and the chain keeps insertion order.
    Table t(NewSizedHashStruct(1));
    char a[] = "a", c[] = "c", e[] = "e";  // 97, 99, 101: all odd, one bucket of two after growth
    AddWordToTable(t.get(), a);
    EXPECT_EQ(t->size, 1);
    AddWordToTable(t.get(), c);  // count 2 > 1: two buckets
    EXPECT_EQ(t->size, 2);
    AddWordToTable(t.get(), e);  // count 3 > 2: four buckets
    ASSERT_EQ(t->size, 4);
    // 97 % 4 = 1, 99 % 4 = 3, 101 % 4 = 1
    HashList *chain = t->lists[1];
    ASSERT_NE(chain, nullptr);
    // "a" still comes before "e" after two rounds of growth, so rehashing keeps the insertion
    // order within a chain.
    EXPECT_EQ(std::string(chain->word), "a");
    ASSERT_NE(chain->next, nullptr);
    EXPECT_EQ(std::string(chain->next->word), "e");
    EXPECT_EQ(chain->next->next, nullptr);
    EXPECT_EQ(std::string(t->lists[3]->word), "c");
}

TEST(StdHash, FreedEntryIsReusedInPlace) {
    // Three entries for the key "k" (length 1) share one chain.
    char k1[] = "k1", k2[] = "k2", k3[] = "k3";
    Table u(NewSizedHashStruct(10));
    // With length 1 the key is just "k", while the word pointer still refers to the whole array.
    // The three entries therefore have equal keys but can be told apart by address, and adding
    // them does not check for duplicates.
    HashList *e1 = AddWordToTableX(u.get(), k1, 1);  // key "k"
    HashList *e2 = AddWordToTableX(u.get(), k2, 1);  // same key bytes, same chain
    HashList *e3 = AddWordToTableX(u.get(), k3, 1);
    int b = CalcHashNum(u.get(), "k", 1);
    ASSERT_EQ(u->lists[b], e1);
    ASSERT_EQ(e1->next, e2);
    ASSERT_EQ(e2->next, e3);
    EXPECT_EQ(u->count, 3);

    // The freed entry stays linked in the chain with a null word, and only the count goes down.
    // That is why the lookups below still find e2 in the list and e3 at its end.
    FreeHashListEl(u.get(), e2);
    EXPECT_EQ(e2->word, nullptr);
    EXPECT_EQ(u->count, 2);
    FreeHashListEl(u.get(), e2);  // already free: count unchanged
    EXPECT_EQ(u->count, 2);
    EXPECT_EQ(GetFreeListEl(u->lists[b]), e2);
    EXPECT_EQ(GetEndOfList(u->lists[b]), e3);

    char k4[] = "k4";
    HashList *e4 = AddWordToTableX(u.get(), k4, 1);
    EXPECT_EQ(e4, e2);  // the freed place, not a new entry at the end
    EXPECT_EQ(e4->word, k4);
    EXPECT_EQ(e3->next, nullptr);
    EXPECT_EQ(u->count, 3);
}

TEST(StdHash, FindComparesLengthAndBytes) {
    Table t(NewSizedHashStruct(50));
    char ab[] = "abc";
    // The stored pointer leads to "abc", but the length makes the key "ab". Searching for "abc"
    // must fail even though those letters stand in memory.
    AddWordToTableX(t.get(), ab, 2);  // key "ab"
    EXPECT_NE(FindWordInTableX(t.get(), "ab", 2), nullptr);
    EXPECT_NE(FindWordInTable(t.get(), "ab"), nullptr);
    EXPECT_EQ(FindWordInTable(t.get(), "abc"), nullptr);
    EXPECT_EQ(FindWordInTableX(t.get(), "a", 1), nullptr);
    EXPECT_EQ(FindWordInTableX(t.get(), "aB", 2), nullptr);
}

TEST(StdHash, WordEntryFindsOrAdds) {
    Table t(NewSizedHashStruct(8));
    char w[] = "word";
    HashList *a = WordEntryInTableX(t.get(), w, 4);
    char again[] = "word";
    // The second array has the same letters at another address, so getting the same entry back
    // shows that keys are compared by content.
    HashList *b = WordEntryInTableX(t.get(), again, 4);
    EXPECT_EQ(a, b);
    EXPECT_EQ(t->count, 1);
    // AddWordToTable itself does not check for duplicates.
    AddWordToTable(t.get(), again);
    EXPECT_EQ(t->count, 2);
}

TEST(StdHash, CopiedKeysAreOwnedAndFreed) {
    // A raw pointer is used because this table must be released through FreeHashStructM, which
    // also frees the copied keys.
    HashStruct *t = NewSizedHashStruct(4);
    std::string key = "transient";
    HashList *e = AddWordToTableXM(t, key.data(), 5);  // "trans"
    ASSERT_NE(e, nullptr);
    EXPECT_NE(e->word, key.data());
    // The new text has the same nine characters in length, so a borrowed key would now read as
    // "xxxxx" and the search for "trans" would fail.
    key.assign("xxxxxxxxx");
    EXPECT_NE(FindWordInTable(t, "trans"), nullptr);
    // The source went on with "i" at this place, so the copy has been given a terminator of its
    // own.
    EXPECT_EQ(e->word[5], '\0');
    FreeHashStructM(t, 1);  // ASan reports a leak if the copy is not freed
}

TEST(StdHash, WalkGoesFromLastBucketToFirstAndStopsOnZero) {
    Table t(NewSizedHashStruct(10));
    // single-byte keys: bucket = byte % 10; '0'=48 -> 8, '1'=49 -> 9, '2'=50 -> 0, ':'=58 -> 8
    char k0[] = "0", k1[] = "1", k2[] = "2", k3[] = ":";
    // Insertion runs from bucket 0 up to bucket 9, opposite to the expected walk. Only "0" and ":"
    // share a bucket, and these two come out in the order in which they were added.
    AddWordToTable(t.get(), k2);
    AddWordToTable(t.get(), k0);
    AddWordToTable(t.get(), k3);
    AddWordToTable(t.get(), k1);
    EXPECT_EQ(walk(t.get()), (std::vector<std::string>{"1", "0", ":", "2"}));

    FreeHashListEl(t.get(), FindWordInTable(t.get(), "0"));
    EXPECT_EQ(walk(t.get()), (std::vector<std::string>{"1", ":", "2"}));

    int calls = 0;
    // The callback returns 1 on the first call and 0 on the second, which stops the walk although
    // three words are in the table. The 0 is passed on as the result.
    int done = MapHashLists1(
        t.get(), [](HashList *, void *n) { return ++*static_cast<int *>(n) < 2 ? 1 : 0; }, &calls);
    EXPECT_EQ(done, 0);
    EXPECT_EQ(calls, 2);

    // MapHashLists hands no extra argument to its callback, so the counter has to be static. It is
    // reset by hand because a static keeps its value if the test is repeated.
    static int plain_calls;
    plain_calls = 0;
    EXPECT_EQ(MapHashLists(t.get(), [](HashList *) { ++plain_calls; return 1; }), 1);
    EXPECT_EQ(plain_calls, 3);
}

TEST(StdHash, HashNLabelsHoldsEveryWord) {
    char a[] = "NN", b[] = "VB", c[] = "JJ", d[] = "RB", e[] = "DT";
    char *words[] = {a, b, c, d, e};
    Table t(HashNLabels(5, words));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->count, 5);
    for (char *w : words) EXPECT_NE(FindWordInTable(t.get(), w), nullptr) << w;
}

TEST(StdHash, ManyWordsSurviveRepeatedGrowth) {
    Table t(NewSizedHashStruct(1));
    std::vector<std::string> keys;
    // All keys are made before the first one is added. The table holds pointers into these
    // strings, and a vector that still grew could move them.
    for (int i = 0; i < 2000; ++i) keys.push_back("w" + std::to_string(i * 7919));
    for (auto &k : keys) ASSERT_NE(AddWordToTable(t.get(), k.data()), nullptr);
    EXPECT_EQ(t->count, 2000);
    // The size doubles from 1 whenever the count exceeds it. The 1025th word brings it to 2048,
    // which is enough for all 2000.
    EXPECT_EQ(t->size, 2048);
    for (auto &k : keys) ASSERT_NE(FindWordInTable(t.get(), k.c_str()), nullptr) << k;
    EXPECT_EQ(walk(t.get()).size(), keys.size());
}

}  // namespace
