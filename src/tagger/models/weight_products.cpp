// Weight products (see weight_products.h).
//
// Each key's product is kept in a register across the rows, a block of keys
// at a time: the same multiplications in the same order as one pass over
// the keys per row, without storing and loading the products between rows.
// Where the compiler can, the function is also built for AVX2 and the
// processor picks the version when the program starts; the products are
// the same either way (one rounded double multiplication per factor, and
// no fused operations, which plain AVX2 does not have).
#include "tagger/models/weight_products.h"

// The clones are picked by an ifunc resolver, which runs before the
// ThreadSanitizer runtime is ready and crashes it: that build has one version.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && defined(__ELF__) && \
    !defined(__SANITIZE_THREAD__)
#define QX_WEIGHT_CLONES __attribute__((target_clones("avx2", "default")))
#define QX_INLINE inline __attribute__((always_inline))
#else
#define QX_WEIGHT_CLONES
#define QX_INLINE inline
#endif

namespace {

template <size_t kBlock>
QX_INLINE void multiply_block(const float* first, const float* const* rows, size_t n, size_t k0, double* product,
                              double* sum) {
  double p[kBlock];
  for (size_t j = 0; j < kBlock; ++j) p[j] = static_cast<double>(first[k0 + j]);
  for (size_t i = 0; i < n; ++i) {
    const float* w = rows[i] + k0;
    for (size_t j = 0; j < kBlock; ++j) p[j] *= static_cast<double>(w[j]);
  }
  for (size_t j = 0; j < kBlock; ++j) {
    product[k0 + j] = p[j];
    sum[k0 + j] += p[j];
  }
}

}  // namespace

QX_WEIGHT_CLONES
void multiply_rows(const float* first, const float* const* rows, size_t n, size_t keys, double* product, double* sum) {
  size_t k0 = 0;
  for (; k0 + 8 <= keys; k0 += 8) multiply_block<8>(first, rows, n, k0, product, sum);
  // The rest in blocks of 4, 2 and 1.
  if (k0 + 4 <= keys) multiply_block<4>(first, rows, n, k0, product, sum), k0 += 4;
  if (k0 + 2 <= keys) multiply_block<2>(first, rows, n, k0, product, sum), k0 += 2;
  if (k0 < keys) multiply_block<1>(first, rows, n, k0, product, sum);
}
