// hash.cpp — chained hash tables (see hash.h for the layout rules that
// compiled table files depend on).
#include "xmldoc/std/hash.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "xmldoc/std/memory.h"

extern "C" {

// Multiplies by 33 and adds each byte, wrapping modulo 2^32: "ab" gives 97 * 33 + 98 = 3299, and
// an empty key gives 0. Bytes are sign-extended, so 0xE9 adds -23 whether or not plain char is
// signed; changing that would move keys to other buckets.
unsigned int HashKeyValue(const char *word, int length) {
    uint32_t h = 0;
    for (int i = 0; i < length; ++i)
        h = h * 33u + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(word[i])));
    return h;
}

int CalcHashNum(const HashStruct *table, const char *word, int length) {
    return static_cast<int>(HashKeyValue(word, length) % static_cast<uint32_t>(table->size));
}

// The table takes ownership of the pool, and with no table the pool is freed at once, so the
// caller never keeps it. The previous pool is released first, so no entry or key still in use may
// lie in it.
void HashAdoptPool(HashStruct *table, char *pool, size_t bytes) {
    if (!table) {
        sfree(pool);
        return;
    }
    sfree(table->pool);
    table->pool = pool;
    table->pool_bytes = pool ? bytes : 0;
}

int HashPoolHolds(const HashStruct *table, const void *address) {
    if (!table || !table->pool || !address) return 0;
    const uintptr_t a = reinterpret_cast<uintptr_t>(address);
    const uintptr_t begin = reinterpret_cast<uintptr_t>(table->pool);
    // Subtracting after the lower bound check avoids overflow in begin + pool_bytes; the end
    // address itself is outside.
    return a >= begin && a - begin < table->pool_bytes;
}

HashList *NewNullHashList(void) {
    HashList *e = static_cast<HashList *>(salloc(sizeof(HashList)));
    if (!e) return nullptr;
    e->next = nullptr;
    e->word = nullptr;
    e->length = 0;
    e->val = nullptr;
    return e;
}

static HashList **NewBuckets(int buckets) {
    size_t bytes = static_cast<size_t>(buckets) * sizeof(HashList *);
    HashList **lists = static_cast<HashList **>(salloc(bytes));
    if (lists) memset(lists, 0, bytes);
    return lists;
}

HashStruct *NewSizedHashStruct(int buckets) {
    // At least one bucket keeps the modulo in CalcHashNum from dividing by zero.
    if (buckets < 1) buckets = 1;
    HashStruct *t = static_cast<HashStruct *>(salloc(sizeof(HashStruct)));
    if (!t) return nullptr;
    t->lists = NewBuckets(buckets);
    if (!t->lists) {
        sfree(t);
        return nullptr;
    }
    t->size = buckets;
    t->count = 0;
    t->pool = nullptr;
    t->pool_bytes = 0;
    return t;
}

HashStruct *NewHashStruct(void) { return NewSizedHashStruct(QXSTD_DEFAULT_HASH_BUCKETS); }

// Set free_keys only when the table owns its keys, as with copies made by AddWordToTableXM.
// Whatever val points to is not freed.
void FreeHashStructM(HashStruct *table, int free_keys) {
    if (!table) return;
    for (int b = 0; b < table->size; ++b) {
        HashList *e = table->lists[b];
        while (e) {
            HashList *next = e->next;
            // Pool memory is released as one block after the walk, so keys and entries inside it
            // must not be freed singly. The key goes first because it is read through the entry.
            if (free_keys && !HashPoolHolds(table, e->word)) sfree(e->word);
            if (!HashPoolHolds(table, e)) sfree(e);
            e = next;
        }
    }
    sfree(table->pool);
    sfree(table->lists);
    sfree(table);
}

void FreeHashStruct(HashStruct *table) { FreeHashStructM(table, 0); }

HashList *GetEndOfList(HashList *chain) {
    if (!chain) return nullptr;
    while (chain->next) chain = chain->next;
    return chain;
}

// Finds an entry that FreeHashListEl emptied but left linked, so that adding a word can reuse it.
HashList *GetFreeListEl(HashList *chain) {
    for (; chain; chain = chain->next)
        if (!chain->word) return chain;
    return nullptr;
}

// Comparing length and bytes lets keys contain NULs; emptied entries are passed over.
HashList *FindWordInList(HashList *chain, const char *word, int length) {
    for (; chain; chain = chain->next)
        if (chain->word && chain->length == length &&
            (length == 0 || memcmp(chain->word, word, static_cast<size_t>(length)) == 0))
            return chain;
    return nullptr;
}

HashList *FindWordInTableX(HashStruct *table, const char *word, int length) {
    if (!table || !word || length < 0) return nullptr;
    return FindWordInList(table->lists[CalcHashNum(table, word, length)], word, length);
}

HashList *FindWordInTable(HashStruct *table, const char *word) {
    if (!word) return nullptr;
    return FindWordInTableX(table, word, static_cast<int>(strlen(word)));
}

