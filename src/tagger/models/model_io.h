// Little-endian binary I/O for the compiled model files.
//
// ModelInput wraps a stream opened for reading a compiled model: it knows
// the file's size, so every length field read from the file is checked
// against the bytes that are really left before anything is allocated or
// read.  Errors are reported by throwing ModelFileDamaged; the loaders turn
// that into their own message.  ModelOutput collects 32-bit words and blocks
// for writing, with the "length first, patched afterwards" blocks of the
// model files.
#pragma once

#include <sys/types.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tagger/models/little_endian.h"

struct ModelFileDamaged {};

class ModelInput {
 public:
  explicit ModelInput(FILE* in) : in_(in) {
    off_t here = ftello(in);
    if (fseeko(in, 0, SEEK_END) == 0) {
      off_t end = ftello(in);
      size_ = end < 0 ? 0 : static_cast<uint64_t>(end);
    }
    if (here < 0 || fseeko(in, here, SEEK_SET) != 0) throw ModelFileDamaged{};
  }

  uint64_t position() const {
    off_t here = ftello(in_);
    return here < 0 ? size_ : static_cast<uint64_t>(here);
  }
  uint64_t remaining() const {
    uint64_t p = position();
    return p < size_ ? size_ - p : 0;
  }

  // Exactly n bytes, or ModelFileDamaged when the file holds fewer.
  std::string bytes(uint64_t n) {
    if (n > remaining()) throw ModelFileDamaged{};
    std::string out(static_cast<size_t>(n), '\0');
    if (n && std::fread(out.data(), 1, out.size(), in_) != out.size()) throw ModelFileDamaged{};
    return out;
  }
  uint32_t u32() {
    unsigned char b[4];
    if (remaining() < 4 || std::fread(b, 1, 4, in_) != 4) throw ModelFileDamaged{};
    return load_u32(b);
  }
  int32_t i32() { return static_cast<int32_t>(u32()); }
  // A length-prefixed block.
  std::string block() { return bytes(u32()); }
  // A length-prefixed block of 32-bit floats, read straight into a new
  // array (of at least one element); its length must be a multiple of 4.
  std::unique_ptr<float[]> float_block(size_t* count) {
    uint32_t n = u32();
    if (n % 4 != 0 || n > remaining()) throw ModelFileDamaged{};
    *count = n / 4;
    auto floats = std::make_unique<float[]>(*count + 1);
    if (n && std::fread(floats.get(), 1, n, in_) != n) throw ModelFileDamaged{};
    if constexpr (std::endian::native != std::endian::little) {
      for (size_t i = 0; i < *count; ++i) {
        floats[i] = load_f32(reinterpret_cast<const unsigned char*>(&floats[i]));
      }
    }
    return floats;
  }

  FILE* stream() const { return in_; }

 private:
  FILE* in_;
  uint64_t size_ = 0;
};

// Reads 32-bit words out of a block read earlier, never past its end.
class BlockReader {
 public:
  explicit BlockReader(const std::string& block) : data_(block) {}
  bool at_end() const { return at_ == data_.size(); }
  size_t words_left() const { return (data_.size() - at_) / 4; }
  uint32_t u32() {
    if (data_.size() - at_ < 4) throw ModelFileDamaged{};
    uint32_t v = load_u32(reinterpret_cast<const unsigned char*>(data_.data()) + at_);
    at_ += 4;
    return v;
  }
  int32_t i32() { return static_cast<int32_t>(u32()); }

 private:
  const std::string& data_;
  size_t at_ = 0;
};

class ModelOutput {
 public:
  void u32(uint32_t v) { put_u32(bytes_, v); }
  void i32(int32_t v) { u32(static_cast<uint32_t>(v)); }
  void f32(float v) { u32(std::bit_cast<uint32_t>(v)); }
  void raw(const void* data, size_t n) { bytes_.append(static_cast<const char*>(data), n); }
  void text_with_nul(const char* s) { bytes_.append(s, std::strlen(s) + 1); }

  // A block: a length word written as 0 now and patched by end_block.
  size_t begin_block() {
    size_t at = bytes_.size();
    u32(0);
    return at;
  }
  void end_block(size_t at) { patch_u32(bytes_, at, static_cast<uint32_t>(bytes_.size() - at - 4)); }

  // Writes what was collected and empties the buffer; false on a short write.
  bool flush_to(FILE* out) {
    bool ok = bytes_.empty() || std::fwrite(bytes_.data(), 1, bytes_.size(), out) == bytes_.size();
    bytes_.clear();
    return ok;
  }
  size_t size() const { return bytes_.size(); }

 private:
  std::string bytes_;
};

// The value text of every entry of the hash sections of the model files
// (the sections serve as key lists).
inline char* model_section_value_text(void*) { return strdup("NOTHING"); }

// Formats a failure text that holds a file name in a per-thread buffer and
// returns it, ready to be raised.  The buffer outlives the model that failed
// (a constructor that raises frees its own object), and the next failure
// of the same thread overwrites it (worker taggers are built side by side).
inline const char* model_message(const char* format, const char* name) {
  thread_local char buffer[1024];
  std::snprintf(buffer, sizeof buffer, format, name ? name : "");
  return buffer;
}
