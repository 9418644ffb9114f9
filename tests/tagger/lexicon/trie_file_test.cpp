// Compiled trie files: writer/reader round trips, hand-made files with empty
// areas, and damaged or truncated files with their messages.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "tagger/lexicon/trie.h"
#include "tagger/lexicon/trie_file.h"
#include "tagger/lexicon/trie_reader.h"
#include "tagger/lexicon/trie_writer.h"
#include "xmldoc/std/hash.h"

namespace {

namespace fs = std::filesystem;

// Everything a trie holds, keyed by node key, records in list order.
using RecordView = std::tuple<int, std::string, int, std::string>;  // length, value ("<none>"), count, path ("<none>")
using NodeView = std::pair<int32_t, std::vector<RecordView>>;

template <class T, class ToText>
std::map<std::string, NodeView> contents(const TTrie<T>& t, ToText text) {
  std::map<std::string, NodeView> out;
  t.for_each_node([&](std::string_view key, const TTrieNode<T>& node) {
    NodeView& v = out[std::string(key)];
    v.first = node.number;
    // Follows the list without sorting, so the order of records within a node is compared too.
    for (const TTrieValue<T>* r = node.values; r; r = r->next)
      v.second.emplace_back(r->length, r->value ? text(*r->value) : "<none>", r->count, r->path ? r->path : "<none>");
  });
  return out;
}

std::string as_text(const std::string& s) { return s; }
// Converter handed to the reader, which turns each stored value text into a std::string copy.
std::string string_value(const char* text) { return text; }

TTrieReader<std::string> read_back(const std::string& bytes) {
  return TTrieReader<std::string>(compiled_trie::parse(bytes, "mem"), string_value);
}

// The folder name holds the process id, so test programs running at the same time do not share it.
// Two objects alive in one process would share it, and the first one destroyed would remove it for
// both.
class TempDir {
 public:
  TempDir() : path_(fs::temp_directory_path() / ("trie_file_test_" + std::to_string(::getpid()))) {
    fs::create_directories(path_);
  }
  ~TempDir() { fs::remove_all(path_); }
  std::string file(const std::string& name) const { return (path_ / name).string(); }

