// WeightMemo: open addressing over an arena of keys and weights (see
// weight_memo.h).
#include "tagger/pos/weight_memo.h"

#include <algorithm>
#include <cstring>

namespace {

// Must be a power of two: probe and grow use the slot count minus one as a bit mask, and grow only
// doubles it.
constexpr size_t kFirstSlots = 1024;

size_t words_for(size_t bytes) { return (bytes + sizeof(float) - 1) / sizeof(float); }

}  // namespace

// The length seeds the hash because the tail is padded with zeros, so keys that differ only in
// trailing zero bytes would otherwise mix the same chunk.
uint64_t WeightMemo::hash_of(std::string_view key) {
  uint64_t h = 0x9E3779B97F4A7C15ull ^ key.size();
  size_t i = 0;
  for (; i + 8 <= key.size(); i += 8) {
    uint64_t chunk;
    std::memcpy(&chunk, key.data() + i, 8);
    h = (h ^ chunk) * 0xBF58476D1CE4E5B9ull;
    h ^= h >> 31;
  }
  uint64_t rest = 0;
  std::memcpy(&rest, key.data() + i, key.size() - i);
  h = (h ^ rest) * 0x94D049BB133111EBull;
  return h ^ (h >> 29);
}

// An arena entry is the key length in the space of one float, the key bytes padded to whole
// floats, then the weights. slot.entry is the arena offset plus one, which leaves 0 to mean a free
// slot.
bool WeightMemo::matches(const Slot& slot, uint64_t hash, std::string_view key) const {
  if (slot.hash != hash) return false;
  const float* entry = arena_.data() + (slot.entry - 1);
  uint32_t length;
  std::memcpy(&length, entry, sizeof length);
  return length == key.size() && std::memcmp(entry + 1, key.data(), key.size()) == 0;
}

// Returns the slot that holds key, or the free slot where it belongs. The loop can end on an
// absent key because insert keeps the table at most half full.
size_t WeightMemo::probe(uint64_t hash, std::string_view key) const {
  const size_t mask = slots_.size() - 1;
  for (size_t i = hash & mask;; i = (i + 1) & mask) {
    const Slot& s = slots_[i];
    if (s.entry == 0 || matches(s, hash, key)) return i;
  }
}

const float* WeightMemo::find(std::string_view key) const {
  if (slots_.empty()) return nullptr;
  const uint64_t hash = hash_of(key);
  const Slot& s = slots_[probe(hash, key)];
  if (s.entry == 0) return nullptr;
  return arena_.data() + (s.entry - 1) + 1 + words_for(key.size());
}

void WeightMemo::grow() {
  std::vector<Slot> old;
  old.swap(slots_);
  slots_.assign(old.empty() ? kFirstSlots : old.size() * 2, Slot{0, 0});
  const size_t mask = slots_.size() - 1;
  for (const Slot& s : old) {
    if (s.entry == 0) continue;
    // The stored hash gives the new place without reading the arena, and no key comparison is
    // needed since the entries are distinct.
    size_t i = s.hash & mask;
    while (slots_[i].entry != 0) i = (i + 1) & mask;
    slots_[i] = s;
  }
}

void WeightMemo::clear() {
  if (entries_ == 0) return;
  std::fill(slots_.begin(), slots_.end(), Slot{0, 0});
  arena_.clear();  // keeps its capacity: the memo refills in the same memory
  entries_ = 0;
}

const float* WeightMemo::insert(std::string_view key, const float* weights) {
  const size_t words = 1 + words_for(key.size()) + static_cast<size_t>(width_);
  const size_t slot_bytes = sizeof(Slot) * ((entries_ + 1) * 2 > slots_.size() ? slots_.size() * 2 : slots_.size());
  // An empty memo skips this test, so one entry larger than the whole budget is still stored.
  if (entries_ > 0 && (arena_.size() + words) * sizeof(float) + slot_bytes > max_bytes_) {
    clear();
    ++clearings_;
  }
  // The whole budget is reserved at once so that growing never doubles it;
  // pages are taken only as entries fill them.
  if (arena_.capacity() == 0) arena_.reserve(max_bytes_ / sizeof(float));
  // With 1024 slots the 513th entry doubles the table. This must come before probe, whose slot
  // index would be stale after growing.
  if ((entries_ + 1) * 2 > slots_.size()) grow();  // at most half full
  const uint64_t hash = hash_of(key);
  const size_t at = probe(hash, key);
  const size_t entry = arena_.size();
  const uint32_t length = static_cast<uint32_t>(key.size());
  arena_.resize(entry + words);
  float* e = arena_.data() + entry;
  std::memcpy(e, &length, sizeof length);
  if (!key.empty()) std::memcpy(e + 1, key.data(), key.size());
  float* stored = e + 1 + words_for(key.size());
  std::memcpy(stored, weights, sizeof(float) * static_cast<size_t>(width_));
  slots_[at] = Slot{hash, entry + 1};
  ++entries_;
  return stored;
}
