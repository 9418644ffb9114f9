// Behaviour of the in-memory trie: node keys, case folding and paths, counts,
// longest-first and backward search, and value equality per value type.
#include "tagger/lexicon/trie.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "tagger/lexicon/trie_key.h"

namespace {

using Matches = std::vector<std::tuple<int, std::string, int>>;  // length, value, count

template <class T>
Matches found(const std::vector<TTrieMatch<T>>& matches) {
  // Copies the values into strings, so results of different value types compare alike. A match
  // must have a value, since it is dereferenced without a check. Paths are left out and are
  // checked separately where they matter.
  Matches out;
  for (const auto& m : matches) out.emplace_back(m.length, std::string(*m.value), m.count);
  return out;
}

Matches search_forward(const TTrie<std::string>& t, std::string_view word) {
  // No stored key has more than longest_key() symbols, so a longer walk could not find anything
  // more.
  int n = std::min(static_cast<int>(word.size()), t.longest_key());
  return found(t.search(word, n, forward_symbol));
}

Matches search_backward(const TTrie<std::string>& t, std::string_view word) {
  // Symbol 0 is the last character here, so the limit keeps the end of the word, not its start.
  int n = std::min(static_cast<int>(word.size()), t.longest_key());
  return found(t.search(word, n, backward_symbol));
}

Matches search_word(const TTrie<std::string>& t, std::string_view word) {
  // The whole word is one symbol, so the match length is 1 however long the word is.
  return found(t.search(word, 1, whole_key_symbol));
}

TEST(TrieKey, ParentNumberIsWrittenInBase72LeastSignificantDigitFirst) {
  struct Case {
    int32_t number;
    std::string digits;
  };
  // The root number -5 gives '!' - 5 = 0x1C, which lies below all digits and so cannot be mistaken
  // for a node. The blank lies just below '!' as well, so it always ends the digits. In the last
  // case 123456 = 48 + 58 * 72 + 23 * 5184, which gives the digits "Q[8".
  const Case cases[] = {
      {-5, "\x1C"},           // the root
      {0, "!"},
      {1, "\""},
      {71, "h"},              // '!' + 71
      {72, "!\""},            // 0 + 1 * 72
      {73, "\"\""},
      {72 * 72 + 5, "&!\""},  // 5, 0, 1
      {123456, std::string{static_cast<char>('!' + 123456 % 72), static_cast<char>('!' + 123456 / 72 % 72),
                           static_cast<char>('!' + 123456 / 72 / 72)}},
  };
  for (const Case& c : cases) {
    std::string out;
    trie_key::append_number(out, c.number);
    EXPECT_EQ(out, c.digits) << c.number;

    std::string key;
    // The last argument asks for folding, so "ab" is stored as "AB". The key is then split again
    // to show that parse() undoes build().
    trie_key::build(key, c.number, "ab", true);
    EXPECT_EQ(key, c.digits + " AB");
    int32_t parent = 0;
    std::string_view symbol;
    ASSERT_TRUE(trie_key::parse(key, parent, symbol));
    EXPECT_EQ(parent, c.number);
    EXPECT_EQ(symbol, "AB");
  }
}

TEST(TrieKey, ExactKeysKeepTheSymbolAndParseSplitsAtTheFirstBlank) {
  std::string key;
  trie_key::build(key, 3, "New York", false);
  // 3 is written as '$', three places after '!'. Further blanks belong to the symbol, because only
  // the first one separates.
  EXPECT_EQ(key, "$ New York");
  int32_t parent = 0;
  std::string_view symbol;
  ASSERT_TRUE(trie_key::parse(key, parent, symbol));
  EXPECT_EQ(parent, 3);
  EXPECT_EQ(symbol, "New York");
  // In turn: no text, no blank, no digits before the blank, and a digit out of range, as 0x7F -
  // '!' is 94 and the highest digit is 71.
  for (std::string_view bad : {"", "nodigits", " leading", "\x7f bad digit"}) EXPECT_FALSE(trie_key::parse(bad, parent, symbol)) << bad;
}

TEST(TrieKey, SymbolFunctions) {
  EXPECT_EQ(whole_key_symbol("walk", 0), "walk");
  // A null data pointer means that there is no symbol at this position. An empty symbol is
  // different: it has a length of 0 but a pointer that is not null.
  EXPECT_EQ(whole_key_symbol("walk", 1).data(), nullptr);
  EXPECT_EQ(forward_symbol("walk", 0), "w");
  EXPECT_EQ(forward_symbol("walk", 3), "k");
  EXPECT_EQ(backward_symbol("walk", 0), "k");
  EXPECT_EQ(backward_symbol("walk", 3), "w");
  EXPECT_EQ(forward_symbol("walk", 4).data(), nullptr);
  EXPECT_EQ(backward_symbol("walk", -1).data(), nullptr);
}

TEST(Trie, NodesAreNumberedByTheTableCountAndKeyedByTheParentNumber) {
  TTrie<int> t;
  EXPECT_EQ(t.root().number, -5);
  t.insert(std::string_view("ab"), 2, forward_symbol, 1);
  t.insert(std::string_view("ac"), 2, forward_symbol, 2);
  std::map<std::string, int32_t> numbers;
  t.for_each_node([&](std::string_view key, const TTrieNode<int>& node) { numbers[std::string(key)] = node.number; });
  // "ab" and "ac" share the node A, so there are three nodes, not four. A is number 1, which is
  // written as a quotation mark and opens the keys of its children B and C.
  const std::map<std::string, int32_t> expected = {{"\x1C A", 1}, {"\" B", 2}, {"\" C", 3}};
  EXPECT_EQ(numbers, expected);
  EXPECT_EQ(t.node_count(), 3);
}

TEST(Trie, CaseFoldingSharesNodesAndPathsKeepTheStoredCase) {
  TTrie<std::string> t(false);
  t.insert(std::string_view("walk"), 1, whole_key_symbol, "plain");
  t.insert(std::string_view("Walk"), 1, whole_key_symbol, "capital", /*record_path=*/true);
  EXPECT_EQ(t.node_count(), 1);

  // The record without path matches every letter case, the one with path only its own.
  EXPECT_EQ(search_word(t, "WALK"), (Matches{{1, "plain", 1}}));
  EXPECT_EQ(search_word(t, "walk"), (Matches{{1, "plain", 1}}));
  // Both records match this spelling, and the one stored last comes first.
  EXPECT_EQ(search_word(t, "Walk"), (Matches{{1, "capital", 1}, {1, "plain", 1}}));
  // path() belongs to the latest search, so it has to be read before the next one.
  EXPECT_EQ(t.path(), " Walk");

  auto matches = t.search(std::string_view("Walk"), 1, whole_key_symbol);
  ASSERT_EQ(matches.size(), 2u);
  EXPECT_STREQ(matches[0].path, " Walk");
  EXPECT_EQ(matches[1].path, nullptr);
}

TEST(Trie, CharacterPathsRecordEverySymbolWithABlank) {
  TTrie<std::string> t(false);
  t.insert(std::string_view("Ab"), 2, forward_symbol, "v", true);
  EXPECT_EQ(search_forward(t, "Ab"), (Matches{{2, "v", 1}}));
  // Each symbol is preceded by a blank. The paths of "ab" and "AB" would be " a b" and " A B", so
  // neither equals the stored one, although both reach the same node.
  EXPECT_EQ(t.path(), " A b");
  EXPECT_EQ(search_forward(t, "ab"), Matches{});
  EXPECT_EQ(search_forward(t, "AB"), Matches{});
}

TEST(Trie, ExactTriesKeepLetterCaseAndBuildNoPaths) {
  TTrie<std::string> t(true);
  t.insert(std::string_view("walk"), 1, whole_key_symbol, "lower");
  // The request for a path has no effect in an exact trie, where the key already keeps the case.
  t.insert(std::string_view("Walk"), 1, whole_key_symbol, "upper", /*record_path=*/true);
  EXPECT_EQ(t.node_count(), 2);
  EXPECT_EQ(search_word(t, "walk"), (Matches{{1, "lower", 1}}));
  EXPECT_EQ(search_word(t, "Walk"), (Matches{{1, "upper", 1}}));
  EXPECT_EQ(search_word(t, "WALK"), Matches{});
  EXPECT_EQ(t.path(), "");
  EXPECT_EQ(t.search(std::string_view("Walk"), 1, whole_key_symbol)[0].path, nullptr);
}

TEST(Trie, StoringAgainCountsEqualValuesAndAppendsOthers) {
  TTrie<std::string> t;
  t.insert(std::string_view("run"), 1, whole_key_symbol, "VB");
  t.insert(std::string_view("RUN"), 1, whole_key_symbol, "VB");
  t.insert(std::string_view("run"), 1, whole_key_symbol, "NN");
  t.insert(std::string_view("run"), 1, whole_key_symbol, "VB", /*record_path=*/true);  // a path makes it different
  t.insert(std::string_view("run"), 1, whole_key_symbol, "VB", true);
  // Within a node, the last stored record comes first.
  auto m = t.search(std::string_view("run"), 1, whole_key_symbol);
  ASSERT_EQ(m.size(), 3u);
  EXPECT_EQ(*m[0].value, "VB");
  EXPECT_STREQ(m[0].path, " run");
  EXPECT_EQ(m[0].count, 2);
  // Read from the last entry back to the first: "run" and "RUN" were counted as one record, NN was
  // added as a second, and the two insertions with a path share a third.
  EXPECT_EQ(found(m), (Matches{{1, "VB", 2}, {1, "NN", 1}, {1, "VB", 2}}));
}

TEST(Trie, SearchReturnsTheLongestStoredPrefixFirst) {
  TTrie<std::string> t;
  for (const char* w : {"walk", "walking", "walker", "w"}) t.insert(std::string_view(w), static_cast<int>(std::strlen(w)), forward_symbol, w);
  EXPECT_EQ(t.longest_key(), 7);
  EXPECT_EQ(search_forward(t, "walking"), (Matches{{7, "walking", 1}, {4, "walk", 1}, {1, "w", 1}}));
  EXPECT_EQ(search_forward(t, "walks"), (Matches{{4, "walk", 1}, {1, "w", 1}}));
  // The walk gets to the node of "wal", which exists only as part of longer words, and falls back
  // to the record of "w".
  EXPECT_EQ(search_forward(t, "wal"), (Matches{{1, "w", 1}}));  // inner nodes carry no records
  EXPECT_EQ(search_forward(t, "talking"), Matches{});
  // A search limited to fewer symbols stops there.
  EXPECT_EQ(found(t.search(std::string_view("walking"), 4, forward_symbol)), (Matches{{4, "walk", 1}, {1, "w", 1}}));
}

TEST(Trie, BackwardSearchFindsEndingsWrittenBackwards) {
  TTrie<std::string> t;
  t.insert(std::string_view("gni"), 3, forward_symbol, "ing");
  t.insert(std::string_view("s"), 1, forward_symbol, "s");
  // "gni" is met by reading each word from its end. Folding lets "ING" match too.
  for (const char* w : {"walking", "sing", "ING"}) EXPECT_EQ(search_backward(t, w), (Matches{{3, "ing", 1}})) << w;
  EXPECT_EQ(search_backward(t, "singer"), Matches{});
  // The ending "s" matches at once, but "g" does not follow it in the trie, so "ing" inside the
  // word is not found.
  EXPECT_EQ(search_backward(t, "ings"), (Matches{{1, "s", 1}}));
  EXPECT_EQ(search_backward(t, "ng"), Matches{});
}

TEST(Trie, MissingSymbolsCountAsEmptyText) {
  TTrie<std::string> t(true);
  // Returns a null pointer for the missing symbol. The walk does not stop there: the position is
  // stored under the text "<empty>", which is why that text finds it and an empty string does not.
  auto missing_second = [](const std::vector<const char*>& v, int i) { return v[static_cast<size_t>(i)]; };
  t.insert(std::vector<const char*>{"a", nullptr}, 2, missing_second, "x");
  EXPECT_EQ(found(t.search(std::vector<const char*>{"a", "<empty>"}, 2, missing_second)), (Matches{{2, "x", 1}}));
  EXPECT_EQ(found(t.search(std::vector<const char*>{"a", ""}, 2, missing_second)), Matches{});
}

TEST(Trie, TextValuesCompareByContent) {
  TTrie<const char*> t;
  // Two buffers with the same text. Comparing addresses would give two records with count 1
  // instead of one with count 2.
  std::string a = "NN", b = "NN";
  t.insert(std::string_view("dog"), 1, whole_key_symbol, a.c_str());
  t.insert(std::string_view("dog"), 1, whole_key_symbol, b.c_str());
  auto m = t.search(std::string_view("dog"), 1, whole_key_symbol);
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m[0].count, 2);
}

