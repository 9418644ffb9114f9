// Text form of affix rule values (see irs.h).
#include "tagger/lexicon/irs.h"

#include <limits>

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Reads an optionally signed decimal number at text[i]; advances i past it.
// Returns false (i unchanged) when no digit follows.
bool read_number(std::string_view text, size_t& i, int32_t& out) {
  size_t j = i;
  bool negative = false;
  if (j < text.size() && (text[j] == '-' || text[j] == '+')) negative = text[j++] == '-';
  if (j >= text.size() || text[j] < '0' || text[j] > '9') return false;
  int64_t value = 0;
  constexpr int64_t limit = int64_t{std::numeric_limits<int32_t>::max()} + 1;
  for (; j < text.size() && text[j] >= '0' && text[j] <= '9'; ++j) {
    if (value < limit) value = value * 10 + (text[j] - '0');
  }
  if (value > limit) value = limit;
  value = negative ? -value : value;
  if (value > std::numeric_limits<int32_t>::max()) value = std::numeric_limits<int32_t>::max();
  out = static_cast<int32_t>(value);
  i = j;
  return true;
}

}  // namespace

int32_t parse_class_number(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && is_blank(text[i])) ++i;
  int32_t value = 0;
  return read_number(text, i, value) ? value : 0;
}

IRS IRS::parse(std::string_view text) {
  IRS irs;
  size_t i = 0;
  while (i < text.size() && is_blank(text[i])) ++i;
  if (!read_number(text, i, irs.base)) return irs;
  if (i >= text.size()) return irs;
  ++i;  // the separator between the two classes
  if (!read_number(text, i, irs.result)) return irs;
  if (i < text.size() && text[i] == '~') {
    size_t start = ++i;
    while (i < text.size() && !is_blank(text[i])) ++i;
    if (i > start) irs.text.emplace(text.substr(start, i - start));
  }
  return irs;
}

std::string IRS::to_text() const {
  std::string out = std::to_string(base) + "_" + std::to_string(result);
  if (text) out += "~" + *text;
  return out;
}
