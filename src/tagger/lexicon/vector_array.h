// `DVector`, the concrete growable array of the Vector family, and
// `SDVector`, the same array with sorting over an index range.
//
// Storage is a std::vector whose capacity grows by at least the growth step
// (20 unless set higher) and by half its size beyond that, so that long
// lists filled one element at a time do not copy themselves quadratically.
// Sorting uses std::sort (an introspective quicksort: quicksort that falls
// back to heap sort, so no input makes it quadratic); without a comparator
// the order is descending (strings byte-wise).
#pragma once

#include <algorithm>
#include <utility>
#include <vector>

#include "tagger/lexicon/vector_base.h"

template <class T>
class DVector : public Vector<T> {
 public:
  using typename Vector<T>::Equal;
  static constexpr int kMinGrowthStep = 20;

  explicit DVector(int growth_step = kMinGrowthStep) { DVector::set_growth_step(growth_step); }
  DVector(const DVector&) = default;
  DVector& operator=(const DVector&) = default;

  bool read_element(FILE* in) override {
    if constexpr (std::is_default_constructible_v<T>) {
      T value{};
      if (!in || !VectorElement<T>::read(in, value)) return false;
      return insert(size(), value) >= 0;
    } else {
      return false;
    }
  }
  ~DVector() override = default;
  int size() const override { return static_cast<int>(items_.size()); }
  void clear() override { items_.clear(); }
  void set_growth_step(int step) override { step_ = std::max(step, kMinGrowthStep); }
  int growth_step() const { return step_; }
  // Room for at least n elements in all (a list whose length is known
  // beforehand then takes exactly its room, not a growth step's).
  void reserve(int n) {
    if (n > 0) items_.reserve(static_cast<size_t>(n));
  }

  T* at(int index) override {
    int i = resolve(index);
    return i < 0 ? nullptr : &items_[i];
  }
  const T* at(int index) const override {
    int i = resolve(index);
    return i < 0 ? nullptr : &items_[i];
  }

  int find(const T& value, Equal equal = nullptr) const override {
    for (int i = 0; i < size(); ++i) {
      if (equal ? equal(items_[i], value) : VectorElement<T>::equal(items_[i], value)) return i;
    }
    return -1;
  }

  bool set(int index, const T& value) override {
    int i = resolve(index);
    if (i < 0) return false;
    items_[i] = value;
    return true;
  }

  int insert(int index, const T& value) override {
    int i = resolve_insert(index);
    if (i < 0) return -1;
    make_room();
    items_.insert(items_.begin() + i, value);
    return i;
  }

  bool remove(int index) override {
    int i = resolve(index);
    if (i < 0) return false;
    items_.erase(items_.begin() + i);
    return true;
  }

  bool swap(int a, int b) override {
    int i = resolve(a), j = resolve(b);
    if (i < 0 || j < 0) return false;
    std::swap(items_[i], items_[j]);
    return true;
  }

  bool write(FILE* out) const override {
    if (!out) return false;
    for (const T& v : items_) {
      if (!VectorElement<T>::write(out, v)) return false;
    }
    return true;
  }

  int load_file(const char* name) override {
    FILE* in = name ? std::fopen(name, "r") : nullptr;
    if (!in) {
      Vector<T>::report_unopenable(name);
      return -1;
    }
    int n = load_stream(in);
    std::fclose(in);
    return n;
  }

  int load_stream(FILE* in) override {
    int n = 0;
    while (in && read_element(in)) ++n;
    return n;
  }

  int save_file(const char* name) const override {
    FILE* out = name ? std::fopen(name, "w") : nullptr;
    if (!out) {
      Vector<T>::report_unopenable(name);
      return -1;
    }
    bool ok = write(out);
    ok = (std::fclose(out) == 0) && ok;
    return ok ? size() : -1;
  }

  // Direct access for loops that already know the index is inside.
  T& operator[](int i) { return items_[static_cast<size_t>(i)]; }
  const T& operator[](int i) const { return items_[static_cast<size_t>(i)]; }
  auto begin() { return items_.begin(); }
  auto end() { return items_.end(); }
  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }
  int capacity() const { return static_cast<int>(items_.capacity()); }

 protected:
  // The position of an element index (negative from the end), or -1.
  int resolve(int index) const {
    int n = size();
    if (index < 0) index += n;
    return (index >= 0 && index < n) ? index : -1;
  }
  // Like resolve, but the size itself is a valid place (the end).
  int resolve_insert(int index) const {
    int n = size();
    if (index < 0) index += n;
    return (index >= 0 && index <= n) ? index : -1;
  }
  void make_room() {
    if (items_.size() < items_.capacity()) return;
    size_t grow = std::max<size_t>(static_cast<size_t>(step_), items_.size() / 2);
    items_.reserve(items_.size() + grow);
  }

  std::vector<T> items_;
  int step_ = kMinGrowthStep;
};

template <class T>
class SDVector : public DVector<T> {
 public:
  // Negative, zero or positive like strcmp; the sort puts "smaller" first.
  using Compare = int (*)(const T& a, const T& b);

  explicit SDVector(int growth_step = DVector<T>::kMinGrowthStep) : DVector<T>(growth_step) {}

  // Sorts the elements from index first to index last, both included
  // (negative indexes count from the end).  Without a comparator the order
  // is descending.  An empty or reversed range, or one outside the vector,
  // leaves the vector as it is; false then.
  bool sort(int first, int last, Compare compare = nullptr) {
    int i = this->resolve(first), j = this->resolve(last);
    if (i < 0 || j < 0 || i > j) return false;
    auto begin = this->items_.begin() + i, end = this->items_.begin() + j + 1;
    if (compare) {
      std::sort(begin, end, [compare](const T& a, const T& b) { return compare(a, b) < 0; });
    } else {
      std::sort(begin, end, [](const T& a, const T& b) { return VectorElement<T>::compare(a, b) > 0; });
    }
    return true;
  }
  bool sort(Compare compare = nullptr) { return this->empty() ? true : sort(0, -1, compare); }
};
