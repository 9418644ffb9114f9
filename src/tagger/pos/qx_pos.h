// QXPos: the part-of-speech tagger as the pipeline sees it.
//
// A tagger holds a transition model (P(tag | two previous tags and the word
// context)) and an observation model (how well a word and its neighbours fit
// a tag), both maximum-entropy models with result caches, and uses the
// lexical system for candidate tags and the ambiguity-class feature.  The
// tag set is the transition model's key list; a tag is its index there.
//
// Construction loads both models and refuses to build a tagger whose
// models do not fit together: "Incompatible t and O models\n" on the error
// stream when the two key lists differ, and in every failing case a
// constant text naming the file is raised (see model_loading.h).  The
// capital-tag list (tagger_settings.h) must be set before construction.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "tagger/lexicon/lexsys.h"
#include "tagger/models/me_model_cache.h"
#include "tagger/pos/tagger_models.h"
#include "tagger/tokens/token_list.h"

class QXPos {
 public:
  QXPos(const char* transition_file, const char* observation_file, const LexSystem& lex);
  // Over the models of a tagger built before (shared, not copied).
  QXPos(const TaggerModels& models, const LexSystem& lex);
  virtual ~QXPos();
  QXPos(const QXPos&) = delete;
  QXPos& operator=(const QXPos&) = delete;

  virtual void allocate_tables() = 0;
  virtual void release_tables() = 0;
  virtual void tag_sentence(TokenList& tokens) = 0;
  // Tags every token of the list in place (the pipeline's entry point).
  virtual void tag(TokenList& tokens) { tag_sentence(tokens); }

  int tag_count() const { return tag_count_; }
  // The name of a tag index (null outside the tag set).
  const char* tagname(int tag) const { return transition_->key(tag); }
  // The index of a tag name, or -1.
  int tagindex(const char* name) const { return name ? transition_->keys().find(name) : -1; }
  bool is_capital(int tag) const { return capital_[static_cast<size_t>(tag)] != 0; }
  bool is_open_class(int tag) const { return open_class_[static_cast<size_t>(tag)] != 0; }
  // The index of the first capital-tag name, -1 when it is not a tag.
  int first_capital_tag() const { return first_capital_; }

  MEmodelCache& transition_model() { return *transition_; }
  MEmodelCache& observation_model() { return *observation_; }
  const LexSystem& lexical_system() const { return *lex_; }

 protected:
  std::shared_ptr<MEmodelCache> transition_;
  std::shared_ptr<MEmodelCache> observation_;
  const LexSystem* lex_;
  int32_t tag_count_ = 0;
  std::vector<uint8_t> capital_;     // per tag: one of the capital tags
  int32_t first_capital_ = -1;
  std::vector<uint8_t> open_class_;  // per tag: an open-class tag

 private:
  void set_tag_flags();
};
