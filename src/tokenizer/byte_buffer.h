// A growable byte buffer written through a raw pointer: Reserve room for an
// upper bound, write up to it, Commit where writing ended.  Output made of
// many pieces of a few bytes (tags, tokens) is appended without a length
// check and a library call per piece.
#ifndef QX_TOKENIZER_BYTE_BUFFER_H
#define QX_TOKENIZER_BYTE_BUFFER_H

#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>

class ByteBuffer {
 public:
  // Room for n more bytes; the pointer is valid until the next Reserve.
  char *Reserve(size_t n) {
    if (capacity_ - size_ < n) Grow(n);
    return data_.get() + size_;
  }
  // The end of the room that the last Reserve made (at least n bytes).
  char *RoomEnd() { return data_.get() + capacity_; }
  // The bytes up to end (inside the last reservation) are now part of the buffer.
  void Commit(const char *end) { size_ = size_t(end - data_.get()); }
  void Append(std::string_view bytes) {
    char *to = Reserve(bytes.size());
    std::memcpy(to, bytes.data(), bytes.size());
    size_ += bytes.size();
  }

  void Clear() { size_ = 0; }  // keeps the room

  const char *data() const { return data_.get(); }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

 private:
  void Grow(size_t n) {
    size_t capacity = capacity_ ? capacity_ : 4096;
    while (capacity - size_ < n) capacity *= 2;
    std::unique_ptr<char[]> data(new char[capacity]);
    if (size_) std::memcpy(data.get(), data_.get(), size_);
    data_ = std::move(data);
    capacity_ = capacity;
  }

  std::unique_ptr<char[]> data_;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

#endif
