// Abbreviation detection: candidates from the lexicon, from the shape of the
// word and from its neighbours, and the two passes that count candidates in
// the document statistics and then decide them.
#include <cstring>

#include "tagger/splitter/sentence_splitter.h"

using namespace splitter_category;

namespace {

// A null token gives false here and in the helpers below, so callers can pass a neighbour beyond
// either end of the text unchecked.
bool capitalised_or_all_caps(const TToken* t) {
  if (!t) return false;
  CaseClass c = t->case_class();
  return c == CaseClass::Capitalised || c == CaseClass::AllCaps;
}

bool capital_word(const TToken* t) { return t && t->is_capital_word(); }

bool one_letter_word(const TToken* t) { return t && t->is_word() && t->text_length() == 1; }

bool glued(const TToken* t) { return t && !t->has_white_space(); }

// Chains of single letters joined by periods longer than this (32 letters)
// are no abbreviation: a candidate of that many tokens would be counted in
// the statistics at every one of its letters.
constexpr int kLongestLetterChain = 63;

}  // namespace

// Fills both tables from the last token backwards, so each entry builds on those after it and
// later look-ups need no walk. The two extra elements let an index of i + 2 stay valid for the
// last token.
void SentenceSplitter::prepare_walks() {
  const size_t n = tokens_.size();
  glued_number_ahead_.assign(n + 2, -1);
  letter_chain_.assign(n + 2, 0);
  for (size_t j = n; j-- > 0;) {
    const TToken* t = tokens_[j];
    const bool is_glued = !t->has_white_space();
    // 1 when an unbroken run of glued tokens starting at j reaches a number, else -1. In "No.-12"
    // the "-" takes over the 1 of "12"; in "No. -12" the space before "-" gives -1.
    glued_number_ahead_[j] = !is_glued ? -1 : t->is_number() ? 1 : glued_number_ahead_[j + 1];
    if (one_letter_word(t)) {
      const int i = static_cast<int>(j);
      const bool goes_on = text_is(i + 1, ".") && glued(token(i + 1)) && one_letter_word(token(i + 2)) &&
                           glued(token(i + 2));
      // Counts tokens, both letters and the periods between them, but not a final period. For
      // "U.S.A" the entries are 1 at A, 3 at S and 5 at U.
      letter_chain_[j] = goes_on ? 2 + letter_chain_[j + 2] : 1;
    }
  }
}

// A statistics entry decides only when a period follows it, so positions
// with no period within reach of the longest entry need no look-up.
bool SentenceSplitter::period_within(int first, int n) const {
  for (int j = first; j < first + n && in_range(j); ++j)
    if (text_is(j, ".")) return true;
  return false;
}

// A word glued to the next word is rejected as part of a longer form, except before "'s".
// Capitalised words pass up to three characters, unknown words of any case up to four.
bool SentenceSplitter::short_word_candidate(int i) const {
  const TToken* t = token(i);
  if (!t) return false;
  const TToken* next = token(i + 1);
  if (next && !(next->has_white_space() || !next->is_word() || *next == "'s")) return false;
  if (!t->is_word()) return false;
  const size_t len = t->text_length();
  return (len < 4 && capitalised_or_all_caps(t)) || (len < 5 && !t->is_known());
}

// Returns the candidate's length in tokens when positive, 0 when the word itself decides nothing,
// and -1 when it is ruled out. The 0 lets find_abbreviation go on to the neighbours, while -1
// stops it there.
int SentenceSplitter::lexical_candidate(int i) const {
  const TToken* t = token(i);
  if (!t) return 0;
  if (starts(kAbbreviation, i)) return 1;
  // Taken as an abbreviation only after a number, as in "5 in"; any other use is ruled out rather
  // than left open.
  if (text_is(i, "in")) {
    const TToken* prev = token(i - 1);
    return prev && prev->is_number() ? 1 : -1;
  }
  if (text_is(i, "no") || text_is(i, "No") || text_is(i, "NO")) {
    if (!text_is(i + 1, ".")) return -1;
    const TToken* after = token(i + 2);
    if (after && !after->is_capital_word() && !is_punct_entry(i + 2)) return 1;
    // Numbered forms glued to the period (No.5, No.-12).
    return glued_number_ahead_[static_cast<size_t>(i + 2)];
  }
  if (!t->is_word() && !t->is_mixed()) return 0;
  if (one_letter_word(t)) {
    // Chains of single letters joined by periods: U.S, U.S.A, e.g
    const int chain = letter_chain_[static_cast<size_t>(i)];
    if (chain > kLongestLetterChain) return 0;
    if (chain > 1) return chain;
    // Any other single letter before a period is accepted at once. "I" is also an ordinary word
    // that can end a sentence, so it needs support from its neighbours.
    if (!text_is(i, "I")) return text_is(i + 1, ".") ? 1 : 0;
    if (text_is(i + 1, ".")) {
      const TToken* after = token(i + 2);
      if (capitalised_or_all_caps(after)) return 1;
      if (after && after->abbrev_state() != AbbrevState::None) return 1;
    }
    const TToken* prev = token(i - 1);
    if (one_letter_word(prev) && capitalised_or_all_caps(prev) && text_is(i - 2, ".")) return 1;
    return 0;
  }
  const std::string_view text(t->text(), t->text_length());
  if (WordShapes::matches(WordShapes::kLettersWithPeriods, text)) return 1;
  // These words count only if they also match kNoVowels. Otherwise the result is 0, not -1, so
  // context can still make them candidates.
  if (WordShapes::matches(WordShapes::kCapitalsThenLower, text) || t->has(token_flags::kCapitalsContext))
    return WordShapes::matches(WordShapes::kNoVowels, text) ? 1 : 0;
  return 0;
}