// A value like the affix rules': equal only when both texts are present and equal.
struct Rule {
  int base, result;
  const char* text;
  // A rule whose text is null equals nothing, not even a copy of itself, so storing it again
  // appends a record instead of counting.
  bool operator==(const Rule& o) const {
    return base == o.base && result == o.result && text && o.text && std::strcmp(text, o.text) == 0;
  }
};

TEST(Trie, ValueTypesDecideEqualityThemselves) {
  TTrie<Rule> t;
  t.insert(std::string_view("sei"), 3, forward_symbol, Rule{12, 34, "y"});
  t.insert(std::string_view("sei"), 3, forward_symbol, Rule{12, 34, "y"});
  t.insert(std::string_view("sei"), 3, forward_symbol, Rule{12, 34, nullptr});
  t.insert(std::string_view("sei"), 3, forward_symbol, Rule{12, 34, nullptr});
  auto m = t.search(std::string_view("sei"), 3, forward_symbol);
  // One record for the two rules with text and one for each rule without. The latter were stored
  // later, so they stand at 0 and 1.
  ASSERT_EQ(m.size(), 3u);
  EXPECT_EQ(m[2].count, 2);  // the two rules with text became one record
  EXPECT_EQ(m[0].count, 1);
  EXPECT_EQ(m[1].count, 1);

  TTrie<int> ints;
  ints.insert(std::string_view("a"), 1, whole_key_symbol, 7);
  ints.insert(std::string_view("a"), 1, whole_key_symbol, 7);
  ints.insert(std::string_view("a"), 1, whole_key_symbol, 8);
  auto mi = ints.search(std::string_view("a"), 1, whole_key_symbol);
  ASSERT_EQ(mi.size(), 2u);
  EXPECT_EQ(*mi[0].value, 8);
  EXPECT_EQ(*mi[1].value, 7);
  EXPECT_EQ(mi[1].count, 2);
}

