// WordCounts: counts of single words, compared without regard to letter
// case, for the document statistics.
//
// An open-addressing table of folded words (upper case, as the tries fold
// their symbols) whose texts sit in one growing byte store. Every word of a
// document passes through it, and it is emptied for every document: emptying
// is a new generation number, so no entry is visited or freed, and steady
// use allocates nothing.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class WordCounts {
 public:
  WordCounts();

  // Adds one to the count of word.
  void add(std::string_view word);
  // The count of word, 0 when it was not added since the last clear.
  int32_t count(std::string_view word) const;
  void clear();
  bool empty() const { return size_ == 0; }
  std::size_t size() const { return size_; }

 private:
  struct Slot {
    uint64_t hash = 0;
    uint32_t offset = 0;  // of the folded text in store_
    uint32_t length = 0;
    int32_t count = 0;
    uint32_t generation = 0;  // the slot is used when it equals generation_
  };

  static uint64_t hash_of(std::string_view word);
  bool same(const Slot& slot, std::string_view word) const;
  // The slot holding word, or the empty slot where it would go.
  std::size_t find(std::string_view word, uint64_t hash) const;
  void grow();

  std::vector<Slot> slots_;
  std::string store_;
  std::size_t size_ = 0;
  uint32_t generation_ = 1;
};