// Doubles the bucket count, relinking live entries in bucket order, chain
// order (each appended at its new chain's end); freed entries are released.
static int Rehash(HashStruct *table) {
    int new_size = table->size * 2;
    if (table->size > (1 << 29)) return 0;
    HashList **lists = NewBuckets(new_size);
    if (!lists) return 0;  // keep the old, still correct, table
    // Remembering the last entry of each new chain makes appending constant time and keeps the
    // order of entries.
    HashList **tails = NewBuckets(new_size);
    if (!tails) {
        sfree(lists);
        return 0;
    }
    for (int b = 0; b < table->size; ++b) {
        HashList *e = table->lists[b];
        while (e) {
            HashList *next = e->next;
            if (!e->word) {
                if (!HashPoolHolds(table, e)) sfree(e);
            } else {
                // Hashes must be reduced again for the new size: "a" (97) and "e" (101) share
                // bucket 1 of 4, but go to buckets 1 and 5 of 8.
                int nb = static_cast<int>(HashKeyValue(e->word, e->length) %
                                          static_cast<uint32_t>(new_size));
                // The old link must be cut, or the new chain would run on into entries that belong
                // elsewhere.
                e->next = nullptr;
                if (tails[nb])
                    tails[nb]->next = e;
                else
                    lists[nb] = e;
                tails[nb] = e;
            }
            e = next;
        }
    }
    sfree(tails);
    sfree(table->lists);
    table->lists = lists;
    table->size = new_size;
    return 1;
}

// Stores the caller's pointer without copying, so the key must outlive its entry. Duplicates are
// not checked for; WordEntryInTableX does that. On null the caller still owns the word.
HashList *AddWordToTableX(HashStruct *table, char *word, int length) {
    if (!table || !word || length < 0) return nullptr;
    int b = CalcHashNum(table, word, length);
    HashList *e = GetFreeListEl(table->lists[b]);
    if (!e) {
        e = NewNullHashList();
        if (!e) return nullptr;
        HashList *end = GetEndOfList(table->lists[b]);
        if (end)
            end->next = e;
        else
            table->lists[b] = e;
    }
    e->word = word;
    e->length = length;
    // A reused entry still carries the val of its former word.
    e->val = nullptr;
    table->count++;
    // A table of 4 buckets grows when the fifth word arrives. Failure to grow is ignored because
    // it only means longer chains, and e stays valid either way since entries are relinked, not
    // moved.
    if (table->count > table->size) Rehash(table);
    return e;
}

HashList *AddWordToTable(HashStruct *table, char *word) {
    if (!word) return nullptr;
    return AddWordToTableX(table, word, static_cast<int>(strlen(word)));
}

HashList *AddWordToTableXM(HashStruct *table, const char *word, int length) {
    if (!table || !word || length < 0) return nullptr;
    char *copy = static_cast<char *>(salloc(static_cast<size_t>(length) + 1));
    if (!copy) return nullptr;
    memcpy(copy, word, static_cast<size_t>(length));
    copy[length] = '\0';
    HashList *e = AddWordToTableX(table, copy, length);
    // Nothing has taken the copy when adding fails, so it is released here.
    if (!e) sfree(copy);
    return e;
}

// When the word is already present, the existing entry keeps its own key and the passed one is not
// stored.
HashList *WordEntryInTableX(HashStruct *table, char *word, int length) {
    HashList *e = FindWordInTableX(table, word, length);
    return e ? e : AddWordToTableX(table, word, length);
}

// The entry stays in its chain for reuse or for Rehash to release. The key is not freed, so a
// caller owning it must save the pointer first. A second call leaves count unchanged because word
// is already null.
void FreeHashListEl(HashStruct *table, HashList *entry) {
    if (!entry) return;
    if (entry->word && table) table->count--;
    entry->word = nullptr;
    entry->length = 0;
}

// Null words are skipped and the others are borrowed, which is why the failure path frees the
// table without its keys. With one bucket per word, count never exceeds size and no rehash happens
// while filling.
HashStruct *HashNLabels(int count, char **words) {
    HashStruct *t = NewSizedHashStruct(count > 0 ? count : 1);
    if (!t) return nullptr;
    for (int i = 0; i < count; ++i) {
        if (words[i] && !AddWordToTable(t, words[i])) {
            FreeHashStruct(t);
            return nullptr;
        }
    }
    return t;
}

// Visits buckets from last to first, each chain from its head. Returns 0 if the callback stopped
// the walk by returning 0, otherwise 1. The callback must not add words, since a rehash would
// relink the chains being walked.
int MapHashLists1(HashStruct *table, HashMapFn1 fn, void *arg) {
    if (!table || !fn) return 0;
    for (int b = table->size - 1; b >= 0; --b) {
        for (HashList *e = table->lists[b]; e;) {
            HashList *next = e->next;  // the callback may clear the entry
            if (e->word && !fn(e, arg)) return 0;
            e = next;
        }
    }
    return 1;
}

// Adapts a one-argument callback to the two-argument form by carrying the function pointer in arg.
static int CallPlain(HashList *entry, void *fn) {
    return reinterpret_cast<HashMapFn>(fn)(entry);
}

int MapHashLists(HashStruct *table, HashMapFn fn) {
    if (!fn) return 0;
    return MapHashLists1(table, CallPlain, reinterpret_cast<void *>(fn));
}

}  // extern "C"
