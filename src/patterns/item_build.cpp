// Building and rearranging document items (see item_build.h).  Content
// chains are singly linked, so every splice first finds the predecessor of
// the node it replaces; refs are renumbered after a splice so that paths
// (GetAbsItemPath) stay meaningful.
#include "patterns/item_build.h"

#include <string.h>

#include <string>
#include <vector>

#include "xmldoc/api/dtdaccess.h"
#include "xmldoc/std/memory.h"
#include "xmldoc/std/qx-safe.h"

namespace {

constexpr int kErrNotRegistered = 14;
constexpr int kErrInternal = 16;

// The text must not be null; the result is null when memory runs out, which each caller that goes
// on to use the copy has to check.
Char *CopyText(const Char *text) {
  size_t n = strlen(text);
  Char *copy = static_cast<Char *>(salloc(n + 1));
  if (copy) memcpy(copy, text, n + 1);
  return copy;
}

VYL_Data *LastOf(VYL_Data *node) {
  while (node && node->next) node = node->next;
  return node;
}

// The node in front of `node` in its parent's chain, or null when it is first.
VYL_Data *Predecessor(VYL_Item *parent, const VYL_Data *node) {
  // For a node that is not in the chain this returns the chain's last node, so callers pass a node
  // whose in is this parent.
  VYL_Data *prev = nullptr;
  for (VYL_Data *d = parent->data; d && d != node; d = d->next) prev = d;
  return prev;
}

// Text nodes count as well as element nodes, so a ref is the position among all siblings, from 0.
void Renumber(VYL_Item *parent) {
  int32_t n = 0;
  for (VYL_Data *d = parent->data; d; d = d->next) d->ref = n++;
}

// Frees a node that no longer holds anything.
void FreeEmptyNode(VYL_Data *node, VYL_Doctype_I *doctype) {
  // Cleared before FreeData so that freeing the node cannot reach the element it held or the
  // siblings that followed it.
  node->type = VYL_undefined;
  node->first = nullptr;
  node->next = nullptr;
  FreeData(node, doctype);
}

}  // namespace

VYL_Item *NewNullKORBItem(VYL_Doctype_I *doctype, const Char *name, int length) {
  if (!doctype || !name) return nullptr;
  const Char *unique = name;
  // The lookup gets the address of unique and may replace the pointer; the new element is built
  // with whatever it holds afterwards.
  if (!FindElementAndName(doctype, &unique, length)) {
    int n = length > 0 ? length : static_cast<int>(strlen(name));
    // With a positive length the name need not be terminated, so the precision limits what is
    // printed.
    QXSTD_eprintf("No %.*s element is registered in the DTD\n", n, name);
    QXSTD_RAISE(kErrNotRegistered, QXSTD_ERROR);
    return nullptr;
  }
  return NewNullVYLItem(doctype, unique, 0);
}

int KORB_AddAttrVal(VYL_Item *item, const Char *name, const Char *value) {
  if (!item || !name || !value) return 0;
  // Resolve (and, for XML doctypes, declare) the attribute first, so that a
  // name the element never had can be set.
  const Char *unique = name;
  // An element without a definition of its own is looked up by its label, so the attribute can
  // still be resolved.
  VYL_ElementSummary_I *element = item->defn;
  if (!element) {
    const Char *label = item->label;
    element = FindElementAndName(item->doctype, &label, 0);
  }
  FindAttrSumAndName(item->doctype, &element, &unique, 0);
  Char *copy = CopyText(value);
  if (!copy) return 0;
  // The element takes over the copy on success; after a failure it still belongs to this function
  // and is freed here.
  if (PutAttrVal(item, unique, copy) < 0) {
    sfree(copy);
    return 0;
  }
  return 1;
}

VYL_Item *MakeItem(VYL_Doctype_I *doctype, const Char *label, const Char *text) {
  VYL_Item *item = NewNullKORBItem(doctype, label, 0);
  if (!item) return nullptr;
  // Set even without a text, so a new element with no content yet still counts as non-empty.
  item->type = VYL_non_empty;
  if (text) {
    Char *copy = CopyText(text);
    if (!copy || !AddTextData(item, copy, nullptr)) {
      sfree(copy);
      FreeItem(item);
      return nullptr;
    }
  }
  return item;
}

