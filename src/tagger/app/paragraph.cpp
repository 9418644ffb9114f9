// ParagraphProcessor::process_paragraph and the steps it is made of (see
// paragraph.h).
#include "tagger/app/paragraph.h"

#include <cstring>

#include "patterns/item_build.h"
#include "tagger/app/item_attributes.h"
#include "tagger/app/training_events.h"
#include "tagger/pos/abbreviation_periods.h"
#include "tagger/pos/tagger_settings.h"

namespace {

// The node after an element in its parent's content is text: its text.
const char* text_after(const VYL_Item* element) {
  if (!element || !element->in) return nullptr;
  const VYL_Data* next = element->in->next;
  if (!next || next->type != VYL_text_data) return nullptr;
  return static_cast<const char*>(next->first);
}

// Some element follows this one inside its parent.
bool element_follows(const VYL_Item* element) {
  if (!element->in) return false;
  for (const VYL_Data* d = element->in->next; d; d = d->next)
    if (d->type == VYL_item_data) return true;
  return false;
}

}  // namespace

void ParagraphProcessor::read_tokens(VYL_Item* paragraph) {
  tokens_.clear();
  const TaggerComponents& c = *setup_.components;
  VYL_Item* previous = nullptr;
  while (VYL_Item* element = RetrieveEQueryItem(paragraph, setup_.token_query, previous)) {
    const char* white_space = setup_.flags.no_white_space ? " " : text_after(previous);
    previous = element;
    // Texts are borrowed: the paragraph outlives its token list.
    TToken& token = *tokens_.emplace_back(GetPCDataBelow(element), white_space, false);
    token.set_item(element);
    if (const char* text = token.text()) {
      if (c.lex->lookup_class(text) != -1 || c.known->guess(text) != -1) token.set_known();
    }
    if (token == "." && ParentItem(element) != paragraph && element_follows(element)) {
      token.set_tag("A");
      token.set_period_type(PeriodType::AbbrevPeriod);
    }
  }
}

void ParagraphProcessor::process_paragraph(VYL_Item* paragraph, int pass) {
  read_tokens(paragraph);
  if (tokens_.empty()) return;
  SentenceSplitter& splitter = *setup_.components->splitter;
  if (pass == 0) {
    splitter.gather_statistics(tokens_);
    return;
  }
  splitter.decide_paragraph(tokens_, true);
  if (tagger_run.learn) {
    write_training();
    return;
  }
  if (!setup_.tagging) {
    if (tagger_run.resolve_periods) resolve_periods_without_tagger();
  } else {
    tag_tokens();
  }
  write_attributes();
  if (!setup_.flags.mark_sentences) return;
  if (setup_.tagging) prepare_boundaries();
  splitter.mark_sentence_boundaries(tokens_);
  splitter.mark_sentence_boundaries(tokens_);
  wrap_sentences(paragraph);
}

void ParagraphProcessor::resolve_periods_without_tagger() {
  for (auto t = tokens_.begin(); t != tokens_.end(); ++t) {
    if (!(*t == ".") || t->period_type() != PeriodType::None) continue;
    auto next = std::next(t);
    if (next != tokens_.end() && !next->has_white_space() && !next->is_punctuation() &&
        !(*next == "'s")) {
      t->set_period_type(PeriodType::Punctuation);
    } else if (t == tokens_.begin() || std::prev(t)->abbrev_state() != AbbrevState::End) {
      t->set_period_type(PeriodType::FullStop);
    } else {
      t->set_period_type(PeriodType::AbbrevPeriod);
    }
  }
}

void ParagraphProcessor::tag_tokens() {
  if (const char* known_pos = setup_.names->known_pos_attr) {
    for (TToken& t : tokens_)
      if (const char* tag = attribute_text(t.item(), known_pos)) t.set_tag(tag);
  }
  setup_.components->tagger->tag(tokens_);
  resolve_abbreviation_periods(tokens_.begin(), tokens_.end());
  SentenceSplitter::fix_tagged_periods(tokens_);
}

void ParagraphProcessor::write_attributes() {
  const AnnotationNames& n = *setup_.names;
  VYL_Item* title_first = nullptr;
  VYL_Item* title_last = nullptr;
  for (TToken& t : tokens_) {
    VYL_Item* element = t.item();
    if (!element) continue;
    const char* abbreviation = abbreviation_value(t);
    if (std::strcmp(abbreviation, "A") == 0 || std::strcmp(abbreviation, "A+") == 0)
      KORB_AddAttrVal(element, n.abbr_attr, abbreviation);
    if (const char* period = period_value(t)) KORB_AddAttrVal(element, n.token_type_attr, period);
    if (std::strcmp(start_value(t), "Y") == 0) KORB_AddAttrVal(element, n.start_attr, "Y");
    if (const char* caps = capitalisation_value(t)) KORB_AddAttrVal(element, n.token_type_attr, caps);
    if (const char* code = evidence_code(t)) KORB_AddAttrVal(element, n.debug_attr, code);
    if (setup_.tagging && t.tag()) KORB_AddAttrVal(element, n.pos_attr, t.tag());
    if (!t.has(token_flags::kTitleWord)) {
      if (title_first && setup_.flags.mark_titles) {
        WrapInItem(title_first, title_last, n.title_element, setup_.doctype);
        title_first = title_last = nullptr;
      }
    } else {
      if (!title_first) title_first = element;
      title_last = element;
    }
  }
}

void ParagraphProcessor::prepare_boundaries() {
  for (TToken& t : tokens_) {
    if (t.tag() && tagger_settings::is_terminal_tag(t.tag())) {
      t.set_period_type(PeriodType::FullStop);
    } else if (t.is_ambiguous_capital()) {
      t.set_caps_decision(t.tag() && tagger_settings::is_capital_tag(t.tag()) ? CapsDecision::ProperName
                                                           : CapsDecision::OrdinaryWord);
    }
  }
}

void ParagraphProcessor::write_training() {
  const char* known_pos = setup_.names->known_pos_attr;
  for (TToken& t : tokens_) {
    if (const char* tag = attribute_text(t.item(), known_pos)) t.set_tag(tag);
    // Bit 0 of the counter marks tokens the context features step over;
    // no token of a training paragraph is one.
    t.set_counter(0);
  }
  if (!write_training_events(tokens_, *setup_.components->lex, setup_.training))
    training_failed_ = true;
}
