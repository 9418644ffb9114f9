// Text sources and the dump of tries: escaping, line-level errors, and what
// each source format stores.
#include "tagger/lexicon/trie_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>

#include "tagger/lexicon/trie_key.h"

namespace {

// A trie whose table also holds two nodes that only a damaged file brings:
// one under a key that is not a node key, one whose parent does not exist.
class DamagedTrie : public TTrie<std::string> {
 public:
  DamagedTrie() : TTrie<std::string>(false, 7) {
    insert(std::string_view("ok"), 1, whole_key_symbol, std::string("v"));
    add_raw_node("zz");
    std::string orphan;
    trie_key::build(orphan, 999, "X", false);
    add_raw_node(orphan);
  }

 private:
  void add_raw_node(const std::string& key) {
    HashList* e = AddWordToTableXM(table_, key.data(), static_cast<int>(key.size()));
    nodes_.emplace_back();
    nodes_.back().number = table_->count;
    e->val = &nodes_.back();
    append_record(nodes_.back(), 1, std::string("w"), 1, std::nullopt);
  }
};

TEST(TrieText, DumpSkipsNodesOfADamagedTable) {
  DamagedTrie trie;
  std::ostringstream out, err;
  trie_text::write_dump(trie, out, err);
  EXPECT_EQ(out.str(), "# compiled trie dump\n@exact 0\n@longest 1\n@buckets 7\nOK\t1\t1\tv\t\\N\n");
  // 999 in base 72 is the digits 63 and 13, written '`' and '.'.
  EXPECT_EQ(err.str(),
            "Node key that cannot be read, skipped\n"
            "Node not connected to the root, skipped: `.\\sX\n");
}

TEST(TrieText, EscapingRoundTrips) {
  struct Case {
    std::string text;
    bool key_start;
    std::string escaped;
  };
  const Case cases[] = {
      {"plain", false, "plain"},
      {"a b\tc\nd\re\\f", false, "a\\sb\\tc\\nd\\re\\\\f"},
      {"", true, "\\0"},
      {"", false, ""},
      {"@home", true, "\\@home"},
      {"#tag", true, "\\#tag"},
      {"#tag", false, "#tag"},
      {"\\N", false, "\\\\N"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(trie_text::escape(c.text, c.key_start), c.escaped) << c.text;
    bool absent = true;
    EXPECT_EQ(trie_text::unescape(c.escaped, &absent), c.text) << c.escaped;
    EXPECT_FALSE(absent) << c.escaped;
  }
  bool absent = false;
  EXPECT_EQ(trie_text::unescape("\\N", &absent), "");
  EXPECT_TRUE(absent);
}

TEST(TrieText, BadDumpLinesAreReportedAndSkipped) {
  std::istringstream in(
      "@exact 1\n@longest 9\n@buckets 5\n"
      "A B\t2\t1\tv\t\\N\n"
      "only three\tfields\t1\n"
      "\t1\t1\tv\t\\N\n"
      "X\tlong\t1\tv\t\\N\n"
      "Y\t1\t1\t\\N\t\\sy\n");
  trie_text::DumpHeader header = trie_text::read_dump_header(in);
  EXPECT_TRUE(header.exact);
  EXPECT_EQ(header.longest, 9);
  EXPECT_EQ(header.buckets, 5);
  TTrie<std::string> t(header.exact, header.buckets);
  std::ostringstream err;
  EXPECT_EQ(trie_text::read_dump_records(in, t, err), 2);
  EXPECT_EQ(err.str(),
            "Bad dump line : only three\tfields\t1\n"
            "Bad dump line : \t1\t1\tv\t\\N\n"
            "Bad dump line : X\tlong\t1\tv\t\\N\n");
  std::vector<std::string> ab = {"A", "B"};
  auto m = t.search(ab, 2, trie_text::list_symbol);
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(*m[0].value, "v");
  // A record without value, with a path: only its own letter case in a folding
  // trie, and in this exact trie never (exact tries build no path).
  auto y = t.search_word("Y");
  EXPECT_TRUE(y.empty());
}

// The table size of a dump is a sizing hint: a larger one than the tool
// makes is taken at the bound; a directive that is no number is an error.
TEST(TrieText, DumpHeaderBucketsAreBounded) {
  std::istringstream large("@buckets 99999999\nA\t1\t1\tv\t\\N\n");
  trie_text::DumpHeader header = trie_text::read_dump_header(large);
  EXPECT_EQ(header.error, "");
  EXPECT_EQ(header.buckets, trie_text::kMaxBuckets);
  std::istringstream bad("@longest 9\n@buckets 5 6\n@exact 1\n");
  header = trie_text::read_dump_header(bad);
  EXPECT_EQ(header.error, "Bad dump directive : @buckets 5 6\n");
  EXPECT_EQ(header.longest, 9);
}

TEST(TrieText, SourcesStoreTheirEntries) {
  TTrie<std::string> lexicon;
  std::istringstream lex("dog NN\ndog VB extra\n\n   \n");
  std::ostringstream err;
  EXPECT_EQ(trie_text::read_plain_lexicon(lex, lexicon, err), 2);
  EXPECT_EQ(err.str(), "Bad entry : \nBad entry :    \n");
  auto dog = lexicon.search_word("DOG");
  ASSERT_EQ(dog.size(), 2u);
  EXPECT_EQ(*dog[0].value, "VB");
  EXPECT_EQ(*dog[1].value, "NN");

  TTrie<std::string> rules;
  std::istringstream rule_text("3: ab\n  4:\tab ac\n:\nad");
  err.str("");
  EXPECT_EQ(trie_text::read_guesser_rules(rule_text, rules, err), 4);
  EXPECT_EQ(err.str(), "");
  auto ab = rules.search_prefixes("abc");
  ASSERT_EQ(ab.size(), 2u);  // the same key under two values
  EXPECT_EQ(*ab[0].value, "4");
  EXPECT_EQ(*ab[1].value, "3");
  auto ad = rules.search_prefixes("ad");
  ASSERT_EQ(ad.size(), 1u);
  EXPECT_EQ(*ad[0].value, "");  // the value word ":" gives an empty value

  TTrie<std::string> unvalued;
  std::istringstream lead("ab 3: ac");
  err.str("");
  EXPECT_EQ(trie_text::read_guesser_rules(lead, unvalued, err), 1);
  EXPECT_EQ(err.str(), "Rule key before any value, skipped: ab\n");
  EXPECT_TRUE(unvalued.search_prefixes("ab").empty());
  ASSERT_EQ(unvalued.search_prefixes("ac").size(), 1u);

  TTrie<std::string> splitter;
  std::istringstream seq("Mr .\tabbreviation\r\nMr .\tsent_end_punct\n\tno tokens\n");
  err.str("");
  EXPECT_EQ(trie_text::read_splitter_source(seq, splitter, err), 2);
  EXPECT_EQ(err.str(), "Bad entry : \tno tokens\n");
  std::vector<std::string> mr = {"mr", "."};
  auto cats = splitter.search(mr, 2, trie_text::list_symbol);
  ASSERT_EQ(cats.size(), 2u);
  EXPECT_EQ(*cats[0].value, "sent_end_punct");
  EXPECT_EQ(*cats[1].value, "abbreviation");
}

}  // namespace
