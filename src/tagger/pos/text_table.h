// TextTable: values by byte-string key, for the search's per-text tables.
//
// Open addressing over slots that hold the hash, the key's address and
// length and the value; the keys live in chunks that never move, so a
// key's text stays at one address for as long as the table holds it (the
// search hands those texts to the models, which remember answers by
// address), and entries need no allocation of their own.  Lookups touch
// one slot and one key most of the time, where a node hash map would walk
// a chain of separately allocated nodes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "tagger/models/key_hash.h"

template <class V>
class TextTable {
 public:
  // The value under key, or null (valid until the next insert).
  V* find(std::string_view key) {
    if (slots_.empty()) return nullptr;
    Slot& s = slots_[probe(key_hash(key), key)];
    return s.text ? &s.value : nullptr;
  }
  const V* find(std::string_view key) const { return const_cast<TextTable*>(this)->find(key); }

  // Stores value under key, which must not be present; returns the stored
  // value (valid until the next insert).
  V& insert(std::string_view key, V value) {
    if ((size_ + 1) * 2 > slots_.size()) grow();
    const uint64_t hash = key_hash(key);
    Slot& s = slots_[probe(hash, key)];
    last_key_ = store(key);
    s = Slot{hash, last_key_, key.size(), std::move(value)};
    ++size_;
    return s.value;
  }

  // The stored copy of the key inserted last (NUL-terminated); it stays
  // where it is until clear.
  const char* last_key() const { return last_key_; }

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

  void clear() {
    slots_.clear();
    chunks_.clear();
    size_ = 0;
    chunk_used_ = chunk_size_ = 0;
    last_key_ = nullptr;
  }

 private:
  // The value lives in its slot, next to the hash and the key's address:
  // a look-up reads the slot and the key text, nothing else.
  struct Slot {
    uint64_t hash;
    const char* text;  // null: empty
    size_t length;
    V value;
  };
  static constexpr size_t kChunkBytes = size_t{64} << 10;

  size_t probe(uint64_t hash, std::string_view key) const {
    const size_t mask = slots_.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
      const Slot& s = slots_[i];
      if (!s.text) return i;
      if (s.hash == hash && s.length == key.size() && std::memcmp(s.text, key.data(), key.size()) == 0) return i;
    }
  }

  void grow() {
    std::vector<Slot> old;
    old.swap(slots_);
    slots_.assign(old.empty() ? 64 : old.size() * 2, Slot{0, nullptr, 0, V{}});
    const size_t mask = slots_.size() - 1;
    for (Slot& s : old) {
      if (!s.text) continue;
      size_t i = s.hash & mask;
      while (slots_[i].text) i = (i + 1) & mask;
      slots_[i] = std::move(s);
    }
  }

  // A copy of the key with a NUL after it, at an address that stays.
  const char* store(std::string_view key) {
    const size_t need = key.size() + 1;
    if (chunk_size_ - chunk_used_ < need) {
      chunk_size_ = need > kChunkBytes ? need : kChunkBytes;
      chunks_.push_back(std::make_unique<char[]>(chunk_size_));
      chunk_used_ = 0;
    }
    char* at = chunks_.back().get() + chunk_used_;
    if (!key.empty()) std::memcpy(at, key.data(), key.size());
    at[key.size()] = '\0';
    chunk_used_ += need;
    return at;
  }

  std::vector<Slot> slots_;
  size_t size_ = 0;
  std::vector<std::unique_ptr<char[]>> chunks_;
  size_t chunk_used_ = 0, chunk_size_ = 0;
  const char* last_key_ = nullptr;
};
