// TrigramPosEnhansedForNNP: a trigram tagger that lets the splitter's
// decision about a capitalised word in a sentence-initial or similar
// position (proper name "W" or ordinary word "w") push the capital tags up
// or down.  For such a word with an evidence code, the capital tags are
// weighted q and all other tags 1 - q, where q is 0.999 for "W" and 0.001
// for "w", or 0.5 either way when the evidence is the ambiguity class
// ("AC").
#pragma once

#include <vector>

#include "tagger/pos/trigram_pos.h"

class TrigramPosEnhansedForNNP : public virtual TrigramPos {
 public:
  TrigramPosEnhansedForNNP(const char* transition_file, const char* observation_file, const LexSystem& lex);
  TrigramPosEnhansedForNNP(const TaggerModels& models, const LexSystem& lex);

  const float* adjust_capitals(const Vector<char*>& features, const TToken& token, const float* v) override;

 private:
  std::vector<float> adjusted_;
};
