// The options line a client may send ahead of its document: "#", one more
// character that is ignored (normally a blank), then options in command-line
// syntax up to a newline. Only so much is read that a client cannot make the
// server buffer without bound: at most 256 characters after the "#" (the
// ignored one and the newline included) and at most 50 words; what is cut
// off is read as the start of the document.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace server {

constexpr std::size_t kOptionsLineChars = 256;
constexpr std::size_t kOptionsLineWords = 50;

// Cuts a line into words at blanks, tabs, carriage returns and newlines,
// keeping at most kOptionsLineWords of them.
std::vector<std::string> split_options_line(std::string_view line);

// Reads the options line if the stream starts with "#"; otherwise the first
// character is pushed back and the result is empty with `present` false.
struct OptionsLine {
  bool present = false;
  std::vector<std::string> words;
};
OptionsLine read_options_line(std::FILE *in);

}  // namespace server
