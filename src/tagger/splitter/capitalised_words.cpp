// Capitalised words: the capitals context of a paragraph, capitalised
// sequences and their statistics, and the decision whether a capitalised word
// in a sentence-initial or similar position is a proper name or an ordinary
// word.
#include <cctype>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

#include "tagger/splitter/sentence_splitter.h"

using namespace splitter_category;
using namespace token_flags;

namespace {

bool capitalised_or_all_caps(const TToken* t) {
  if (!t) return false;
  CaseClass c = t->case_class();
  return c == CaseClass::Capitalised || c == CaseClass::AllCaps;
}

bool is_word_number_comma_or_s(const TToken* t) {
  return t && (t->is_word() || t->is_number() || *t == "," || *t == "'s");
}

// A glued token that is not punctuation and not "'s" (the word goes on).
bool glued_continuation(const TToken* t) {
  return t && !t->has_white_space() && !t->is_punctuation() && *t != "'s";
}

bool ends_with_ignoring_case(const TToken& t, const char* ending) {
  const size_t n = std::strlen(ending);
  if (!t.text() || t.text_length() < n) return false;
  const char* tail = t.text() + t.text_length() - n;
  for (size_t k = 0; k < n; ++k)
    if (std::toupper(static_cast<unsigned char>(tail[k])) != std::toupper(static_cast<unsigned char>(ending[k])))
      return false;
  return true;
}

// Closing partner of an opening quote text, or null.
const char* closing_quote_of(std::string_view t) {
  if (t == "``") return "''";
  if (t == "`") return "'";
  if (t == "\"") return "\"";
  return nullptr;
}

}  // namespace

// --- capitals context ---------------------------------------------------------

// Marks the tokens of [first, end) whose capitalisation tells nothing: all of
// them when no word is in lower case (14) or none is in lower case or
// capitalised (15); otherwise runs of all-capitals words (15) and quoted
// sequences of capitalised words, which are titles (14 and 11). Proper names
// already decided keep their informative capital.
void SentenceSplitter::capitals_context(int first, int end) {
  bool any_lower = false, any_lower_or_capitalised = false;
  for (int i = first; i < end; ++i) {
    CaseClass c = tokens_[static_cast<size_t>(i)]->case_class();
    any_lower |= c == CaseClass::Lower;
    any_lower_or_capitalised |= c == CaseClass::Lower || c == CaseClass::Capitalised;
  }
  auto mark = [this](int i, uint32_t bits) {
    TToken& t = *tokens_[static_cast<size_t>(i)];
    if (t.caps_decision() != CapsDecision::ProperName) t.set_bits(bits);
  };
  if (!any_lower_or_capitalised)
    for (int i = first; i < end; ++i) mark(i, kCapitalsContext);
  if (!any_lower)
    for (int i = first; i < end; ++i) mark(i, kNoLowerContext);
  if (!any_lower) return;
  // Runs of two or more all-capitals words.
  for (int i = first; i < end;) {
    int j = i;
    while (j < end && tokens_[static_cast<size_t>(j)]->case_class() == CaseClass::AllCaps) ++j;
    if (j - i >= 2)
      for (int k = i; k < j; ++k) mark(k, kCapitalsContext);
    i = j > i ? j : i + 1;
  }
  // Quoted capitalised sequences: titles.
  for (int i = first; i < end; ++i) {
    const char* closing = closing_quote_of(texts_[static_cast<size_t>(i)]);
    if (!closing) continue;
    const int length = capitalised_sequence_length(i + 1);
    const int close = i + 1 + length;
    if (length == 0 || close >= end || !text_is(close, closing)) continue;
    for (int k = i; k <= close; ++k) mark(k, kNoLowerContext | kTitleWord);
    i = close;
  }
}

// The capitalised-sequence step: once the pattern step has found the full
// stops, the capitals context is worked out again for every stretch between
// them (the full stops themselves belong to no stretch), so that a sentence
// written in capitals inside an ordinary paragraph gets the context too.
void SentenceSplitter::capitals_context_per_stretch() {
  int first = 0;
  for (int i = 0; i < size(); ++i) {
    if (!tokens_[static_cast<size_t>(i)]->has(kFullStop)) continue;
    if (i > first) capitals_context(first, i);
    first = i + 1;
  }
  if (size() > first) capitals_context(first, size());
}

int SentenceSplitter::capitalised_sequence_length(int i) const {
  int length = 0;
  for (int j = i; in_range(j);) {
    const TToken& t = *tokens_[static_cast<size_t>(j)];
    if (capitalised_or_all_caps(&t) && !t.has(kOrdinaryWord) && !starts(kSureSentenceStarters, j)) {
      length = j - i + 1;
      ++j;
    } else if (length > 0 && starts(kCapSeqConnectors, j)) {
      j += lexicon_.length(kCapSeqConnectors, j);
    } else {
      break;
    }
  }
  return length;
}

