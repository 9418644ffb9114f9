// TokenList: the tokens of a paragraph in document order.
//
// A circular doubly linked list with a sentinel node: the end position is the
// sentinel, so stepping back from the first token or forward from the last
// gives the end position, and stepping from the end gives the last (back) or
// the first (forward) token. Tokens are appended by copy and never move, so
// positions stay valid while the list grows. `clear` keeps the nodes for the
// next tokens, so a list reused paragraph after paragraph stops allocating
// nodes once it has held its largest paragraph.
//
// Every list has a number of its own and a version that every change of its
// sequence raises, so that a reader can tell that a list still holds the
// tokens it held when last seen.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <new>
#include <type_traits>
#include <utility>

#include "tagger/tokens/ttoken.h"

class TokenList {
  struct Link {
    Link* prev;
    Link* next;
  };
  // A node's token is made in place when the node is linked and destroyed
  // when the list is cleared; the node itself may wait for reuse.
  struct Node : Link {
    alignas(TToken) unsigned char storage[sizeof(TToken)];
    TToken& token() { return *std::launder(reinterpret_cast<TToken*>(storage)); }
  };

 public:
  template <bool Const>
  class basic_iterator {
   public:
    using iterator_category = std::bidirectional_iterator_tag;
    using value_type = TToken;
    using difference_type = std::ptrdiff_t;
    using pointer = std::conditional_t<Const, const TToken*, TToken*>;
    using reference = std::conditional_t<Const, const TToken&, TToken&>;

    basic_iterator() = default;
    // A mutable position converts to a constant one.
    template <bool C = Const, class = std::enable_if_t<C>>
    basic_iterator(const basic_iterator<false>& other) : link_(other.link_) {}

    reference operator*() const { return static_cast<Node*>(link_)->token(); }
    pointer operator->() const { return &static_cast<Node*>(link_)->token(); }
    basic_iterator& operator++() {
      link_ = link_->next;
      return *this;
    }
    basic_iterator operator++(int) {
      basic_iterator old = *this;
      link_ = link_->next;
      return old;
    }
    basic_iterator& operator--() {
      link_ = link_->prev;
      return *this;
    }
    basic_iterator operator--(int) {
      basic_iterator old = *this;
      link_ = link_->prev;
      return old;
    }
    friend bool operator==(const basic_iterator& a, const basic_iterator& b) { return a.link_ == b.link_; }
    friend bool operator!=(const basic_iterator& a, const basic_iterator& b) { return a.link_ != b.link_; }

   private:
    friend class TokenList;
    friend class basic_iterator<!Const>;
    explicit basic_iterator(Link* link) : link_(link) {}
    Link* link_ = nullptr;
  };
  using iterator = basic_iterator<false>;
  using const_iterator = basic_iterator<true>;

  TokenList() : id_(next_id()) { sentinel_.prev = sentinel_.next = &sentinel_; }
  TokenList(const TokenList&) = delete;
  TokenList& operator=(const TokenList&) = delete;
  ~TokenList() {
    clear();
    while (spare_) {
      Link* next = spare_->next;
      delete static_cast<Node*>(spare_);
      spare_ = next;
    }
  }

  // Appends a copy of token (the copy has no tag) and returns its position.
  iterator append(const TToken& token) { return make_before(&sentinel_, token); }
  // Appends a token made in place from (text, white space, owns-text flag).
  iterator emplace_back(const char* text, const char* white_space, bool owns_text) {
    return make_before(&sentinel_, text, white_space, owns_text);
  }

  // Inserts a copy of token before pos (pos == end() appends); returns its position.
  iterator insert(iterator pos, const TToken& token) { return make_before(pos.link_, token); }
  iterator emplace(iterator pos, const char* text, const char* white_space, bool owns_text) {
    return make_before(pos.link_, text, white_space, owns_text);
  }
  // Removes the token at pos (not end()); returns the position after it.
  iterator erase(iterator pos) {
    Link* l = pos.link_;
    Link* next = l->next;
    l->prev->next = next;
    next->prev = l->prev;
    static_cast<Node*>(l)->token().~TToken();
    l->next = spare_;
    spare_ = l;
    --size_;
    ++version_;
    return iterator(next);
  }

  iterator begin() { return iterator(sentinel_.next); }
  iterator end() { return iterator(&sentinel_); }
  const_iterator begin() const { return const_iterator(sentinel_.next); }
  const_iterator end() const { return const_iterator(const_cast<Link*>(&sentinel_)); }

  TToken& front() { return *begin(); }
  TToken& back() { return *--end(); }
  bool empty() const { return sentinel_.next == &sentinel_; }
  std::size_t size() const { return size_; }
  // Unique for the process; the version changes with every append, insert,
  // erase and clear.
  uint64_t id() const { return id_; }
  uint64_t version() const { return version_; }

  // Removes every token; the nodes are kept for later appends.
  void clear() {
    Link* l = sentinel_.next;
    while (l != &sentinel_) {
      Link* next = l->next;
      static_cast<Node*>(l)->token().~TToken();
      l->next = spare_;
      spare_ = l;
      l = next;
    }
    sentinel_.prev = sentinel_.next = &sentinel_;
    size_ = 0;
    ++version_;
  }

 private:
  template <class... Args>
  iterator make_before(Link* before, Args&&... args) {
    Node* node;
    if (spare_) {
      node = static_cast<Node*>(spare_);
      spare_ = spare_->next;
    } else {
      node = new Node;
    }
    try {
      ::new (node->storage) TToken(std::forward<Args>(args)...);
    } catch (...) {
      node->next = spare_;
      spare_ = node;
      throw;
    }
    node->prev = before->prev;
    node->next = before;
    before->prev->next = node;
    before->prev = node;
    ++size_;
    ++version_;
    return iterator(node);
  }

  static uint64_t next_id() {
    static std::atomic<uint64_t> last{0};
    return ++last;
  }

  Link sentinel_;
  Link* spare_ = nullptr;  // nodes without token, chained by next
  std::size_t size_ = 0;
  uint64_t id_;
  uint64_t version_ = 0;
};
