// WordMemo: remembered answers of a look-up by word text, for lexicons that
// do not change after loading.
//
// Direct-mapped by a hash of the word's bytes; a slot holds one short word
// in full with its answer, so a hit reads one cache line and compares the
// word exactly (letter case included), and a colliding word just takes the
// slot over.  Longer words are not remembered.  One thread at a time: the
// lexicon keeps one for each thread that looks words up.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

class WordMemo {
 public:
  static constexpr size_t kLongest = 26;  // longest word kept, in bytes

  // True with *answer set when the word's answer is remembered.
  bool find(std::string_view word, int32_t* answer) const {
    if (word.size() > kLongest || slots_.empty()) return false;
    const Slot& s = slots_[slot_of(word)];
    if (s.length != word.size() || std::memcmp(s.text, word.data(), word.size()) != 0) return false;
    *answer = s.answer;
    return true;
  }

  void remember(std::string_view word, int32_t answer) {
    if (word.size() > kLongest) return;
    if (slots_.empty()) slots_.assign(kSlots, Slot{});
    Slot& s = slots_[slot_of(word)];
    s.answer = answer;
    s.length = static_cast<uint8_t>(word.size());
    std::memcpy(s.text, word.data(), word.size());
  }

 private:
  static constexpr size_t kSlotBits = 12;
  static constexpr size_t kSlots = size_t{1} << kSlotBits;
  static constexpr uint8_t kEmpty = 0xFF;  // no word is that long

  struct alignas(32) Slot {
    int32_t answer = 0;
    uint8_t length = kEmpty;
    char text[kLongest + 1] = {};
  };
  static_assert(sizeof(Slot) == 32);

  static size_t slot_of(std::string_view word) {
    uint64_t h = 0xcbf29ce484222325ull;
    for (char c : word) h = (h ^ static_cast<unsigned char>(c)) * 0x100000001b3ull;
    return static_cast<size_t>((h * 0x9E3779B97F4A7C15ull) >> (64 - kSlotBits));
  }

  std::vector<Slot> slots_;
};
