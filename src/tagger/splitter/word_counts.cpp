// WordCounts: a generation-cleared open-addressing table of folded words.
#include "tagger/splitter/word_counts.h"

#include <cctype>

namespace {

struct UpperTable {
  unsigned char map[256];
  UpperTable() {
    for (int c = 0; c < 256; ++c) map[c] = static_cast<unsigned char>(std::toupper(c));
  }
};
const UpperTable kUpper;

// Must be a power of two, since size - 1 serves as the probing mask; doubling in grow keeps it so.
constexpr std::size_t kInitialSlots = 1024;

}  // namespace

WordCounts::WordCounts() : slots_(kInitialSlots) {}

uint64_t WordCounts::hash_of(std::string_view word) {
  uint64_t h = 1469598103934665603ull;
  // Folding each byte before hashing gives "The" and "THE" the same hash, in line with the
  // comparison in same.
  for (char c : word) h = (h ^ kUpper.map[static_cast<unsigned char>(c)]) * 1099511628211ull;
  return h;
}

bool WordCounts::same(const Slot& slot, std::string_view word) const {
  if (slot.length != word.size()) return false;
  const char* stored = store_.data() + slot.offset;
  for (std::size_t k = 0; k < word.size(); ++k)
    if (stored[k] != static_cast<char>(kUpper.map[static_cast<unsigned char>(word[k])])) return false;
  return true;
}

std::size_t WordCounts::find(std::string_view word, uint64_t hash) const {
  const std::size_t mask = slots_.size() - 1;
  // Linear probing that wraps at the end of the table. It terminates because add keeps at least
  // half of the slots free.
  for (std::size_t at = static_cast<std::size_t>(hash) & mask;; at = (at + 1) & mask) {
    const Slot& slot = slots_[at];
    // A slot from an earlier generation counts as free, which is how clear empties the table
    // without touching the slots.
    if (slot.generation != generation_) return at;
    if (slot.hash == hash && same(slot, word)) return at;
  }
}

void WordCounts::add(std::string_view word) {
  const uint64_t hash = hash_of(word);
  std::size_t at = find(word, hash);
  Slot& slot = slots_[at];
  if (slot.generation == generation_) {
    ++slot.count;
    return;
  }
  slot.hash = hash;
  // An offset stays valid when store_ reallocates, where a pointer would not.
  slot.offset = static_cast<uint32_t>(store_.size());
  slot.length = static_cast<uint32_t>(word.size());
  slot.count = 1;
  slot.generation = generation_;
  for (char c : word) store_.push_back(static_cast<char>(kUpper.map[static_cast<unsigned char>(c)]));
  // The 513th word in 1024 slots triggers growth, as 1026 > 1024. Growing replaces slots_ and
  // leaves the reference slot dangling, so it comes last.
  if (++size_ * 2 > slots_.size()) grow();
}

int32_t WordCounts::count(std::string_view word) const {
  if (size_ == 0) return 0;
  const Slot& slot = slots_[find(word, hash_of(word))];
  return slot.generation == generation_ ? slot.count : 0;
}

void WordCounts::clear() {
  size_ = 0;
  store_.clear();
  // After a wrap, old slots could match a reused generation number and bring back stale words.
  if (++generation_ == 0) {  // after 2^32 documents: start the slots afresh
    slots_.assign(slots_.size(), Slot{});
    generation_ = 1;
  }
}

void WordCounts::grow() {
  std::vector<Slot> old(slots_.size() * 2);
  old.swap(slots_);
  const std::size_t mask = slots_.size() - 1;
  for (const Slot& slot : old) {
    if (slot.generation != generation_) continue;
    // The words being moved are distinct, so a free slot is enough and no texts are compared.
    std::size_t at = static_cast<std::size_t>(slot.hash) & mask;
    while (slots_[at].generation == generation_) at = (at + 1) & mask;
    slots_[at] = slot;
  }
}
