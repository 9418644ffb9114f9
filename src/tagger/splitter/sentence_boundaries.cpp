// The boundary step: sentence-start and sentence-end bits from period types,
// lexicon punctuation and capitalisation decisions; sentences nested in
// brackets and quotes start after their opening mark.
#include <cstring>

#include "tagger/splitter/sentence_splitter.h"

using namespace splitter_category;

namespace {

// The opening partner of a closing mark; "" for "}", which closes without
// one; null for a token that is no closing mark.
const char* opening_of(const TToken& t) {
  static constexpr const char* kPairs[][2] = {
      {")", "("}, {"]", "["}, {">", "<"}, {"''", "``"}, {"\"", "\""}, {"}", ""},
  };
  for (const auto& pair : kPairs)
    if (t == pair[0]) return pair[1];
  return nullptr;
}

bool ends_sentence(const TToken& t) {
  PeriodType p = t.period_type();
  return p == PeriodType::FullStop || p == PeriodType::AbbrevAndEnd;
}

}  // namespace

void SentenceSplitter::boundary_step() {
  using namespace token_flags;
  const int n = size();
  for (int i = 0; i < n; ++i) {
    TToken& t = *tokens_[static_cast<size_t>(i)];
    if (i == 0) t.set_bits(kSentenceStart);
    const TToken* prev = token(i - 1);
    if (prev && prev->has(kSentenceEnd) && (starts(kSentStartPunct, i) || t.is_capital_word()))
      t.set_bits(kSentenceStart);
    if (starts(kSentStartPunct, i)) {
      int after = i;
      while (after < n && starts(kSentStartPunct, after)) ++after;
      const TToken* next = token(after);
      if (next && next->is_capital_word() && next->caps_decision() == CapsDecision::OrdinaryWord &&
          !next->uninformative_caps()) {
        t.set_bits(kSentenceStart);
        i = after - 1;
        continue;
      }
    }
    if (!ends_sentence(t)) {
      if (i == n - 1) {
        t.set_bits(kSentenceEnd);
      } else if (starts(kSentenceEnders, i)) {
        int j = i + 1;
        while (j < n && starts(kSentStartPunct, j)) ++j;
        const TToken* next = token(j);
        if (next && next->is_capital_word() && next->caps_decision() == CapsDecision::OrdinaryWord)
          t.set_bits(kSentenceEnd);
      }
      continue;
    }
    int last = i;
    while (last + 1 < n && ends_sentence(*tokens_[static_cast<size_t>(last + 1)])) ++last;
    while (last + 1 < n && starts(kSentEndPunct, last + 1)) ++last;
    TToken& end = *tokens_[static_cast<size_t>(last)];
    end.set_bits(kSentenceEnd);
    if (const char* opening = opening_of(end); opening && *opening) {
      for (int j = last - 1; j >= 0; --j) {
        const TToken& u = *tokens_[static_cast<size_t>(j)];
        if (u == opening) {
          TToken* first = token(j + 1);
          if (first && first->is_capital_word()) first->set_bits(kSentenceStart);
          break;
        }
        if (u.has(kSentenceStart)) break;
      }
    }
    i = last;
  }
}

void SentenceSplitter::mark_sentence_boundaries(TokenList& paragraph) {
  set_paragraph(paragraph);
  boundary_step();
}

void SentenceSplitter::fix_tagged_periods(TokenList& paragraph) {
  for (auto it = paragraph.begin(); it != paragraph.end(); ++it) {
    auto next = it;
    ++next;
    if (next == paragraph.end()) break;
    if (it->tag() && std::strcmp(it->tag(), "*") == 0 && next->has(token_flags::kCapitalsContext)) it->set_tag("A");
  }
}