bool SentenceSplitter::ambiguous_position(int i) const {
  const TToken* t = token(i);
  if (!capitalised_or_all_caps(t)) return false;
  return i == 0 || starts(kSentenceEnders, i - 1) || starts(kSentStartPunct, i - 1) || starts(kSentEndPunct, i - 1) ||
         t->has(kCapitalsContext | kNoLowerContext);
}

// --- statistics -------------------------------------------------------------

// First pass: a capitalised word or sequence where capitalisation is
// informative counts as "nnp-sequence", the whole sequence and (for two or
// more words) every part left when words are left out, connectors trimmed
// from the ends of the parts, so that "John" is known from "John Smith";
// a lower-case word, and a word right after a number, counts as
// "com-sequence".
void SentenceSplitter::sequence_statistics() {
  // The skip test sees the sequence's own texts; each token is looked up once.
  std::vector<std::pair<const char*, bool>> connectors;
  const DocumentStatistics::SkipTest connector = [&connectors](std::string_view word) {
    for (const auto& [text, skippable] : connectors)
      if (text == word.data()) return skippable;
    return false;
  };
  for (int i = 0; i < size();) {
    const TToken& t = *tokens_[static_cast<size_t>(i)];
    const TToken* prev = token(i - 1);
    if (t.is_word() && prev && prev->is_number()) {
      statistics_.add(tokens_, i, 1, statistics_category::kComSequence);
    } else if (t.case_class() == CaseClass::Lower) {
      statistics_.add(tokens_, i, 1, statistics_category::kComSequence);
    } else if (capitalised_or_all_caps(&t) && !ambiguous_position(i) && !t.uninformative_caps()) {
      const int length = capitalised_sequence_length(i);
      if (length > 0) {
        statistics_.add(tokens_, i, length, statistics_category::kNnpSequence);
        if (length >= 2) {
          connectors.clear();
          for (int k = i; k < i + length; ++k) {
            const TToken& u = *tokens_[static_cast<size_t>(k)];
            connectors.emplace_back(u.text(), u.text() && lexicon_.word_has(u.text(), kCapSeqConnectors));
          }
          statistics_.add_parts(tokens_, i, length, statistics_category::kNnpSequence, connector);
        }
        i += length;
        continue;
      }
    }
    ++i;
  }
}

// --- decisions --------------------------------------------------------------

void SentenceSplitter::decide(int w, CapsDecision d, uint32_t evidence_bit) {
  TToken& t = *tokens_[static_cast<size_t>(w)];
  t.set_caps_decision(d);
  t.add_evidence(evidence_bit);
}

int SentenceSplitter::continuation(int w, bool& abbreviated) const {
  abbreviated = false;
  int e = w;
  while (in_range(e + 1) && tokens_[static_cast<size_t>(e)]->abbrev_state() == AbbrevState::Inner) ++e;
  if (tokens_[static_cast<size_t>(e)]->abbrev_state() == AbbrevState::End && text_is(e + 1, ".")) {
    abbreviated = true;
    return in_range(e + 2) ? e + 2 : e + 1;
  }
  return w + 1;
}

