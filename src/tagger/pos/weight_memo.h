// WeightMemo: weight vectors remembered by context key, for the search.
//
// An open-addressing table of (hash, entry) slots over one arena in which
// each entry holds its key bytes and then its weights side by side, so that
// a look-up touches one slot and one stretch of the arena.  Keys are byte
// strings (the search's feature numbers).  The memo keeps within a memory
// budget given at construction: an insert that would take it past the
// budget empties it first, and it fills again from there (a forgotten
// context is computed again, to the same weights).  Pointers returned stay
// valid until the next insert.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

class WeightMemo {
 public:
  WeightMemo(int width, size_t max_bytes) : width_(width), max_bytes_(max_bytes) {}

  // The weights stored under key, or null.
  const float* find(std::string_view key) const;
  // Stores a copy of width weights under key (which must not be present)
  // and returns the copy.
  const float* insert(std::string_view key, const float* weights);

  void clear();
  size_t size() const { return entries_; }
  // How often the memo was emptied to stay within its budget.
  size_t clearings() const { return clearings_; }
  void set_width(int width) { width_ = width; }

 private:
  struct Slot {
    uint64_t hash;
    uint64_t entry;  // arena index of the entry + 1; 0: empty
  };
  static uint64_t hash_of(std::string_view key);
  // The slot of key: its own or the empty one where it would go.
  size_t probe(uint64_t hash, std::string_view key) const;
  bool matches(const Slot& slot, uint64_t hash, std::string_view key) const;
  void grow();

  int width_;
  size_t max_bytes_;
  size_t entries_ = 0;
  size_t clearings_ = 0;
  std::vector<Slot> slots_;
  // Per entry: the key length, the key bytes padded to whole floats, the
  // weights.
  std::vector<float> arena_;
};
