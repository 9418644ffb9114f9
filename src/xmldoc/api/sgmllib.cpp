// Document items: construction and linking of items and data nodes, freeing
// (double frees are reported as warnings), deep copies, navigation in
// document order, attribute access through the element's summaries, and
// building by path (UnifyItem, AddPCdata).
//
// Items, data nodes and attributes come from the three pools of their
// doctype; pool objects are not cleared, so every constructor sets every
// field.  A freed object keeps its "free" mark until the pool hands it out
// again, which is what makes a second free detectable.
#include "xmldoc/api/sgmllib.h"

#include <string.h>
#include <strings.h>

#include "xmldoc/api/dtdaccess.h"
#include "xmldoc/api/sgmllib_report.h"
#include "xmldoc/std/memory.h"

// Builds and walks a tree in which items and data nodes alternate. An item's content is a chain of
// data nodes whose `in` is that item; a node of type VYL_item_data holds a child item, whose own
// `in` points back at the node, so going up one level takes two steps. Text and attribute values
// are heap strings that the tree owns and frees, while labels and attribute names are shared
// strings that it does not free. Functions that link a node must keep `in`, `next` and the item's
// type in step, because navigation, copying and freeing rely on them.
VYL_Name_Behaviour VYL_Global_Names = VYL_use_names;

namespace {

const Char kImplied[1] = {0};
const VYL_QueryHooks *query_hooks = nullptr;

// Value kind by declared type.
const VYL_AVType kValueKind[16] = {
    VYL_attr_string, VYL_attr_token,    VYL_attr_num,      VYL_attr_token,
    VYL_attr_token,  VYL_attr_entity,   VYL_attr_refid,    VYL_attr_tokens,
    VYL_attr_nums,   VYL_attr_tokens,   VYL_attr_tokens,   VYL_attr_entities,
    VYL_attr_refids, VYL_attr_id,       VYL_attr_notation, VYL_attr_token};

Char *CopyString(const Char *text, int length) {
  // A length of zero or less means that the text runs to its terminator; a positive length is
  // copied as it is, so the text must have that many bytes.
  size_t n = length > 0 ? size_t(length) : strlen(text);
  Char *s = static_cast<Char *>(salloc(n + 1));
  if (!s) return nullptr;
  memcpy(s, text, n);
  s[n] = 0;
  return s;
}

// Node types whose `first` is a heap string. FreeData releases and CopyData duplicates by this
// test, so a new string type must be added here.
bool OwnsString(VYL_Data_Type type) {
  return type == VYL_text_data || type == VYL_pi_data || type == VYL_comment_data ||
         type == VYL_cdata_data || type == VYL_eref_data;
}

// Returns null for an empty chain; callers that dereference the result first make sure there is
// content.
VYL_Data *LastNode(VYL_Data *chain) {
  while (chain && chain->next) chain = chain->next;
  return chain;
}

// The summary and unique name of an element, reported like NewNullVYLItem.
VYL_ElementSummary_I *LookupElement(VYL_Doctype_I *doctype, const Char *name, int length,
                                    const Char **unique) {
  length = VYLNameLength(name, length);
  // A doctype without an element table is treated like one that lacks the name. `unique` is set
  // only on success.
  RHashBucket *entry = doctype->elements ? rsearch(name, length, doctype->elements) : nullptr;
  if (!entry) {
    VYL_REPORT(VYL_ERR_NOT_IN_DOCTYPE, QXSTD_ERROR, "Reference to undefined element name: %.*s\n",
               length, name);
    return nullptr;
  }
  *unique = EntryName(doctype->elements, entry);
  return EntryElementSummary(doctype, entry);
}

// Links a new node in front of `next`, taking its parent.
void LinkInFront(VYL_Data *node, VYL_Data *next, int make_first) {
  node->next = next;
  node->in = next ? next->in : nullptr;
  node->ref = 0;
  if (next && make_first && next->in) next->in->data = node;
}

// Only `a` must end at blen; `b` may go on, as a path component does. For "sec/p" with blen 3,
// "sec" matches, while "section" has a 't' at index 3 and does not. Case is ignored only in
// VYL_use_strings mode.
bool NamesEqual(const Char *a, const Char *b, int blen) {
  if (VYL_Global_Names == VYL_use_strings)
    return strncasecmp(a, b, size_t(blen)) == 0 && a[blen] == 0;
  return strncmp(a, b, size_t(blen)) == 0 && a[blen] == 0;
}

}  // namespace

