// WeightMemo: weight vectors remembered by context key, for the search.
//
// The models' bounded result table (tagger/models/result_table.h) with no
// context counts: keys are byte strings (the search's feature numbers), an
// insert that would pass the memory budget empties the memo first, and a
// forgotten context is computed again, to the same weights.  Pointers
// returned stay valid until the next insert.
#pragma once

#include <cstddef>
#include <string_view>

#include "tagger/models/result_table.h"

class WeightMemo {
 public:
  WeightMemo(int width, size_t max_bytes) : table_(width, max_bytes) {}

  // The weights stored under key, or null.
  const float* find(std::string_view key) const { return table_.find(key).results; }
  // Stores a copy of width weights under key (which must not be present)
  // and returns the copy.
  const float* insert(std::string_view key, const float* weights) {
    return table_.insert(key, weights, 0);
  }

  void clear() { table_.clear(); }
  size_t size() const { return table_.size(); }
  // How often the memo was emptied to stay within its budget.
  size_t clearings() const { return table_.clearings(); }
  void set_width(int width) { table_.set_width(width); }

 private:
  ResultTable table_;
};
