// The record reader (see record_reader.h): a small state machine over the
// characters of one line; a token that continues on the next line keeps its
// state (the text so far and its closing character) while the next piece of
// the stream is read.
#include "tagger/models/record_reader.h"

#include <string>

namespace {

enum class Scan { Complete, Continues, None, Unclosed, TooLong };

struct Token {
  std::string text;
  char close = ' ';  // ' ' for an unquoted token, else its quote
  void reset() {
    text.clear();
    close = ' ';
  }
};

class LineSource {
 public:
  explicit LineSource(FILE* in) : in_(in) {}

  // The next piece of the stream, as fgets with a 20000-byte buffer gives it
  // (the text ends at a NUL byte), with its comment cut; false at the end.
  bool next() {
    if (!std::fgets(buffer_, sizeof buffer_, in_)) return false;
    line_ = buffer_;
    cut_comment();
    pos_ = 0;
    return true;
  }

  const std::string& line() const { return line_; }
  size_t& pos() { return pos_; }

 private:
  void cut_comment() {
    size_t hash = line_.find('#');
    if (hash == std::string::npos) return;
    if (hash > 0 && line_[hash - 1] == '\\') return;  // an escaped "#": nothing is cut
    line_.resize(hash);
  }

  FILE* in_;
  char buffer_[kRecordPieceLimit + 1];
  std::string line_;
  size_t pos_ = 0;
};

bool at_line_end(const std::string& line, size_t i) { return i >= line.size() || line[i] == '\n'; }

void skip_blanks(const std::string& line, size_t& i) {
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
}

// Reads a token, or (continuing) the rest of one, from line at i.
Scan scan_token(const std::string& line, size_t& i, Token& token, bool continuing) {
  skip_blanks(line, i);
  if (!continuing) {
    token.reset();
    if (at_line_end(line, i)) return Scan::None;
    if (line[i] == '"' || line[i] == '\'') token.close = line[i++];
  }
  const bool quoted = token.close != ' ';
  for (;;) {
    if (at_line_end(line, i)) return quoted ? Scan::Unclosed : Scan::Complete;
    char c = line[i];
    if (c == '\\') {
      if (at_line_end(line, i + 1)) {
        i = line.size();
        return Scan::Continues;
      }
      token.text += line[i + 1];
      i += 2;
    } else if (c == token.close) {
      ++i;  // a closing quote is consumed; a closing blank is skipped next time anyway
      return Scan::Complete;
    } else {
      token.text += c;
      ++i;
    }
    if (token.text.size() > static_cast<size_t>(kRecordPieceLimit)) return Scan::TooLong;
  }
}

}  // namespace

int ReadResourceRecord(FILE* in, HIVector& keys, IVector& values) {
  if (!in) return 0;
  LineSource source(in);
  if (!source.next()) return 0;
  Token key, value;
  enum class Pending { Nothing, Key, Value } pending = Pending::Nothing;

  // Scans one token; true when it is complete and not empty.  Otherwise the
  // line (and the record) is finished, unless the token continues.
  auto scan = [&](Token& token, Pending self, bool& finished) {
    Scan r = scan_token(source.line(), source.pos(), token, pending == self);
    finished = false;
    switch (r) {
      case Scan::Continues:
        pending = self;
        if (!source.next()) finished = true;  // the stream ended inside the token
        return false;
      case Scan::TooLong:
        std::fputs("Resource: Line is too long\n", stderr);
        finished = true;
        return false;
      case Scan::Complete:
        pending = Pending::Nothing;
        finished = token.text.empty();
        return !finished;
      case Scan::None:
      case Scan::Unclosed:
        finished = true;
        return false;
    }
    return false;
  };

  for (;;) {
    bool finished = false;
    if (pending != Pending::Value) {
      if (!scan(key, Pending::Key, finished)) {
        if (finished) return 1;
        continue;
      }
    }
    if (!scan(value, Pending::Value, finished)) {
      if (finished) return 1;
      continue;
    }
    if (keys.add(key.text.c_str()) >= 0) values.add(value.text.c_str());
  }
}

const char* record_value(const HIVector& keys, const IVector& values, const char* key) {
  int i = keys.find(key);
  return i < 0 ? nullptr : values.text(i);
}

std::vector<std::string> record_words(const char* text) {
  auto separator = [](char c) { return c == ' ' || c == '\t' || c == '\n'; };
  std::vector<std::string> words;
  const char* p = text;
  while (*p) {
    while (*p && separator(*p)) ++p;
    const char* start = p;
    while (*p && !separator(*p)) ++p;
    if (p > start) words.emplace_back(start, p);
  }
  return words;
}
