// Bucket counts for the models' chained hash tables.
//
// The tables hash with h = h * 33 + byte, and 33 is 1 modulo every power of
// two up to 32: with a power-of-two bucket count the bucket of a key depends
// only on a sum of its bytes, and names such as "X=w12" and "X=w21" collide.
// Model tables are therefore sized to a prime, which spreads such keys.  The
// bucket count is stored in the compiled files, so readers are unaffected.
#pragma once

#include "xmldoc/std/hash.h"

// The smallest prime not below the number of entries (at least 3).
int table_capacity(int entries);

// A new table of the given bucket count holding the entries of the old one
// (keys and values moved, not copied), inserted in the old table's walk
// order; the old table is freed.
HashStruct* move_to_new_table(HashStruct* table, int capacity);
