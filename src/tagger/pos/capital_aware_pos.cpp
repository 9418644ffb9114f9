// The capital-aware trigram tagger (see capital_aware_pos.h).
#include "tagger/pos/capital_aware_pos.h"

#include <cstring>

// The base class adjusts the vector first, and its result is passed on unchanged unless the token
// has both a capitalisation decision and an evidence code. Otherwise the reweighted values go into
// adjusted_, sized once per tag, which the next such call overwrites.
TrigramPosEnhansedForNNP::TrigramPosEnhansedForNNP(const char* transition_file, const char* observation_file,
                                                   const LexSystem& lex)
    : QXPos(transition_file, observation_file, lex),
      TrigramPos(transition_file, observation_file, lex),
      adjusted_(static_cast<size_t>(tag_count_), 0.0f) {}

TrigramPosEnhansedForNNP::TrigramPosEnhansedForNNP(const TaggerModels& models, const LexSystem& lex)
    : QXPos(models, lex), TrigramPos(models, lex), adjusted_(static_cast<size_t>(tag_count_), 0.0f) {}

const float* TrigramPosEnhansedForNNP::adjust_capitals(const Vector<char*>& features, const TToken& token,
                                                       const float* v) {
  const float* base = TrigramPos::adjust_capitals(features, token, v);
  const char* decision = capitalisation_value(token);
  if (!decision) return base;
  const char* evidence = evidence_code(token);
  if (!evidence) return base;

  const float p = std::strcmp(evidence, "AC") == 0 ? 0.5f : 0.999f;
  // For "W" without "AC", a capital tag at 0.2 becomes 0.1998 and another tag at 0.8 becomes
  // 0.0008; the sum is not brought back to 1. With "AC" every value is halved, which leaves the
  // ranking as it was.
  const float q = std::strcmp(decision, "W") == 0 ? p : 1.0f - p;
  for (int t = 0; t < tag_count_; ++t) {
    adjusted_[static_cast<size_t>(t)] = base[t] * (is_capital(t) ? q : 1.0f - q);
  }
  return adjusted_.data();
}