// One position of the decision routine; returns after a decision or when the
// word needs none.
bool SentenceSplitter::capitalised_word_step(int w, int c, bool abbreviated, bool final_pass) {
  TToken& t = *tokens_[static_cast<size_t>(w)];
  const TToken* prev = token(w - 1);
  const TToken* prev2 = token(w - 2);
  const TToken* next = token(w + 1);
  const TToken* cont = token(c);

  // 1. Forms such as B52 and AT&T.
  if (t.case_class() == CaseClass::NotWord && !t.is_number() && t.text() &&
      std::isupper(static_cast<unsigned char>(t.text()[0]))) {
    decide(w, CapsDecision::ProperName, evidence::kAC);
    return true;
  }
  // 2. Only words where capitalisation is expected are decided.
  if (t.has(kTitleWord) || !ambiguous_position(w)) return false;
  t.set_ambiguous_capital();

  // 3. After-abbreviation vote.
  int vote = 0;
  if (prev && *prev == "." && prev2 && prev2->abbrev_state() == AbbrevState::End && capitalised_or_all_caps(prev2)) {
    if (glued_continuation(next)) vote = 0;
    else if (t.abbrev_state() != AbbrevState::End && t.abbrev_state() != AbbrevState::Inner &&
             starts(kSureSentenceStarters, w))
      vote = -1;
    else
      vote = 1;
  }
  // 4. Possessive plural: the Joneses' House
  if (prev && *prev == "'" && prev2 && prev2->text_length() > 4 &&
      (prev2->text()[prev2->text_length() - 1] == 's' || prev2->text()[prev2->text_length() - 1] == 'S')) {
    decide(w, CapsDecision::ProperName, evidence::kQB);
    return true;
  }
  // 5. After an opening parenthesis.
  if (prev && *prev == "(") {
    if (abbreviated || (t.text_length() > 1 && cont && *cont == ")")) {
      decide(w, CapsDecision::ProperName, evidence::kQB);
      return true;
    }
    if (is_word_number_comma_or_s(prev2) && (capitalised_or_all_caps(next) || !starts(kSureSentenceStarters, w))) {
      decide(w, CapsDecision::ProperName, evidence::kQB);
      return true;
    }
  }
  // 6. Quotes.
  int kind = 0;
  const char* closing = nullptr;
  if (prev) {
    if (*prev == "``") kind = 2, closing = "''";
    else if (*prev == "\"") kind = 1, closing = "\"";
    else if (*prev == "`") kind = 3, closing = "'";
    else if (*prev == "*") kind = 4, closing = "*";
  }
  bool closed = kind && cont && *cont == closing;
  if (closed) t.set_bits(kQuotedSpeech);
  const TToken* prev3 = token(w - 3);
  const bool speech = (closed && starts(kQuotedSpeechWords, c + 1)) ||
                      (kind && starts(kQuotedSpeechWords, w - 2)) || (kind && prev2 && *prev2 == ",") ||
                      (kind && prev2 && prev2->is_word() && starts(kQuotedSpeechWords, w - 3)) ||
                      (kind && prev2 && *prev2 == ":" && starts(kQuotedSpeechWords, w - 3));
  if (speech) {
    t.set_bits(kQuotedSpeechSecond);
    kind = 0;
    closed = false;
  }
  if (closed && ((prev2 && *prev2 == "." && prev3 && prev3->abbrev_state() == AbbrevState::End) || abbreviated ||
                 is_word_number_comma_or_s(prev2))) {
    decide(w, CapsDecision::ProperName, evidence::kQB);
    return true;
  }
  if (!final_pass) return false;

  // 7. Document statistics.
  int proper_length = 0, common_length = 0, longest = 0;
  for (const DocumentStatistics::Match& m : statistics_.lookup(tokens_, w)) {
    const bool proper = m.category == statistics_category::kNnpSequence;
    if (!proper && m.category != statistics_category::kComSequence) continue;
    if (m.length < longest) continue;
    longest = m.length;
    (proper ? proper_length : common_length) = m.length;
  }
  if (proper_length > common_length && proper_length >= 2) {
    decide(w, CapsDecision::ProperName, evidence::kSS);
    return true;
  }
  if (common_length > proper_length && common_length >= 2) {
    decide(w, CapsDecision::OrdinaryWord, evidence::kSS);
    return true;
  }
  // 8. Sure sentence starters.
  if (starts(kSureSentenceStarters, w) && !glued_continuation(next) && t.abbrev_state() != AbbrevState::End) {
    decide(w, CapsDecision::OrdinaryWord, evidence::kSL);
    return true;
  }
  // 9. Lexicon, statistics of single words, neighbours.
  if (starts(kProperNameSentenceStarters, w)) {
    decide(w, CapsDecision::ProperName, evidence::kSL);
  } else if (proper_length > common_length) {
    decide(w, CapsDecision::ProperName, evidence::kSW);
  } else if (proper_length == common_length) {
    if (proper_length >= 1) {
      int j = w + 1;
      while (in_range(j) && (starts(kCapSeqConnectors, j) || starts(kCapSeqInternals, j))) ++j;
      if (capitalised_or_all_caps(token(j))) {
        decide(w, CapsDecision::ProperName, evidence::kPC);
        return true;
      }
    } else if (cont && (*cont == "and" || *cont == "And" || *cont == "AND") && capitalised_or_all_caps(token(c + 1)) &&
               t != "I") {
      const TToken* partner = token(c + 1);
      if (!ambiguous_position(c + 1) || partner->caps_decision() == CapsDecision::ProperName) {
        decide(w, CapsDecision::ProperName, evidence::kPC);
        statistics_.add(tokens_, w, 1, statistics_category::kNnpSequence);
        return true;
      }
    }
    if (vote == 1) decide(w, CapsDecision::ProperName, evidence::kAC);
  } else {
    decide(w, CapsDecision::OrdinaryWord, evidence::kSW);
  }
  return true;
}

void SentenceSplitter::capitalised_words(bool final_pass) {
  for (int w = 0; w < size();) {
    bool abbreviated = false;
    const int next = continuation(w, abbreviated);
    capitalised_word_step(w, next, abbreviated, final_pass);
    w = next > w ? next : w + 1;
  }
  if (final_pass) {
    for (TToken* t : tokens_) {
      if (!t->is_ambiguous_capital() || t->has(kProperName | kOrdinaryWord)) continue;
      if (t->text() && std::strchr(t->text(), '-')) continue;
      if (ends_with_ignoring_case(*t, "ing") || ends_with_ignoring_case(*t, "in'") || t->is_known()) continue;
      t->set_caps_decision(CapsDecision::ProperName);
      t->add_evidence(evidence::kLL);
    }
  }
  for (TToken* t : tokens_)
    if (t->has(kAbbrevLowerCandidate) && t->has(kOrdinaryWord)) t->clear_bits(kAbbrevLowerCandidate);
}