SentenceSplitter::Candidate SentenceSplitter::find_abbreviation(int i) const {
  Candidate c;
  const int lexical = lexical_candidate(i);
  if (lexical > 0) {
    c.length = lexical;
    // The period is looked for after the whole candidate: for "U.S.A." the length is 5 and the
    // period is at i + 5.
    c.context = text_is(i + lexical, ".") ? kContextKnownWithPeriod : kContextKnownNoPeriod;
    return c;
  }
  if (lexical < 0) {
    c.length = -1;
    return c;
  }
  const TToken* t = token(i);
  if (short_word_candidate(i)) {
    const TToken* after = token(i + 1);
    if (!after) return c;
    if (text_is(i + 1, ".")) {
      int j = i + 2;
      while (in_range(j) && is_punct_entry(j)) ++j;
      const TToken* first = token(j);
      if (!first) {
        c.context = kContextParagraphEnd;
      } else if (first->is_capital_word()) {
        c.context = kContextPeriodCapital;
      } else if (first->is_number() &&
                 (text_is(j + 1, ".") || text_is(j + 1, ")") || text_is(j + 1, "-") || text_is(j + 1, "--"))) {
        c.context = kContextPeriodCapital;
      } else {
        c.context = kContextPeriodLower;
      }
      c.length = 1;
      return c;
    }
    if (capitalised_or_all_caps(after)) {
      // A capital after the word without a period is neutral: the first pass counts this context
      // neither as good nor as bad evidence.
      c.context = kContextBeforeCapital;
    } else if (after->case_class() == CaseClass::Lower || after->is_number() || *after == "," ||
               is_punct_entry(i + 1)) {
      c.context = kContextBeforeWord;
    } else {
      return c;
    }
    c.length = 1;
    return c;
  }
  // Longer or known words are weaker candidates, so they need both this shape and a period
  // directly followed by a lower-case word or a comma. Without that no context is set.
  const bool shape = capital_word(t) || (t->text_length() < 5 && !starts(kSureSentenceStarters, i));
  const TToken* after = token(i + 2);
  if (shape && text_is(i + 1, ".") && after && (after->case_class() == CaseClass::Lower || *after == ",")) {
    c.context = kContextPeriodLower;
    c.length = 1;
  }
  return c;
}

// Tells whether the period after token last is glued to a following lower-case token, as in
// "example.com", and so does not close an abbreviation. "'s" is exempt, so "Inc.'s" still can.
// last is the candidate's final token, not the period.
bool SentenceSplitter::attached_period(int last) const {
  if (!text_is(last + 1, ".")) return false;
  const TToken* after = token(last + 2);
  return after && !after->has_white_space() && after->case_class() == CaseClass::Lower && *after != "'s";
}

// Gives every token but the last the inner state and the last one the end state, so a single token
// gets only the end state. The following period is not touched. Returns the last marked index,
// which callers use to move on, or i when nothing was marked.
int SentenceSplitter::mark_abbreviation(int i, int n, bool yes) {
  if (n <= 0 || !in_range(i)) return i;
  int last = i;
  for (int k = 0; k < n && in_range(i + k); ++k) {
    last = i + k;
    tokens_[static_cast<size_t>(last)]->set_abbrev_state(yes ? AbbrevState::Inner : AbbrevState::RejectedInner);
  }
  tokens_[static_cast<size_t>(last)]->set_abbrev_state(yes ? AbbrevState::End : AbbrevState::RejectedEnd);
  return last;
}

