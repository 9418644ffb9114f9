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
  // With no previous element, as for the first token of a paragraph, the answer is null, so
  // collect_tokens needs no separate first case.
  if (!element || !element->in) return nullptr;
  const VYL_Data* next = element->in->next;
  if (!next || next->type != VYL_text_data) return nullptr;
  return static_cast<const char*>(next->first);
}

// Some element follows this one inside its parent.
bool element_follows(const VYL_Item* element) {
  if (!element->in) return false;
  // Text nodes are stepped over, so white space between two elements does not hide the second one.
  for (const VYL_Data* d = element->in->next; d; d = d->next)
    if (d->type == VYL_item_data) return true;
  return false;
}

// The token elements were made when the paragraph was read, several
// elements ago, and are out of the cache by the time their decisions are
// written: the loads of the elements ahead and of the nodes after them
// (which the sentence wrapping walks) are started early, many at a time,
// instead of one miss per token.
void prefetch_ahead(const std::vector<TokenDecisions>& decisions, size_t i) {
  constexpr size_t kAhead = 8;
  // Each stage reads through a pointer that an earlier stage has fetched. The element of token 16
  // is requested when i is 0, its node when i is 8, and the node after that when i is 12. Near the
  // end of the list the bounds tests drop the stages one by one.
  if (i + 2 * kAhead < decisions.size()) __builtin_prefetch(decisions[i + 2 * kAhead].element);
  if (i + kAhead < decisions.size()) {
    if (const VYL_Item* element = decisions[i + kAhead].element) __builtin_prefetch(element->in);
  }
  if (i + kAhead / 2 < decisions.size()) {
    const VYL_Item* element = decisions[i + kAhead / 2].element;
    if (element && element->in) __builtin_prefetch(element->in->next);
  }
}

}  // namespace

// The caller supplies the vector and no member is changed, so the lists of several paragraphs can
// be held at once. The entries point into the document, which must outlive them.
void ParagraphProcessor::collect_tokens(VYL_Item* paragraph, std::vector<TokenSource>& sources) const {
  sources.clear();
  VYL_Item* previous = nullptr;
  while (VYL_Item* element = RetrieveEQueryItem(paragraph, setup_.token_query, previous)) {
    TokenSource& source = sources.emplace_back();
    // A token's white space is the text lying before it, found as the node after the previous
    // token element. This must therefore run before previous moves on. With no_white_space every
    // token gets a single blank instead, the first one included.
    source.white_space = setup_.flags.no_white_space ? " " : text_after(previous);
    previous = element;
    source.element = element;
    source.text = GetPCDataBelow(element);
    // Worked out for every token, whatever its text; build_tokens applies it only to periods. A
    // token directly below the paragraph never qualifies, nor does the last element inside a
    // wrapper.
    source.inner_period = ParentItem(element) != paragraph && element_follows(element);
  }
}

void ParagraphProcessor::build_tokens(const std::vector<TokenSource>& sources, const LexSystem& lex,
                                      const GuessStrategy& known, TokenList& tokens) {
  tokens.clear();
  for (const TokenSource& source : sources) {
    // Texts are borrowed: the paragraph outlives its token list.
    TToken& token = *tokens.emplace_back(source.text, source.white_space, false);
    token.set_item(source.element);
    if (const char* text = token.text()) {
      // Either source is enough to make the word known, and -1 means not found. The strategy is
      // asked only when the lexicon has no class for the text.
      if (lex.lookup_class(text) != -1 || known.guess(text) != -1) token.set_known();
    }
    if (token == "." && source.inner_period) {
      token.set_tag("A");
      token.set_period_type(PeriodType::AbbrevPeriod);
    }
  }
}

// Goes through the member sources_, so two threads must not call this on one processor; they use
// collect_tokens and build_tokens with vectors of their own.
void ParagraphProcessor::read_tokens(VYL_Item* paragraph, TokenList& tokens) {
  collect_tokens(paragraph, sources_);
  build_tokens(sources_, *setup_.components->lex, *setup_.components->known, tokens);
}

