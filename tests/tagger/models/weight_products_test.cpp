// Weight products: for every key count (blocks of 8, 4, 2 and 1 and their
// mixtures) and row count, the products equal those of one plain pass per
// row, bit for bit, and are added to the sums already there.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "tagger/models/weight_products.h"

namespace {

TEST(WeightProducts, EqualPlainProductsInRowOrder) {
  std::mt19937 rng(11);
  // Weights over many magnitudes, so that the order of the factors shows.
  std::uniform_real_distribution<float> mantissa(0.5f, 2.0f);
  std::uniform_int_distribution<int> exponent(-60, 60);
  auto weight = [&] { return std::ldexp(mantissa(rng), exponent(rng)); };
  for (size_t keys : {0u, 1u, 2u, 3u, 5u, 7u, 8u, 9u, 15u, 16u, 51u}) {
    for (size_t n : {0u, 1u, 2u, 7u, 23u}) {
      std::vector<float> first(keys);
      for (float& w : first) w = weight();
      std::vector<std::vector<float>> rows(n, std::vector<float>(keys));
      std::vector<const float*> row_pointers;
      for (auto& row : rows) {
        for (float& w : row) w = weight();
        row_pointers.push_back(row.data());
      }
      std::vector<double> product(keys, -1.0), sum(keys);
      for (double& s : sum) s = weight();
      const std::vector<double> sum_before = sum;
      multiply_rows(first.data(), row_pointers.data(), n, keys, product.data(), sum.data());
      for (size_t k = 0; k < keys; ++k) {
        double p = first[k];
        for (size_t i = 0; i < n; ++i) p *= rows[i][k];
        EXPECT_EQ(std::memcmp(&product[k], &p, sizeof p), 0) << keys << " keys, " << n << " rows, key " << k;
        const double s = sum_before[k] + p;
        EXPECT_EQ(std::memcmp(&sum[k], &s, sizeof s), 0) << keys << " keys, " << n << " rows, key " << k;
      }
    }
  }
}

}  // namespace
