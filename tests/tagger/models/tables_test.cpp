// Compiled hash-table sections (write/read round trips, layout, walking,
// damaged input) and the record reader (quoting, escapes, comments,
// continuation lines, limits).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tagger/models/hash_section.h"
#include "tagger/models/record_reader.h"
#include "tagger/models/table_capacity.h"
#include "xmldoc/std/hash.h"
#include "xmldoc/std/memory.h"

namespace {

// ---- Helpers ---------------------------------------------------------------

struct Stream {
  // An anonymous file opened for both writing and reading, which the C library removes on close.
  // The destructor owns the close, so tests write through f and must not close it themselves.
  FILE* f = std::tmpfile();
  ~Stream() {
    if (f) std::fclose(f);
  }
  std::string bytes() {
    // The C standard requires a flush or a reposition between writing and reading on one stream.
    // ftell then gives the length, so the write position must still stand at the end of the data
    // when this is called.
    std::fflush(f);
    long end = std::ftell(f);
    std::rewind(f);
    std::string s(static_cast<size_t>(end), '\0');
    size_t got = std::fread(s.data(), 1, s.size(), f);
    // Drops the zero bytes left over if fread delivers fewer than asked for, so a comparison sees
    // what was really read.
    s.resize(got);
    return s;
  }
};

// A memory stream over a copy of the bytes.
struct MemoryStream {
  // f reads straight out of this string's buffer, so data must keep its contents and size while
  // the stream is open. The destructor body closes f before the members are destroyed.
  std::string data;
  FILE* f;
  explicit MemoryStream(std::string bytes) : data(std::move(bytes)) {
    // fmemopen may refuse a size of zero, so empty input is played by an empty temporary file. The
    // truncation test relies on this for its first length, 0.
    f = data.empty() ? std::tmpfile() : fmemopen(data.data(), data.size(), "rb");
  }
  ~MemoryStream() { std::fclose(f); }
};

// A table whose keys are owned copies and whose values are static texts.
// Entries are linked by hand so that a table can hold more entries than
// buckets (adding through the table would grow it) and chains get long.
HashStruct* make_table(int buckets, const std::vector<std::pair<const char*, const char*>>& pairs) {
  // The caller owns the table and releases it with FreeHashStructM(t, 1), since the keys are heap
  // copies. Tests that add string literals as keys use FreeHashStruct instead.
  HashStruct* t = NewSizedHashStruct(buckets);
  for (const auto& [key, value] : pairs) {
    int length = static_cast<int>(std::strlen(key));
    HashList* e = NewNullHashList();
    e->word = static_cast<char*>(std::malloc(static_cast<size_t>(length) + 1));
    std::memcpy(e->word, key, static_cast<size_t>(length) + 1);
    e->length = length;
    // The cast only drops const. Values stay borrowed literals, so nothing may free them through
    // the table.
    e->val = const_cast<char*>(value);
    // Walks to the tail, so a chain keeps the order of the pairs. With three buckets "a" and then
    // "d" both land in bucket 1, and LayoutOfASmallTable expects them in just that order.
    HashList** link = &t->lists[CalcHashNum(t, key, length)];
    while (*link) link = &(*link)->next;
    *link = e;
    // Linking by hand bypasses the table's own bookkeeping, so the count has to be raised here.
    // The round-trip test compares it with the count of the table read back.
    t->count++;
  }
  return t;
}

// The table as bucket -> chain of (key, value text), for comparisons.
using Layout = std::vector<std::vector<std::pair<std::string, std::string>>>;
// Two tables compare equal here when their bucket numbers, chain order, keys and value texts
// agree, whatever memory the entries live in.
Layout layout_of(const HashStruct* t) {
  Layout out(static_cast<size_t>(t->size));
  for (int b = 0; b < t->size; ++b) {
    for (const HashList* e = t->lists[b]; e; e = e->next) {
      // An entry can stay linked without a key, as when a test sets word to null. It is no longer
      // part of the contents, so it is left out of the layout.
      if (!e->word) continue;
      // The key is built from its stored length and not from a terminating NUL, so a wrong length
      // in a table read back shows up as a difference.
      out[b].emplace_back(std::string(e->word, static_cast<size_t>(e->length)),
                          e->val ? static_cast<const char*>(e->val) : "<none>");
    }
  }
  return out;
}

// Starts the walk with a null entry and passes each result back in to get the next one, until null
// comes back. The table must not be changed in between.
std::vector<std::string> walk_keys(HashStruct* t) {
  std::vector<std::string> keys;
  for (HashList* e = NextHashEntry(t, nullptr); e; e = NextHashEntry(t, e)) keys.emplace_back(e->word, e->length);
  return keys;
}

// Reads a little-endian word whatever the byte order of the machine. The unsigned view matters,
// because a byte such as 0xFF would otherwise be sign-extended. The caller makes sure that four
// bytes exist from position at.
uint32_t u32_at(const std::string& s, size_t at) {
  const unsigned char* b = reinterpret_cast<const unsigned char*>(s.data()) + at;
  return uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24;
}

// Appends the low byte first: 17 becomes 11 00 00 00 in hex, the form in which u32_at reads it
// back.
void put_u32(std::string& s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Writes the table to a fresh stream, so the section starts at offset 0 and its stored offsets
// equal positions in the returned string. Without to_text the values must already be texts.
std::string section_bytes(HashStruct* t, const char* type, HashValueToText to_text = nullptr) {
  Stream s;
  EXPECT_EQ(WriteCompiledHash(t, s.f, to_text, type), 1);
  return s.bytes();
}

// Owns what one read produced. Table and value list are released separately, because several
// entries may point at the same value text.
struct ReadResult {
  HashStruct* table = nullptr;
  void** values = nullptr;
  std::string errors;
  ~ReadResult() {
    // The null callback leaves the values alone. "DT" is shared by three entries of kTags, so
    // freeing values per entry would free that text three times; the list on the next line holds
    // it once.
    FreeHashTableAndContents(table, 1, nullptr);
    FreeCompiledHashValues(values, std::free);
  }
};

// Fills the result in place, since a copied ReadResult would free the same table twice. The
// message text is captured around the read alone, and the capture is ended on success and failure
// alike.
void read_bytes(const std::string& bytes, const char* type, ReadResult& r) {
  MemoryStream in(bytes);
  testing::internal::CaptureStderr();
  r.table = ReadCompiledHash(in.f, nullptr, type, &r.values);
  r.errors = testing::internal::GetCapturedStderr();
}

// Ten entries with six distinct values, so that value texts get shared. The empty key, the key
// with a blank and the one with non-ASCII bytes check that keys are handled by length and not as
// words.
const std::vector<std::pair<const char*, const char*>> kTags = {
    {"the", "DT"}, {"a", "DT"}, {"dog", "NN"}, {"runs", "VBZ"}, {"cat", "NN"},
    {"fast", "RB"}, {"an", "DT"}, {"", "EMPTYKEY"}, {"\xc3\xa9t\xc3\xa9", "NN"}, {"x y", "FW"},
};

// ---- Section round trips ---------------------------------------------------

TEST(TablesSection, RoundTripKeepsBucketsChainsAndSharesValueTexts) {
  // One bucket puts all entries into a single chain, 3 and 7 give mixed chains, and 3000 leaves
  // nearly all buckets empty.
  for (int buckets : {1, 3, 7, 3000}) {
    SCOPED_TRACE("buckets " + std::to_string(buckets));
    HashStruct* t = make_table(buckets, kTags);
    // A freed entry is not part of the table any more and is not written.
    HashList* fast = FindWordInTable(t, "fast");
    // The key pointer is saved first, because freeing the entry leaves its key to the caller and
    // the entry can't be asked for it afterwards.
    char* fast_key = fast->word;
    FreeHashListEl(t, fast);
    std::free(fast_key);
    std::string bytes = section_bytes(t, "TAGS");
    ReadResult r;
    read_bytes(bytes, "TAGS", r);
    ASSERT_NE(r.table, nullptr) << r.errors;
    EXPECT_EQ(r.errors, "");
    EXPECT_EQ(r.table->size, t->size);
    EXPECT_EQ(r.table->count, t->count);
    EXPECT_EQ(layout_of(r.table), layout_of(t));
    // Checked apart from the layout, since it covers NextHashEntry on a table whose entries were
    // not allocated one by one.
    EXPECT_EQ(walk_keys(r.table), walk_keys(t));

    // One value text per distinct value, shared by the entries that use it.
    std::vector<std::string> texts;
    // The value list ends with a null pointer; no separate count is handed back.
    for (void** v = r.values; *v; ++v) texts.emplace_back(static_cast<const char*>(*v));
    // kTags has six distinct values, but RB belonged only to "fast". With that entry freed, its
    // text must not be written either.
    EXPECT_EQ(texts.size(), 5u);  // DT NN VBZ EMPTYKEY FW
    HashList* dog = FindWordInTable(r.table, "dog");
    HashList* cat = FindWordInTable(r.table, "cat");
    ASSERT_TRUE(dog && cat);
    // Compares the pointers, not the texts: both entries must refer to the one stored "NN".
    EXPECT_EQ(dog->val, cat->val);
    EXPECT_EQ(FindWordInTable(r.table, "fast"), nullptr);
    FreeHashStructM(t, 1);
  }
}

// A table read back keeps its entries and keys in one block of its own; it
// must take the same edits as a table built entry by entry: freed entries
// reused, entries added until it grows, the whole moved to a new table, and
// every way of freeing it (the sanitizers see a key or entry freed twice,
// or one left behind).
TEST(TablesSection, ReadTableTakesEditsLikeABuiltOne) {
  const std::vector<std::string> added = {"fast", "new-1", "new-2", "new-3", "new-4", "new-5", "new-6", "new-7"};
  // Way 0 frees the grown table as it is, way 1 first moves it to a new table, and way 2 first
  // removes most of the added keys by hand. The release itself happens in the destructor of r.
  for (int way = 0; way < 3; ++way) {
    SCOPED_TRACE("way " + std::to_string(way));
    HashStruct* t = make_table(3, kTags);
    std::string bytes = section_bytes(t, "TAGS");
    FreeHashStructM(t, 1);
    ReadResult r;
    read_bytes(bytes, "TAGS", r);
    ASSERT_NE(r.table, nullptr) << r.errors;
    HashStruct* read = r.table;
    // The block must hold both the entry and its key. Otherwise the edits below would not exercise
    // the mix of block memory and separately allocated memory.
    ASSERT_TRUE(HashPoolHolds(read, FindWordInTable(read, "dog")));
    ASSERT_TRUE(HashPoolHolds(read, FindWordInTable(read, "dog")->word));

    FreeHashListEl(read, FindWordInTable(read, "fast"));  // its key stays in the block
    FreeHashListEl(read, FindWordInTable(read, "a"));
    // Eight keys go into a table that has just lost two, so the count runs 10 - 2 + 8 = 16. "fast"
    // is among them and comes back with a new value, while "a" stays gone.
    for (const std::string& k : added) {
      HashList* e = AddWordToTableXM(read, k.c_str(), static_cast<int>(k.size()));
      ASSERT_NE(e, nullptr);
      e->val = const_cast<char*>("NEW");
    }
    EXPECT_GT(read->size, 3);  // it grew past the stored bucket count
    // A key added later lives outside the block. That is why code that frees keys has to ask
    // HashPoolHolds for each one.
    EXPECT_FALSE(HashPoolHolds(read, FindWordInTable(read, "new-1")->word));
    if (way == 1) read = move_to_new_table(read, 101);
    if (way == 2) {
      // Keys taken out one by one, as a pruning pass does.
      std::vector<HashList*> taken;
      for (HashList* e = NextHashEntry(read, nullptr); e; e = NextHashEntry(read, e))
        if (std::string_view(e->word, static_cast<size_t>(e->length)).substr(0, 4) == "new-") taken.push_back(e);
      // The entries were collected beforehand, so the walk above does not have to continue from an
      // entry whose key is already cleared.
      for (HashList* e : taken) {
        // A key inside the block goes away with the block and must not be freed alone; a key added
        // later has its own allocation and would leak if skipped.
        if (!HashPoolHolds(read, e->word)) sfree(e->word);
        e->word = nullptr;
        // Clearing the key by hand does not touch the count, so it is lowered here to match what a
        // lookup can still find.
        read->count--;
      }
    }
    // A move may return a different table, so the owner must be given the current pointer before
    // it cleans up.
    r.table = read;

    // "a" is missing in all ways, which gives 10 - 1 = 9. Ways 0 and 1 add the seven "new-" keys
    // for 16; "fast" is counted once, as one of the original ten.
    const size_t expected_count = kTags.size() - 1 + (way == 2 ? 0 : added.size() - 1);
    EXPECT_EQ(static_cast<size_t>(read->count), expected_count);
    for (const auto& [key, value] : kTags) {
      HashList* e = FindWordInTable(read, key);
      if (std::string(key) == "a") {
        EXPECT_EQ(e, nullptr);
        continue;
      }
      ASSERT_NE(e, nullptr) << key;
      EXPECT_STREQ(static_cast<const char*>(e->val), std::string(key) == "fast" ? "NEW" : value) << key;
    }
    for (const std::string& k : added) {
      HashList* e = FindWordInTable(read, k.c_str());
      if (way == 2 && k != "fast") {
        EXPECT_EQ(e, nullptr) << k;
      } else {
        ASSERT_NE(e, nullptr) << k;
      }
    }
  }
}

// Pins the exact bytes of the format, so a change that writer and reader make together, which a
// round trip would accept, still fails here. The section is 91 bytes: 43 up to the entries, then
// three entries of 16.
TEST(TablesSection, LayoutOfASmallTable) {
  // Three buckets: none for 0, "a" (97 % 3 == 1) then "d" (100 % 3 == 1), "b" (98 % 3 == 2).
  HashStruct* t = make_table(3, {{"a", "X"}, {"b", "X"}, {"d", "Y"}});
  std::string got = section_bytes(t, "T");
  std::string want;
  put_u32(want, 1);
  want += "T";
  put_u32(want, 3);
  put_u32(want, 17);  // value section end: 4 + 1 + 4 + 4 + "X\nY\n"
  want += "X\nY\n";
  put_u32(want, 27);  // key section end: 17 + 4 + "a\0d\0b\0"
  want += std::string("a\0d\0b\0", 6);
  put_u32(want, 0xFFFFFFFFu);  // bucket 0 is empty
  put_u32(want, 0);            // bucket 1 starts at entry 0
  put_u32(want, 2);            // bucket 2 at entry 2
  // The byte size of the entry section: three entries of four 4-byte words each.
  put_u32(want, 48);
  // next, ordinal, key length, text number
  for (uint32_t w : {1u, 0u, 1u, 0u, 0u, 1u, 1u, 1u, 0u, 2u, 1u, 0u}) put_u32(want, w);
  EXPECT_EQ(got, want);
  FreeHashStructM(t, 1);
}

// Offsets count from the start of the stream and not of the section, so a section can sit anywhere
// in a larger file. The reader must also stop exactly at the section's end, or whatever follows
// would be misread.
TEST(TablesSection, TwoSectionsInOneStreamCarryAbsoluteOffsets) {
  HashStruct* first = make_table(5, {{"one", "1"}, {"two", "2"}});
  HashStruct* second = make_table(3, {{"three", "3"}});
  Stream s;
  std::fputs("PREFIX", s.f);
  ASSERT_EQ(WriteCompiledHash(first, s.f, nullptr, "FIRST"), 1);
  long between = std::ftell(s.f);
  std::fputs("MID", s.f);
  ASSERT_EQ(WriteCompiledHash(second, s.f, nullptr, "SECOND"), 1);
  std::string all = s.bytes();

  // The second section's value section end is an offset of the whole stream.
  size_t second_start = static_cast<size_t>(between) + 3;
  // Skips the type length word, the six letters of "SECOND" and the capacity word. The value end
  // stored there lies past its own 4 bytes and the 2 bytes of "3\n".
  size_t value_end_at = second_start + 4 + 6 + 4;
  EXPECT_EQ(u32_at(all, value_end_at), value_end_at + 4 + 2);  // "3\n"

  MemoryStream in(all);
  char skip[8];
  // The caller must place the stream at the section start; the reader does not search for it. Here
  // the 6 bytes of "PREFIX" are consumed first, and later the 3 of "MID".
  ASSERT_EQ(std::fread(skip, 1, 6, in.f), 6u);
  void** v1 = nullptr;
  void** v2 = nullptr;
  HashStruct* r1 = ReadCompiledHash(in.f, nullptr, "FIRST", &v1);
  ASSERT_NE(r1, nullptr);
  EXPECT_EQ(std::ftell(in.f), between);
  ASSERT_EQ(std::fread(skip, 1, 3, in.f), 3u);
  HashStruct* r2 = ReadCompiledHash(in.f, nullptr, "SECOND", &v2);
  ASSERT_NE(r2, nullptr);
  EXPECT_EQ(std::ftell(in.f), static_cast<long>(all.size()));
  EXPECT_EQ(layout_of(r1), layout_of(first));
  EXPECT_EQ(layout_of(r2), layout_of(second));
  for (HashStruct* t : {first, second}) FreeHashStructM(t, 1);
  for (HashStruct* t : {r1, r2}) FreeHashTableAndContents(t, 1, nullptr);
  FreeCompiledHashValues(v1, std::free);
  FreeCompiledHashValues(v2, std::free);
}

TEST(TablesSection, EmptyTableHasEmptyBucketsAndNoEntries) {
  HashStruct* t = NewSizedHashStruct(4);
  std::string bytes = section_bytes(t, "EMPTY");
  // Type length word, the 5 letters of the type, capacity, value end and key end give 21. Four
  // bucket words follow, then an entry size of 0, so the section ends at 41 bytes.
  size_t buckets_at = 4 + 5 + 4 + 4 + 4;  // no value texts, no keys
  for (int b = 0; b < 4; ++b) EXPECT_EQ(u32_at(bytes, buckets_at + 4 * b), 0xFFFFFFFFu);
  EXPECT_EQ(u32_at(bytes, buckets_at + 16), 0u);
  EXPECT_EQ(bytes.size(), buckets_at + 20);
  ReadResult r;
  read_bytes(bytes, "EMPTY", r);
  ASSERT_NE(r.table, nullptr) << r.errors;
  EXPECT_EQ(r.table->count, 0);
  EXPECT_EQ(r.table->size, 4);
  // Even with no values the list exists and consists of its closing null.
  EXPECT_EQ(r.values[0], nullptr);
  EXPECT_EQ(NextHashEntry(r.table, nullptr), nullptr);
  FreeHashStruct(t);
}

// The number travels in the pointer itself, so value is never dereferenced. A 64-bit long needs at
// most 20 characters and a NUL, which fits in 24.
char* number_to_text(void* value) {
  char* text = static_cast<char*>(std::malloc(24));
  std::snprintf(text, 24, "%ld", static_cast<long>(reinterpret_cast<intptr_t>(value)));
  return text;
}
// The text "N" stands for an entry without a value and becomes null again, which matches how the
// writer puts out a null value.
void* text_to_number(const char* text) {
  return std::strcmp(text, "N") == 0 ? nullptr : reinterpret_cast<void*>(static_cast<intptr_t>(std::atol(text)));
}

TEST(TablesSection, CallbacksConvertValuesBothWays) {
  HashStruct* t = NewSizedHashStruct(11);
  const char* keys[] = {"k1", "k2", "k3", "k4"};
  intptr_t numbers[] = {42, 0, -7, 42};  // 0 is "no value": written as "N"
  // Keys are string literals that the table merely refers to, which is why it is freed with
  // FreeHashStruct and not with FreeHashStructM.
  for (int i = 0; i < 4; ++i) AddWordToTable(t, const_cast<char*>(keys[i]))->val = reinterpret_cast<void*>(numbers[i]);
  std::string bytes = section_bytes(t, "NUMS", number_to_text);
  EXPECT_NE(bytes.find("N\n"), std::string::npos);

  MemoryStream in(bytes);
  void** values = nullptr;
  HashStruct* r = ReadCompiledHash(in.f, text_to_number, "NUMS", &values);
  ASSERT_NE(r, nullptr);
  for (int i = 0; i < 4; ++i) {
    HashList* e = FindWordInTable(r, keys[i]);
    ASSERT_NE(e, nullptr) << keys[i];
    EXPECT_EQ(reinterpret_cast<intptr_t>(e->val), numbers[i]) << keys[i];
  }
  int freed = 0;
  // A lambda can be passed as a plain function pointer only if it captures nothing. A static
  // pointer can be used without a capture, so the count is reached through it.
  static int* counter;
  counter = &freed;
  FreeHashTableAndContents(r, 1, [](void*) { ++*counter; });
  // The callback runs per entry and not per distinct value: 42 is handed over twice and -7 once,
  // while the entry with 0 is passed by.
  EXPECT_EQ(freed, 3) << "only non-zero values are handed over";
  // The list holds numbers posing as pointers, so no free function may be given for its elements.
  FreeCompiledHashValues(values, nullptr);
  FreeHashStruct(t);
}

// Ten entries in three buckets force at least one chain of four or more, so the walk has to follow
// chains as well as buckets. Freeing "dog" must leave the order of the others unchanged.
TEST(TablesSection, WalkVisitsBucketOrderAndSkipsFreedEntries) {
  HashStruct* t = make_table(3, kTags);
  std::vector<std::string> expected;
  for (int b = 0; b < t->size; ++b) {
    for (HashList* e = t->lists[b]; e; e = e->next) expected.emplace_back(e->word, e->length);
  }
  EXPECT_EQ(walk_keys(t), expected);
  HashList* gone = FindWordInTable(t, "dog");
  char* key = gone->word;
  FreeHashListEl(t, gone);
  std::free(key);
  expected.erase(std::find(expected.begin(), expected.end(), "dog"));
  EXPECT_EQ(walk_keys(t), expected);
  EXPECT_EQ(NextHashEntry(nullptr, nullptr), nullptr);
  FreeHashStructM(t, 1);
}

// ---- Refused and damaged input ---------------------------------------------

TEST(TablesSection, TypeNameChecks) {
  HashStruct* t = make_table(3, {{"k", "v"}});
  std::string bytes = section_bytes(t, "RIGHT");
  // A type must match in full, so the prefix "RIGH" is refused, and a null expected type accepts
  // any name. The fifth case declares a type length of 256 and supplies 300 bytes, so its refusal
  // can't be due to a short read.
  struct Case {
    std::string bytes;
    const char* expected_type;
    bool ok;
    const char* message;
  } cases[] = {
      {bytes, "RIGHT", true, ""},
      {bytes, nullptr, true, ""},
      {bytes, "WRONG", false, "Compiled hash file not of right type\n"},
      {bytes, "RIGH", false, "Compiled hash file not of right type\n"},
      {std::string("\x00\x01\x00\x00", 4) + std::string(300, 'x'), nullptr, false, "File  is not of compiled type\n"},
      {std::string("\xff\xff\xff\xff", 4), nullptr, false, "File  is not of compiled type\n"},
  };
  for (const Case& c : cases) {
    ReadResult r;
    read_bytes(c.bytes, c.expected_type, r);
    EXPECT_EQ(r.table != nullptr, c.ok) << c.message;
    EXPECT_EQ(r.errors, c.message);
  }
  FreeHashStructM(t, 1);
}

// Cuts the section at each length from 0 to one byte short. All cuts must give the same message,
// so running out of bytes has to be noticed before a structural check can complain about half-read
// data.
TEST(TablesSection, EveryTruncationIsAShortRead) {
  HashStruct* t = make_table(5, kTags);
  std::string bytes = section_bytes(t, "TAGS");
  for (size_t n = 0; n < bytes.size(); ++n) {
    ReadResult r;
    read_bytes(bytes.substr(0, n), "TAGS", r);
    EXPECT_EQ(r.table, nullptr) << "length " << n;
    EXPECT_EQ(r.errors, "error during fread") << "length " << n;
  }
  FreeHashStructM(t, 1);
}

TEST(TablesSection, DamagedStructureIsRefused) {
  HashStruct* t = make_table(3, {{"a", "X"}, {"b", "X"}, {"d", "Y"}});
  const std::string good = section_bytes(t, "T");
  // Positions in the layout shown by LayoutOfASmallTable.
  const size_t capacity_at = 5, value_end_at = 9, key_end_at = 17, keys_at = 21, buckets_at = 27, size_at = 39,
               entries_at = 43;
  // Overwrites one little-endian word in a copy of the good section, so each case carries a single
  // fault and the total length stays the same.
  auto with = [&](size_t at, uint32_t v) {
    std::string s = good;
    for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    return s;
  };
  auto with_byte = [&](size_t at, char c) {
    std::string s = good;
    s[at] = c;
    return s;
  };
  // Each case breaks one rule the reader checks. An entry size of 47 is no multiple of 16, and 32
  // has room for two entries where the chains need three. Changing key "a" to "b" makes it hash to
  // 98 % 3 == 2 while it sits in bucket 1.
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"zero capacity", with(capacity_at, 0)},
      {"capacity differs from the bucket table", with(capacity_at, 4)},
      {"value end before its own word", with(value_end_at, 3)},
      {"key end before its own word", with(key_end_at, 0)},
      {"bucket points past the entries", with(buckets_at + 4, 7)},
      {"buckets overlap", with(buckets_at + 8, 0)},
      {"chain runs past the section", with(entries_at + 2 * 16, 1)},
      {"entry section not whole entries", with(size_at, 47)},
      {"entry section shorter than the chains", with(size_at, 32)},
      {"key length differs from the key", with(entries_at + 8, 5)},
      {"first chain lost", with(buckets_at + 4, 0xFFFFFFFFu)},
      {"key in the wrong bucket", with_byte(keys_at, 'b')},
      {"last key without its NUL", with_byte(keys_at + 5, 'z')},
  };
  for (const Case& c : cases) {
    ReadResult r;
    read_bytes(c.bytes, "T", r);
    EXPECT_EQ(r.table, nullptr) << c.what;
    // The wording is left open here; what counts is that a refusal is reported and not silent.
    EXPECT_FALSE(r.errors.empty()) << c.what;
  }
  // A value number out of range keeps the number itself.
  ReadResult r;
  // Replaces the text number of entry 0, the key "a" in bucket 1. Only texts 0 and 1 exist, so 9
  // is out of range, yet the table is still delivered along with the message.
  read_bytes(with(entries_at + 12, 9), "T", r);
  ASSERT_NE(r.table, nullptr);
  EXPECT_EQ(r.errors, "9 wrong tag class\n");
  EXPECT_EQ(reinterpret_cast<intptr_t>(r.table->lists[1]->val), 9);
  FreeHashStructM(t, 1);
}

