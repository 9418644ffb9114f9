// Prime bucket counts and moving a table to a new bucket count.
#include "tagger/models/table_capacity.h"

#include "tagger/models/hash_section.h"

namespace {

bool is_prime(int n) {
  if (n < 2) return false;
  if (n % 2 == 0) return n == 2;
  for (int d = 3; d <= n / d; d += 2) {
    if (n % d == 0) return false;
  }
  return true;
}

}  // namespace

int table_capacity(int entries) {
  int n = entries < 3 ? 3 : entries;
  while (!is_prime(n) && n < (1 << 30)) ++n;
  return n;
}

HashStruct* move_to_new_table(HashStruct* table, int capacity) {
  HashStruct* fresh = NewSizedHashStruct(capacity < 1 ? 1 : capacity);
  for (HashList* e = NextHashEntry(table, nullptr); e; e = NextHashEntry(table, e)) {
    // A key in the old table's block goes with that block: the new table
    // keeps a copy of it instead.
    HashList* moved = HashPoolHolds(table, e->word) ? AddWordToTableXM(fresh, e->word, e->length)
                                                    : AddWordToTableX(fresh, e->word, e->length);
    moved->val = e->val;
  }
  FreeHashStruct(table);
  return fresh;
}
