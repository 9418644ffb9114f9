// The pattern step: token codes, the window string around each ".", "!" and
// "?" token, and the period type the first matching pattern gives it.
#include "tagger/splitter/sentence_splitter.h"

using namespace splitter_category;

namespace {

// Fills the place of a missing counted token. Patterns 3, 5 and 10 read it after the mark as the
// end of the text, and pattern 18 reads it on the left as the beginning.
constexpr const char* kPlaceholder = "<<_ ___>>";
constexpr int kCountedEachSide = 2;
// A window looks at most this many tokens on each side. Only long runs of
// punctuation (which do not count) or of inner abbreviation parts reach it;
// it keeps windows short and the work per mark bounded however long the
// paragraph.
constexpr int kLookedAtEachSide = 64;

}  // namespace

// Writes one token as text plus three class letters. With own_texts the real text is written,
// otherwise its representative, which is the form pattern_step matches on.
void SentenceSplitter::append_code(std::string& out, int i, bool own_texts) const {
  const TToken& t = *tokens_[static_cast<size_t>(i)];
  char word_class;
  switch (t.case_class()) {
    case CaseClass::Lower: word_class = 'w'; break;
    case CaseClass::Capitalised:
    case CaseClass::AllCaps:
    case CaseClass::MixedCase: word_class = 'W'; break;
    default:
      // The first test that holds wins, so a number stays 'N' even if the lexicon also lists it as
      // punctuation.
      if (t.is_number()) word_class = 'N';
      else if (t.is_alphanumeric()) word_class = 'n';
      else if (starts(kSentEndPunct, i)) word_class = 'e';
      else if (starts(kSentStartPunct, i)) word_class = 's';
      else if (starts(kSentenceEnders, i)) word_class = 'E';
      else if (t.is_punctuation()) word_class = 'p';
      else if (t.is_mixed()) word_class = 'M';
      else word_class = '_';
  }
  char abbrev;
  switch (t.abbrev_state()) {
    case AbbrevState::End: abbrev = 'A'; break;
    case AbbrevState::Inner: abbrev = '+'; break;
    case AbbrevState::LowerCandidate: abbrev = 'a'; break;
    case AbbrevState::None:
    // A rejected abbreviation is written like an ordinary word, so patterns asking for 'T' accept
    // both.
    case AbbrevState::RejectedEnd:
    case AbbrevState::RejectedInner: abbrev = 'T'; break;
    default: abbrev = '_';
  }
  char caps = '_';
  switch (t.caps_decision()) {
    case CapsDecision::ProperName: caps = 'P'; break;
    case CapsDecision::OrdinaryWord: caps = 'c'; break;
    default:
      // An undecided abbreviation keeps '_', so it cannot satisfy the "W.[cS]" of patterns 9 and
      // 11 merely by being a known sentence starter.
      if (abbrev != 'A') {
        if (starts(kSureSentenceStarters, i)) caps = 'S';
        else if (t.is_known()) caps = 'K';
      }
  }
  const std::string_view text = texts_[static_cast<size_t>(i)];
  if (own_texts) {
    out += "<<";
    out += text;
    out += ' ';
    out += word_class;
    out += abbrev;
    out += caps;
    out += ">>";
    return;
  }
  // Representatives are at most four bytes: the code fits a small buffer.
  const std::string_view rep = BoundaryPatterns::representative(text.data(), text.size());
  // The longest code takes 12 of the 16 bytes: 2 for "<<", 4 for "a, b", 1 blank, 3 letters and 2
  // for ">>". A longer representative needs a larger buffer.
  char code[16] = {'<', '<'};
  size_t n = 2;
  for (char c : rep) code[n++] = c;
  code[n++] = ' ';
  code[n++] = word_class;
  code[n++] = abbrev;
  code[n++] = caps;
  code[n++] = '>';
  code[n++] = '>';
  out.append(code, n);
}