const Char *const VYL_Implied_Attribute_Value = kImplied;

VYL_AVType DeclaredValueToAVType(int declared) {
  // An out-of-range value falls back to the plain string kind instead of reading past the table.
  return declared >= 0 && declared < 16 ? kValueKind[declared] : VYL_attr_string;
}

VYL_Name_Behaviour VYLInitNames(VYL_Name_Behaviour behaviour) {
  VYL_Name_Behaviour old = VYL_Global_Names;
  VYL_Global_Names = behaviour;
  return old;
}

// ---- construction ----

VYL_Item *NewNullVYLItem(VYL_Doctype_I *doctype, const Char *name, int length) {
  if (!doctype) {
    VYL_REPORT(VYL_ERR_MISSING_DOCTYPE, QXSTD_ERROR, "Asked to make an item for no doctype\n");
    return nullptr;
  }
  // The label is the doctype table's own string, so items of one element share it and FreeItem
  // leaves it alone. The doctype must therefore outlive its items.
  const Char *unique = nullptr;
  VYL_ElementSummary_I *defn = LookupElement(doctype, name, length, &unique);
  if (!defn) return nullptr;
  VYL_Item *item = static_cast<VYL_Item *>(Usalloc(doctype->itemPool));
  if (!item) return nullptr;
  item->label = unique;
  item->doctype = doctype;
  // Until content or an explicit empty mark is added, the item counts as unfinished.
  item->type = VYL_inchoate;
  item->data = nullptr;
  item->defn = defn;
  item->attr = nullptr;
  item->in = nullptr;
  return item;
}

VYL_Data *NewNullVYLData(VYL_Doctype_I *doctype) {
  if (!doctype) {
    VYL_REPORT(VYL_ERR_MISSING_DOCTYPE, QXSTD_ERROR, "Asked to make data for no doctype\n");
    return nullptr;
  }
  VYL_Data *d = static_cast<VYL_Data *>(Usalloc(doctype->dataPool));
  if (!d) return nullptr;
  d->type = VYL_undefined;
  d->next = nullptr;
  d->first = nullptr;
  d->in = nullptr;
  return d;
}

// Without copying, the node takes over the caller's string, which must then come from the heap
// because FreeData will free it; the length is ignored in that case. A null text gives a node
// without content.
VYL_Data *NewTextVYLData(VYL_Doctype_I *doctype, Char *text, int length, int copy,
                         VYL_Data *next, int make_first) {
  VYL_Data *d = NewNullVYLData(doctype);
  if (!d) return nullptr;
  Char *s = text;
  if (copy && text) {
    s = CopyString(text, length);
    if (!s) {
      // The node has no content yet, so it goes straight back to its pool.
      Ufree(doctype->dataPool, d);
      return nullptr;
    }
  }
  d->type = VYL_text_data;
  d->first = s;
  LinkInFront(d, next, make_first);
  return d;
}

// Returns the item, not the node made for it; the node is reachable as item->in. Since `in` is
// taken from `next`, an item made with no `next` has no parent yet.
VYL_Item *NewItemVYLData(VYL_Doctype_I *doctype, const Char *name, int length,
                         VYL_Data *next, int make_first) {
  VYL_Item *item = NewNullVYLItem(doctype, name, length);
  if (!item) return nullptr;
  VYL_Data *d = NewNullVYLData(doctype);
  if (!d) {
    FreeItem(item);
    return nullptr;
  }
  d->type = VYL_item_data;
  d->first = item;
  item->in = d;
  LinkInFront(d, next, make_first);
  return item;
}

