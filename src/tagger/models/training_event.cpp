// Parser of learn-mode training events (see training_event.h).
#include "tagger/models/training_event.h"

#include <cstring>

namespace {

// A cursor moves once through the line: blanks are skipped between tokens, take consumes the fixed
// markup, and find locates the closing quote and each closing feature tag. The outputs are cleared
// first and filled on the way, so after a false return they may hold part of an event.
void skip_blanks(const std::string& s, size_t& at) {
  while (at < s.size() && (s[at] == ' ' || s[at] == '\t' || s[at] == '\r' || s[at] == '\n')) ++at;
}

// The cursor moves only on a match, so a caller can try another text at the same place.
bool take(const std::string& s, size_t& at, const char* text) {
  size_t n = std::strlen(text);
  if (s.compare(at, n, text) != 0) return false;
  at += n;
  return true;
}

}  // namespace

bool parse_training_event(const std::string& line, std::string& tag, std::vector<std::string>& features) {
  tag.clear();
  features.clear();
  size_t at = 0;
  skip_blanks(line, at);
  if (!take(line, at, "<S")) return false;
  skip_blanks(line, at);
  if (!take(line, at, "A=") || at >= line.size()) return false;
  const char quote = line[at];
  if (quote != '\'' && quote != '"') return false;
  size_t end = line.find(quote, at + 1);
  if (end == std::string::npos) return false;
  tag.assign(line, at + 1, end - at - 1);
  at = end + 1;
  skip_blanks(line, at);
  if (!take(line, at, ">")) return false;
  bool first = true;
  for (;;) {
    skip_blanks(line, at);
    if (take(line, at, "</S>")) break;
    if (!take(line, at, "<f>")) return false;
    end = line.find("</f>", at);
    if (end == std::string::npos) return false;
    std::string feature(line, at, end - at);
    at = end + 4;
    // Only the first item can be dropped, and only if it equals the tag; a later item equal to the
    // tag is kept.
    if (first && feature == tag) {
      first = false;
      continue;
    }
    first = false;
    features.push_back(std::move(feature));
  }
  skip_blanks(line, at);
  return at == line.size();
}
