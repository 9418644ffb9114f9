// The boundary step: sentence-start and sentence-end bits from period types,
// lexicon punctuation and capitalisation decisions; sentences nested in
// brackets and quotes start after their opening mark.
#include <cstring>
#include <iterator>
#include <set>
#include <string_view>
#include <vector>

#include "tagger/splitter/sentence_splitter.h"

using namespace splitter_category;

namespace {

// Opening marks and the closing marks that end at them; "}" closes without
// a partner.
constexpr const char* kOpenings[] = {"(", "[", "<", "``", "\""};
constexpr const char* kClosings[] = {")", "]", ">", "''", "\""};
constexpr int kKinds = 5;

// The kind of a closing mark, -1 for "}" and -2 for a token that closes nothing.
int closing_kind(std::string_view text) {
  for (int k = 0; k < kKinds; ++k)
    if (text == kClosings[k]) return k;
  return text == "}" ? -1 : -2;
}

bool ends_sentence(const TToken& t) {
  PeriodType p = t.period_type();
  return p == PeriodType::FullStop || p == PeriodType::AbbrevAndEnd;
}

}  // namespace

// The walk back from a closing mark to its opening mark, without passing a
// sentence start, is answered from the last opening of each kind before a
// position and the set of sentence starts, so that long paragraphs of
// closing marks cost no more than short ones.
void SentenceSplitter::boundary_step() {
  using namespace token_flags;
  const int n = size();
  // Made when the first closing mark ends a sentence: the last opening of
  // each kind before every position, and the sentence starts so far.
  bool walk_tables = false;
  std::vector<int> last_opening[kKinds];
  std::set<int> starts_at;
  auto make_walk_tables = [&] {
    walk_tables = true;
    for (int k = 0; k < kKinds; ++k) last_opening[k].assign(static_cast<size_t>(n) + 1, -1);
    for (int j = 0; j < n; ++j) {
      for (int k = 0; k < kKinds; ++k) last_opening[k][static_cast<size_t>(j) + 1] = last_opening[k][static_cast<size_t>(j)];
      for (int k = 0; k < kKinds; ++k)
        if (text_is(j, kOpenings[k])) last_opening[k][static_cast<size_t>(j) + 1] = j;
      if (tokens_[static_cast<size_t>(j)]->has(kSentenceStart)) starts_at.insert(j);
    }
  };
  // The end of the run of "sent_start_punct" tokens from each position.
  std::vector<int> start_punct_end(static_cast<size_t>(n) + 1, n);
  for (int j = n - 1; j >= 0; --j)
    start_punct_end[static_cast<size_t>(j)] = starts(kSentStartPunct, j) ? start_punct_end[static_cast<size_t>(j) + 1] : j;
  auto start = [&](int j) {
    tokens_[static_cast<size_t>(j)]->set_bits(kSentenceStart);
    if (walk_tables) starts_at.insert(j);
  };

  for (int i = 0; i < n; ++i) {
    TToken& t = *tokens_[static_cast<size_t>(i)];
    if (i == 0) start(i);
    const TToken* prev = token(i - 1);
    if (prev && prev->has(kSentenceEnd) && (starts(kSentStartPunct, i) || t.is_capital_word())) start(i);
    if (starts(kSentStartPunct, i)) {
      const int after = start_punct_end[static_cast<size_t>(i)];
      const TToken* next = token(after);
      if (next && next->is_capital_word() && next->caps_decision() == CapsDecision::OrdinaryWord &&
          !next->uninformative_caps()) {
        start(i);
        i = after - 1;
        continue;
      }
    }
    if (!ends_sentence(t)) {
      if (i == n - 1) {
        t.set_bits(kSentenceEnd);
      } else if (starts(kSentenceEnders, i)) {
        const TToken* next = token(start_punct_end[static_cast<size_t>(i) + 1]);
        if (next && next->is_capital_word() && next->caps_decision() == CapsDecision::OrdinaryWord)
          t.set_bits(kSentenceEnd);
      }
      continue;
    }
    int last = i;
    while (last + 1 < n && ends_sentence(*tokens_[static_cast<size_t>(last + 1)])) ++last;
    while (last + 1 < n && starts(kSentEndPunct, last + 1)) ++last;
    tokens_[static_cast<size_t>(last)]->set_bits(kSentenceEnd);
    const int kind = closing_kind(texts_[static_cast<size_t>(last)]);
    if (kind >= 0) {
      if (!walk_tables) make_walk_tables();
      // Walking back from last - 1, an opening mark is met before a start
      // when the last opening lies at or after the last start.
      const int opening = last_opening[kind][static_cast<size_t>(last)];
      auto below = starts_at.lower_bound(last);
      const int last_start = below == starts_at.begin() ? -1 : *std::prev(below);
      if (opening >= 0 && opening >= last_start) {
        TToken* first = token(opening + 1);
        if (first && first->is_capital_word()) start(opening + 1);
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
