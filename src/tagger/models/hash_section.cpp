/* hash_section.cpp — writer and reader of compiled hash-table sections (the
 * layout is described in hash_section.h), and the walk and free helpers for
 * chained tables.
 *
 * The writer lays the whole section out in memory (patching the three
 * section-end words there) and writes it with one call, so a failed write
 * never leaves a half-patched section behind and the table itself is never
 * touched.  The reader reads each part in chunks of at most 1 MiB, checks the
 * structure, and only then builds the table with individually allocated
 * entries and keys, so that the ordinary hash-table free functions apply.
 */
#include "tagger/models/hash_section.h"

#include <sys/types.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "tagger/models/little_endian.h"
#include "xmldoc/std/memory.h"

namespace {

constexpr uint32_t kEmptyBucket = 0xFFFFFFFFu;
constexpr uint32_t kMaxTypeName = 256;
constexpr size_t kEntryBytes = 16;
constexpr size_t kFirstChunk = size_t{1} << 12;
constexpr size_t kReadChunk = size_t{1} << 20;
constexpr const char *kNoValueText = "N";

/* ---- Writing ------------------------------------------------------------- */

struct WrittenEntry {
  const HashList *entry;
  int bucket;
  uint32_t text_number;
};

// The value text of an entry: the callback's text, the value itself as a
// text, or "N" when there is no value.
std::string value_text(const HashList *e, HashValueToText to_text) {
  if (!e->val) return kNoValueText;
  if (!to_text) return static_cast<const char *>(e->val);
  char *text = to_text(e->val);
  if (!text) return kNoValueText;
  std::string s = text;
  std::free(text);
  return s;
}

bool fail_write(const char *message) {
  std::fputs(message, stderr);
  return false;
}

bool build_section(HashStruct *table, HashValueToText to_text, const char *type_name, uint64_t start,
                   std::string &out) {
  size_t type_length = std::strlen(type_name);
  if (type_length >= kMaxTypeName) return fail_write("Compiled hash type name too long\n");

  // Entries in bucket order, chain order; distinct texts numbered by first use.
  std::vector<WrittenEntry> entries;
  std::vector<std::string> texts;
  std::unordered_map<std::string, uint32_t> numbers;
  for (int b = 0; b < table->size; ++b) {
    for (const HashList *e = table->lists[b]; e; e = e->next) {
      if (!e->word) continue;
      if (e->length < 0 || std::memchr(e->word, '\0', static_cast<size_t>(e->length))) {
        return fail_write("Compiled hash key holds a NUL byte\n");
      }
      std::string text = value_text(e, to_text);
      if (text.find('\n') != std::string::npos) {
        std::fprintf(stderr, "Compiled hash value holds a line feed: %s\n", text.c_str());
        return false;
      }
      auto [it, added] = numbers.emplace(text, static_cast<uint32_t>(texts.size()));
      if (added) texts.push_back(std::move(text));
      entries.push_back({e, b, it->second});
    }
  }

  auto offset = [&](size_t local) { return start + local; };
  put_u32(out, static_cast<uint32_t>(type_length));
  out.append(type_name, type_length);
  put_u32(out, static_cast<uint32_t>(table->size));
  size_t value_end_at = out.size();
  put_u32(out, 0);
  for (const std::string &t : texts) {
    out += t;
    out += '\n';
  }
  uint64_t value_end = offset(out.size());
  size_t key_end_at = out.size();
  put_u32(out, 0);
  for (const WrittenEntry &w : entries) {
    out.append(w.entry->word, static_cast<size_t>(w.entry->length));
    out += '\0';
  }
  uint64_t key_end = offset(out.size());

  std::vector<uint32_t> first(static_cast<size_t>(table->size), kEmptyBucket);
  std::string entry_bytes;
  for (size_t i = 0; i < entries.size(); ++i) {
    const WrittenEntry &w = entries[i];
    if (first[w.bucket] == kEmptyBucket) first[w.bucket] = static_cast<uint32_t>(i);
    bool followed = i + 1 < entries.size() && entries[i + 1].bucket == w.bucket;
    put_u32(entry_bytes, followed ? 1 : 0);
    put_u32(entry_bytes, static_cast<uint32_t>(i));
    put_u32(entry_bytes, static_cast<uint32_t>(w.entry->length));
    put_u32(entry_bytes, w.text_number);
  }
  for (uint32_t f : first) put_u32(out, f);
  put_u32(out, static_cast<uint32_t>(entry_bytes.size()));
  out += entry_bytes;

  if (offset(out.size()) > std::numeric_limits<uint32_t>::max()) {
    return fail_write("Compiled hash section does not fit 32-bit offsets\n");
  }
  patch_u32(out, value_end_at, static_cast<uint32_t>(value_end));
  patch_u32(out, key_end_at, static_cast<uint32_t>(key_end));
  return true;
}

/* ---- Reading ------------------------------------------------------------- */

// Why a section could not be read; the text is printed as it is.
struct SectionError {
  const char *message;
};
const SectionError kShortRead{"error during fread"};
const SectionError kDamaged{"Compiled hash section is damaged\n"};

class SectionInput {
 public:
  SectionInput(FILE *in, uint64_t start) : in_(in), pos_(start) {}

