// TrigramPos: the second-order Viterbi search of the tagger.
//
// A search state is the pair (tag of the previous scored token, tag of the
// current one), stored as cell [i][j] of a tag-count x tag-count table.  At
// every position each surviving pair (t2, t1) is extended by every
// candidate tag t with the score
//
//     observation[t] x score[t2][t1] x transition[t]
//
// keeping the best predecessor per new pair (a strictly larger score
// replaces an earlier one, so the first pair in iteration order wins a
// tie).  Scores are renormalised at every position and pruned: a tag
// survives a position when one of its states scores above 0.01 (1e-5 for
// periods and ambiguous capitals), the threshold halving while none does.
// The back-pointer table holds 100 positions; a segment is committed (its
// tags read back along the best path) once a single tag survived two
// positions after position 5, a single tag after 90, or unconditionally
// after 98, and the search goes on from the committed states.
//
// Candidates of a word: its tags from the lexical system's tag lexicon
// (plus every capital tag for a capitalised word), or the open-class tags
// for a word the lexicon does not know.  After a period tagged "A" (an
// abbreviation inside a sentence) a capitalised word may take capital tags
// only.  When no candidate receives a score, the transition weights and
// then also the observation weights get their zeros filled with a small
// floor; after that every tag is offered, and finally the "A" rule is
// lifted, so every position ends with some state.
//
// The search remembers the weights it was given, per context: the
// transition weights by the features of the context (transition_vector must
// depend on them alone), the observation weights by the features and the
// token properties that observation_vector reads (tag, case class and
// context bits, known word, ambiguous capital, decision, evidence,
// abbreviation state, whether the text is ".").  Features are numbered as
// they are first met, so a context is looked up by a short key of numbers;
// the numbers of the features that one token contributes are themselves
// remembered per token (its text, decision word and evidence, its recased
// form and its role as current, next or previous token), so that a known
// context needs neither feature texts nor look-ups per feature.  When a
// memo does not know the context, the models are given the texts kept
// under those numbers, so the features of a token are written out once per
// distinct token, not once per position.  The memory of all
// this stays bounded however long the text: each weight memo keeps within
// kMemoBytes (emptied and filled again when full), and when the feature
// numbers or the per-token and per-text tables pass their limits, all of
// them and both memos are forgotten together before the next list (the
// memo keys are made of the numbers).  Forgetting changes no answer.
//
// Quotes and closing brackets whose direction is clear (quote_kind.h) and
// inner parts of multi-token abbreviations get their tags beforehand
// ("``", "''", "(", ")", "+") and the skip mark; they take no position.
// Tokens that carry a tag of the tag set before the call keep it (their
// observation weight is 1 for that tag and 0 for all others).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tagger/pos/feature_list.h"
#include "tagger/pos/qx_pos.h"
#include "tagger/pos/tagging_context.h"
#include "tagger/pos/text_table.h"
#include "tagger/pos/weight_memo.h"
#include "xmldoc/std/hash.h"

class TrigramPos : public virtual QXPos {
 public:
  static constexpr int kPositions = 100;
  static constexpr size_t kMemoBytes = size_t{8} << 20;
  static constexpr size_t kFeatureLimit = 120000;  // numbered features
  static constexpr size_t kTextLimit = 80000;      // token roles and texts remembered

  TrigramPos(const char* transition_file, const char* observation_file, const LexSystem& lex);
  TrigramPos(const TaggerModels& models, const LexSystem& lex);
  ~TrigramPos() override;

  void allocate_tables() override;
  void release_tables() override;
  void tag_sentence(TokenList& tokens) override;

  // The weights of one position; each returns tag-count floats owned by the
  // tagger or a model, valid until the next call of the same kind.
  virtual const float* transition_vector(const Vector<char*>& features, const TToken& token);
  virtual const float* observation_vector(const Vector<char*>& features, const TToken& token);
  virtual const float* model_observation_vector(const Vector<char*>& features, const TToken& token);
  virtual const float* adjust_capitals(const Vector<char*>& features, const TToken& token, const float* v);

  // The feature tables of the models that transition_vector and
  // model_observation_vector consult.  The search hands each side only the
  // features that one of its models knows (the others take no part in any
  // answer), which keeps the models' cache keys short.
  virtual void model_feature_tables(std::vector<HashStruct*>& transition, std::vector<HashStruct*>& observation);

  // The number of contexts the search remembers weights for.
  size_t remembered_transitions() const { return transition_memo_.size(); }
  size_t remembered_observations() const { return observation_memo_.size(); }
  // How often the search forgot its contexts to stay within its limits.
  size_t forgettings() const { return forgettings_; }
  // Other limits than kFeatureLimit and kTextLimit (tests use 0: forget
  // before every list after the first).
  void set_memory_limits(size_t features, size_t texts) {
    feature_limit_ = features;
    text_limit_ = texts;
  }

  // m / ((z + 1) x 10) for the smallest non-zero element m (at most 1) and
  // the number z of zero elements.
  static float floor_value(const float* v, int n);
  // v with its zeros replaced by floor_value(v), into out.
  static const float* floor_fill(const float* v, int n, std::vector<float>& out);

