// QXPos: the two models, the tag set and its per-tag flags (see qx_pos.h).
#include "tagger/pos/qx_pos.h"

#include <array>
#include <iostream>
#include <string_view>

#include "tagger/pos/model_loading.h"
#include "tagger/pos/pos_message.h"
#include "tagger/pos/tagger_settings.h"

namespace {

// Tags of the open word classes: an unknown word may take any of them.
constexpr std::array<std::string_view, 22> kOpenClassTags = {
    "CD", "FW", "JJ",  "JJR", "JJS", "JJP", "LS", "NN", "NNP", "NNPS", "NNS",
    "RB", "RBR", "RBS", "SYM", "UH",  "VB",  "VBD", "VBG", "VBN", "VBP", "VBZ"};

// The comparison is exact and case-sensitive, so "nn" is not an open class.
bool is_open_class_name(std::string_view name) {
  for (std::string_view tag : kOpenClassTags) {
    if (tag == name) return true;
  }
  return false;
}

}  // namespace

// The transition model comes first because its keys define the tag set that the observation model
// is checked against. The flags come last, since they need the tag count and the tag names.
QXPos::QXPos(const char* transition_file, const char* observation_file, const LexSystem& lex) : lex_(&lex) {
  transition_ = load_tagger_model(transition_file, "transition");
  tag_count_ = transition_->key_count();
  observation_ = load_tagger_model(observation_file, "observation");
  // One tag index is used with both models, so the same names in another order would pair one
  // tag's transition weight with another tag's observation weight.
  if (!has_keys(*observation_, transition_->keys())) {
    std::cerr << "Incompatible t and O models\n";
    throw pos_message("The models %s and %s do not have the same tags\n", transition_file, observation_file);
  }
  set_tag_flags();
}

// Does not repeat the key comparison and relies on models that already passed it. The transition
// pointer must not be null, as its keys are read at once.
QXPos::QXPos(const TaggerModels& models, const LexSystem& lex)
    : transition_(models.transition), observation_(models.observation), lex_(&lex) {
  tag_count_ = transition_->key_count();
  set_tag_flags();
}

// Copies the capital-tag list into per-tag flags once; a later set_capital_tags does not reach a
// tagger already built.
void QXPos::set_tag_flags() {

  capital_.assign(static_cast<size_t>(tag_count_), 0);
  open_class_.assign(static_cast<size_t>(tag_count_), 0);
  for (int t = 0; t < tag_count_; ++t) {
    capital_[static_cast<size_t>(t)] = tagger_settings::is_capital_tag(tagname(t));
    open_class_[static_cast<size_t>(t)] = is_open_class_name(tagname(t));
  }
  const auto& capitals = tagger_settings::capital_tags();
  // Only the front name is looked up. If it is not in the tag set the result is -1, even when a
  // later capital name is.
  first_capital_ = capitals.empty() ? -1 : tagindex(capitals.front().c_str());
}

QXPos::~QXPos() = default;
