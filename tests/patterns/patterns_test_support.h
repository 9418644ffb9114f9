// Helpers for the item-construction tests: the library set up once, items
// parsed from short texts, and a plain dump of an item tree that shows every
// node (text nodes between bars, so empty ones are visible).
#ifndef QX_TESTS_PATTERNS_PATTERNS_TEST_SUPPORT_H
#define QX_TESTS_PATTERNS_PATTERNS_TEST_SUPPORT_H

#include <string>

#include "xmldoc/std/qx-safe.h"
#include "xmldoc/api/sgmlfiles.h"
#include "xmldoc/api/sgmllib.h"

namespace patterns_test {

inline void InitLibrary() {
  static bool done = [] {
    VYLInit(100);
    VYLInitNames(VYL_use_strings);
    return true;
  }();
  (void)done;
}

// The first element of a document text, in the document's own doctype.
inline VYL_Item *Parse(const std::string &text) {
  InitLibrary();
  return GetItemFromString(text.c_str(), nullptr);
}

// <label a="v">content</label>, text nodes as |text|, other nodes as {n}.
inline std::string Dump(const VYL_Item *item) {
  if (!item) return "(null)";
  std::string out = "<";
  out += item->label ? item->label : "?";
  for (const VYL_Attr *a = item->attr; a; a = a->next)
    out += std::string(" ") + a->name + "=\"" + (a->value ? a->value : "") + "\"";
  if (item->type == VYL_empty) return out + "/>";
  out += ">";
  for (const VYL_Data *d = item->data; d; d = d->next) {
    if (d->type == VYL_item_data)
      out += Dump(static_cast<const VYL_Item *>(d->first));
    else if (d->type == VYL_text_data)
      out += "|" + std::string(d->first ? static_cast<const char *>(d->first) : "") + "|";
    else
      out += "{" + std::to_string(int(d->type)) + "}";
  }
  return out + "</" + (item->label ? item->label : "?") + ">";
}

// Every node of the tree points back at its holder.
inline bool LinksConsistent(const VYL_Item *item) {
  for (const VYL_Data *d = item->data; d; d = d->next) {
    if (d->in != item) return false;
    if (d->type == VYL_item_data) {
      const VYL_Item *child = static_cast<const VYL_Item *>(d->first);
      if (child->in != d || !LinksConsistent(child)) return false;
    }
  }
  return true;
}

// The n-th direct child element (from 0).
inline VYL_Item *Child(VYL_Item *item, int n) {
  for (VYL_Data *d = item->data; d; d = d->next)
    if (d->type == VYL_item_data && n-- == 0) return static_cast<VYL_Item *>(d->first);
  return nullptr;
}

}  // namespace patterns_test



namespace patterns_test {

// A parsed document element that frees itself and its doctype.
class Doc {
 public:
  explicit Doc(const std::string &text) : root_(Parse(text)) {
    doctype_ = root_ ? root_->doctype : nullptr;
  }
  ~Doc() {
    if (root_) FreeItem(root_);
    if (doctype_) FreeDoctype(doctype_);
  }
  Doc(const Doc &) = delete;
  Doc &operator=(const Doc &) = delete;
  VYL_Item *root() const { return root_; }
  VYL_Doctype_I *doctype() const { return doctype_; }
  std::string dump() const { return Dump(root_); }

 private:
  VYL_Item *root_;
  VYL_Doctype_I *doctype_;
};

}  // namespace patterns_test
#endif