  uint64_t pos() const { return pos_; }

  // Reads exactly n bytes, growing the buffer only as the data arrives: each
  // chunk is at most as large as what was read so far (and at most 1 MiB).
  std::string bytes(uint64_t n) {
    std::string out;
    while (n > 0) {
      size_t limit = std::min(kReadChunk, std::max(kFirstChunk, out.size()));
      size_t chunk = n < limit ? static_cast<size_t>(n) : limit;
      size_t old = out.size();
      out.resize(old + chunk);
      size_t got = std::fread(&out[old], 1, chunk, in_);
      pos_ += got;
      if (got < chunk) throw kShortRead;
      n -= chunk;
    }
    return out;
  }

  uint32_t u32() {
    unsigned char b[4];
    size_t got = std::fread(b, 1, 4, in_);
    pos_ += got;
    if (got < 4) throw kShortRead;
    return load_u32(b);
  }

  // The bytes from here up to an absolute offset read from the file.
  std::string up_to(uint32_t end) {
    if (end < pos_) throw kDamaged;
    return bytes(end - pos_);
  }

 private:
  FILE *in_;
  uint64_t pos_;
};

std::vector<std::string_view> split_keys(const std::string &block) {
  std::vector<std::string_view> keys;
  size_t start = 0;
  while (start < block.size()) {
    size_t nul = block.find('\0', start);
    if (nul == std::string::npos) throw kDamaged;  // the last key lacks its NUL
    keys.emplace_back(block.data() + start, nul - start);
    start = nul + 1;
  }
  return keys;
}

std::vector<std::string> split_values(const std::string &block) {
  std::vector<std::string> texts;
  size_t start = 0;
  while (start < block.size()) {
    size_t lf = block.find('\n', start);
    if (lf == std::string::npos) lf = block.size();
    texts.emplace_back(block, start, lf - start);
    start = lf + 1;
  }
  return texts;
}

// Owns the pieces of a section being read until they are handed over.
struct PartialRead {
  HashStruct *table = nullptr;
  void **values = nullptr;
  size_t value_count = 0;
  HashTextToValue to_value = nullptr;

