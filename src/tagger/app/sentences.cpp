// Sentence wrapping (ParagraphProcessor::wrap_sentences): each run from a
// sentence start to a sentence end becomes a sentence element.  A start
// that comes while a sentence is still open (and was not just closed) is a
// sentence inside it: the inner one is wrapped at the next end, and the
// outer one around it when that end is the last token or a new sentence
// starts right after.  A token that both starts and ends a sentence (a
// one-word sentence at the end of a paragraph: "Thanks", a signature) is
// taken as a start and then as an end, so that it is a sentence of its own
// rather than the tail of the one before.
//
// Every sentence element is a child of the paragraph: the positions of the
// paragraph's nodes are set once after the last wrap.
#include <cstdio>

#include "patterns/item_build.h"
#include "tagger/app/paragraph.h"

namespace {

// The child of the paragraph that holds the element (the element itself
// when it is one), or null when it is not below the paragraph.
VYL_Item* paragraph_child(VYL_Item* element, const VYL_Item* paragraph) {
  while (element) {
    VYL_Item* parent = ParentItem(element);
    if (parent == paragraph) return element;
    element = parent;
  }
  return nullptr;
}

}  // namespace

void ParagraphProcessor::wrap_sentences(VYL_Item* paragraph,
                                        const std::vector<SentenceMark>& marks) const {
  const char* label = setup_.names->sentence_element;
  VYL_Doctype_I* doctype = setup_.doctype;
  VYL_Item* open_start = nullptr;
  VYL_Item* pending_outer = nullptr;
  VYL_Item* last_sentence = nullptr;
  bool just_wrapped = false;
  bool wrapped = false;
  auto open_at = [&](VYL_Item* start) {
    if (open_start && !just_wrapped) pending_outer = open_start;
    open_start = start;
    just_wrapped = false;
  };
  for (auto t = marks.begin(); t != marks.end(); ++t) {
    if (t->start) open_at(t->element);
    if (t->end) {
      if (!open_start) {
        std::fputs("No start for sent\n", stderr);
        continue;
      }
      VYL_Item* first = paragraph_child(open_start, paragraph);
      VYL_Item* last = paragraph_child(t->element, paragraph);
      VYL_Item* sentence =
          first && last ? WrapInItemLeavingRefs(first, last, label, doctype) : nullptr;
      if (!sentence) continue;  // reported by WrapInItem
      wrapped = true;
      last_sentence = sentence;
      if (!pending_outer) {
        just_wrapped = true;
        open_start = sentence;
        continue;
      }
      open_start = pending_outer;
      pending_outer = nullptr;
      just_wrapped = false;
      auto next = std::next(t);
      if (next == marks.end() || next->start) {
        VYL_Item* outer_first = paragraph_child(open_start, paragraph);
        if (outer_first) WrapInItemLeavingRefs(outer_first, last_sentence, label, doctype);
        open_start = pending_outer = last_sentence = nullptr;
        just_wrapped = false;
      }
    }
  }
  if (wrapped) RenumberContent(paragraph);
}