 private:
  fs::path path_;
};

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

TEST(TrieFile, WrittenTriesReadBackNodeForNode) {
  TTrie<std::string> t(false, 97);  // few buckets: chains with several nodes
  const char* words[] = {"walk", "walking", "walked", "Walker", "run", "running", "a", "ab", "abc"};
  // The trie folds case, so "Walker" runs through the same nodes as "walk" for its first four
  // symbols, and only E and R lie beyond them.
  for (const char* w : words) t.insert(std::string_view(w), static_cast<int>(std::strlen(w)), forward_symbol, w);
  t.insert(std::string_view("walk"), 4, forward_symbol, "walk");          // count 2
  t.insert(std::string_view("walk"), 4, forward_symbol, "VB");            // second record
  t.insert(std::string_view("Walk"), 4, forward_symbol, "NNP", true);      // with path
  t.insert(std::string_view("New York"), 1, whole_key_symbol, "city", true);
  // The empty text is a real symbol with a node of its own. It must come back as an empty value,
  // not as a missing one.
  t.insert(std::string_view(""), 1, whole_key_symbol, "");                 // empty symbol and value

  std::string bytes = TTrieWriter<std::string>().bytes(t);
  TTrieReader<std::string> back = read_back(bytes);
  EXPECT_EQ(back.exact(), t.exact());
  EXPECT_EQ(back.longest_key(), t.longest_key());
  EXPECT_EQ(back.node_count(), t.node_count());
  EXPECT_EQ(back.table()->size, t.table()->size);
  EXPECT_EQ(contents(back, as_text), contents(t, as_text));

  // Searches behave the same, paths included.
  for (const char* w : {"walking", "Walk", "WALK", "walker", "New York", "abcd"}) {
    // The count may exceed what is stored. "abcd" asks for four symbols, the walk ends after
    // "abc", and the records of lengths 3, 2 and 1 are returned. "Walk" also meets the record with
    // a path, while "WALK" does not.
    auto a = t.search(std::string_view(w), static_cast<int>(std::strlen(w)), forward_symbol);
    auto b = back.search(std::string_view(w), static_cast<int>(std::strlen(w)), forward_symbol);
    ASSERT_EQ(a.size(), b.size()) << w;
    for (size_t i = 0; i < a.size(); ++i) {
      EXPECT_EQ(a[i].length, b[i].length);
      EXPECT_EQ(*a[i].value, *b[i].value);
      EXPECT_EQ(a[i].count, b[i].count);
      // Only the presence of a path is compared here, because contents() has already compared the
      // path texts.
      EXPECT_EQ(a[i].path == nullptr, b[i].path == nullptr);
    }
  }
  // Writing what was read gives the same bytes.
  EXPECT_EQ(TTrieWriter<std::string>().bytes(back), bytes);
}

TEST(TrieFile, ExactFlagIntegerValuesAndFilesOnDisk) {
  TempDir dir;
  TTrie<int> t(true);
  t.insert(std::string_view("Cat"), 1, whole_key_symbol, 3);
  // In an exact trie "Cat" and "cat" are two nodes. Storing -12 twice under "cat" gives one record
  // with count 2, and the negative number checks that the sign survives the text form.
  t.insert(std::string_view("cat"), 1, whole_key_symbol, -12);
  t.insert(std::string_view("cat"), 1, whole_key_symbol, -12);
  std::string file = dir.file("ints.trie");
  TTrieWriter<int>().write(t, file);

  TTrieReader<int> back(file, [](const char* text) { return std::atoi(text); });
  EXPECT_TRUE(back.exact());
  auto to_text = [](int v) { return std::to_string(v); };
  EXPECT_EQ(contents(back, to_text), contents(t, to_text));
  auto m = back.search(std::string_view("cat"), 1, whole_key_symbol);
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(*m[0].value, -12);
  EXPECT_EQ(m[0].count, 2);
}

// An affix-rule-like value with its own text form "base_result~text".
struct AffixRule {
  int base = -1, result = -1;
  std::string text;
  // Rules without text are unequal even to themselves. Such a rule therefore has to be checked
  // field by field after reading, as is done for the second match below.
  bool operator==(const AffixRule& o) const {
    return base == o.base && result == o.result && !text.empty() && text == o.text;
  }
};

TEST(TrieFile, ValueTypesWithTheirOwnTextFormRoundTrip) {
  TTrie<AffixRule> t;
  // Endings are stored backwards: "sei" stands for "ies". The suffix search reads "flies" from its
  // end as s, e, i and so meets "s" at length 1 and "sei" at length 3, returning the longer one
  // first.
  t.insert(std::string_view("sei"), 3, forward_symbol, AffixRule{12, 34, "y"});
  t.insert(std::string_view("s"), 1, forward_symbol, AffixRule{5, 6, ""});
  // Gives "12_34~y" for the first rule and "5_6" for the second. The "~" is left out when there is
  // no text.
  TTrieWriter<AffixRule> writer([](const AffixRule& r) {
    return std::to_string(r.base) + "_" + std::to_string(r.result) + (r.text.empty() ? "" : "~" + r.text);
  });
  TTrieReader<AffixRule> back(compiled_trie::parse(writer.bytes(t), "mem"), [](const char* text) {
    AffixRule r;
    char rest[64] = "";
    // For "5_6" the scan stops at the absent "~" after two conversions, and rest keeps its initial
    // empty text. The width 63 leaves room for the final NUL in the 64 bytes, and %s ends at white
    // space, so a text holding a blank would be cut.
    std::sscanf(text, "%d_%d~%63s", &r.base, &r.result, rest);
    r.text = rest;
    return r;
  });
  auto m = back.search_suffixes("flies");
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ(m[0].length, 3);
  EXPECT_EQ(*m[0].value, (AffixRule{12, 34, "y"}));
  EXPECT_EQ(m[1].value->base, 5);
  EXPECT_EQ(m[1].value->result, 6);
  EXPECT_EQ(m[1].value->text, "");
}

TEST(TrieFile, AnEmptyTrieRoundTrips) {
  TTrie<std::string> t;
  TTrieReader<std::string> back = read_back(TTrieWriter<std::string>().bytes(t));
  // With no nodes, all areas and the table are empty, and the reader must still accept the file
  // and allow searches.
  EXPECT_EQ(back.node_count(), 0);
  EXPECT_TRUE(back.search(std::string_view("x"), 1, whole_key_symbol).empty());
}

TEST(TrieFile, ValueTextsCanOutliveTheConverterCall) {
  // The lexicon keeps the address of each value text; it must stay valid.
  TTrie<std::string> t;
  t.insert(std::string_view("dog"), 1, whole_key_symbol, "NN");
  // The string from bytes() and the result of parse() are temporaries that end with this
  // statement, while the converter returns the bare address. The pointers stay usable below only
  // if the reader itself holds on to the memory of the texts.
  TTrieReader<const char*> back(compiled_trie::parse(TTrieWriter<std::string>().bytes(t), "mem"),
                                [](const char* text) { return text; });
  auto m = back.search(std::string_view("DOG"), 1, whole_key_symbol);
  ASSERT_EQ(m.size(), 1u);
  EXPECT_STREQ(*m[0].value, "NN");
}

TEST(TrieFile, LoadedTriesCanGrow) {
  // One bucket is written to the file, so the fifty insertions after loading go far beyond the
  // loaded capacity. The expected 51 nodes are the loaded "a" plus "w0" to "w49".
  TTrie<std::string> t(false, 1);
  t.insert(std::string_view("a"), 1, whole_key_symbol, "1");
  TTrieReader<std::string> back = read_back(TTrieWriter<std::string>().bytes(t));
  for (int i = 0; i < 50; ++i) back.insert(std::string("w") + std::to_string(i), 1, whole_key_symbol, "x");
  EXPECT_EQ(back.node_count(), 51);
  EXPECT_EQ(back.search(std::string_view("w7"), 1, whole_key_symbol).size(), 1u);
  // The node that came from the file must still be reachable after the growth, and by its folded
  // key.
  EXPECT_EQ(back.search(std::string_view("A"), 1, whole_key_symbol).size(), 1u);
}

// ---------------------------------------------------------------------------
// Hand-made files, written field by field from the layout.

void u32(std::string& out, uint32_t v) {
  // Writes the low byte first, whatever the byte order of the machine: 20 becomes the bytes 14 00
  // 00 00 in hexadecimal.
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// Holds the content of a file in its fields, which bytes() lays out in file order. Sizes and
// counts are computed from the containers, so changing one field damages just that content and
// leaves the surrounding sizes consistent.
struct HandMade {
  // Five words, 20 bytes in the file. has_value and has_path are flags, not positions: the texts
  // are handed out from their areas in record order. has_next says that the following record
  // belongs to the same node.
  struct Rec {
    int32_t length;
    uint32_t has_value;
    int32_t count;
    uint32_t has_path;
    uint32_t has_next;
  };
  // The length is given because the NUL belongs to the cookie: 13 characters and the NUL make 14.
  // Without it the string would end before the NUL.
  std::string cookie{"COMPILED TRIE\0", 14};
  uint8_t exact = 0;
  int32_t longest = 1;
  std::vector<Rec> records;
  std::vector<std::pair<int32_t, uint32_t>> nodes;  // number, 1-based first record
  std::string paths, values;
  // The node table: capacity 1, so every key sits in bucket 0 in this order.
  std::string type{"TTRIE_DICR_STR"};
  std::vector<std::string> keys;
  std::vector<uint32_t> key_values;  // value text number of each entry, 0 = "1" by default
  std::string value_section = "1\n";

  std::string bytes() const {
    std::string out = cookie;
    out.push_back(static_cast<char>(exact));
    u32(out, static_cast<uint32_t>(longest));
    // Area sizes are in bytes, not in elements: two records give 40, and two nodes of 8 bytes give
    // 16 further down.
    u32(out, static_cast<uint32_t>(records.size() * 20));
    for (const Rec& r : records)
      for (uint32_t w : {static_cast<uint32_t>(r.length), r.has_value, static_cast<uint32_t>(r.count), r.has_path, r.has_next})
        u32(out, w);
    u32(out, static_cast<uint32_t>(nodes.size() * 8));
    for (auto [number, first] : nodes) {
      u32(out, static_cast<uint32_t>(number));
      u32(out, first);
    }
    u32(out, static_cast<uint32_t>(paths.size()));
    out += paths;
    u32(out, static_cast<uint32_t>(values.size()));
    out += values;
    u32(out, static_cast<uint32_t>(type.size()));
    out += type;
    u32(out, 1);  // capacity
    // The value texts and the keys each begin with a word that tells where they end. The end is
    // not known yet, so a zero is written, its place is remembered in at, and patch() fills it in
    // afterwards.
    size_t at = out.size();
    u32(out, 0);
    out += value_section;
    patch(out, at);
    at = out.size();
    u32(out, 0);
    // Each key is followed by a NUL that its length in the entry does not count.
    for (const std::string& k : keys) out.append(k).push_back('\0');
    patch(out, at);
    // The bucket word is the index of the first entry in its chain, and all bits set mark an empty
    // bucket.
    u32(out, keys.empty() ? 0xFFFFFFFFu : 0);  // bucket 0
    u32(out, static_cast<uint32_t>(keys.size() * 16));
    for (size_t i = 0; i < keys.size(); ++i) {
      // The four words of an entry are: whether the chain goes on, the number of its key, the key
      // length, and the number of its value text. The last entry has 0 in the first word, which
      // ends the chain.
      u32(out, i + 1 < keys.size() ? 1 : 0);
      u32(out, static_cast<uint32_t>(i));
      u32(out, static_cast<uint32_t>(keys[i].size()));
      u32(out, i < key_values.size() ? key_values[i] : 0);
    }
    return out;
  }
  // Must be called right after the section is written, since it takes the current size as the end.
  // The offset counts from the start of the whole file. Four bytes replace four, so nothing behind
  // them moves.
  static void patch(std::string& out, size_t at) {
    std::string v;
    u32(v, static_cast<uint32_t>(out.size()));
    out.replace(at, 4, v);
  }
};

// Two nodes "A" (number 1) and "B" (2) under the root, each with one record.
HandMade two_words() {
  HandMade h;
  // The first record has a value, count 3 and a path; the second has a value, count 1 and no path.
  // Neither continues, so each node has one record.
  h.records = {{1, 1, 3, 1, 0}, {1, 1, 1, 0, 0}};
  h.nodes = {{1, 1}, {2, 2}};
  // A path has a blank before each symbol, so " a" and its NUL take 3 bytes.
  h.paths = std::string(" a\0", 3);
  h.values = std::string("first\0second\0", 13);
  // 0x1C is the parent digit of the root. The blank after it separates the symbol and also ends
  // the hex escape, which would otherwise take in the letter A.
  h.keys = {"\x1C A", "\x1C B"};
  return h;
}

TEST(TrieFile, HandMadeFilesAreReadFieldByField) {
  TTrieReader<std::string> t = read_back(two_words().bytes());
  auto a = t.search(std::string_view("a"), 1, whole_key_symbol);
  ASSERT_EQ(a.size(), 1u);
  EXPECT_EQ(*a[0].value, "first");
  EXPECT_EQ(a[0].count, 3);
  EXPECT_STREQ(a[0].path, " a");
  EXPECT_TRUE(t.search(std::string_view("A"), 1, whole_key_symbol).empty());  // the path keeps "a"
  auto b = t.search(std::string_view("b"), 1, whole_key_symbol);
  ASSERT_EQ(b.size(), 1u);
  EXPECT_EQ(*b[0].value, "second");
  EXPECT_EQ(b[0].path, nullptr);
}

TEST(TrieFile, EmptyPathOrValueAreasMeanNoPathsOrNoValues) {
  HandMade h = two_words();
  // The first record still has its path flag set. An empty area overrides the flag, so the record
  // has no path and now matches "A", which the complete file refuses.
  h.paths.clear();
  TTrieReader<std::string> no_paths = read_back(h.bytes());
  auto a = no_paths.search(std::string_view("A"), 1, whole_key_symbol);
  ASSERT_EQ(a.size(), 1u);
  EXPECT_EQ(a[0].path, nullptr);

  h = two_words();
  // The value flags stay set here too. The record is still found with its count, but its value is
  // null.
  h.values.clear();
  TTrieReader<std::string> no_values = read_back(h.bytes());
  auto b = no_values.search(std::string_view("b"), 1, whole_key_symbol);
  ASSERT_EQ(b.size(), 1u);
  EXPECT_EQ(b[0].value, nullptr);
  EXPECT_EQ(b[0].count, 1);
}

TEST(TrieFile, TableEntriesWithoutValueCarryNoNode) {
  HandMade h = two_words();
  h.keys = {"\x1C A", "\x1C Z", "\x1C B"};
  h.value_section = "1\nN\n";
  // Entry "Z" uses text 1, "N", and brings no node. The table thus still has two nodes, equal to
  // the node area, and the file is accepted.
  h.key_values = {0, 1, 0};
  TTrieReader<std::string> t = read_back(h.bytes());
  EXPECT_EQ(t.node_count(), 2);
  EXPECT_EQ(t.search(std::string_view("b"), 1, whole_key_symbol).size(), 1u);
  EXPECT_TRUE(t.search(std::string_view("z"), 1, whole_key_symbol).empty());
}

// ---------------------------------------------------------------------------
// Damaged and truncated files.

std::string parse_error(const std::string& bytes, compiled_trie::Error::Kind* kind = nullptr) {
  // Returns the message of a refused file. When parsing succeeds, kind is left as the caller set
  // it. Exceptions of other types pass through and fail the test.
  try {
    compiled_trie::parse(bytes, "f.trie");
  } catch (const compiled_trie::Error& e) {
    if (kind) *kind = e.kind();
    return e.what();
  }
  return "<no error>";
}

TEST(TrieFile, DamagedFilesAreRefusedWithTheirReason) {
  struct Case {
    const char* name;
    // Lambdas without captures convert to this plain function pointer, so the cases can stand in a
    // constant array.
    void (*damage)(HandMade&);
    const char* message;
  };
  // The damage is kept to one property per case. For example, first record 3 is one past the two
  // records because the numbers start at 1, and removing the last key leaves one table entry
  // against two nodes.
  const Case cases[] = {
      {"cookie", [](HandMade& h) { h.cookie[3] = 'X'; }, "f.trie is not a compiled trie\n"},
      {"cookie without NUL", [](HandMade& h) { h.cookie[13] = ' '; }, "f.trie is not a compiled trie\n"},
      {"node past records", [](HandMade& h) { h.nodes[1].second = 3; },
       "f.trie is a damaged compiled trie: a node points past the last record\n"},
      {"last record continues", [](HandMade& h) { h.records[1].has_next = 1; },
       "f.trie is a damaged compiled trie: its last record points to a next one\n"},
      {"unterminated path", [](HandMade& h) { h.paths = " a"; },
       "f.trie is a damaged compiled trie: the last text of the path area is not terminated\n"},
      {"more paths than texts", [](HandMade& h) { h.records[1].has_path = 1; h.paths = std::string(" a\0", 3); },
       "f.trie is a damaged compiled trie: more records with a path than texts in its area\n"},
      {"more values than texts", [](HandMade& h) { h.values = std::string("only\0", 5); },
       "f.trie is a damaged compiled trie: more records with a value than texts in its area\n"},
      {"wrong section type", [](HandMade& h) { h.type = "MEcompiled_COOKIE"; },
       "f.trie is a damaged compiled trie: its node table cannot be read\n"},
      {"fewer nodes in table", [](HandMade& h) { h.keys.pop_back(); },
       "f.trie is a damaged compiled trie: its node table has 1 nodes, its node area 2\n"},
  };
  for (const Case& c : cases) {
    // Built anew for each case, so the damage does not add up.
    HandMade h = two_words();
    c.damage(h);
    // Keeps messages about the node table out of the test output; their text is checked in the
    // tests that follow. Each capture has to be fetched before the next one starts, as only one
    // can be active.
    testing::internal::CaptureStderr();
    EXPECT_EQ(parse_error(h.bytes()), c.message) << c.name;
    testing::internal::GetCapturedStderr();
  }
}

TEST(TrieFile, DamagedNodeTablesAreRefused) {
  // Damage applied to the bytes of the section, located from the end of a
  // two-entry section: ... bucket word, entry size, 2 entries of 16 bytes.
  std::string good = two_words().bytes();
  // Two entries take 32 bytes at the end. Before them stand the bucket word and the entry size, 4
  // bytes each, so bucket + 4 is the place of the entry size.
  const size_t entries = good.size() - 32, bucket = entries - 8;
  auto put = [](std::string& s, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + static_cast<size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  struct Case {
    const char* name;
    size_t at;
    uint32_t value;
  };
  // Offsets within an entry: 0 is the chain word, 8 the key length, 12 the value number. Setting
  // the first chain word to 0 leaves the second entry unreached, 9 disagrees with the real key
  // length of 3, and 31 is not a multiple of 16.
  const Case cases[] = {
      {"bucket head past entries", bucket, 7},
      {"chain runs off the end", entries + 16, 1},
      {"chain ends early", entries, 0},
      {"key length", entries + 8, 9},
      {"entry size not whole", bucket + 4, 31},
  };
  for (const Case& c : cases) {
    std::string bad = good;
    put(bad, c.at, c.value);
    testing::internal::CaptureStderr();
    EXPECT_EQ(parse_error(bad), "f.trie is a damaged compiled trie: its node table cannot be read\n") << c.name;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Compiled hash section is damaged\n") << c.name;
  }
  // A value number outside the value section is reported and kept as the value.
  std::string bad = good;
  put(bad, entries + 12, 5);
  testing::internal::CaptureStderr();
  // The entry must still count as a node, or the table would have one node against two in the node
  // area and the file would be refused.
  EXPECT_EQ(parse_error(bad), "<no error>");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "5 wrong tag class\n");
}

TEST(TrieFile, SectionTypeMessagesGoToTheErrorStream) {
  HandMade h = two_words();
  // An overlong type name gets a different message on the error stream than the short wrong name
  // tried below.
  h.type = std::string(300, 'T');
  testing::internal::CaptureStderr();
  EXPECT_EQ(parse_error(h.bytes()), "f.trie is a damaged compiled trie: its node table cannot be read\n");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "File  is not of compiled type\n");

  h.type = "OTHER";
  testing::internal::CaptureStderr();
  parse_error(h.bytes());
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Compiled hash file not of right type\n");
}

TEST(TrieFile, EveryTruncationIsAShortRead) {
  TTrie<std::string> t(false, 7);
  // Paths are recorded so that the path area is not empty and cuts inside it are tried too.
  for (const char* w : {"ab", "abc", "b"}) t.insert(std::string_view(w), static_cast<int>(std::strlen(w)), forward_symbol, w, true);
  std::string bytes = TTrieWriter<std::string>().bytes(t);
  // Stops before the full size, which would be a whole file. Below 14 bytes the cookie itself is
  // incomplete, so the file is not recognised at all; from 14 on each missing byte must show up as
  // a short read.
  for (size_t n = 0; n < bytes.size(); ++n) {
    compiled_trie::Error::Kind kind{};
    std::string message = parse_error(bytes.substr(0, n), &kind);
    if (n < 14) {
      EXPECT_EQ(message, "f.trie is not a compiled trie\n") << n;
    } else {
      EXPECT_EQ(kind, compiled_trie::Error::Kind::Truncated) << n << ": " << message;
      EXPECT_EQ(message, "error during fread") << n;
    }
  }
}

TEST(TrieFile, HugeCountsAreCheckedBeforeAnythingIsAllocated) {
  // Each count claims 4 GB; the file holds a few bytes.
  std::string head{"COMPILED TRIE\0", 14};
  head.push_back(0);
  u32(head, 1);
  // The areas are records, nodes, paths and values. Those before the tested one get size 0, so
  // that the huge size lands on it.
  for (int area = 0; area < 4; ++area) {
    std::string bytes = head;
    for (int i = 0; i < area; ++i) u32(bytes, 0);
    // 0xFFFFFFF0 is 4294967280, a multiple of both 20 and 8. It is a whole number of records or
    // nodes, so the refusal has to come from comparing it with the bytes that are there.
    u32(bytes, 0xFFFFFFF0u);
    compiled_trie::Error::Kind kind{};
    parse_error(bytes, &kind);
    EXPECT_EQ(kind, compiled_trie::Error::Kind::Truncated) << area;
  }
  // A node table with 2^31 buckets in a small file.
  HandMade h = two_words();
  std::string bytes = h.bytes();
  // The type name has 14 characters and the capacity follows it directly. Byte 3 is the highest
  // one, so capacity 1 becomes 0x7F000001.
  size_t capacity_at = bytes.find("TTRIE_DICR_STR") + 14;
  bytes[capacity_at + 3] = 0x7F;
  compiled_trie::Error::Kind kind{};
  parse_error(bytes, &kind);
  EXPECT_EQ(kind, compiled_trie::Error::Kind::Truncated);
}

TEST(TrieFile, ReaderThrowsTheFileMessages) {
  TempDir dir;
  // The reader reports a bad file by throwing a plain text pointer, not the Error that parse()
  // throws. Returning it as std::string copies the text before the handler ends.
  auto thrown = [](const std::string& file) -> std::string {
    try {
      TTrieReader<std::string> t(file, string_value);
    } catch (const char* message) {
      return message;
    }
    return "<no error>";
  };
  std::string missing = dir.file("missing.trie");
  EXPECT_EQ(thrown(missing), "Can't open compiled file : " + missing + "\n");
  std::string plain = dir.file("plain.txt");
  write_file(plain, "walk 12\n");
  EXPECT_EQ(thrown(plain), plain + " is not a compiled trie\n");
  std::string damaged = dir.file("damaged.trie");
  HandMade h = two_words();
  h.nodes[0].second = 9;
  write_file(damaged, h.bytes());
  EXPECT_EQ(thrown(damaged), damaged + " is a damaged compiled trie: a node points past the last record\n");
}

TEST(TrieFileDeathTest, ATruncatedFileEndsTheProgramAfterTheShortReadMessage) {
  TempDir dir;
  std::string file = dir.file("short.trie");
  std::string bytes = two_words().bytes();
  // Five bytes less cut into the last table entry, so everything before it reads well.
  write_file(file, bytes.substr(0, bytes.size() - 5));
  // Unlike the other kinds of damage, a short read in a file does not throw but exits with code 1.
  // EXPECT_EXIT runs the statement in a child process, so the test program itself goes on.
  EXPECT_EXIT(TTrieReader<std::string>(file, string_value), testing::ExitedWithCode(1), "^error during fread$");
}

}  // namespace
