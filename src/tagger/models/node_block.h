// Storage for the nodes of a model read in one go: the nodes lie side by
// side in one allocation, which a model of many thousand nodes makes and
// frees once instead of once per node.
//
// A node is owned by a NodeOwner: a node of its own allocation is deleted
// with it, a node in a block only destroyed (the block keeps its memory
// until the block itself goes, which must be after all its nodes).
#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <utility>

template <class N>
class NodeRelease {
 public:
  NodeRelease() = default;
  // Nodes made with new (std::make_unique) are deleted.
  NodeRelease(std::default_delete<N>) {}  // NOLINT(google-explicit-constructor): unique_ptr<N> converts
  static NodeRelease in_block() {
    NodeRelease r;
    r.in_block_ = true;
    return r;
  }
  void operator()(N* node) const {
    if (in_block_) {
      node->~N();
    } else {
      delete node;
    }
  }

 private:
  bool in_block_ = false;
};

template <class N>
using NodeOwner = std::unique_ptr<N, NodeRelease<N>>;

template <class N>
class NodeBlock {
 public:
  NodeBlock() = default;
  NodeBlock(const NodeBlock&) = delete;
  NodeBlock& operator=(const NodeBlock&) = delete;
  ~NodeBlock() { release(); }

  // Room for capacity nodes in a block that has none yet (else nothing
  // changes, and nodes beyond the room get allocations of their own).
  void reserve(size_t capacity) {
    if (slots_ || capacity == 0) return;
    slots_ = std::allocator<N>().allocate(capacity);
    capacity_ = capacity;
  }
  size_t capacity() const { return capacity_; }
  size_t used() const { return used_; }

  // A new node in the next free place, or a node of its own allocation
  // once the block is full.
  template <class... Args>
  NodeOwner<N> make(Args&&... args) {
    if (used_ == capacity_) return NodeOwner<N>(new N(std::forward<Args>(args)...));
    N* node = ::new (static_cast<void*>(slots_ + used_)) N(std::forward<Args>(args)...);
    ++used_;
    return NodeOwner<N>(node, NodeRelease<N>::in_block());
  }

  // Gives the memory back; every node made in it must be destroyed.
  void release() {
    if (slots_) std::allocator<N>().deallocate(slots_, capacity_);
    slots_ = nullptr;
    capacity_ = used_ = 0;
  }

 private:
  N* slots_ = nullptr;
  size_t capacity_ = 0;
  size_t used_ = 0;
};