// Inserts after `last`, or at the end when `last` is null. The text is not copied: on success the
// item owns it, on failure it stays with the caller.
VYL_Data *AddTextData(VYL_Item *item, Char *text, VYL_Data *last) {
  if (!item) {
    VYL_REPORT(VYL_ERR_NULL_POINTER, QXSTD_ERROR, "item=NULL in AddTextData\n");
    return nullptr;
  }
  VYL_Data *d = NewNullVYLData(item->doctype);
  if (!d) return nullptr;
  d->type = VYL_text_data;
  d->first = text;
  d->in = item;
  if (!last && item->data) last = LastNode(item->data);  // append, never drop content
  if (last) {
    // Whatever followed `last` is kept behind the new node.
    d->next = last->next;
    d->ref = last->ref + 1;
    last->next = d;
  } else {
    d->next = nullptr;
    d->ref = 0;
    item->data = d;
  }
  item->type = VYL_non_empty;
  return d;
}

// Shared by LinkItem and LinkText. Parent and position come from `after`, so a node with ref 2 is
// followed by one with ref 3; the parent item's own fields are not touched.
static VYL_Data *LinkNode(VYL_Doctype_I *doctype, VYL_Data *after, VYL_Data_Type type,
                          void *content, const char *what) {
  if (!after) {
    VYL_REPORT(VYL_ERR_NULL_POINTER, QXSTD_ERROR, "after=NULL in %s\n", what);
    return nullptr;
  }
  VYL_Data *d = NewNullVYLData(doctype);
  if (!d) return nullptr;
  d->type = type;
  d->first = content;
  d->in = after->in;
  d->ref = after->ref + 1;
  d->next = nullptr;  // the node ends the chain: what followed `after` is not kept
  after->next = d;
  return d;
}

VYL_Data *LinkItem(VYL_Doctype_I *doctype, VYL_Data *after, VYL_Item *item) {
  VYL_Data *d = LinkNode(doctype, after, VYL_item_data, item, "LinkItem");
  // The back link is set only once the node exists, so a failed call leaves the item unattached
  // and still the caller's.
  if (d && item) item->in = d;
  return d;
}

VYL_Data *LinkText(VYL_Doctype_I *doctype, VYL_Data *after, Char *text) {
  return LinkNode(doctype, after, VYL_text_data, text, "LinkText");
}

VYL_Data *AddItemToEnd(VYL_Item *parent, VYL_Item *item) {
  if (!parent || !item) {
    VYL_REPORT(VYL_ERR_NULL_POINTER, QXSTD_ERROR, "NULL argument in AddItemToEnd\n");
    return nullptr;
  }
  // An item with content gets the child behind its last node. Otherwise the child becomes the
  // first node, and the type must change to non-empty.
  if (parent->type == VYL_non_empty && parent->data)
    return LinkItem(parent->doctype, LastNode(parent->data), item);
  VYL_Data *d = NewNullVYLData(parent->doctype);
  if (!d) return nullptr;
  d->type = VYL_item_data;
  d->first = item;
  d->ref = 0;
  d->in = parent;
  item->in = d;
  parent->data = d;
  parent->type = VYL_non_empty;
  return d;
}

int InstallData(VYL_Item *item, VYL_Data *chain) {
  if (!item) {
    VYL_REPORT(VYL_ERR_NULL_POINTER, QXSTD_ERROR, "item=NULL in InstallData\n");
    return 0;
  }
  // The chain is taken over, not copied, and the item's previous content is not freed here. A null
  // chain makes the item explicitly empty.
  item->data = chain;
  for (VYL_Data *d = chain; d; d = d->next) d->in = item;
  item->type = chain ? VYL_non_empty : VYL_empty;
  return 1;
}

int InstallDataTail(VYL_Data *node, VYL_Data *tail) {
  if (!node) return 0;
  node->next = tail;
  // The moved nodes must learn their new parent, or navigation upwards would still lead to the old
  // one.
  for (VYL_Data *d = tail; d; d = d->next) d->in = node->in;
  return 1;
}

int MoveDataTail(VYL_Data *node, VYL_Data *from) {
  if (!node || !from) return 0;
  VYL_Data *tail = from->next;
  // Cutting first leaves each node in one chain only. With A-B-C and `from` at A, that chain keeps
  // A, and B-C moves behind `node`.
  from->next = nullptr;
  return InstallDataTail(node, tail);
}

