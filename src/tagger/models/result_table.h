// ResultTable: query results of a maximum-entropy model remembered by
// cache key, within a fixed memory budget.
//
// An open-addressing table of (hash, entry) slots over one arena in which
// each entry holds its key bytes, its context count and its result vector
// side by side, so that a look-up touches one slot and one stretch of the
// arena and an insert allocates nothing once the arena has grown.  When an
// insert would take the arena past its budget, the table is emptied first
// and fills again from the new entry on: the memory stays bounded whatever
// the length of the text, and since a result depends only on its key, the
// answers stay the same.  Pointers returned stay valid until the next
// insert.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

class ResultTable {
 public:
  struct Entry {
    const float* results;
    int count;
  };

  // Results of width floats; at most about max_bytes of arena and slots.
  ResultTable(int width, size_t max_bytes) : width_(width), max_bytes_(max_bytes) {}

  // The entry stored under key; results is null when there is none.
  Entry find(std::string_view key) const;
  // Stores copies of key, the width results and the count (key must not be
  // present) and returns the stored results.
  const float* insert(std::string_view key, const float* results, int count);

  void clear();
  // A new width empties the table (a model read after its construction
  // learns its key count only then).
  void set_width(int width) {
    if (width == width_) return;
    clear();
    width_ = width;
  }
  int width() const { return width_; }
  size_t size() const { return entries_; }
  // How often the table was emptied to stay within its budget.
  size_t clearings() const { return clearings_; }

 private:
  struct Slot {
    uint64_t hash;
    uint64_t entry;  // arena index of the entry + 1; 0: empty
  };
  size_t probe(uint64_t hash, std::string_view key) const;
  void grow();
  size_t entry_words(size_t key_size) const;

  int width_;
  size_t max_bytes_;
  size_t entries_ = 0;
  size_t clearings_ = 0;
  std::vector<Slot> slots_;
  // Per entry: the key length, the count, the key bytes padded to whole
  // floats, the results.
  std::vector<float> arena_;
};
