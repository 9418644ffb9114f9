// 32-bit little-endian words in byte buffers, the integer layout of every
// compiled file of the tagger (hash-table sections, tries, models): loading a
// word from bytes, appending one to a buffer, and overwriting one in place
// (length fields written first and set once their block is complete).
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

inline uint32_t load_u32(const unsigned char* b) {
  return uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24;
}
// The word at byte offset at of bytes (which must hold four bytes there).
inline uint32_t load_u32(std::string_view bytes, size_t at) {
  return load_u32(reinterpret_cast<const unsigned char*>(bytes.data()) + at);
}

inline float load_f32(const unsigned char* b) { return std::bit_cast<float>(load_u32(b)); }

inline void put_u32(std::string& out, uint32_t v) {
  const char b[4] = {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF),
                     static_cast<char>((v >> 16) & 0xFF), static_cast<char>((v >> 24) & 0xFF)};
  out.append(b, 4);
}

inline void patch_u32(std::string& out, size_t at, uint32_t v) {
  for (size_t i = 0; i < 4; ++i) out[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