TEST(TablesSection, RandomDamageNeverCrashes) {
  HashStruct* t = make_table(4, kTags);
  const std::string good = section_bytes(t, "TAGS");
  // The fixed seed makes the damage the same in each run, so a failure can be repeated.
  std::mt19937 rng(3);
  int read_back = 0;
  for (int round = 0; round < 400; ++round) {
    std::string bytes = good;
    // One to three bytes are overwritten per round. A new byte may happen to equal the old one, so
    // a round can also leave the section intact.
    for (int flips = 1 + static_cast<int>(rng() % 3); flips > 0; --flips) {
      bytes[rng() % bytes.size()] = static_cast<char>(rng());
    }
    ReadResult r;
    // No type is expected, so damage to the type name alone does not end the read at the first
    // check.
    read_bytes(bytes, nullptr, r);
    if (r.table) {
      ++read_back;
      // Whatever was accepted must be a consistent table: the walk ends.
      EXPECT_LE(walk_keys(r.table).size(), static_cast<size_t>(r.table->count));
    }
  }
  EXPECT_GT(read_back, 0) << "some flips (in value texts) leave a readable section";
  FreeHashStructM(t, 1);
}

TEST(TablesSection, WriterRefusesWhatCannotBeReadBack) {
  // Value texts are stored with a line feed as their end and keys with a NUL. A value holding a
  // line feed, or a key such as "k\0z" of length 3, would be split in two when read.
  struct Case {
    const char* key;
    int key_length;
    const char* value;
    const char* type;
  } cases[] = {
      {"k", 1, "two\nlines", "T"},
      {"k\0z", 3, "v", "T"},
  };
  for (const Case& c : cases) {
    HashStruct* t = NewSizedHashStruct(3);
    AddWordToTableX(t, const_cast<char*>(c.key), c.key_length)->val = const_cast<char*>(c.value);
    Stream s;
    testing::internal::CaptureStderr();
    EXPECT_EQ(WriteCompiledHash(t, s.f, nullptr, c.type), 0);
    EXPECT_FALSE(testing::internal::GetCapturedStderr().empty());
    // The check has to come before the first byte goes out, so a refused table leaves no partial
    // section in the stream.
    EXPECT_EQ(s.bytes(), "") << "nothing written";
    FreeHashStruct(t);
  }
  HashStruct* t = NewSizedHashStruct(3);
  Stream s;
  testing::internal::CaptureStderr();
  // A type name of 256 characters is refused on writing; the reader likewise rejects a section
  // that declares that type length.
  EXPECT_EQ(WriteCompiledHash(t, s.f, nullptr, std::string(256, 'T').c_str()), 0);
  testing::internal::GetCapturedStderr();
  FreeHashStruct(t);
}

