// Node keys and symbol functions of the trie.
//
// Every trie node except the root is one hash entry whose key is made of the
// parent's number written in base 72 (least significant digit first, digit d
// as the byte '!' + d, remainder and quotient truncated toward zero, so the
// root's number -5 becomes the single byte 0x1C), one blank, and the symbol.
// A symbol function cuts a key into symbols: the whole key as one symbol, its
// characters from the front, or its characters from the back.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace trie_key {

// Number of the root node; it is never stored in the hash table.
inline constexpr int32_t kRootNumber = -5;

// Text that stands for a symbol the symbol function does not give.
inline constexpr std::string_view kEmptySymbol = "<empty>";

// Appends the base-72 digits of number to out.
void append_number(std::string& out, int32_t number);

// Builds the node key of the child of parent_number under symbol into out
// (out is cleared first). With fold set the symbol is upper-cased byte by byte.
void build(std::string& out, int32_t parent_number, std::string_view symbol, bool fold);

// Splits a node key into the parent's number and the symbol. Returns false for a
// text that is not a node key (no blank, digits outside the range, overflow).
bool parse(std::string_view key, int32_t& parent_number, std::string_view& symbol);

}  // namespace trie_key

// The three standard symbol functions over a word. Out-of-range positions give
// no symbol (a default string_view, whose data() is null).
std::string_view whole_key_symbol(std::string_view key, int i);
std::string_view forward_symbol(std::string_view key, int i);
std::string_view backward_symbol(std::string_view key, int i);