// Pass 1 relies on the statistics of pass 0, so all paragraphs of a document element go through
// pass 0 before the first goes through pass 1. The tokens are read afresh in each pass; nothing in
// tokens_ carries over.
void ParagraphProcessor::process_paragraph(VYL_Item* paragraph, int pass) {
  read_tokens(paragraph, tokens_);
  if (tokens_.empty()) return;
  SentenceSplitter& splitter = *setup_.components->splitter;
  if (pass == 0) {
    splitter.gather_statistics(tokens_);
    return;
  }
  splitter.decide_paragraph(tokens_, true);
  // Training needs the splitter's decisions but leaves before the tagger and before anything is
  // written to the elements.
  if (tagger_run.learn) {
    write_training();
    return;
  }
  if (!setup_.tagging) {
    if (tagger_run.resolve_periods) resolve_periods_without_tagger(tokens_);
  } else {
    tag_tokens(tokens_, *setup_.components->tagger);
  }
  // The values must be taken here, since prepare_boundaries overwrites period types and capital
  // decisions that the attributes should still show.
  decisions_.clear();
  for (const TToken& t : tokens_) decisions_.push_back(decisions_of(t));
  write_attributes(decisions_);
  if (!setup_.flags.mark_sentences) return;
  if (setup_.tagging) prepare_boundaries(tokens_);
  splitter.mark_sentence_boundaries(tokens_);
  splitter.mark_sentence_boundaries(tokens_);
  marks_of(tokens_, marks_);
  wrap_sentences(paragraph, marks_);
}

void ParagraphProcessor::decide_tokens(TokenList& tokens, SentenceSplitter& splitter, QXPos* tagger,
                                       std::vector<TokenDecisions>& decisions,
                                       std::vector<SentenceMark>& marks) const {
  // Cleared before the empty test, so that reused vectors do not hand the previous paragraph's
  // entries to write_decisions.
  decisions.clear();
  marks.clear();
  if (tokens.empty()) return;
  splitter.decide_paragraph(tokens, true);
  if (!setup_.tagging || !tagger) {
    if (tagger_run.resolve_periods) resolve_periods_without_tagger(tokens);
  } else {
    tag_tokens(tokens, *tagger);
  }
  for (const TToken& t : tokens) decisions.push_back(decisions_of(t));
  if (!setup_.flags.mark_sentences) return;
  if (setup_.tagging) prepare_boundaries(tokens);
  splitter.mark_sentence_boundaries(tokens);
  splitter.mark_sentence_boundaries(tokens);
  marks_of(tokens, marks);
}

void ParagraphProcessor::marks_of(const TokenList& tokens, std::vector<SentenceMark>& marks) {
  marks.clear();
  for (const TToken& t : tokens)
    marks.push_back({t.item(), t.has(token_flags::kSentenceStart), t.boundary_mark() == BoundaryMark::End});
}

void ParagraphProcessor::write_decisions(VYL_Item* paragraph,
                                         const std::vector<TokenDecisions>& decisions,
                                         const std::vector<SentenceMark>& marks) const {
  if (decisions.empty()) return;
  write_attributes(decisions);
  if (setup_.flags.mark_sentences) wrap_sentences(paragraph, marks);
}

void ParagraphProcessor::resolve_periods_without_tagger(TokenList& tokens) const {
  for (auto t = tokens.begin(); t != tokens.end(); ++t) {
    // Only periods still undecided are handled; the abbreviation periods set in build_tokens keep
    // their type.
    if (!(*t == ".") || t->period_type() != PeriodType::None) continue;
    auto next = std::next(t);
    // A word joined to the period makes it punctuation: in "a", ".", "b" with no white space
    // before "b", the period ends nothing. A following "'s" is exempt, so the period is judged by
    // the word before it.
    if (next != tokens.end() && !next->has_white_space() && !next->is_punctuation() &&
        !(*next == "'s")) {
      // The test for the first token comes first because std::prev must not be taken at the start
      // of the list.
      t->set_period_type(PeriodType::Punctuation);
    } else if (t == tokens.begin() || std::prev(t)->abbrev_state() != AbbrevState::End) {
      t->set_period_type(PeriodType::FullStop);
    } else {
      t->set_period_type(PeriodType::AbbrevPeriod);
    }
  }
}