TEST(TablesSection, ReadByFileName) {
  std::string path = std::string(QX_BINARY_DIR) + "/tables_test_section.bin";
  HashStruct* t = make_table(7, kTags);
  // This reader opens the file by name, so an unnamed temporary file would not do. Closing it
  // before the read pushes the buffered bytes out to the file.
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(WriteCompiledHash(t, f, nullptr, "TAGS"), 1);
  std::fclose(f);
  void** values = nullptr;
  HashStruct* r = ReadCompiledHashFile(path.c_str(), nullptr, "TAGS", &values);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(layout_of(r), layout_of(t));
  FreeHashTableAndContents(r, 1, nullptr);
  FreeCompiledHashValues(values, std::free);
  std::remove(path.c_str());

  testing::internal::CaptureStderr();
  EXPECT_EQ(ReadCompiledHashFile("/nonexistent-dir/x.bin", nullptr, nullptr, &values), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Can't open compiled hash file : /nonexistent-dir/x.bin\n");
  // values still held the pointer released above. A failed open must reset it to null, so that a
  // caller who cleans up afterwards does not free the old list again.
  EXPECT_EQ(values, nullptr);
  FreeHashStructM(t, 1);
}

// ---- Record reader ---------------------------------------------------------

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Reads the whole text record by record: the pairs of each call and, last,
// the 0 of the end of the stream.
std::vector<Pairs> read_records(const std::string& text, std::string* errors = nullptr) {
  // A line without any pair still counts as a record and yields an empty element; the loop ends on
  // the reader's 0. That is why the text "\n\n" gives two empty records.
  MemoryStream in(text);
  std::vector<Pairs> records;
  testing::internal::CaptureStderr();
  // Bounds the loop, so a reader that failed to report the end of the stream would fail the
  // comparison and not hang the test.
  for (int guard = 0; guard < 100; ++guard) {
    HIVector keys;
    IVector values;
    if (!ReadResourceRecord(in.f, keys, values)) break;
    Pairs pairs;
    EXPECT_EQ(keys.size(), values.size());
    // Both sizes are checked because the expectation above does not stop the test; with unequal
    // vectors the loop must stay inside the shorter one.
    for (int i = 0; i < keys.size() && i < values.size(); ++i) pairs.emplace_back(keys.text(i), values.text(i));
    records.push_back(pairs);
  }
  std::string err = testing::internal::GetCapturedStderr();
  if (errors) *errors = err;
  return records;
}

TEST(TablesRecord, TokensQuotesEscapesAndComments) {
  // An expected {{}} means one record without pairs. In "a \\#b c # d" the escaped hash keeps the
  // whole line from being cut, so the later "#" becomes the value of c, and d is dropped as a key
  // without a value.
  struct Case {
    const char* what;
    std::string text;
    std::vector<Pairs> records;
  } cases[] = {
      {"pairs", "a 1 b 2\n", {{{"a", "1"}, {"b", "2"}}}},
      {"last line without line feed", "a 1", {{{"a", "1"}}}},
      {"lone key ignored", "a 1 b\n", {{{"a", "1"}}}},
      {"quoted value with blanks", "keys= \"NN VB\tJJ\" Z= 1\n", {{{"keys=", "NN VB\tJJ"}, {"Z=", "1"}}}},
      {"single quotes", "a 'x \"y\"' b c\n", {{{"a", "x \"y\""}, {"b", "c"}}}},
      {"tab does not separate", "k\tv\n", {{}}},
      {"blanks and tabs skipped", " \t a \t  b  \n", {{{"a", "b"}}}},
      {"comment cut", "a b # c d\n", {{{"a", "b"}}}},
      {"comment at start", "# a b\nc d\n", {{}, {{"c", "d"}}}},
      {"escaped hash keeps the line", "a \\#b c # d\n", {{{"a", "#b"}, {"c", "#"}}}},
      {"escaped blank and quote", "a b\\ c \\'q x\n", {{{"a", "b c"}, {"'q", "x"}}}},
      {"backslash dropped", "a \\x\\\\y\n", {{{"a", "x\\y"}}}},
      {"unclosed quote drops the rest", "a 1 b \"open c d\ne f\n", {{{"a", "1"}}, {{"e", "f"}}}},
      {"empty value ends the line", "a \"\" b c\n", {{}}},
      {"empty line", "\n\n", {{}, {}}},
      {"duplicate key skipped with its value", "a 1 a 2 b 3\n", {{{"a", "1"}, {"b", "3"}}}},
      {"name with equals sign", "N=1\n", {{}}},
  };
  for (const Case& c : cases) EXPECT_EQ(read_records(c.text), c.records) << c.what;
}

TEST(TablesRecord, ContinuationLines) {
  // The backslash and line feed vanish together with the blanks that start the next line, so
  // "b\\\n   c" reads as "bc". A blank before the backslash inside quotes stays, which gives "b c
  // d" in the quoted case.
  struct Case {
    const char* what;
    std::string text;
    std::vector<Pairs> records;
  } cases[] = {
      {"value continues", "a b\\\n   c d\n", {{{"a", "bc"}}}},
      {"value continues, pairs go on", "a b\\\n c x y\n", {{{"a", "bc"}, {"x", "y"}}}},
      {"key continues", "ke\\\n\ty v\n", {{{"key", "v"}}}},
      {"quoted value continues", "a 'b \\\n  c d' e f\n", {{{"a", "b c d"}, {"e", "f"}}}},
      {"continuation line has its comment cut", "a b\\\nc # x\n", {{{"a", "bc"}}}},
      {"several continuations", "a 1\\\n2\\\n3\n", {{{"a", "123"}}}},
      {"stream ends inside the token", "x y a b\\", {{{"x", "y"}}}},
      {"next record after a continued one", "a b\\\nc\nd e\n", {{{"a", "bc"}}, {{"d", "e"}}}},
  };
  for (const Case& c : cases) EXPECT_EQ(read_records(c.text), c.records) << c.what;
}

TEST(TablesRecord, LengthLimits) {
  const std::string piece(kRecordPieceLimit - 2, 'x');  // "a " + piece fills one piece
  std::string errors;
  // A physical line longer than a piece is read as two lines.
  std::vector<Pairs> got = read_records("a " + piece + "yy z\n", &errors);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0], (Pairs{{"a", piece}}));
  EXPECT_EQ(got[1], (Pairs{{"yy", "z"}}));
  EXPECT_EQ(errors, "");

  // A token of exactly the limit, made of continuation parts, is kept.
  const std::string half(kRecordPieceLimit / 2, 'y');  // 9999
  // Two halves of 9999 and the "z" make 19999 characters. The limit is odd, so the integer
  // division drops one and the extra letter makes up for it.
  got = read_records("a " + half + "\\\n" + half + "z b c\n", &errors);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0], (Pairs{{"a", half + half + "z"}, {"b", "c"}}));

  // One more character is too long: message, token and rest of the line dropped.
  got = read_records("k v a " + half + "\\\n" + half + "zz b c\nd e\n", &errors);
  // The pair read before the overlong token survives, "b c" after it is lost, and the next line is
  // read normally.
  EXPECT_EQ(got, (std::vector<Pairs>{{{"k", "v"}}, {{"d", "e"}}}));
  EXPECT_EQ(errors, "Resource: Line is too long\n");
}