// ---- freeing ----

int FreeItem(VYL_Item *item) {
  if (!item) return 1;
  if (item->type == VYL_free) {
    VYL_REPORT(VYL_ERR_ALREADY_FREE, QXSTD_WARNING,
               "Attempt to Free an item which has already been Free'd\n");
    return 1;
  }
  // The doctype is read before the item goes back to its pool, since it is what names the pool.
  VYL_Doctype_I *doctype = item->doctype;
  int ok = FreeAttr(item->attr, item);
  if (!FreeData(item->data, doctype)) ok = 0;
  item->attr = nullptr;
  item->data = nullptr;
  // The mark must be set before the object is returned, because a second call recognises the freed
  // item by it.
  item->type = VYL_free;
  if (!Ufree(doctype->itemPool, item)) ok = 0;
  return ok;
}

// Frees `node` and everything after it. The doctype may be null if each node has a parent item,
// from which the pools are then found.
int FreeData(VYL_Data *node, VYL_Doctype_I *doctype) {
  while (node) {
    if (node->type == VYL_free_data) {
      VYL_REPORT(VYL_ERR_ALREADY_FREE, QXSTD_WARNING,
                 "Attempt to Free data which has already been Free'd\n");
      // Stops the walk but counts as success, since the next pointer of a freed node cannot be
      // relied on.
      return 1;
    }
    VYL_Doctype_I *pools = doctype ? doctype : (node->in ? node->in->doctype : nullptr);
    if (!pools) {
      VYL_REPORT(VYL_ERR_NULL_POINTER, QXSTD_ERROR, "FreeData called with a NULL doctype\n");
      return 0;
    }
    if (OwnsString(node->type)) {
      sfree(node->first);
    } else if (node->type == VYL_item_data) {
      if (!FreeItem(static_cast<VYL_Item *>(node->first))) return 0;
    } else if (node->type != VYL_undefined || node->first) {
      VYL_REPORT(VYL_ERR_INTERNAL, QXSTD_INTERNAL,
                 "FreeData: data node of undefined type %d with content\n", (int)node->type);
      return 0;
    }
    // The successor is read before the node returns to the pool, which may reuse it.
    VYL_Data *next = node->next;
    node->type = VYL_free_data;
    node->first = nullptr;
    if (!Ufree(pools->dataPool, node)) return 0;
    node = next;
  }
  return 1;
}

int FreeAttr(VYL_Attr *attr, VYL_Item *item) {
  if (!attr) return 1;
  // Attributes do not record their pool, so the owning item is needed to find it. An empty chain
  // succeeds even without an item.
  if (!item || !item->doctype) {
    VYL_REPORT(VYL_ERR_NULL_POINTER, QXSTD_ERROR, "FreeAttr called without an item\n");
    return 0;
  }
  int ok = 1;
  while (attr) {
    VYL_Attr *next = attr->next;
    sfree(attr->value);
    if (!Ufree(item->doctype->attrPool, attr)) ok = 0;
    attr = next;
  }
  return ok;
}

int FreeBit(VYL_Bit *bit) {
  if (!bit) return 1;
  int ok = 1;
  switch (bit->type) {
    case VYL_start_bit:
    case VYL_empty_bit:
      ok = FreeItem(bit->value.item);
      break;
    case VYL_text_bit:
    case VYL_pi_bit:
    case VYL_doctype_bit:
    case VYL_comment_bit:
      sfree(bit->value.body);
      break;
    // Other bit types have nothing to release here, and their value is left as it was.
    default:
      return 1;
  }
  // Clearing the value keeps a second FreeBit on the same bit from freeing the content again.
  bit->value.data = nullptr;
  return ok;
}

// A shallow copy: both bits then refer to the same item or string, so only one of them may be
// passed to FreeBit.
int CopyBit(VYL_Bit *dst, const VYL_Bit *src) {
  if (!dst || !src) return 0;
  dst->type = src->type;
  dst->flags = src->flags;
  dst->value = src->value;
  dst->label = src->label;
  return 1;
}