TEST(Trie, LongKeysAndPathsGrowTheirBuffers) {
  TTrie<std::string> t(false);
  // With "end" the word has 5003 characters. It is stored once as a single long symbol and once as
  // 5003 symbols of one character, which makes both a long key and a long path.
  std::string word(5000, 'x');
  word += "end";
  t.insert(std::string_view(word), 1, whole_key_symbol, "long", true);
  t.insert(std::string_view(word), static_cast<int>(word.size()), forward_symbol, "chars", true);
  EXPECT_EQ(search_word(t, word), (Matches{{1, "long", 1}}));
  EXPECT_EQ(search_forward(t, word), (Matches{{static_cast<int>(word.size()), "chars", 1}}));
  // The last search went character by character, and each character brings a blank: 2 * 5003 =
  // 10006.
  EXPECT_EQ(t.path().size(), 2 * word.size());
}

TEST(Trie, SearchIntoAReusedVectorReplacesItsContent) {
  TTrie<std::string> t;
  t.insert(std::string_view("a"), 1, whole_key_symbol, "1");
  std::vector<TTrieMatch<std::string>> out;
  t.search(std::string_view("a"), 1, whole_key_symbol, out);
  EXPECT_EQ(out.size(), 1u);
  // A search without matches must empty the vector, or the caller would take the result of the
  // previous search for its own.
  t.search(std::string_view("b"), 1, whole_key_symbol, out);
  EXPECT_TRUE(out.empty());
}

}  // namespace