TEST(TablesRecord, ValuesByKeyAndTheirWords) {
  // The quoted value keeps its outer blanks and its tab; splitting it into words is left to
  // record_words. The name "keys=" occurs twice to show which value a lookup returns.
  MemoryStream in("keys= \" NN\tVB \" Z= 1 keys= other\n");
  HIVector keys(64, true);
  IVector values;
  ASSERT_EQ(ReadResourceRecord(in.f, keys, values), 1);
  ASSERT_NE(record_value(keys, values, "keys="), nullptr);
  EXPECT_STREQ(record_value(keys, values, "keys="), " NN\tVB ");  // the first pair of the name
  EXPECT_STREQ(record_value(keys, values, "Z="), "1");
  EXPECT_EQ(record_value(keys, values, "F="), nullptr);

  struct Case {
    const char* text;
    std::vector<std::string> words;
  } cases[] = {
      {" NN\tVB ", {"NN", "VB"}},
      {"a\n\nb  c", {"a", "b", "c"}},
      {"one", {"one"}},
      {"x\ry", {"x\ry"}},  // a carriage return is part of a word
      {" \t\n", {}},
      {"", {}},
  };
  // Blanks, tabs and line feeds separate words, and a run of them counts as one separator, so no
  // empty words arise. A text made up of separators gives an empty list.
  for (const Case& c : cases) EXPECT_EQ(record_words(c.text), c.words) << c.text;
}

}  // namespace
