// TextTable: keys of every length (the empty one, keys that differ in one
// byte, keys with zero bytes) find their own values across growth, stored
// key texts keep their address and contents, and clear forgets everything.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tagger/pos/text_table.h"

namespace {

std::string key_of(int i) {
  std::string key(static_cast<size_t>(i % 17), 'k');  // lengths 0 to 16
  key += std::to_string(i);
  if (i % 5 == 0) key += std::string(1, '\0') + "z";  // a zero byte inside
  return key;
}

TEST(TextTable, FindsWhatWasStoredAcrossGrowthAndKeepsKeyTexts) {
  TextTable<int> table;
  EXPECT_EQ(table.find("absent"), nullptr);
  std::vector<const char*> texts;
  for (int i = 0; i < 20000; ++i) {
    ASSERT_EQ(table.find(key_of(i)), nullptr) << i;
    EXPECT_EQ(table.insert(key_of(i), i), i);
    texts.push_back(table.last_key());
  }
  EXPECT_EQ(table.size(), 20000u);
  EXPECT_EQ(table.insert("", -1), -1) << "the empty key is a key";
  for (int i = 0; i < 20000; ++i) {
    const int* found = table.find(key_of(i));
    ASSERT_NE(found, nullptr) << i;
    EXPECT_EQ(*found, i);
    const std::string key = key_of(i);
    EXPECT_EQ(std::string(texts[static_cast<size_t>(i)], key.size()), key) << "the stored text did not move";
    EXPECT_EQ(texts[static_cast<size_t>(i)][key.size()], '\0');
  }
  ASSERT_NE(table.find(""), nullptr);
  EXPECT_EQ(*table.find(""), -1);
  EXPECT_EQ(table.find(key_of(20).substr(0, 4)), nullptr) << "a prefix of a key is no key";
  EXPECT_EQ(table.find(key_of(5).substr(0, key_of(5).size() - 2)), nullptr) << "the bytes after a zero count";

  std::string long_key(200000, 'x');  // longer than a chunk of key texts
  table.insert(long_key, 7);
  ASSERT_NE(table.find(long_key), nullptr);
  EXPECT_EQ(*table.find(long_key), 7);
  EXPECT_EQ(std::string(table.last_key()), long_key);

  table.clear();
  EXPECT_EQ(table.size(), 0u);
  EXPECT_EQ(table.find(key_of(3)), nullptr);
  table.insert(key_of(3), 33);
  EXPECT_EQ(*table.find(key_of(3)), 33) << "usable again after clear";
}

}  // namespace