  ~PartialRead() {
    if (table) FreeHashTableAndContents(table, 1, nullptr);
    if (values && !to_value) FreeCompiledHashValues(values, std::free);
    if (values && to_value) std::free(values);  // converted values belong to the converter's world
  }
};

void **make_values(const std::vector<std::string> &texts, HashTextToValue to_value) {
  void **values = static_cast<void **>(std::calloc(texts.size() + 1, sizeof(void *)));
  if (!values) throw SectionError{"Out of memory reading compiled hash section\n"};
  for (size_t i = 0; i < texts.size(); ++i) {
    if (to_value) {
      values[i] = to_value(texts[i].c_str());
    } else {
      char *copy = static_cast<char *>(std::malloc(texts[i].size() + 1));
      if (!copy) {
        FreeCompiledHashValues(values, std::free);
        throw SectionError{"Out of memory reading compiled hash section\n"};
      }
      std::memcpy(copy, texts[i].c_str(), texts[i].size() + 1);
      values[i] = copy;
    }
  }
  return values;
}

HashStruct *read_section(FILE *in, HashTextToValue to_value, const char *expected_type, void ***values_out) {
  off_t here = ftello(in);
  SectionInput input(in, here < 0 ? 0 : static_cast<uint64_t>(here));

  uint32_t type_length = input.u32();
  if (type_length >= kMaxTypeName) throw SectionError{"File  is not of compiled type\n"};
  std::string type = input.bytes(type_length);
  if (expected_type && type != expected_type) throw SectionError{"Compiled hash file not of right type\n"};

  uint32_t capacity = input.u32();
  std::string value_block = input.up_to(input.u32());
  std::string key_block = input.up_to(input.u32());
  if (capacity < 1 || capacity > static_cast<uint32_t>(std::numeric_limits<int>::max() / 4)) throw kDamaged;
  std::string buckets = input.bytes(uint64_t{capacity} * 4);
  uint32_t entry_size = input.u32();
  if (entry_size % kEntryBytes != 0) throw kDamaged;
  std::string entries = input.bytes(entry_size);

  // Check the whole structure before building anything: chains follow each
  // other without gaps or overlaps, every entry belongs to exactly one chain,
  // and every key has its recorded length and lies in the bucket of its hash.
  const size_t entry_count = entries.size() / kEntryBytes;
  std::vector<std::string_view> keys = split_keys(key_block);
  if (keys.size() != entry_count) throw kDamaged;
  std::vector<int> bucket_of(entry_count, -1);
  size_t linked = 0;
  for (uint32_t b = 0; b < capacity; ++b) {
    uint32_t first = load_u32(buckets, size_t{b} * 4);
    if (first == kEmptyBucket) continue;
    if (first != linked) throw kDamaged;
    for (;;) {
      if (linked >= entry_count) throw kDamaged;
      size_t at = linked * kEntryBytes;
      uint32_t next = load_u32(entries, at);
      uint32_t length = load_u32(entries, at + 8);
      std::string_view key = keys[linked];
      if (length != key.size()) throw kDamaged;
      uint32_t hashed = HashKeyValue(key.data(), static_cast<int>(key.size())) % capacity;
      if (hashed != b) throw kDamaged;
      bucket_of[linked++] = static_cast<int>(b);
      if (next == 0) break;
    }
  }
  if (linked != entry_count) throw kDamaged;

  PartialRead partial;
  partial.to_value = to_value;
  std::vector<std::string> texts = split_values(value_block);
  partial.values = make_values(texts, to_value);
  partial.value_count = texts.size();
  partial.table = NewSizedHashStruct(static_cast<int>(capacity));
  if (!partial.table) throw SectionError{""};

  // The entries and their keys in one block that the table owns.
  size_t key_bytes = 0;
  for (std::string_view key : keys) key_bytes += key.size() + 1;
  const size_t pool_bytes = entry_count * sizeof(HashList) + key_bytes;
  if (pool_bytes > 0) {
    char *pool = static_cast<char *>(salloc(pool_bytes));
    if (!pool) throw SectionError{""};  // salloc has reported it
    HashAdoptPool(partial.table, pool, pool_bytes);
  }
  HashList *pooled = reinterpret_cast<HashList *>(partial.table->pool);
  char *key_at = partial.table->pool + entry_count * sizeof(HashList);
  HashList *tail = nullptr;
  for (size_t i = 0; i < entry_count; ++i) {
    HashList *e = ::new (static_cast<void *>(pooled + i)) HashList{nullptr, nullptr, 0, nullptr};
    int b = bucket_of[i];
    if (i == 0 || bucket_of[i - 1] != b) {
      partial.table->lists[b] = e;
    } else {
      tail->next = e;
    }
    tail = e;
    std::memcpy(key_at, keys[i].data(), keys[i].size());
    key_at[keys[i].size()] = '\0';
    e->word = key_at;
    key_at += keys[i].size() + 1;
    e->length = static_cast<int>(keys[i].size());
    int32_t number = static_cast<int32_t>(load_u32(entries, i * kEntryBytes + 12));
    if (number < 0 || static_cast<size_t>(number) >= texts.size()) {
      std::fprintf(stderr, "%d wrong tag class\n", number);
      e->val = reinterpret_cast<void *>(static_cast<intptr_t>(number));
    } else {
      e->val = partial.values[number];
    }
    partial.table->count++;
  }

  HashStruct *table = partial.table;
  partial.table = nullptr;
  if (values_out) {
    *values_out = partial.values;
  } else if (to_value) {
    std::free(partial.values);
  }
  // Without a callback and without a place, the texts stay with the entries.
  partial.values = nullptr;
  return table;
}

}  // namespace

