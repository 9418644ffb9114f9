// The -std_form merge (ParagraphProcessor::merge_std_form): after the
// decisions are written, an abbreviation and the period that belongs to it
// become one token element ("Mr" "." -> "Mr."); a period that ends both an
// abbreviation and the sentence gives its text to the abbreviation and stays
// as an empty token element whose value is "."; inner parts of a
// multi-token abbreviation and plain-punctuation periods are gathered and
// put in front of the token that follows them.
//
// A token's value is its part-of-speech attribute when tagging, else its
// token-type attribute.  The gathered text grows as needed, so a merged
// token of any length is kept whole.
#include <cstring>

#include "patterns/item_build.h"
#include "tagger/app/item_attributes.h"
#include "tagger/app/paragraph.h"
#include "xmldoc/std/memory.h"

namespace {

bool is(const char* value, const char* text) { return value && std::strcmp(value, text) == 0; }

// Replaces the element's content by one text node holding a copy of text.
void replace_content(VYL_Item* element, const std::string& text) {
  if (element->data) FreeData(element->data, element->doctype);
  element->data = nullptr;
  AddPCdata(element, element->doctype, text.c_str(), ".");
}

}  // namespace

void ParagraphProcessor::merge_std_form(VYL_Item* paragraph) {
  const AnnotationNames& n = *setup_.names;
  const char* value_attr = setup_.tagging ? n.pos_attr : n.token_type_attr;
  std::string& buffer = merge_buffer_;
  buffer.clear();
  VYL_Item* kept = nullptr;   // the previous kept token
  VYL_Item* cursor = nullptr;  // the last token looked at that is still in the paragraph
  while (VYL_Item* element = RetrieveEQueryItem(paragraph, setup_.token_query, cursor)) {
    const char* text = GetPCDataBelow(element);
    if (!text) text = "";
    const char* value = attribute_text(element, value_attr);
    if (is(value, "+") || is(value, "P") || is(attribute_text(element, n.abbr_attr), "A+")) {
      buffer += text;
      Unlink(paragraph, element);
      continue;
    }
    cursor = element;
    if (!buffer.empty()) {
      buffer += text;
      replace_content(element, buffer);
      buffer.clear();
      text = GetPCDataBelow(element);
    }
    if (!value || !kept) {
      kept = element;
      continue;
    }
    if (is(value, "A") || is(value, "*")) AddPCdata(kept, kept->doctype, text, ".");
    if (is(value, "A")) {
      Unlink(paragraph, element);
      cursor = kept;
      kept = nullptr;
    } else if (is(value, "*")) {
      if (element->data && element->data->type == VYL_text_data)
        static_cast<char*>(element->data->first)[0] = '\0';
      KORB_AddAttrVal(element, value_attr, ".");
      kept = nullptr;
    } else {
      kept = element;
    }
  }
}
