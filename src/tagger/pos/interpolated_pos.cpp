// Trigram taggers with interpolated weights (see interpolated_pos.h).
#include "tagger/pos/interpolated_pos.h"

#include <algorithm>

#include "tagger/pos/model_loading.h"
#include "tagger/pos/pos_message.h"

namespace {

// Transition scores mix trigram, bigram and unigram answers, weighted by how often the trigram
// context was seen; observation scores mix a word model's answer with the ratios of the
// observation model. The extra models are optional, and a missing model or answer falls back to a
// remaining one. Mixed vectors are written to two member buffers that later calls reuse. The last
// class joins this mixing with the capital adjustment over one shared base.
const char* name_or_null(const std::string& s) { return s.empty() ? nullptr : s.c_str(); }

}  // namespace

InterpolatedTrigramPos::InterpolatedTrigramPos(const char* transition_file, const char* observation_file,
                                               const LexSystem& lex, const char* bigram_file,
                                               const char* unigram_file, const char* word_file,
                                               const char* capital_word_file)
    : QXPos(transition_file, observation_file, lex), TrigramPos(transition_file, observation_file, lex) {
  // A plain pointer to the model that transition_ holds, so it must not outlive or differ from
  // transition_.
  trigram_ = transition_.get();
  bigram_ = load_direct_model(bigram_file);
  // Each model is checked against the transition model's keys, which the base constructor has
  // already set up. The mixing loops index all vectors by the same tag number, so a different key
  // list would combine scores of different tags.
  check_tags(bigram_.get(), bigram_file, transition_file);
  unigram_ = load_direct_model(unigram_file);
  check_tags(unigram_.get(), unigram_file, transition_file);
  word_ = load_direct_model(word_file);
  check_tags(word_.get(), word_file, transition_file);
  capital_word_ = load_direct_model(capital_word_file);
  check_tags(capital_word_.get(), capital_word_file, transition_file);
  observation_result_.assign(static_cast<size_t>(tag_count_), 0.0f);
  transition_result_.assign(static_cast<size_t>(tag_count_), 0.0f);
}

// Takes models that are already loaded and compares no tags, so their key lists must agree
// beforehand.
InterpolatedTrigramPos::InterpolatedTrigramPos(const TaggerModels& models, const LexSystem& lex)
    : QXPos(models, lex),
      TrigramPos(models, lex),
      bigram_(models.bigram),
      unigram_(models.unigram),
      word_(models.word),
      trigram_(transition_.get()),
      capital_word_(models.capital_word) {
  observation_result_.assign(static_cast<size_t>(tag_count_), 0.0f);
  transition_result_.assign(static_cast<size_t>(tag_count_), 0.0f);
}

InterpolatedTrigramPos::~InterpolatedTrigramPos() = default;

// Passes on the handles this tagger holds, from which the other constructor can build a further
// tagger.
TaggerModels InterpolatedTrigramPos::models() const {
  return TaggerModels{transition_, observation_, bigram_, unigram_, word_, capital_word_};
}

void InterpolatedTrigramPos::check_tags(const CompiledDirectModel* model, const char* file,
                                        const char* transition_file) const {
  if (model && !has_keys(*model, transition_->keys())) {
    throw pos_message("The direct model %s does not have the tags of the transition model %s\n", file,
                      transition_file ? transition_file : "");
  }
}

void InterpolatedTrigramPos::model_feature_tables(std::vector<HashStruct*>& transition,
                                                  std::vector<HashStruct*>& observation) {
  TrigramPos::model_feature_tables(transition, observation);
  // Grouped by use: these two are queried with the transition features, the next two with the
  // observation features.
  for (const auto* model : {bigram_.get(), unigram_.get()}) {
    if (model) transition.push_back(model->features());
  }
  for (const auto* model : {word_.get(), capital_word_.get()}) {
    if (model) observation.push_back(model->features());
  }
}

// The weight taken away from the trigram shrinks as its context count grows: 0 gives 1, 30 gives
// 0.5 and 270 gives 0.1. A count of -1 is treated as 1.
float InterpolatedTrigramPos::lambda_of(int context_count) {
  const int n = context_count == -1 ? 1 : context_count;
  return 30.0f / (static_cast<float>(n) + 30.0f);
}