 protected:
  double& score(std::vector<double>& table, int i, int j) {
    return table[static_cast<size_t>(i) * static_cast<size_t>(tag_count_) + static_cast<size_t>(j)];
  }
  int32_t* back_row(int position, int i) {
    return &back_[(static_cast<size_t>(position) * static_cast<size_t>(tag_count_) + static_cast<size_t>(i)) *
                  static_cast<size_t>(tag_count_)];
  }

  std::vector<float> scratch_;  // one-hot observation and adjusted capitals

 private:
  void set_up();
  void prepare_tokens(TokenList& tokens);
  void candidate_flags(const TToken& token);
  // Scores the position of token w; returns after some state was stored.
  void score_position(TokenList::iterator w, TokenList::iterator end, int position);
  // Renormalises the finished position and builds its surviving tags.
  void renormalise_and_prune(const TToken& w);
  void backtrack(TokenList::iterator first, TokenList::iterator last, int last_position);
  void clear_search();
  void refresh_terminal_flags();
  void prepare_feature_filter();
  // Forgets the feature numbers and everything keyed by them when the
  // tables have passed their limits.
  void forget_contexts_if_large();
  // Which side knows the feature (bit 0 transition, bit 1 observation) and
  // its number.
  struct FeatureInfo {
    uint8_t sides;
    uint32_t id;
  };
  FeatureInfo feature_info(std::string_view feature);
  const float* remembered_observation(const TToken& w);
  // The features of one token in one role (0 current, 1 next, 2 previous;
  // raw null: the NULL feature of the role), valid until the next call.
  struct FeatureSpan {
    const FeatureInfo* first;
    const FeatureInfo* last;
    const FeatureInfo* begin() const { return first; }
    const FeatureInfo* end() const { return last; }
  };
  FeatureSpan token_features(int role, const TToken* raw, const TToken* recased);
  struct InfoRange;
  // The features of a token key not met before, numbered, into token_infos_.
  InfoRange collect_token_features(int role, const TToken* raw, const TToken* recased);
  // The part of the position's features that each side knows, as texts,
  // built once per position when a memo needs them.
  void build_feature_texts();


  std::vector<double> current_;  // scores of the last finished position
  std::vector<double> next_;     // scores being built
  std::vector<int32_t> back_;    // kPositions x tag count x tag count
  // Rows of current_ that may hold non-zero scores, ascending: the rows
  // written at the last finished position.
  std::vector<int> current_rows_;
  std::vector<int> next_rows_;

  // Surviving tags two positions back, at the previous position, and being
  // built (-1 stands for no tag, before the first token).
  std::vector<int> two_back_, previous_, building_;

  std::vector<uint8_t> candidates_;
  std::vector<uint8_t> terminal_;  // per tag: a terminal tag
  uint64_t terminal_version_ = ~uint64_t{0};
  int a_tag_ = -1;                 // the index of "A", -1 when not a tag
  std::vector<float> observation_floor_, transition_floor_;
  std::vector<float> observation_copy_;
  std::vector<uint8_t> seen_;      // tags already in the list being built
  FeatureList features_;
  AmbiguityClassCache classes_;

  // The features of the position that each side knows, and the history
  // features "1:TAG=t" and "2:TAG=t" of every tag (with NULL and CC).
  bool filter_ready_ = false;
  std::vector<HashStruct*> transition_tables_, observation_tables_;
  TextTable<FeatureInfo> feature_info_;
  std::vector<const char*> feature_texts_;       // by number: the texts of feature_info_
  std::vector<FeatureInfo> position_features_;   // the position's features in order
  DVector<char*> transition_features_, observation_features_;
  std::string transition_key_, observation_key_;
  std::vector<std::string> previous_tag_features_, earlier_tag_features_;
  std::vector<uint32_t> previous_tag_ids_, earlier_tag_ids_;
  std::string previous_null_ = "1:TAG=NULL", earlier_null_ = "2:TAG=NULL", earlier_cc_ = "2:TAG=CC";
  uint32_t previous_null_id_ = 0, earlier_null_id_ = 0, earlier_cc_id_ = 0;
  WeightMemo transition_memo_{0, kMemoBytes}, observation_memo_{0, kMemoBytes};
  // Per token key, where its features lie in token_infos_.
  struct InfoRange {
    uint32_t first, count;
  };
  TextTable<InfoRange> token_features_;
  std::vector<FeatureInfo> token_infos_;
  uint64_t token_features_version_ = ~uint64_t{0};
  std::string token_key_;
  FeatureList token_texts_;
  FeatureInfo bias_{0, 0};
  // The position being scored, for the texts built on demand.
  TokenList::iterator position_, end_;
  bool texts_ready_ = false;
  // The tags of the lexicon's records of a text (found: the text has some),
  // as a stretch of lexicon_tag_list_.
  struct LexiconTags {
    bool found;
    uint32_t first, count;
  };
  TextTable<LexiconTags> lexicon_tags_;
  std::vector<int> lexicon_tag_list_;
  size_t forgettings_ = 0;
  size_t feature_limit_ = kFeatureLimit, text_limit_ = kTextLimit;
};