int WriteCompiledHash(HashStruct *table, FILE *out, HashValueToText to_text, const char *type_name) {
  if (!table || !out || !type_name) return 0;
  off_t here = ftello(out);
  std::string section;
  if (!build_section(table, to_text, type_name, here < 0 ? 0 : static_cast<uint64_t>(here), section)) return 0;
  if (std::fwrite(section.data(), 1, section.size(), out) != section.size()) {
    std::fputs("error during fwrite", stderr);
    return 0;
  }
  return 1;
}

HashStruct *ReadCompiledHash(FILE *in, HashTextToValue to_value, const char *expected_type, void ***values) {
  if (values) *values = nullptr;
  if (!in) return nullptr;
  try {
    return read_section(in, to_value, expected_type, values);
  } catch (const SectionError &error) {
    std::fputs(error.message, stderr);
    return nullptr;
  }
}

HashStruct *ReadCompiledHashFile(const char *filename, HashTextToValue to_value, const char *expected_type,
                                 void ***values) {
  if (values) *values = nullptr;
  FILE *in = filename ? std::fopen(filename, "rb") : nullptr;
  if (!in) {
    std::fprintf(stderr, "Can't open compiled hash file : %s\n", filename ? filename : "");
    return nullptr;
  }
  HashStruct *table = ReadCompiledHash(in, to_value, expected_type, values);
  std::fclose(in);
  return table;
}

void FreeCompiledHashValues(void **values, void (*free_value)(void *)) {
  if (!values) return;
  if (free_value) {
    for (void **v = values; *v; ++v) free_value(*v);
  }
  std::free(values);
}

namespace {

// The entry that NextHashEntry returned last and its bucket: a walk asks for
// the entry after it next, whose bucket then needs no hashing of its key.
// It is taken only while the entry is still in that bucket's chain.
struct LastEntry {
  const HashStruct *table = nullptr;
  const HashList *entry = nullptr;
  int bucket = 0;
};
thread_local LastEntry last_entry;

bool in_chain(const HashList *chain, const HashList *entry) {
  for (; chain; chain = chain->next) {
    if (chain == entry) return true;
  }
  return false;
}

}  // namespace

HashList *NextHashEntry(HashStruct *table, HashList *previous) {
  if (!table || table->size < 1) return nullptr;
  int bucket = 0;
  HashList *e = table->lists[0];
  if (previous) {
    if (!previous->word) return nullptr;  // a freed entry has no place to go on from
    const LastEntry &last = last_entry;
    if (last.table == table && last.entry == previous && last.bucket < table->size &&
        in_chain(table->lists[last.bucket], previous)) {
      bucket = last.bucket;
    } else {
      bucket = CalcHashNum(table, previous->word, previous->length);
    }
    e = previous->next;
  }
  for (;;) {
    for (; e; e = e->next) {
      if (e->word) {
        last_entry = LastEntry{table, e, bucket};
        return e;
      }
    }
    if (++bucket >= table->size) return nullptr;
    e = table->lists[bucket];
  }
}

void FreeHashTableAndContents(HashStruct *table, int free_keys, void (*free_value)(void *)) {
  if (!table) return;
  for (int b = 0; b < table->size; ++b) {
    for (HashList *e = table->lists[b]; e; e = e->next) {
      if (!e->word) continue;
      if (free_value && e->val) free_value(e->val);
      if (free_keys) {
        if (!HashPoolHolds(table, e->word)) sfree(e->word);
        e->word = nullptr;
      }
    }
  }
  FreeHashStruct(table);
}