// Marks at once only the known abbreviations followed by a period. All good and bad evidence is
// counted, for the final second pass to weigh when a word's own context is unclear.
void SentenceSplitter::abbreviations_first_pass() {
  using namespace statistics_category;
  constexpr unsigned kGood = kContextKnownWithPeriod | kContextPeriodLower;
  constexpr unsigned kBad = kContextKnownNoPeriod | kContextBeforeWord;
  for (int i = 0; i < size();) {
    const Candidate c = find_abbreviation(i);
    if ((c.context & kContextKnownWithPeriod) && !attached_period(i + c.length - 1))
      mark_abbreviation(i, c.length, true);
    const TToken* prev = token(i - 1);
    if (prev && (prev->is_word() || prev->is_number() || prev->is_alphanumeric() || prev->is_mixed())) {
      // The entry starts one token earlier and is one longer, so the same word can be judged
      // differently after different predecessors.
      if (c.context & kGood) statistics_.add(tokens_, i - 1, c.length + 1, kGoodAbbrBigram);
      if (c.context & kBad) statistics_.add(tokens_, i - 1, c.length + 1, kBadAbbrBigram);
    }
    if (c.context & kGood) statistics_.add(tokens_, i, c.length, kGoodAbbr);
    if (c.context & kBad) {
      statistics_.add(tokens_, i, c.length, kBadAbbr);
      // After bad evidence the walk moves one token, so the later letters of a chain are examined
      // too. Otherwise it passes the candidate and the token after it: "U.S.A." at 0 has length 5
      // and the walk goes on at 6.
      ++i;
    } else {
      i += c.length > 0 ? c.length + 1 : 1;
    }
  }
}

// Known abbreviations with a period are settled first, then the statistics decide in the final
// pass only, and the word's own context is used where they give no verdict.
void SentenceSplitter::abbreviations_second_pass(bool final_pass) {
  using namespace statistics_category;
  for (int i = 0; i < size();) {
    const Candidate c = find_abbreviation(i);
    if (c.length > 0 && (c.context & kContextKnownWithPeriod) && !attached_period(i + c.length - 1)) {
      i = mark_abbreviation(i, c.length, true) + 1;
      continue;
    }
    int last = -1;  // last token decided here
    if (final_pass && period_within(i + 1, statistics_.longest())) {
      int length = 0, good = 0, bad = 0, good_bigram = 0, bad_bigram = 0;
      for (const DocumentStatistics::Match& m : statistics_.lookup(tokens_, i)) {
        const bool abbreviation_category = m.category == kGoodAbbr || m.category == kBadAbbr ||
                                           m.category == kGoodAbbrBigram || m.category == kBadAbbrBigram;
        // Only the longest matching entries count, whatever order they come in: shorter ones are
        // skipped and a longer one resets the sums. With matches of lengths 1 and 2, the counts of
        // length 1 are dropped.
        if (!abbreviation_category || m.length < length) continue;
        if (m.length > length) {
          length = m.length;
          good = bad = good_bigram = bad_bigram = 0;
        }
        if (m.category == kGoodAbbr) good += m.count;
        else if (m.category == kBadAbbr) bad += m.count;
        else if (m.category == kGoodAbbrBigram) good_bigram += m.count;
        else if (m.category == kBadAbbrBigram) bad_bigram += m.count;
      }
      if (length > 0 && text_is(i + length, ".") && !attached_period(i + length - 1)) {
        // Pair evidence outranks that of the word alone. In a pair token i is only the preceding
        // word, so marking starts at i + 1 with one token fewer. A tie falls through to the single
        // counts, and a second tie decides nothing.
        if (good_bigram > bad_bigram) {
          last = mark_abbreviation(i + 1, length - 1, true);
        } else if (bad_bigram > good_bigram) {
          last = mark_abbreviation(i + 1, length - 1, false);
        } else if (c.length != -1 && bad > good) {
          last = mark_abbreviation(i, length, false);
        } else if (c.length != -1 && good > bad) {
          last = mark_abbreviation(i, length, true);
        }
      }
    }
    if (last < 0 && c.context && !attached_period(i)) {
      // A capital after the period fits both an abbreviation and a sentence end, so the token only
      // gets a provisional state and last stays -1.
      if (c.context & kContextPeriodCapital) tokens_[static_cast<size_t>(i)]->set_abbrev_state(AbbrevState::LowerCandidate);
      if (c.context & kContextPeriodLower) last = mark_abbreviation(i, c.length, true);
    }
    // Resumes after the tokens just decided, so their states are not overwritten by a later start
    // inside them. With no decision last is -1 and the walk moves one token.
    i = last >= i ? last + 1 : i + 1;
  }
}
