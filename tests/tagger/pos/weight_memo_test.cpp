// WeightMemo: keys of every length find their own weights across growth,
// and a full memo empties itself and fills again within its budget.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tagger/pos/weight_memo.h"

namespace {

std::string key_of(int i) {
  std::string key(static_cast<size_t>(i % 13), 'k');  // lengths 0 to 12, the empty key included
  key += std::to_string(i);
  return key;
}

TEST(WeightMemo, FindsWhatWasStoredAcrossGrowth) {
  WeightMemo memo(3, size_t{1} << 20);
  EXPECT_EQ(memo.find("absent"), nullptr);
  for (int i = 0; i < 5000; ++i) {
    const float w[3] = {static_cast<float>(i), 0.5f, -static_cast<float>(i)};
    const float* stored = memo.insert(key_of(i), w);
    ASSERT_NE(stored, w);
    EXPECT_EQ(stored[0], static_cast<float>(i));
  }
  EXPECT_EQ(memo.size(), 5000u);
  for (int i = 0; i < 5000; ++i) {
    const float* found = memo.find(key_of(i));
    ASSERT_NE(found, nullptr) << i;
    EXPECT_EQ(found[0], static_cast<float>(i));
    EXPECT_EQ(found[2], -static_cast<float>(i));
  }
  EXPECT_EQ(memo.find("kk1"), nullptr);  // "k1" is stored, not this longer key
  const float empty_weights[3] = {7, 8, 9};
  memo.insert("", empty_weights);
  EXPECT_EQ(memo.find("")[1], 8.0f);
}

TEST(WeightMemo, FullMemoEmptiesAndFillsAgain) {
  constexpr size_t kBudget = 64 * 1024;
  WeightMemo memo(4, kBudget);
  size_t largest = 0;
  for (int i = 0; i < 20000; ++i) {
    const float w[4] = {static_cast<float>(i), 1, 2, 3};
    const float* stored = memo.insert(key_of(i), w);
    ASSERT_NE(stored, w);
    EXPECT_EQ(stored[0], static_cast<float>(i)) << "the new entry survives its own insert";
    ASSERT_EQ(memo.find(key_of(i)), stored);
    largest = std::max(largest, memo.size());
  }
  EXPECT_GT(memo.clearings(), 0u);
  // 16-byte slots, at most half full, and entries of at least 24 bytes.
  EXPECT_LT(largest * (2 * 16 + 24), kBudget + 1024);
  EXPECT_GT(largest, 200u) << "the budget is used, not emptied at every insert";
  // What was stored since the last emptying is still found; what came
  // before it is not.
  const float* last = memo.find(key_of(19999));
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last[0], 19999.0f);
  EXPECT_EQ(memo.find(key_of(0)), nullptr);
  memo.clear();
  EXPECT_EQ(memo.size(), 0u);
  EXPECT_EQ(memo.find(key_of(19999)), nullptr);
}

}  // namespace