// ---- copying ----

VYL_Item *CopyItem(const VYL_Item *item) {
  if (!item) return nullptr;
  VYL_Item *copy = static_cast<VYL_Item *>(Usalloc(item->doctype->itemPool));
  if (!copy) return nullptr;
  copy->label = item->label;
  copy->doctype = item->doctype;
  copy->type = item->type;
  copy->defn = item->defn;
  // The copy starts detached. Whoever places it in a tree must set `in`, as CopyData does for
  // children.
  copy->in = nullptr;
  copy->attr = nullptr;
  copy->data = nullptr;
  // The attributes and content are duplicated, so freeing the copy does not affect the original;
  // label and definition stay shared.
  if (item->attr && !(copy->attr = CopyAttr(item->attr, copy))) return nullptr;
  if (item->data && !(copy->data = CopyData(item->data, copy))) return nullptr;
  return copy;
}

VYL_Data *CopyData(const VYL_Data *node, VYL_Item *new_parent) {
  if (!node || !new_parent) return nullptr;
  // `tail` holds the address of the link to fill next, so the first node needs no special case and
  // the order is kept.
  VYL_Data *head = nullptr, **tail = &head;
  for (; node; node = node->next) {
    VYL_Data *d = static_cast<VYL_Data *>(Usalloc(new_parent->doctype->dataPool));
    if (!d) return nullptr;
    d->ref = node->ref;
    d->type = node->type;
    d->next = nullptr;
    d->in = new_parent;
    // Set to null before any copying, so that the node is in a valid state even if the string or
    // child copy fails.
    d->first = nullptr;
    *tail = d;
    tail = &d->next;
    if (OwnsString(node->type) && node->first) {
      if (!(d->first = CopyString(static_cast<const Char *>(node->first), 0))) return nullptr;
    } else if (node->type == VYL_item_data && node->first) {
      VYL_Item *child = CopyItem(static_cast<const VYL_Item *>(node->first));
      if (!child) return nullptr;
      child->in = d;
      d->first = child;
    }
  }
  return head;
}

VYL_Attr *CopyAttr(const VYL_Attr *attr, VYL_Item *new_parent) {
  if (!attr || !new_parent) return nullptr;
  VYL_Attr *head = nullptr, **tail = &head;
  for (; attr; attr = attr->next) {
    VYL_Attr *a = static_cast<VYL_Attr *>(Usalloc(new_parent->doctype->attrPool));
    if (!a) return nullptr;
    a->valuetype = attr->valuetype;
    a->deft = attr->deft;
    // The name pointer is shared, so FindAttr's comparison by address also works on the copy.
    a->name = attr->name;
    a->value = nullptr;
    a->next = nullptr;
    *tail = a;
    tail = &a->next;
    if (attr->value && !(a->value = CopyString(attr->value, 0))) return nullptr;
  }
  return head;
}

// ---- navigation ----

VYL_Item *ParentItem(const VYL_Item *item) {
  // item->in is the node holding the item, and that node's `in` is the parent item. The result is
  // null for a top item.
  return item && item->in ? item->in->in : nullptr;
}

VYL_Item *FollowItem(const VYL_Item *item) {
  if (!item || !item->in) return nullptr;
  for (VYL_Data *d = item->in->next; d; d = d->next)
    if (d->type == VYL_item_data) return static_cast<VYL_Item *>(d->first);
  return nullptr;
}

VYL_Data *FirstChild(const VYL_Item *item, int items_only) {
  if (!item) {
    VYL_REPORT(VYL_ERR_NULL_POINTER, QXSTD_ERROR, "item=NULL in FirstChild\n");
    return nullptr;
  }
  VYL_Data *d = item->data;
  if (items_only)
    while (d && d->type != VYL_item_data) d = d->next;
  return d;
}

