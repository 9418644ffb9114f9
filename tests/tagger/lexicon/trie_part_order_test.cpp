// Sub-sequence insertion of TTriePartOrder: which sequences a word sequence
// leaves in the trie, with and without skippable symbols, for short sequences
// and for long ones cut into windows.
#include "tagger/lexicon/trie_part_order.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>

#include "tagger/lexicon/trie_text.h"

namespace {

// Every stored sequence (symbols joined by blanks, upper case as stored) with its count.
std::map<std::string, int> stored(const TTrie<std::string>& t) {
  std::ostringstream dump, err;
  trie_text::write_dump(t, dump, err);
  std::map<std::string, int> out;
  std::istringstream lines(dump.str());
  std::string line;
  while (std::getline(lines, line)) {
    if (line.empty() || line[0] == '#' || line[0] == '@') continue;
    std::istringstream fields(line);
    std::string key, length, count;
    std::getline(fields, key, '\t');
    std::getline(fields, length, '\t');
    std::getline(fields, count, '\t');
    out[key] += std::stoi(count);
  }
  return out;
}

std::vector<std::string_view> words(std::initializer_list<const char*> list) {
  return std::vector<std::string_view>(list.begin(), list.end());
}

TEST(TriePartOrder, SequencesOfFewerThanTwoSymbolsStoreNothing) {
  TTriePartOrder<std::string> t;
  t.insert_parts({}, "x");
  t.insert_parts(words({"alone"}), "x");
  EXPECT_EQ(t.node_count(), 0);
}

TEST(TriePartOrder, AShortSequenceStoresEachSubSequenceOnce) {
  TTriePartOrder<std::string> t(true);
  t.insert_parts(words({"a", "b", "c"}), "cat");
  const std::map<std::string, int> expected = {{"a", 1}, {"b", 1}, {"c", 1}, {"a b", 1}, {"a c", 1}, {"b c", 1}};
  EXPECT_EQ(stored(t), expected);
  // The memory of stored texts lasts one insertion: a second one counts again.
  t.insert_parts(words({"a", "b"}), "cat");
  EXPECT_EQ(stored(t)["a"], 2);
  EXPECT_EQ(stored(t)["a b"], 1);  // "a b" itself is not a sub-sequence of "a b"
}

TEST(TriePartOrder, SkippableSymbolsAreTrimmedAndNotRecursedInto) {
  TTriePartOrder<std::string> t(true);
  auto skip_the = [](std::string_view s) { return s == "the"; };
  t.insert_parts(words({"the", "big", "dog"}), "np", skip_the);
  // Leaving out "the" gives "big dog" (no deeper parts, "the" was skippable);
  // leaving out "big" gives "the dog", trimmed to "dog"; leaving out "dog"
  // gives "the big", trimmed to "big".
  const std::map<std::string, int> expected = {{"big dog", 1}, {"dog", 1}, {"big", 1}};
  EXPECT_EQ(stored(t), expected);
}

TEST(TriePartOrder, TrimmingAtTheEndKeepsTheFirstSymbol) {
  TTriePartOrder<std::string> t(true);
  auto skip = [](std::string_view s) { return s == "," || s == "of"; };
  t.insert_parts(words({"of", ",", "x"}), "v", skip);
  // Without "x" the rest is "of ,": the end trim keeps "of", the front trim
  // then drops it, so nothing is left. Without "of": ", x" -> "x".
  // Without ",": "of x" -> "x" (already stored).
  const std::map<std::string, int> expected = {{"x", 1}};
  EXPECT_EQ(stored(t), expected);
}

TEST(TriePartOrder, LongSequencesAreCutIntoWindowsOfSix) {
  TTriePartOrder<std::string> t(true);
  t.insert_parts(words({"a", "b", "c", "d", "e", "f", "g", "h"}), "w");
  auto s = stored(t);
  // Windows a..f, b..g, c..h and the shorter d..h; only their sub-sequences are stored.
  EXPECT_EQ(s.count("a b c d e f"), 0u);
  EXPECT_EQ(s.count("c d e f g h"), 0u);
  EXPECT_EQ(s["a b c d e"], 1);
  EXPECT_EQ(s["b c d e f"], 1);  // from two windows, stored once
  EXPECT_EQ(s["d e f g h"], 1);
  EXPECT_EQ(s["a c e"], 1);
  EXPECT_EQ(s.count("a g"), 0u);  // a and g never share a window
  EXPECT_EQ(s.count("a b c d e f g h"), 0u);
  for (const auto& [key, count] : s) EXPECT_EQ(count, 1) << key;
}

TEST(TriePartOrder, WindowsStartAtSymbolsThatCannotBeSkipped) {
  TTriePartOrder<std::string> t(true);
  auto skip = [](std::string_view s) { return s == "-"; };
  // Windows: "a b c d e f" (start a), then "b c d e f g" ... the window that
  // would start at "-" starts at the next symbol instead, and a "-" at a
  // window's sixth place is passed over.
  t.insert_parts(words({"a", "b", "c", "d", "e", "-", "f", "g"}), "w", skip);
  auto s = stored(t);
  EXPECT_EQ(s["a b c d e"], 1);  // window a b c d e f (the "-" passed over) less f
  EXPECT_EQ(s["b c d e f"], 1);
  EXPECT_EQ(s.count("a b c d e -"), 0u);
  for (const auto& [key, count] : s) EXPECT_NE(key.front(), '-') << key;
}

}  // namespace