// Takes ownership of item even on failure, and passes a null item through as null.
// MakeDataWithItem can therefore nest the calls without a check or a leak.
VYL_Data *NewDataHoldingItem(VYL_Doctype_I *doctype, VYL_Item *item) {
  if (!item) return nullptr;
  VYL_Data *node = NewNullVYLData(doctype);
  if (!node) {
    FreeItem(item);
    return nullptr;
  }
  node->type = VYL_item_data;
  node->first = item;
  node->ref = 0;
  item->in = node;
  return node;
}

VYL_Data *MakeDataWithItem(VYL_Doctype_I *doctype, const Char *label, const Char *text) {
  return NewDataHoldingItem(doctype, MakeItem(doctype, label, text));
}

// With A B as siblings and the chain X Y, inserting after A gives A X Y B with refs 0 to 3 and
// returns Y.
VYL_Data *InsertDataTailAfter(VYL_Data *node, VYL_Data *chain) {
  if (!node) return nullptr;
  if (!chain) return node;
  VYL_Data *last = chain;
  for (VYL_Data *d = chain; d; d = d->next) {
    d->in = node->in;
    last = d;
  }
  // The chain's end is joined to the old successor before node->next changes; the other way round
  // the rest of the siblings would be lost.
  last->next = node->next;
  node->next = chain;
  if (node->in) Renumber(node->in);
  return last;
}

VYL_Item *InsertItemNodeAfter(VYL_Item *item, VYL_Data *node) {
  if (!node) return nullptr;
  InsertDataTailAfter(item->in, node);
  return static_cast<VYL_Item *>(node->first);
}

VYL_Item *MakeItemAndInsertAfter(VYL_Doctype_I *doctype, VYL_Item *item, const Char *label,
                                 const Char *text) {
  // Checked before anything is built, so no new element is left over without a place to go.
  if (!item || !item->in) return nullptr;
  return InsertItemNodeAfter(item, MakeDataWithItem(doctype, label, text));
}

namespace {

// Wrapping B to C among the siblings A B C D leaves A, the holder, D: prev is A, n2 is C, and the
// wrapper's content is B C with refs 0 and 1.
VYL_Item *Wrap(VYL_Item *first, VYL_Item *last, const Char *label, VYL_Doctype_I *doctype,
               bool renumber_parent) {
  VYL_Data *n1 = first ? first->in : nullptr;
  VYL_Item *parent = n1 ? n1->in : nullptr;
  if (!parent) {
    QXSTD_eprintf("WrapInItem: the first element has no parent\n");
    QXSTD_RAISE(kErrInternal, QXSTD_INTERNAL);
    return nullptr;
  }
  VYL_Item *wrapper = NewNullKORBItem(doctype ? doctype : parent->doctype, label, 0);
  if (!wrapper) return nullptr;
  // Wrapper and holder are both obtained before any link changes, so a failure leaves the parent's
  // content untouched.
  VYL_Data *holder = NewNullVYLData(parent->doctype);
  if (!holder) {
    FreeItem(wrapper);
    return nullptr;
  }
  VYL_Data *prev = Predecessor(parent, n1);
  // The run ends at last's node, or at the parent's last node when last is
  // not found behind first.
  VYL_Data *n2 = n1;
  while (n2->next && n2 != (last ? last->in : nullptr)) n2 = n2->next;

  holder->type = VYL_item_data;
  holder->first = wrapper;
  holder->in = parent;
  holder->next = n2->next;
  wrapper->in = holder;
  if (prev)
    prev->next = holder;
  else
    parent->data = holder;
  // Cuts the run off behind n2 before it is handed to the wrapper; otherwise the siblings after it
  // would be in both chains. holder->next has already saved the link.
  n2->next = nullptr;
  InstallData(wrapper, n1);
  wrapper->type = VYL_non_empty;
  Renumber(wrapper);
  if (renumber_parent) Renumber(parent);
  return wrapper;
}

}  // namespace

VYL_Item *WrapInItem(VYL_Item *first, VYL_Item *last, const Char *label,
                     VYL_Doctype_I *doctype) {
  return Wrap(first, last, label, doctype, true);
}

