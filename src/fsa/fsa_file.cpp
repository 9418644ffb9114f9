// Automaton text format: the writer (FSA::write) and the reader
// (FSA::FSA(std::istream&)) side by side.
//
// The reader takes the whole stream into memory and walks its words.  Every
// number is checked before it is used: state numbers must lie in 0..n-1,
// bytes in 0..255 with lo <= hi, and "FSA <n>" must come before any state is
// mentioned.  The declared number of states is also bounded by the size of
// the text (the writer spends at least four bytes on every state), so a
// corrupt count cannot make the reader allocate without limit.
#include <charconv>
#include <cstdint>
#include <iterator>
#include <limits>
#include <string>
#include <string_view>

#include "fsa/fsa.h"
#include "fsa/fsa_file.h"

namespace {

// Least number of text bytes per declared state ("N i p" and a separator,
// less slack for hand-written texts that leave out some N lines).
constexpr std::size_t kMinBytesPerState = 4;

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

class WordReader {
 public:
  explicit WordReader(std::string_view text) : text_(text) {}

  // The next word, or an empty view at the end.
  std::string_view Next() {
    while (pos_ < text_.size() && IsSpace(text_[pos_])) ++pos_;
    std::size_t begin = pos_;
    while (pos_ < text_.size() && !IsSpace(text_[pos_])) ++pos_;
    return text_.substr(begin, pos_ - begin);
  }
  // The next word, which must exist.
  std::string_view Required() {
    std::string_view w = Next();
    if (w.empty()) throw kFsaTextTruncated;
    return w;
  }
  std::size_t Remaining() const { return text_.size() - pos_; }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

// The whole word as a decimal number of type T.
template <class T>
bool ParseNumber(std::string_view word, T& value) {
  const char* first = word.data();
  const char* last = word.data() + word.size();
  if (first != last && *first == '+') ++first;
  auto [end, ec] = std::from_chars(first, last, value);
  return ec == std::errc() && end == last && first != last;
}

template <class T>
T RequiredNumber(WordReader& words) {
  T value{};
  if (!ParseNumber(words.Required(), value)) throw kFsaTextBadNumber;
  return value;
}

int32_t RequiredState(WordReader& words, int32_t nstates) {
  int64_t id = RequiredNumber<int64_t>(words);
  if (id < 0 || id >= nstates) throw kFsaTextBadState;
  return static_cast<int32_t>(id);
}

// "lo" or "lo,hi".
void ParseRange(std::string_view word, int& lo, int& hi) {
  std::size_t comma = word.find(',');
  std::string_view first = word.substr(0, comma);
  std::string_view second = comma == std::string_view::npos ? first : word.substr(comma + 1);
  if (!ParseNumber(first, lo) || !ParseNumber(second, hi)) throw kFsaTextBadNumber;
  if (lo < 0 || hi > 255 || lo > hi) throw kFsaTextBadRange;
}

void AppendRun(std::string& out, int32_t state, int32_t target, int lo, int hi) {
  out += "L ";
  out += std::to_string(state);
  out += ' ';
  out += std::to_string(target);
  out += ' ';
  out += std::to_string(lo);
  if (hi > lo) {
    out += ',';
    out += std::to_string(hi);
  }
  out += '\n';
}

}  // namespace

void FSA::write(std::ostream& out) const {
  std::string text = "FSA " + std::to_string(nstates()) + "\n";
  for (int32_t s = 0; s < nstates(); ++s) {
    text += "N " + std::to_string(s) + " " + std::to_string(polarity(s)) + "\n";
    const int32_t* targets = row(s);
    int runStart = 0;
    int32_t runTarget = targets[0] < 0 ? kNoState : targets[0];
    for (int c = 1; c <= ntrans; ++c) {
      int32_t t = c < ntrans ? (targets[c] < 0 ? kNoState : targets[c]) : kNoState;
      if (c < ntrans && t == runTarget) continue;
      if (runTarget >= 0) AppendRun(text, s, runTarget, runStart, c - 1);
      runStart = c;
      runTarget = t;
    }
  }
  if (hasbackups()) {
    text += "B ";
    for (int code = 0; code < kTokenCodes; ++code) text += std::to_string(backupcount(code)) + " ";
    text += "\n";
  }
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

FSA::FSA(std::istream& in) : FSA(0) {
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  WordReader words(text);
  bool haveHeader = false;
  for (std::string_view word = words.Next(); !word.empty(); word = words.Next()) {
    if (word == "FSA") {
      int64_t n = RequiredNumber<int64_t>(words);
      if (n < 0 || n > std::numeric_limits<int32_t>::max()) throw kFsaTextBadNumber;
      if (static_cast<uint64_t>(n) > words.Remaining() / kMinBytesPerState + 1)
        throw kFsaTextBadStateCount;
      reset(static_cast<int>(n));
      haveHeader = true;
      continue;
    }
    bool known = word == "N" || word == "L" || word == "B";
    if (!known) continue;  // unknown words are skipped
    if (!haveHeader) throw kFsaTextNoHeader;
    if (word == "N") {
      int32_t s = RequiredState(words, nstates());
      int64_t pol = RequiredNumber<int64_t>(words);
      // Accept the word written unsigned and, from older writers, signed.
      if (pol < std::numeric_limits<int32_t>::min() || pol > std::numeric_limits<uint32_t>::max())
        throw kFsaTextBadPolarity;
      setpolarity(s, static_cast<uint32_t>(pol));
    } else if (word == "L") {
      int32_t from = RequiredState(words, nstates());
      int32_t to = RequiredState(words, nstates());
      int lo = 0, hi = 0;
      ParseRange(words.Required(), lo, hi);
      addrange(from, to, static_cast<unsigned char>(lo), static_cast<unsigned char>(hi));
    } else {
      for (int code = 0; code < kTokenCodes; ++code) {
        int64_t count = RequiredNumber<int64_t>(words);
        if (count < 0 || count > std::numeric_limits<int32_t>::max()) throw kFsaTextBadBackup;
        backup(code, static_cast<int32_t>(count));
      }
    }
  }
  if (!haveHeader) throw kFsaTextNoHeader;
}
