// ResultTable: open addressing over an arena of keys, counts and results
// (see result_table.h).
#include "tagger/models/result_table.h"

#include <algorithm>
#include <cstring>

#include "tagger/models/key_hash.h"

namespace {

// Entries are appended to the arena, and a slot records each one's hash and position. Both insert
// and find go through probe, which walks from the hash's home slot to the matching key or the
// first empty slot. Slot counts start here and only double, so they stay powers of two and size
// minus one works as a mask.
constexpr size_t kFirstSlots = 64;
constexpr size_t kHeaderWords = 2;  // key length, count

// Rounds up so that the results begin on a whole float: with 4-byte floats, a 5-byte key takes (5
// + 3) / 4 = 2 words.
size_t words_for(size_t bytes) { return (bytes + sizeof(float) - 1) / sizeof(float); }

}  // namespace

size_t ResultTable::entry_words(size_t key_size) const {
  return kHeaderWords + words_for(key_size) + static_cast<size_t>(width_);
}

// Needs a non-empty table with a free slot, or the search for an absent key would not end; the
// half-full limit in insert provides one.
size_t ResultTable::probe(uint64_t hash, std::string_view key) const {
  const size_t mask = slots_.size() - 1;
  for (size_t i = hash & mask;; i = (i + 1) & mask) {
    const Slot& s = slots_[i];
    if (s.entry == 0) return i;
    if (s.hash == hash) {
      const float* e = arena_.data() + (s.entry - 1);
      uint32_t length;
      std::memcpy(&length, e, sizeof length);
      if (length == key.size() && std::memcmp(e + kHeaderWords, key.data(), key.size()) == 0) return i;
    }
  }
}

ResultTable::Entry ResultTable::find(std::string_view key) const {
  if (slots_.empty()) return {nullptr, 0};
  const Slot& s = slots_[probe(key_hash(key), key)];
  if (s.entry == 0) return {nullptr, 0};
  const float* e = arena_.data() + (s.entry - 1);
  int count;
  std::memcpy(&count, e + 1, sizeof count);
  return {e + kHeaderWords + words_for(key.size()), count};
}

void ResultTable::clear() {
  if (entries_ == 0) return;
  std::fill(slots_.begin(), slots_.end(), Slot{0, 0});
  arena_.clear();  // keeps its capacity: the table refills in the same memory
  entries_ = 0;
}

void ResultTable::grow() {
  std::vector<Slot> old;
  old.swap(slots_);
  slots_.assign(old.empty() ? kFirstSlots : old.size() * 2, Slot{0, 0});
  const size_t mask = slots_.size() - 1;
  for (const Slot& s : old) {
    if (s.entry == 0) continue;
    // The stored hash gives the new home slot without reading the key, and as keys are distinct
    // the first empty slot will do.
    size_t i = s.hash & mask;
    while (slots_[i].entry != 0) i = (i + 1) & mask;
    slots_[i] = s;
  }
}

const float* ResultTable::insert(std::string_view key, const float* results, int count) {
  const size_t words = entry_words(key.size());
  const size_t arena_bytes = (arena_.size() + words) * sizeof(float);
  const size_t slot_bytes = (entries_ + 1) * 2 > slots_.size() ? slots_.size() * 2 * sizeof(Slot) : slots_.size() * sizeof(Slot);
  // An empty table is not cleared, so a single entry larger than the budget is still stored.
  if (entries_ > 0 && arena_bytes + slot_bytes > max_bytes_) {
    clear();
    ++clearings_;
  }
  // Must come before probe, because growing changes slot positions. With 64 slots, the 33rd entry
  // gives 66 > 64 and doubles them to 128.
  if ((entries_ + 1) * 2 > slots_.size()) grow();  // at most half full
  const uint64_t hash = key_hash(key);
  const size_t at = probe(hash, key);
  // The whole budget is reserved at once so that growing never doubles it;
  // pages are taken only as entries fill them.
  if (arena_.capacity() == 0) arena_.reserve(max_bytes_ / sizeof(float));
  const size_t entry = arena_.size();
  arena_.resize(entry + words);
  float* e = arena_.data() + entry;
  const uint32_t length = static_cast<uint32_t>(key.size());
  std::memcpy(e, &length, sizeof length);
  std::memcpy(e + 1, &count, sizeof count);
  if (!key.empty()) std::memcpy(e + kHeaderWords, key.data(), key.size());
  float* stored = e + kHeaderWords + words_for(key.size());
  std::memcpy(stored, results, sizeof(float) * static_cast<size_t>(width_));
  slots_[at] = Slot{hash, entry + 1};
  ++entries_;
  return stored;
}