void ParagraphProcessor::tag_tokens(TokenList& tokens, QXPos& tagger) const {
  // Tags given in the document are set before the tagger runs, so it sees them on its input.
  if (const char* known_pos = setup_.names->known_pos_attr) {
    for (TToken& t : tokens)
      if (const char* tag = attribute_text(t.item(), known_pos)) t.set_tag(tag);
  }
  // The order matters: both period steps work on the tags that the tagger has just set.
  tagger.tag(tokens);
  resolve_abbreviation_periods(tokens.begin(), tokens.end());
  SentenceSplitter::fix_tagged_periods(tokens);
}

TokenDecisions ParagraphProcessor::decisions_of(const TToken& t) const {
  TokenDecisions d;
  d.element = t.item();
  d.abbreviation = abbreviation_value(t);
  d.period = period_value(t);
  d.start = start_value(t);
  d.capitalisation = capitalisation_value(t);
  d.evidence = evidence_code(t);
  // Without tagging the tag is dropped, so the "A" that build_tokens gives an inner period is not
  // written out as a part of speech.
  d.tag = setup_.tagging ? t.tag() : nullptr;
  d.title = t.has(token_flags::kTitleWord);
  return d;
}

void ParagraphProcessor::write_attributes(const std::vector<TokenDecisions>& decisions) const {
  const AnnotationNames& n = *setup_.names;
  VYL_Item* title_first = nullptr;
  VYL_Item* title_last = nullptr;
  const size_t count = decisions.size();
  for (size_t i = 0; i < count; ++i) {
    prefetch_ahead(decisions, i);
    const TokenDecisions& d = decisions[i];
    VYL_Item* element = d.element;
    if (!element) continue;
    // abbreviation and start must be non-null strings, since they are compared directly; period,
    // capitalisation, evidence and tag may be null, which means nothing to write.
    if (std::strcmp(d.abbreviation, "A") == 0 || std::strcmp(d.abbreviation, "A+") == 0)
      KORB_AddAttrVal(element, n.abbr_attr, d.abbreviation);
    if (d.period) KORB_AddAttrVal(element, n.token_type_attr, d.period);
    if (std::strcmp(d.start, "Y") == 0) KORB_AddAttrVal(element, n.start_attr, "Y");
    if (d.capitalisation) KORB_AddAttrVal(element, n.token_type_attr, d.capitalisation);
    if (d.evidence) KORB_AddAttrVal(element, n.debug_attr, d.evidence);
    if (d.tag) KORB_AddAttrVal(element, n.pos_attr, d.tag);
    if (!d.title) {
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

// Lets the tags overrule the splitter before the boundaries are marked. A terminal tag makes a
// full stop whatever the period type was, and other tokens change only if their capital is
// ambiguous.
void ParagraphProcessor::prepare_boundaries(TokenList& tokens) const {
  for (TToken& t : tokens) {
    if (t.tag() && tagger_settings::is_terminal_tag(t.tag())) {
      t.set_period_type(PeriodType::FullStop);
    } else if (t.is_ambiguous_capital()) {
      // An ambiguous capital without a tag counts as an ordinary word.
      t.set_caps_decision(t.tag() && tagger_settings::is_capital_tag(t.tag()) ? CapsDecision::ProperName
                                                           : CapsDecision::OrdinaryWord);
    }
  }
}

void ParagraphProcessor::write_training() {
  const char* known_pos = setup_.names->known_pos_attr;
  for (TToken& t : tokens_) {
    // A token whose element lacks the attribute keeps the tag it already has.
    if (const char* tag = attribute_text(t.item(), known_pos)) t.set_tag(tag);
    // Bit 0 of the counter marks tokens the context features step over;
    // no token of a training paragraph is one.
    t.set_counter(0);
  }
  // The flag is never reset. process_stream looks at it after the whole document element, so the
  // remaining paragraphs of that element are still processed.
  if (!write_training_events(tokens_, *setup_.components->lex, setup_.training))
    training_failed_ = true;
}