namespace {

TEST(Trie, WordSearchesLimitCharacterWalksToTheLongestKey) {
  TTrie<std::string> t;
  // Endings, beginnings and whole words share this trie. The longest key has 3 symbols, since
  // "undo" is a single symbol, so the character walks below take at most three characters.
  t.insert(std::string_view("gni"), 3, forward_symbol, "ing");
  t.insert(std::string_view("un"), 2, forward_symbol, "un");
  t.insert(std::string_view("undo"), 1, whole_key_symbol, "word");
  EXPECT_EQ(found(t.search_suffixes("Walking")), (Matches{{3, "ing", 1}}));
  // The walk matches U and N and then fails at D. The word "undo" hangs under the root as one
  // symbol, so reading characters does not reach it.
  EXPECT_EQ(found(t.search_prefixes("UNDONE")), (Matches{{2, "un", 1}}));
  EXPECT_EQ(found(t.search_prefixes("u")), Matches{});
  EXPECT_EQ(found(t.search_word("Undo")), (Matches{{1, "word", 1}}));
  EXPECT_EQ(found(t.search_word("undone")), Matches{});
  std::vector<TTrieMatch<std::string>> out;
  t.search_suffixes("sing", out);
  EXPECT_EQ(found(out), (Matches{{3, "ing", 1}}));
}

}  // namespace
