// Reading and cutting the options line of a connection.
#include "tagger/app/server/options_line.h"

namespace server {

// Runs of separators count as one, so "  -a  b\n" gives "-a" and "b". Words beyond the limit are
// dropped without a message.
std::vector<std::string> split_options_line(std::string_view line) {
  constexpr std::string_view separators = " \t\r\n";
  std::vector<std::string> words;
  std::size_t at = 0;
  while (words.size() < kOptionsLineWords) {
    at = line.find_first_not_of(separators, at);
    if (at == std::string_view::npos) break;
    std::size_t end = line.find_first_of(separators, at);
    if (end == std::string_view::npos) end = line.size();
    words.emplace_back(line.substr(at, end - at));
    at = end;
  }
  return words;
}

OptionsLine read_options_line(std::FILE *in) {
  OptionsLine result;
  int first = std::getc(in);
  if (first != '#') {
    // Given back so that the document is later read from its very first character.
    if (first != EOF) std::ungetc(first, in);
    return result;
  }
  result.present = true;
  if (std::getc(in) == EOF) return result;  // the ignored character
  std::string line;
  // The ignored character counts towards the 256.
  while (line.size() + 1 < kOptionsLineChars) {
    int c = std::getc(in);
    if (c == EOF) break;
    line.push_back(static_cast<char>(c));
    // The newline is consumed, so the document starts right after it. It is stored too, but
    // split_options_line treats it as a separator.
    if (c == '\n') break;
  }
  result.words = split_options_line(line);
  return result;
}

}  // namespace server