// Looks for a later sibling, and if there is none climbs to the node holding the parent and tries
// again. In a tree where sec holds p and is followed by note, the step from the node of p leads to
// the node of note.
VYL_Data *NextDFSNoChildren(const VYL_Data *node, int items_only) {
  while (node) {
    for (VYL_Data *s = node->next; s; s = s->next)
      if (!items_only || s->type == VYL_item_data) return s;
    const VYL_Item *parent = node->in;
    if (!parent) return nullptr;
    node = parent->in;  // null for a top item
  }
  return nullptr;
}

VYL_Data *NextDFSElement(const VYL_Data *node, int items_only) {
  if (!node) return nullptr;
  // Children come before siblings. If only items are wanted and the child has just text,
  // FirstChild finds nothing and the walk continues past it.
  if (node->type == VYL_item_data && node->first) {
    const VYL_Item *child = static_cast<const VYL_Item *>(node->first);
    if (child->data) {
      if (VYL_Data *first = FirstChild(child, items_only)) return first;
    }
  }
  return NextDFSNoChildren(node, items_only);
}

// Looks at direct content only and returns the first text node's own string, which must not be
// freed by the caller.
Char *GetPCDataBelow(const VYL_Item *item) {
  if (!item) return nullptr;
  for (VYL_Data *d = item->data; d; d = d->next)
    if (d->type == VYL_text_data) return static_cast<Char *>(d->first);
  return nullptr;
}

VYL_Item *ObtainItem(const VYL_Data *chain, const Char *name, int length) {
  if (!name) return nullptr;
  length = VYLNameLength(name, length);
  for (; chain; chain = chain->next) {
    if (chain->type != VYL_item_data || !chain->first) continue;
    VYL_Item *item = static_cast<VYL_Item *>(chain->first);
    // Comparing a prefix and then testing for the end rejects longer names: "para" with length 4
    // equals the start of "paragraph", but the label goes on at index 4. Case counts in both name
    // modes.
    if (item->label && strncmp(item->label, name, size_t(length)) == 0 &&
        item->label[length] == 0)
      return item;
  }
  return nullptr;
}

// ---- attribute access ----

VYL_Attr *FindAttr(VYL_Attr *attr_chain, const Char *name) {
  if (!name) return nullptr;
  // Compared by address, not by content. In VYL_use_names mode an equal string stored elsewhere is
  // not found, so callers need the doctype's own copy of the name.
  for (VYL_Attr *a = attr_chain; a; a = a->next)
    if (a->name == name) return a;
  if (VYL_Global_Names == VYL_use_strings)  // then letters in either case
    for (VYL_Attr *a = attr_chain; a; a = a->next)
      if (a->name && strcasecmp(a->name, name) == 0) return a;
  return nullptr;
}

Char *GetAttrValue(const VYL_Attr *attr) {
  return attr ? attr->value : nullptr;
}

int SetAttrValue(VYL_Attr *attr, Char *value) {
  if (!attr) return 0;
  // The old value is not freed here; PutAttrVal does that.
  attr->value = value;
  return 1;
}

Char *GetAttrSVal(const VYL_Item *item, const Char *name) {
  if (!item) return nullptr;
  return GetAttrValue(FindAttr(item->attr, name));
}

const Char *GetAttrStringVal(const VYL_Item *item, const Char *name) {
  if (!item) return nullptr;
  VYL_Attr *a = FindAttr(item->attr, name);
  // A value on the item wins; otherwise the default from the element's attribute declaration is
  // returned. That string is the doctype's, which is why the result is const.
  if (a && a->value) return a->value;
  VYL_AttributeSummary_I *summary = FindAttrSpec(item->defn, item->doctype, name);
  return summary ? GetAttrDefVal(summary) : nullptr;
}

Char *GetIdVal(const VYL_Item *item) {
  if (!item) return nullptr;
  for (VYL_Attr *a = item->attr; a; a = a->next)
    if (a->valuetype == VYL_attr_id) return a->value;
  return nullptr;
}

