// String forms of the Vector family: `IVector` keeps its own copies of the
// strings put into it (malloc'ed, freed when they leave the vector), and
// `HIVector` adds a hash index from string to position so that look-ups of
// model keys and feature names do not scan the list.
//
// The index maps each text to the position of its first occurrence.  Appends
// update it in constant time; inserting or removing in the middle shifts
// positions, so the index is rebuilt then (such edits are rare: key lists
// are filled by appending and then only searched).
#pragma once

#include <string_view>
#include <unordered_map>

#include "tagger/lexicon/vector_array.h"

class IVector : public DVector<char*> {
 public:
  using DVector<char*>::Equal;

  explicit IVector(int growth_step = kMinGrowthStep) : DVector<char*>(growth_step) {}
  IVector(const IVector&) = delete;
  IVector& operator=(const IVector&) = delete;

  // One line of the stream (without its line feed) becomes a new element.
  bool read_element(FILE* in) override {
    std::string line;
    if (!in || !vector_detail::read_line(in, line)) return false;
    return insert(size(), line.c_str()) >= 0;
  }
  ~IVector() override { IVector::clear(); }

  void clear() override {
    for (char* s : items_) std::free(s);
    items_.clear();
  }

  int find(char* const& value, Equal equal = nullptr) const override {
    return DVector<char*>::find(value, equal);
  }
  int find(const char* text) const { return find(const_cast<char*>(text)); }

  // set and insert store a copy of the text (a null text stays null).
  bool set(int index, char* const& value) override { return set(index, static_cast<const char*>(value)); }
  virtual bool set(int index, const char* text) {
    int i = resolve(index);
    if (i < 0) return false;
    char* copy = copy_text(text);
    std::free(items_[i]);
    items_[i] = copy;
    return true;
  }
  int insert(int index, char* const& value) override { return insert(index, static_cast<const char*>(value)); }
  virtual int insert(int index, const char* text) {
    int i = resolve_insert(index);
    if (i < 0) return -1;
    make_room();
    items_.insert(items_.begin() + i, copy_text(text));
    return i;
  }
  int add(const char* text) { return insert(size(), text); }

  bool remove(int index) override {
    int i = resolve(index);
    if (i < 0) return false;
    std::free(items_[i]);
    items_.erase(items_.begin() + i);
    return true;
  }

  // The text at the index, or null when the index is outside.
  const char* text(int index) const { return get(index, nullptr); }

 protected:
  static char* copy_text(const char* text) {
    if (!text) return nullptr;
    size_t n = std::strlen(text) + 1;
    char* copy = static_cast<char*>(std::malloc(n));
    if (!copy) throw "out of memory";
    std::memcpy(copy, text, n);
    return copy;
  }
};

class HIVector : public IVector {
 public:
  using IVector::Equal;
  static constexpr int kDefaultBuckets = 10000;
  static constexpr int kDuplicate = -2;

  explicit HIVector(int buckets = kDefaultBuckets, bool allow_duplicates = false,
                    int growth_step = kMinGrowthStep)
      : IVector(growth_step), allow_duplicates_(allow_duplicates) {
    index_.rehash(static_cast<size_t>(buckets > 0 ? buckets : 1));
  }

  void clear() override {
    clear_index();
    IVector::clear();
  }

  // With the element type's equality the index answers; a custom predicate
  // scans the list.
  int find(char* const& value, Equal equal = nullptr) const override {
    if (equal || !value) return IVector::find(value, equal);
    auto it = index_.find(std::string_view(value));
    return it == index_.end() ? -1 : it->second;
  }
  int find(const char* text) const { return find(const_cast<char*>(text)); }
  bool contains(const char* text) const { return find(text) >= 0; }

  // Refused (false) when another element already holds the text and
  // duplicates are not allowed.
  bool set(int index, const char* text) override {
    int i = resolve(index);
    if (i < 0 || !text) return false;
    if (!allow_duplicates_) {
      int j = find(text);
      if (j >= 0 && j != i) return false;
    }
    if (!IVector::set(i, text)) return false;
    rebuild_index();
    return true;
  }
  using IVector::set;

  // -2 (kDuplicate) when the text is present and duplicates are not allowed;
  // -1 for an index outside or an absent text.
  int insert(int index, const char* text) override {
    if (!text) return -1;
    if (!allow_duplicates_ && find(text) >= 0) return kDuplicate;
    int i = IVector::insert(index, text);
    if (i < 0) return i;
    if (i == size() - 1) {
      index_.emplace(std::string_view(items_[i]), i);
    } else {
      rebuild_index();
    }
    return i;
  }
  using IVector::insert;

  bool remove(int index) override {
    int i = resolve(index);
    if (i < 0) return false;
    clear_index();  // its views point into the text about to be freed
    IVector::remove(i);
    rebuild_index();
    return true;
  }

  bool swap(int a, int b) override {
    if (!IVector::swap(a, b)) return false;
    rebuild_index();
    return true;
  }

  bool allows_duplicates() const { return allow_duplicates_; }

 private:
  // Erasing a few entries one by one is cheaper than clearing all buckets
  // (callers clear small key lists once per record).  Every text must still
  // be alive.
  void clear_index() {
    if (index_.size() * 8 < index_.bucket_count()) {
      for (char* s : items_) {
        if (s) index_.erase(std::string_view(s));
      }
    } else {
      index_.clear();
    }
  }

  // Only clear() touches no key text, so this is safe after a text was freed.
  void rebuild_index() {
    index_.clear();
    for (int i = 0; i < size(); ++i) {
      if (items_[i]) index_.emplace(std::string_view(items_[i]), i);  // keeps the first
    }
  }

  std::unordered_map<std::string_view, int> index_;
  bool allow_duplicates_;
};
