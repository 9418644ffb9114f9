// TokenList: the tokens of a paragraph in document order.
//
// A circular doubly linked list with a sentinel node: the end position is the
// sentinel, so stepping back from the first token or forward from the last
// gives the end position, and stepping from the end gives the last (back) or
// the first (forward) token. Tokens are appended by copy and never move, so
// positions stay valid while the list grows.
#pragma once

#include <cstddef>
#include <iterator>
#include <memory>
#include <utility>

#include "tagger/tokens/ttoken.h"

class TokenList {
  struct Link {
    Link* prev;
    Link* next;
  };
  struct Node : Link {
    template <class... Args>
    explicit Node(Args&&... args) : Link{nullptr, nullptr}, token(std::forward<Args>(args)...) {}
    TToken token;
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

    reference operator*() const { return static_cast<Node*>(link_)->token; }
    pointer operator->() const { return &static_cast<Node*>(link_)->token; }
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

  TokenList() { sentinel_.prev = sentinel_.next = &sentinel_; }
  TokenList(const TokenList&) = delete;
  TokenList& operator=(const TokenList&) = delete;
  ~TokenList() { clear(); }

  // Appends a copy of token (the copy has no tag) and returns its position.
  iterator append(const TToken& token) { return link(new Node(token)); }
  // Appends a token made in place from (text, white space, owns-text flag).
  iterator emplace_back(const char* text, const char* white_space, bool owns_text) {
    return link(new Node(text, white_space, owns_text));
  }

  iterator begin() { return iterator(sentinel_.next); }
  iterator end() { return iterator(&sentinel_); }
  const_iterator begin() const { return const_iterator(sentinel_.next); }
  const_iterator end() const { return const_iterator(const_cast<Link*>(&sentinel_)); }

  TToken& front() { return *begin(); }
  TToken& back() { return *--end(); }
  bool empty() const { return sentinel_.next == &sentinel_; }
  std::size_t size() const { return size_; }

  void clear() {
    Link* l = sentinel_.next;
    while (l != &sentinel_) {
      Link* next = l->next;
      delete static_cast<Node*>(l);
      l = next;
    }
    sentinel_.prev = sentinel_.next = &sentinel_;
    size_ = 0;
  }

 private:
  iterator link(Node* node) {
    node->prev = sentinel_.prev;
    node->next = &sentinel_;
    sentinel_.prev->next = node;
    sentinel_.prev = node;
    ++size_;
    return iterator(node);
  }

  Link sentinel_;
  std::size_t size_ = 0;
};