// Makes an attribute that has no value yet and is not linked to any item.
VYL_Attr *AttrFromSpec(const VYL_AttributeSummary_I *summary, VYL_Doctype_I *doctype) {
  if (!summary || !doctype) {
    VYL_REPORT(VYL_ERR_NULL_POINTER, QXSTD_ERROR, "NULL argument in AttrFromSpec\n");
    return nullptr;
  }
  VYL_Attr *a = static_cast<VYL_Attr *>(Usalloc(doctype->attrPool));
  if (!a) return nullptr;
  a->name = AttributeName(summary);
  a->valuetype = DeclaredValueToAVType(summary->declared);
  a->deft = static_cast<VYL_ADefType>(summary->defType);
  a->value = nullptr;
  a->next = nullptr;
  return a;
}

// Adds without looking for an existing attribute of that name, and puts the new one in front,
// where FindAttr meets it first. The item takes over the value on success; on failure it stays the
// caller's.
int NewAttrVal(VYL_Item *item, const Char *name, Char *value) {
  if (!item) {
    VYL_REPORT(VYL_ERR_NULL_POINTER, QXSTD_ERROR, "item=NULL in NewAttrVal\n");
    return 0;
  }
  VYL_AttributeSummary_I *summary = FindAttrSpec(item->defn, item->doctype, name);
  if (!summary) {
    VYL_REPORT(VYL_ERR_NOT_IN_DOCTYPE, QXSTD_ERROR,
               "Error: attribute %s not defined for element <%s>\n", name ? name : "(null)",
               item->label ? item->label : "(null)");
    return 0;
  }
  VYL_Attr *a = AttrFromSpec(summary, item->doctype);
  if (!a) return 0;
  a->value = value;
  a->next = item->attr;
  item->attr = a;
  if (a->deft == VYL_defval_conref) item->type = VYL_empty;  // a content reference replaces the content
  return 1;
}

int PutAttrVal(VYL_Item *item, const Char *name, Char *value) {
  if (!item) return -1;
  if (VYL_Attr *a = FindAttr(item->attr, name)) {
    // Storing the string that is already there must not free it. Returns 0 for a replaced value, 1
    // for an added attribute and -1 on failure.
    if (a->value != value) sfree(a->value);  // the item owns its values
    a->value = value;
    return 0;
  }
  return NewAttrVal(item, name, value) ? 1 : -1;
}

// ---- building by path ----

// A copy of other named after the path component.
static VYL_Item *RelabelledCopy(VYL_Doctype_I *doctype, const VYL_Item *other,
                                const Char *name, int length) {
  // The name is checked first, so an undefined element costs no copy. The copy keeps the
  // attributes and content of `other` and changes only its label and definition.
  const Char *unique = nullptr;
  VYL_ElementSummary_I *defn = LookupElement(doctype, name, length, &unique);
  if (!defn) return nullptr;
  VYL_Item *copy = CopyItem(other);
  if (!copy) return nullptr;
  copy->label = unique;
  copy->defn = defn;
  return copy;
}

