// InterpolatedTrigramPos: a trigram tagger whose weights are mixed with
// direct (table) models, and InterpolatedTrigramPosEnhansedForNNP, which
// adds the capital-aware weighting and is the tagger that sentag builds.
//
// Transition weight, with n the count of the context in the trigram model
// (-1 read as 1), lambda = 30 / (n + 30) and mu = lambda / 5:
//
//     (1 - lambda) P3 + (lambda - mu) P2 + mu P1
//
// where P3 is the trigram model's probability, P2 the bigram model's
// ("transit-bi", or P3 where it has nothing) and P1 the unigram model's
// ("transit-uni", or P2).  A context never seen gives 0.8 P2 + 0.2 P1.
//
// Observation weight: an unknown all-capitals word in text with case
// information gets weight 1 for the first capital tag only.  Otherwise the
// maximum-entropy ratio R is mixed with the word model's vector D
// ("observ-wrd", or "observ-acap" for an ambiguous capital) as
// 0.9995 D + (1 - 0.9995) R where the model has a vector; periods and the
// parts of abbreviations (that are no ambiguous capitals) never use the
// word models.  All arithmetic is in single precision.
//
// Every direct model is optional; one that is given must be a compiled
// direct model with the tagger's tags (model_loading.h).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tagger/models/direct_model.h"
#include "tagger/pos/capital_aware_pos.h"

// The names of the files of one tagger; an empty name is an absent model.
struct TaggerModelFiles {
  std::string transition;          // trigram transitions (maximum entropy)
  std::string observation;         // observations (maximum entropy)
  std::string bigram;              // "transit-bi"
  std::string unigram;             // "transit-uni"
  std::string word_observation;    // "observ-wrd"
  std::string capital_observation; // "observ-acap"
};

class InterpolatedTrigramPos : public virtual TrigramPos {
 public:
  // Null or empty names are absent models.
  InterpolatedTrigramPos(const char* transition_file, const char* observation_file, const LexSystem& lex,
                         const char* bigram_file, const char* unigram_file, const char* word_file,
                         const char* capital_word_file);
  // Over the models of a tagger built before (shared, not copied).
  InterpolatedTrigramPos(const TaggerModels& models, const LexSystem& lex);
  ~InterpolatedTrigramPos() override;

  // The tagger's models, for more taggers over them.
  TaggerModels models() const;

  const float* transition_vector(const Vector<char*>& features, const TToken& token) override;
  const float* model_observation_vector(const Vector<char*>& features, const TToken& token) override;
  void model_feature_tables(std::vector<HashStruct*>& transition, std::vector<HashStruct*>& observation) override;

  // The interpolation weights of a context count: lambda and mu.
  static float lambda_of(int context_count);
  static float mu_of(float lambda) { return lambda / 5; }
  // The weight of a direct word model's vector.
  static constexpr float kWordModelWeight = 0.9995f;

  const CompiledDirectModel* bigram_model() const { return bigram_.get(); }
  const CompiledDirectModel* unigram_model() const { return unigram_.get(); }
  const CompiledDirectModel* word_model() const { return word_.get(); }
  const CompiledDirectModel* capital_word_model() const { return capital_word_.get(); }

 private:
  void check_tags(const CompiledDirectModel* model, const char* file, const char* transition_file) const;

  std::shared_ptr<CompiledDirectModel> bigram_;
  std::shared_ptr<CompiledDirectModel> unigram_;
  std::shared_ptr<CompiledDirectModel> word_;
  MEmodelCache* trigram_;  // the QXPos transition model
  std::vector<float> observation_result_;
  std::vector<float> transition_result_;
  std::shared_ptr<CompiledDirectModel> capital_word_;
};

class InterpolatedTrigramPosEnhansedForNNP : public TrigramPosEnhansedForNNP, public InterpolatedTrigramPos {
 public:
  InterpolatedTrigramPosEnhansedForNNP(const char* transition_file, const char* observation_file,
                                       const LexSystem& lex, const char* bigram_file, const char* unigram_file,
                                       const char* word_file, const char* capital_word_file);
  InterpolatedTrigramPosEnhansedForNNP(const TaggerModelFiles& files, const LexSystem& lex);
  // Over the models of a tagger built before (shared, not copied).
  InterpolatedTrigramPosEnhansedForNNP(const TaggerModels& models, const LexSystem& lex);

  const float* transition_vector(const Vector<char*>& features, const TToken& token) override {
    return InterpolatedTrigramPos::transition_vector(features, token);
  }
  const float* model_observation_vector(const Vector<char*>& features, const TToken& token) override {
    return InterpolatedTrigramPos::model_observation_vector(features, token);
  }
  const float* adjust_capitals(const Vector<char*>& features, const TToken& token, const float* v) override {
    return TrigramPosEnhansedForNNP::adjust_capitals(features, token, v);
  }
};
