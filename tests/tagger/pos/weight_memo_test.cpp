// WeightMemo: keys of every length find their own weights across growth,
// and a full memo stops keeping new entries.
#include <gtest/gtest.h>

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
  WeightMemo memo(3, 100000);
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

TEST(WeightMemo, FullMemoHandsTheWeightsBack) {
  WeightMemo memo(2, 2);
  const float w[2] = {1, 2};
  EXPECT_NE(memo.insert("a", w), w);
  EXPECT_NE(memo.insert("b", w), w);
  EXPECT_EQ(memo.insert("c", w), w);
  EXPECT_EQ(memo.find("c"), nullptr);
  EXPECT_EQ(memo.find("b")[1], 2.0f);
}

}  // namespace
