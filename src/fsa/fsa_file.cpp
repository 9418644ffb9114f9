// Automaton text format: the writer (FSA::write), the reader
// (FSA::FSA(std::istream&)) and the strict reader of a compiled file's
// automaton (ReadCompiledAutomaton) side by side.
//
// The reader takes the whole stream into memory and walks its words.  Every
// number is checked before it is used: state numbers must lie in 0..n-1,
// bytes in 0..255 with lo <= hi, and "FSA <n>" must come before any state is
// mentioned.  The declared number of states is also bounded by the size of
// the text (the writer spends at least four bytes on every state), so a
// corrupt count cannot make the reader allocate without limit.
//
// The strict reader walks lines instead of words and wants exactly what
// the writer writes (see fsa_file.h), so that a file cut short anywhere,
// or with states or transitions missing, is refused.
#include <charconv>
#include <cstdint>
#include <iterator>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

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

int32_t StateNumber(int64_t id, int32_t nstates) {
  if (id < 0 || id >= nstates) throw kFsaTextBadState;
  return static_cast<int32_t>(id);
}

int32_t RequiredState(WordReader& words, int32_t nstates) {
  return StateNumber(RequiredNumber<int64_t>(words), nstates);
}

// "lo" or "lo,hi".
void ParseRange(std::string_view word, int& lo, int& hi) {
  std::size_t comma = word.find(',');
  std::string_view first = word.substr(0, comma);
  std::string_view second = comma == std::string_view::npos ? first : word.substr(comma + 1);
  if (!ParseNumber(first, lo) || !ParseNumber(second, hi)) throw kFsaTextBadNumber;
  if (lo < 0 || hi > 255 || lo > hi) throw kFsaTextBadRange;
}

// The words of one line (split at blanks, tabs and carriage returns).
std::vector<std::string_view> LineWords(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t pos = 0;
  while (pos < line.size()) {
    while (pos < line.size() && IsSpace(line[pos])) ++pos;
    std::size_t begin = pos;
    while (pos < line.size() && !IsSpace(line[pos])) ++pos;
    if (pos > begin) words.push_back(line.substr(begin, pos - begin));
  }
  return words;
}

template <class T>
T NumberWord(std::string_view word) {
  T value{};
  if (!ParseNumber(word, value)) throw kFsaTextBadNumber;
  return value;
}

int32_t RequiredStateWord(std::string_view word, int32_t nstates) {
  return StateNumber(NumberWord<int64_t>(word), nstates);
}

// The least number of bytes the writer spends on a state ("N i p\n").
constexpr std::size_t kStrictBytesPerState = 6;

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

FSAPtr ReadCompiledAutomaton(std::string_view text) {
  // The complete lines (each ended by a line feed); text after the last
  // line feed is a line that was cut, and is never read.
  std::vector<std::string_view> lines;
  std::size_t pos = 0;
  for (std::size_t end; (end = text.find('\n', pos)) != std::string_view::npos; pos = end + 1)
    lines.push_back(text.substr(pos, end - pos));
  const bool cutLine = pos < text.size();
  std::size_t at = 0;
  auto next = [&]() {
    if (at >= lines.size()) throw kFsaTextNoEnd;
    return LineWords(lines[at++]);
  };

  std::vector<std::string_view> w = next();
  if (w.empty() || w[0] != "FSA") throw kFsaTextNoHeader;
  if (w.size() != 2) throw kFsaTextBadLine;
  const int64_t n = NumberWord<int64_t>(w[1]);
  if (n < 0 || n > std::numeric_limits<int32_t>::max()) throw kFsaTextBadNumber;
  if (static_cast<uint64_t>(n) > text.size() / kStrictBytesPerState + 1) throw kFsaTextBadStateCount;
  auto fsa = std::make_unique<FSA>(0);
  fsa->reset(static_cast<int>(n));  // throws kFsaTooLarge above the state limit

  int64_t runs = 0;
  int32_t state = -1;  // the state whose L lines may follow
  int last = -1;       // the highest byte of its last run
  for (;;) {
    w = next();
    if (w.empty()) throw kFsaTextBadLine;
    if (w[0] == "N") {
      if (w.size() != 3) throw kFsaTextBadLine;
      const int32_t s = RequiredStateWord(w[1], fsa->nstates());
      if (s != state + 1) throw kFsaTextOutOfOrder;
      const int64_t pol = NumberWord<int64_t>(w[2]);
      if (pol < std::numeric_limits<int32_t>::min() || pol > std::numeric_limits<uint32_t>::max())
        throw kFsaTextBadPolarity;
      fsa->setpolarity(s, static_cast<uint32_t>(pol));
      state = s;
      last = -1;
    } else if (w[0] == "L") {
      if (w.size() != 4) throw kFsaTextBadLine;
      const int32_t from = RequiredStateWord(w[1], fsa->nstates());
      const int32_t to = RequiredStateWord(w[2], fsa->nstates());
      int lo = 0, hi = 0;
      ParseRange(w[3], lo, hi);
      if (from != state || lo <= last) throw kFsaTextOutOfOrder;
      fsa->addrange(from, to, static_cast<unsigned char>(lo), static_cast<unsigned char>(hi));
      last = hi;
      ++runs;
    } else if (w[0] == "B" || w[0] == "END") {
      break;
    } else {
      throw kFsaTextBadLine;
    }
  }
  if (state + 1 != fsa->nstates()) throw kFsaTextMissingStates;
  if (w[0] == "B") {
    if (w.size() != 1 + kTokenCodes) throw kFsaTextBadLine;
    for (int code = 0; code < kTokenCodes; ++code) {
      const int64_t count = NumberWord<int64_t>(w[static_cast<size_t>(code) + 1]);
      if (count < 0 || count > std::numeric_limits<int32_t>::max()) throw kFsaTextBadBackup;
      fsa->backup(code, static_cast<int32_t>(count));
    }
    w = next();
    if (w.empty()) throw kFsaTextBadLine;
  }
  if (w[0] != "END") throw kFsaTextOutOfOrder;
  if (w.size() != 2) throw kFsaTextBadLine;
  if (NumberWord<int64_t>(w[1]) != runs) throw kFsaTextBadEnd;
  // The END line was followed by its line feed; nothing may come after it.
  if (at != lines.size() || cutLine) throw kFsaTextAfterEnd;
  return fsa;
}
