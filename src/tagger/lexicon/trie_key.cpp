// Node keys and symbol functions of the trie (see trie_key.h).
#include "tagger/lexicon/trie_key.h"

#include <cctype>

namespace trie_key {

namespace {
constexpr int kBase = 72;
// For numbers from 0 up, the digits are the bytes '!' to 'h' (33 + 71 = 104), all above the blank
// that ends the number.
constexpr char kZeroDigit = '!';

// toupper of every byte, taken once: folding is on the look-up path.
struct UpperTable {
  char map[256];
  UpperTable() {
    for (int c = 0; c < 256; ++c) map[c] = static_cast<char>(std::toupper(c));
  }
};
const UpperTable& upper() {
  // Built on the first call under the C locale set at that time; a later locale change does not
  // alter the folding.
  static const UpperTable table;
  return table;
}
}  // namespace

void append_number(std::string& out, int32_t number) {
  // Truncating division keeps the sign in every digit, so -5 is the one digit '!' - 5.
  do {
    out.push_back(static_cast<char>(kZeroDigit + number % kBase));
    number /= kBase;
  } while (number != 0);
}

void build(std::string& out, int32_t parent_number, std::string_view symbol, bool fold) {
  // symbol must not be a view into out, whose text is dropped here.
  out.clear();
  append_number(out, parent_number);
  out.push_back(' ');
  if (!fold) {
    out.append(symbol);
    return;
  }
  const char* map = upper().map;
  size_t at = out.size();
  out.resize(at + symbol.size());
  for (char c : symbol) out[at++] = map[static_cast<unsigned char>(c)];
}

// Splits at the first blank, so a symbol may itself hold blanks; it stays a view into key, and the
// outputs change only on success.
bool parse(std::string_view key, int32_t& parent_number, std::string_view& symbol) {
  size_t blank = key.find(' ');
  if (blank == std::string_view::npos || blank == 0) return false;
  int64_t number = 0;
  int64_t scale = 1;
  for (size_t i = 0; i < blank; ++i) {
    int digit = static_cast<unsigned char>(key[i]) - kZeroDigit;
    if (digit <= -kBase || digit >= kBase) return false;
    // Six digits are the most an int32_t needs: 72^5 = 1934917632 still passes, and a seventh
    // digit is refused even if it is zero.
    if (scale > INT32_MAX) return false;
    number += digit * scale;
    if (number > INT32_MAX || number < INT32_MIN) return false;
    scale *= kBase;
  }
  parent_number = static_cast<int32_t>(number);
  symbol = key.substr(blank + 1);
  return true;
}

}  // namespace trie_key

std::string_view whole_key_symbol(std::string_view key, int i) {
  return i == 0 ? key : std::string_view();
}

std::string_view forward_symbol(std::string_view key, int i) {
  if (i < 0 || static_cast<size_t>(i) >= key.size()) return {};
  return key.substr(static_cast<size_t>(i), 1);
}

std::string_view backward_symbol(std::string_view key, int i) {
  if (i < 0 || static_cast<size_t>(i) >= key.size()) return {};
  // For "cat", i = 0 gives "t" and i = 2 gives "c".
  return key.substr(key.size() - 1 - static_cast<size_t>(i), 1);
}