// Merges `other` into the tree at the end of the path, one component per call. For "doc/sec/p" the
// item is doc, a sec below it is found or made, and the rest "sec/p" is handled by recursion.
// `other` is only copied from and stays with the caller. The returned item may differ from the one
// passed in, which may have been freed, so callers must go on with the result.
VYL_Item *UnifyItem(VYL_Item *item, VYL_Doctype_I *doctype, const VYL_Item *other,
                    const Char *path) {
  if (!doctype && item) doctype = item->doctype;
  if (!doctype || !path) {
    VYL_REPORT(VYL_ERR_NULL_POINTER, QXSTD_ERROR, "UnifyItem needs a doctype and a path\n");
    return nullptr;
  }
  const Char *slash = strchr(path, '/');
  int length = slash ? int(slash - path) : int(strlen(path));

  if (!slash) {  // the last component
    if (!item) {
      if (!other) {
        VYL_Item *empty = NewNullVYLItem(doctype, path, length);
        if (empty) empty->type = VYL_empty;
        return empty;
      }
      return RelabelledCopy(doctype, other, path, length);
    }
    if (!other) return item;
    // Both have content: copies of the nodes of `other` go behind the existing ones and the item
    // itself stays, with its own attributes.
    if (item->data) {
      if (other->data) {
        VYL_Data *copy = CopyData(other->data, item);
        if (!copy) return nullptr;
        LastNode(item->data)->next = copy;
        item->type = VYL_non_empty;
      }
      return item;
    }
    if (!other->data) return item;
    // The item has no content but `other` does, so a renamed copy takes its place. It is made
    // before the old item is freed, so a failure leaves that item intact.
    VYL_Item *copy = RelabelledCopy(doctype, other, path, length);
    if (!copy) return nullptr;
    FreeItem(item);
    return copy;
  }

  if (!item) {
    item = NewNullVYLItem(doctype, path, length);
    if (!item) return nullptr;
  } else if (!item->label || !NamesEqual(item->label, path, length)) {
    VYL_REPORT(14, QXSTD_ERROR, "Unification failure --- incompatable names\n");
    return nullptr;
  }
  const Char *rest = slash + 1;
  const Char *next_slash = strchr(rest, '/');
  int next_length = next_slash ? int(next_slash - rest) : int(strlen(rest));
  if (VYL_Item *child = ObtainItem(item->data, rest, next_length)) {
    // Saved before the recursion, which may free the child; child->in could not be read
    // afterwards.
    VYL_Data *holder = child->in;
    VYL_Item *result = UnifyItem(child, doctype, other, rest);
    if (!result) return nullptr;
    if (result != child && holder) {  // the child was replaced by a copy
      // Both directions must be renewed, since the copy starts with no holder and the holder still
      // points at the freed child.
      holder->first = result;
      result->in = holder;
    }
    return item;
  }
  // No such child yet: a null item makes the recursion create every remaining level, and the
  // finished branch is then attached as a whole.
  VYL_Item *child = UnifyItem(nullptr, doctype, other, rest);
  if (!child) return nullptr;
  if (!AddItemToEnd(item, child)) return nullptr;
  return item;
}

// Stores the pointer, not a copy, so the hooks must stay valid while AddPCdata may be called. Null
// removes them.
void VYLSetQueryHooks(const VYL_QueryHooks *hooks) {
  query_hooks = hooks;
}

VYL_Item *AddPCdata(VYL_Item *item, VYL_Doctype_I *doctype, const Char *text,
                    const Char *query_string) {
  if (!doctype && item) doctype = item->doctype;
  if (!doctype || !text || !query_string) {
    VYL_REPORT(VYL_ERR_NULL_POINTER, QXSTD_ERROR, "AddPCdata needs a doctype, a text and a query\n");
    return nullptr;
  }
  if (!query_hooks || !query_hooks->parse || !query_hooks->retrieve) {
    VYL_REPORT(VYL_ERR_NOT_SUPPORTED, QXSTD_ERROR, "AddPCdata: no query compiler installed\n");
    return nullptr;
  }
  void *query = query_hooks->parse(doctype, query_string);
  if (!query) return nullptr;
  // Without an item there is nothing to search, and the path is built from scratch below.
  VYL_Item *match = item ? query_hooks->retrieve(item, query, nullptr) : nullptr;
  if (query_hooks->release) query_hooks->release(query);
  if (match) {
    Char *copy = CopyString(text, 0);
    if (!copy || !AddTextData(match, copy, nullptr)) {
      sfree(copy);
      return nullptr;
    }
    // Returns the tree passed in, not the matching item that received the text.
    return item;
  }
  // A new item named after the last term, unified into item along the path.
  const Char *last = strrchr(query_string, '/');
  last = last ? last + 1 : query_string;
  // The name ends at a bracket or at the end of the string; for "doc/title" the last term is
  // "title" with length 5.
  int length = int(strcspn(last, "["));
  VYL_Item *leaf = NewNullVYLItem(doctype, last, length);
  if (!leaf) return nullptr;
  Char *copy = CopyString(text, 0);
  if (!copy || !AddTextData(leaf, copy, nullptr)) {
    sfree(copy);
    FreeItem(leaf);
    return nullptr;
  }
  VYL_Item *result = UnifyItem(item, doctype, leaf, query_string);
  // UnifyItem copies what it takes from the leaf, so the leaf is freed whether or not the merge
  // succeeded.
  FreeItem(leaf);
  return result;
}
