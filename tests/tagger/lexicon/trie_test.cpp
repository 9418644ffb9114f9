#include "tagger/lexicon/trie.h"
#include <gtest/gtest.h>
TEST(TrieSmoke, Builds) { TTrie<int> t; t.insert(std::string_view("abc"), 3, forward_symbol, 1); EXPECT_EQ(t.search(std::string_view("abcd"), 3, forward_symbol).size(), 1u); }
