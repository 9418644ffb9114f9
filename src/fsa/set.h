// Set: an ordered collection of owned objects, addressed by a 0-based index,
// with membership by value equality.  Used for the expected tokens of
// FixedRSSplit (FSTokenSet); the automata themselves keep their states in
// flat tables instead.
#ifndef QX_FSA_SET_H
#define QX_FSA_SET_H

#include <memory>
#include <utility>
#include <vector>

template <class T>
class Set {
 public:
  Set() = default;
  Set(Set&&) noexcept = default;
  Set& operator=(Set&&) noexcept = default;

  // Number of members.
  int n() const { return static_cast<int>(items_.size()); }
  // Member i, or null when i is out of range.
  T* operator[](int i) const {
    return i >= 0 && i < n() ? items_[static_cast<size_t>(i)].get() : nullptr;
  }
  // The first member equal to e (T::operator==), or null.
  T* member(const T& e) const {
    for (const auto& p : items_)
      if (*p == e) return p.get();
    return nullptr;
  }
  // Adds e unless an equal member exists; true when added.
  bool add_member(std::unique_ptr<T> e) {
    if (member(*e)) return false;
    items_.push_back(std::move(e));
    return true;
  }
  // Appends e unconditionally and returns it.
  T& append(std::unique_ptr<T> e) {
    items_.push_back(std::move(e));
    return *items_.back();
  }
  void clear() { items_.clear(); }

  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }

 private:
  std::vector<std::unique_ptr<T>> items_;
};

#endif  // QX_FSA_SET_H