// Enders and opening or closing punctuation are written into the window but use up none of the two
// places, so quotes and brackets cannot push the neighbouring words out.
bool SentenceSplitter::counts_in_window(int j) const {
  return !starts(kSentEndPunct, j) && !starts(kSentStartPunct, j) && !starts(kSentenceEnders, j);
}

void SentenceSplitter::build_window(int i, bool own_texts, std::string& window) const {
  window.clear();
  // Left part: walk back to two counted tokens, then write them in order.
  int counted = 0, from = i;
  // Every token passed moves the start back, but only counted ones bring the loop to its end. With
  // one uncounted token between two words, the window starts at the farther word and holds all
  // three.
  for (int j = i - 1; j >= 0 && j >= i - kLookedAtEachSide && counted < kCountedEachSide; --j) {
    from = j;
    if (tokens_[static_cast<size_t>(j)]->abbrev_state() != AbbrevState::Inner && counts_in_window(j)) ++counted;
  }
  // Left placeholders go in before the tokens and right ones after them, so they always lie at the
  // outer edges. At the first token of a paragraph both stand directly before the mark.
  for (int k = counted; k < kCountedEachSide; ++k) window += kPlaceholder;
  for (int j = from; j < i; ++j) {
    const TToken& t = *tokens_[static_cast<size_t>(j)];
    if (t.abbrev_state() == AbbrevState::Inner) continue;
    // The flag tells of white space in front of a token, so the blank must precede its code; GAP
    // and "[ ]" in the patterns depend on that.
    if (t.has_white_space()) window += ' ';
    append_code(window, j, own_texts);
  }
  const TToken& mark = *tokens_[static_cast<size_t>(i)];
  if (mark.has_white_space()) window += ' ';
  window += "<@";
  if (mark.text()) window.append(mark.text(), mark.text_length());
  window += "@>";
  counted = 0;
  for (int j = i + 1; j < size() && j <= i + kLookedAtEachSide && counted < kCountedEachSide; ++j) {
    const TToken& t = *tokens_[static_cast<size_t>(j)];
    if (t.abbrev_state() == AbbrevState::Inner) continue;
    if (t.has_white_space()) window += ' ';
    append_code(window, j, own_texts);
    if (counts_in_window(j)) ++counted;
  }
  for (int k = counted; k < kCountedEachSide; ++k) window += kPlaceholder;
}

std::string SentenceSplitter::window_string(int i, bool own_texts) const {
  std::string window;
  build_window(i, own_texts, window);
  return window;
}

// Looks at the tokens from mark - 2 back to mark - 6, leaving out the one right before the mark.
// Running off the beginning counts as a sentence start, so the answer is true for any mark up to
// index 5.
bool SentenceSplitter::near_sentence_start(int mark) const {
  constexpr uint32_t kEnds = token_flags::kFullStop | token_flags::kAbbrevSentenceEnd;
  constexpr int kSteps = 5;
  for (int step = 1; step <= kSteps; ++step) {
    const int j = mark - 1 - step;
    if (j < 0) return true;
    if (tokens_[static_cast<size_t>(j)]->has(kEnds)) return true;
  }
  return false;
}

// Goes from left to right because near_sentence_start reads the sentence ends already set on
// earlier tokens.
void SentenceSplitter::pattern_step() {
  for (int i = 0; i < size(); ++i) {
    if (!text_is(i, ".") && !text_is(i, "!") && !text_is(i, "?")) continue;
    TToken& t = *tokens_[static_cast<size_t>(i)];
    build_window(i, false, window_);
    const int pattern = patterns_.first_match(window_);
    if (pattern == 0) continue;
    // Pattern 20 is the last one tried, so dropping its match here passes over no other pattern.
    if (pattern == BoundaryPatterns::kNearStartPattern && !near_sentence_start(i)) continue;
    t.add_period_type(BoundaryPatterns::result_of(pattern));
  }
}