VYL_Item *WrapInItemLeavingRefs(VYL_Item *first, VYL_Item *last, const Char *label,
                                VYL_Doctype_I *doctype) {
  return Wrap(first, last, label, doctype, false);
}

void RenumberContent(VYL_Item *item) {
  if (item) Renumber(item);
}

// Flattening W, with content a b, between x and y gives the parent x a b y with refs 0 to 3.
int FlattenItem(VYL_Item *item) {
  VYL_Data *node = item ? item->in : nullptr;
  VYL_Item *parent = node ? node->in : nullptr;
  if (!parent) {
    QXSTD_eprintf("FlattenItem: the element has no parent\n");
    QXSTD_RAISE(kErrInternal, QXSTD_INTERNAL);
    return 0;
  }
  VYL_Data *prev = Predecessor(parent, node);
  VYL_Data *content = item->data;
  VYL_Data *after = node->next;
  VYL_Data *tail = LastOf(content);
  for (VYL_Data *d = content; d; d = d->next) d->in = parent;
  // Without content the next sibling closes the gap; if there is none either, head is null and the
  // chain ends at prev.
  VYL_Data *head = content ? content : after;
  if (tail) tail->next = after;
  if (prev)
    prev->next = head;
  else
    parent->data = head;
  // The content now belongs to the parent, so it is detached before FreeItem, which would
  // otherwise free it along with the element.
  item->data = nullptr;
  item->type = VYL_empty;
  item->in = nullptr;
  FreeItem(item);
  FreeEmptyNode(node, parent->doctype);
  // Happens when an element without content was the parent's only node.
  if (!parent->data) parent->type = VYL_empty;
  Renumber(parent);
  return 1;
}

// Searches depth first and compares pointers, not labels. base itself is never matched, so passing
// the same element twice returns 0 unless it occurs in its own content. Only the chain that held
// the node is renumbered.
int Unlink(VYL_Item *base, VYL_Item *item) {
  if (!base || !item) return 0;
  VYL_Data *prev = nullptr;
  for (VYL_Data *d = base->data; d; prev = d, d = d->next) {
    if (d->type != VYL_item_data) continue;
    if (d->first == item) {
      if (prev)
        prev->next = d->next;
      else
        base->data = d->next;
      // Separates the node from the siblings behind it, which stay in base's chain, before it is
      // freed.
      d->next = nullptr;
      FreeData(d, base->doctype);
      Renumber(base);
      return 1;
    }
    if (Unlink(static_cast<VYL_Item *>(d->first), item)) return 1;
  }
  return 0;
}

Char *GetFullText(const VYL_Item *item, Char *buffer, size_t size) {
  if (!buffer || size == 0) return buffer;
  size_t used = 0;
  buffer[0] = 0;
  for (VYL_Data *d = item ? item->data : nullptr; d; d = d->next) {
    if ((d->type != VYL_text_data && d->type != VYL_eref_data) || !d->first) continue;
    const Char *text = static_cast<const Char *>(d->first);
    size_t n = strlen(text);
    // used never exceeds size - 1, so the subtraction cannot wrap. With size 8 and 5 bytes used,
    // at most 2 more fit before the terminator.
    if (n > size - 1 - used) n = size - 1 - used;
    memcpy(buffer + used, text, n);
    used += n;
    buffer[used] = 0;
  }
  return buffer;
}

Char *GetAbsItemPath(const VYL_Item *item) {
  if (!item) return nullptr;
  std::vector<const VYL_Item *> chain;
  // Climbs from the element through its holding node to the parent, so the root ends up last and
  // the loop below runs backwards to print it first.
  for (const VYL_Item *i = item; i; i = i->in ? i->in->in : nullptr) chain.push_back(i);
  std::string path;
  for (size_t k = chain.size(); k-- > 0;) {
    const VYL_Item *i = chain[k];
    if (!path.empty()) path += '/';
    path += i->label ? i->label : "";
    // The root has no holding node to take a ref from and gets no position, as in "DOC/P[2]/W[0]".
    // The refs are read as stored, so after WrapInItemLeavingRefs the parent needs RenumberContent
    // first.
    if (k + 1 < chain.size()) path += "[" + std::to_string(i->in->ref) + "]";
  }
  return CopyText(path.c_str());
}
