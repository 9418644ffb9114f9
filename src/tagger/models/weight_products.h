// The weight products of a maximum-entropy score: a node's weights times the
// weights of every node of its D list, per key, in double precision.
#pragma once

#include <cstddef>

// product[k] = first[k] x rows[0][k] x rows[1][k] x ... x rows[n - 1][k]
// for k < keys, the factors taken in that order, each product in double
// precision; then sum[k] += product[k].
void multiply_rows(const float* first, const float* const* rows, size_t n, size_t keys, double* product, double* sum);