const float* InterpolatedTrigramPos::transition_vector(const Vector<char*>& features, const TToken&) {
  const float* p3 = trigram_->probabilities(features, -1);
  // The call takes no context, so it is made right after the query it refers to.
  const int count = trigram_->context_count();
  const float* p2 = bigram_ ? bigram_->lookup(features) : nullptr;
  // A missing answer hands its weight to the next longer context; with neither bigram nor unigram
  // answer the result is p3 itself, up to rounding.
  if (!p2) p2 = p3;
  const float* p1 = unigram_ ? unigram_->lookup(features) : nullptr;
  if (!p1) p1 = p2;

  const float lambda = lambda_of(count);
  const float mu = mu_of(lambda);
  // The three weights add up to 1. At a count of 270, lambda is 0.1, so the trigram gets 0.9 and
  // the other two share 0.1.
  const float w3 = 1.0f - lambda, w2 = lambda - mu;
  for (int t = 0; t < tag_count_; ++t) transition_result_[static_cast<size_t>(t)] = w3 * p3[t] + w2 * p2[t] + mu * p1[t];
  return transition_result_.data();
}

const float* InterpolatedTrigramPos::model_observation_vector(const Vector<char*>& features, const TToken& w) {
  // For such an unknown all-capitals word no model is asked: the whole weight goes to the tag at
  // first_capital_, or the vector stays zero when that index is negative.
  if (w.case_class() == CaseClass::AllCaps && !w.uninformative_caps() && !w.is_known()) {
    std::fill(observation_result_.begin(), observation_result_.end(), 0.0f);
    if (first_capital_ >= 0) observation_result_[static_cast<size_t>(first_capital_)] = 1.0f;
    return observation_result_.data();
  }

  const AbbrevState abbreviation = w.abbrev_state();
  // An End or Inner abbreviation skips the word models unless it is an ambiguous capital; "."
  // skips them in every case.
  const bool word_models = !w.text_equals(".") && !(!w.is_ambiguous_capital() && (abbreviation == AbbrevState::End ||
                                                                                   abbreviation == AbbrevState::Inner));
  const float* d = nullptr;
  if (word_models) {
    CompiledDirectModel* model = w.is_ambiguous_capital() ? capital_word_.get() : word_.get();
    if (model) d = model->lookup(features);
  }
  const float* r = observation_->probability_ratios(features, -1);
  // Without a word model answer, the observation model's own vector is returned and
  // observation_result_ is left untouched.
  if (!d) return r;

  const float rest = 1.0f - kWordModelWeight;
  for (int t = 0; t < tag_count_; ++t) {
    observation_result_[static_cast<size_t>(t)] = d[t] * kWordModelWeight + r[t] * rest;
  }
  return observation_result_.data();
}

// As the most derived class, this one must initialise the virtual bases itself; the arguments its
// two direct bases give for them are then ignored, so the shared part is built once.
InterpolatedTrigramPosEnhansedForNNP::InterpolatedTrigramPosEnhansedForNNP(
    const char* transition_file, const char* observation_file, const LexSystem& lex, const char* bigram_file,
    const char* unigram_file, const char* word_file, const char* capital_word_file)
    : QXPos(transition_file, observation_file, lex),
      TrigramPos(transition_file, observation_file, lex),
      TrigramPosEnhansedForNNP(transition_file, observation_file, lex),
      InterpolatedTrigramPos(transition_file, observation_file, lex, bigram_file, unigram_file, word_file,
                             capital_word_file) {}

// The pointers refer to strings inside files, which outlives the delegated call; empty names are
// passed as null.
InterpolatedTrigramPosEnhansedForNNP::InterpolatedTrigramPosEnhansedForNNP(const TaggerModelFiles& files,
                                                                           const LexSystem& lex)
    : InterpolatedTrigramPosEnhansedForNNP(name_or_null(files.transition), name_or_null(files.observation), lex,
                                           name_or_null(files.bigram), name_or_null(files.unigram),
                                           name_or_null(files.word_observation),
                                           name_or_null(files.capital_observation)) {}

InterpolatedTrigramPosEnhansedForNNP::InterpolatedTrigramPosEnhansedForNNP(const TaggerModels& models,
                                                                           const LexSystem& lex)
    : QXPos(models, lex),
      TrigramPos(models, lex),
      TrigramPosEnhansedForNNP(models, lex),
      InterpolatedTrigramPos(models, lex) {}
