// tokenize_item (see tokenize_item.h).  The element's content chain is taken
// off and rebuilt node by node: text nodes are replaced by the run that the
// tokenizer makes of them, other nodes are moved over as they are (after a
// nested selected element has been tokenized itself).
//
// Token elements of one category differ only in their text, so the first
// one of each category is made through the doctype (name and attribute
// lookups) and kept as a template for the rest of the call; later tokens
// are copies of it.  A category whose element cannot be made is tried again
// for every token, so every token reports (and keeps its text) alike.
#include "tokenizer/tokenize_item.h"

#include <array>
#include <cstring>
#include <string_view>

#include "patterns/item_build.h"
#include "xmldoc/api/dtdaccess.h"
#include "xmldoc/std/memory.h"
#include "xmldoc/std/qx-safe.h"

namespace {

Char *CopyText(std::string_view text) {
  Char *copy = static_cast<Char *>(salloc(text.size() + 1));
  if (!copy) return nullptr;
  std::memcpy(copy, text.data(), text.size());
  copy[text.size()] = 0;
  return copy;
}

// Appends a text node holding a copy of text after `last`; the new node, or
// last itself when nothing could be made.
VYL_Data *AppendText(VYL_Doctype_I *doctype, VYL_Data *last, std::string_view text) {
  Char *copy = CopyText(text);
  if (!copy) return last;
  VYL_Data *node = LinkText(doctype, last, copy);
  if (!node) {
    sfree(copy);
    return last;
  }
  return node;
}

// Template token elements per token code, for one tokenize_item call.
constexpr int kTokenElementUnknown = 14;  // "Application-level error"

class TokenElements {
 public:
  TokenElements(VYL_Doctype_I *doctype, const Char *markup, const Char *attr)
      : doctype_(doctype), markup_(markup), attr_(attr) {}
  ~TokenElements() {
    for (VYL_Item *t : templates_)
      if (t) FreeItem(t);
  }
  TokenElements(const TokenElements &) = delete;
  TokenElements &operator=(const TokenElements &) = delete;

  VYL_Doctype_I *doctype() const { return doctype_; }

  // A new token element for the category of code holding a copy of text,
  // or null when the doctype cannot make it.
  VYL_Item *Make(int code, const char *category, std::string_view text) {
    VYL_Item *element = nullptr;
    if (code >= 0 && code < FSA_Tokenizer::kCodes) {
      if (!templates_[code]) templates_[code] = MakeBare(category);
      if (templates_[code]) element = CopyItem(templates_[code]);
    } else {
      element = MakeBare(category);
    }
    if (!element) return nullptr;
    Char *copy = CopyText(text);
    if (!copy || !AddTextData(element, copy, nullptr)) {
      sfree(copy);
      FreeItem(element);
      return nullptr;
    }
    return element;
  }

 private:
  VYL_Item *MakeBare(const char *category) {
    return MakeTokenElement(doctype_, markup_, attr_, category);
  }

  VYL_Doctype_I *doctype_;
  const Char *markup_;
  const Char *attr_;
  std::array<VYL_Item *, FSA_Tokenizer::kCodes> templates_{};
};

// The run of nodes that replaces one text node, or null; *tail is set to
// its last node.
VYL_Data *TokenizeText(const Char *text, FSA_Tokenizer &tokenizer, TokenElements &elements,
                       VYL_Data **tail) {
  VYL_Doctype_I *doctype = elements.doctype();
  VYL_Data *head = NewNullVYLData(doctype);
  if (!head) return nullptr;
  head->ref = -1;
  VYL_Data *last = head;
  tokenizer.settext(text ? text : "");
  while (tokenizer.nexttoken()) {
    last = AppendText(doctype, last, tokenizer.left_prepend_view());
    std::string_view token = tokenizer.token_view();
    const char *category = tokenizer.getrule();
    VYL_Item *element =
        category ? elements.Make(tokenizer.token_code(), category, token) : nullptr;
    VYL_Data *linked = element ? LinkItem(doctype, last, element) : nullptr;
    if (linked)
      last = linked;
    else {
      FreeItem(element);
      last = AppendText(doctype, last, token);  // no token is lost
    }
  }
  last = AppendText(doctype, last, tokenizer.left_prepend_view());
  *tail = last;
  VYL_Data *run = head->next;
  head->next = nullptr;
  FreeData(head, doctype);
  return run;
}

}  // namespace

namespace {

VYL_Item *Rewrite(VYL_Item *item, FSA_Tokenizer &tokenizer, VYL_Query query,
                  TokenElements &elements) {
  if (!item || item->type == VYL_empty) return item;
  VYL_Doctype_I *doctype = elements.doctype();
  VYL_Data *detached = item->data;
  item->data = nullptr;
  item->type = VYL_non_empty;

  VYL_Data *content = nullptr, *last = nullptr;
  auto append = [&](VYL_Data *run, VYL_Data *run_last) {
    if (!run) return;
    if (last)
      last->next = run;
    else
      content = run;
    last = run_last;
  };
  VYL_Data *leftover = nullptr, *leftover_last = nullptr;  // replaced text nodes
  for (VYL_Data *node = detached, *next; node; node = next) {
    next = node->next;
    node->next = nullptr;
    if (node->type == VYL_text_data) {
      VYL_Data *run_last = nullptr;
      VYL_Data *run = TokenizeText(static_cast<const Char *>(node->first), tokenizer, elements, &run_last);
      append(run, run_last);
      if (leftover_last)
        leftover_last->next = node;
      else
        leftover = node;
      leftover_last = node;
      continue;
    }
    if (node->type == VYL_item_data && node->first && query && ExecQueryUp(query, node))
      Rewrite(static_cast<VYL_Item *>(node->first), tokenizer, query, elements);
    append(node, node);  // moved over unchanged
  }
  int32_t ref = 0;
  for (VYL_Data *d = content; d; d = d->next) {
    d->in = item;
    d->ref = ref++;
  }
  item->data = content;
  if (leftover) FreeData(leftover, doctype);
  return item;
}

}  // namespace

VYL_Item *MakeTokenElement(VYL_Doctype_I *doctype, const Char *markup, const Char *attr,
                           const char *category) {
  // A doctype that does not know the token element leaves those tokens in
  // the text, as designed: said as a warning, not as an error that would
  // make the run fail.
  const Char *name = markup ? markup : category;
  const Char *unique = name;
  if (!doctype || !FindElementAndName(doctype, &unique, 0)) {
    QXSTD_eprintf("No %s element is registered in the DTD\n", name);
    QXSTD_RAISE(kTokenElementUnknown, QXSTD_WARNING);
    return nullptr;
  }
  VYL_Item *element = MakeItem(doctype, name, nullptr);
  if (element && attr && !KORB_AddAttrVal(element, attr, category)) {
    FreeItem(element);
    element = nullptr;
  }
  return element;
}

VYL_Item *tokenize_item(VYL_Item *item, FSA_Tokenizer &tokenizer, VYL_Doctype_I *doctype,
                        VYL_Query query, const Char *markup, const Char *attr) {
  if (!item || item->type == VYL_empty) return item;
  TokenElements elements(doctype ? doctype : item->doctype, markup, attr);
  return Rewrite(item, tokenizer, query, elements);
}
