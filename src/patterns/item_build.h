// Building and rearranging document items for programs that add markup:
// elements made known to the doctype on the spot, attributes set through the
// doctype's summaries, new elements inserted after others, a run of sibling
// nodes wrapped into a new element (and flattened again), nodes unlinked,
// and the text and the path of an element.
//
// All functions follow the document library's conventions: an element or 1
// for success, null or 0 for failure after a message on the library's error
// stream.
#ifndef QX_PATTERNS_ITEM_BUILD_H
#define QX_PATTERNS_ITEM_BUILD_H

#include <stddef.h>

#include "xmldoc/api/sgmllib.h"

// A new empty element (state VYL_inchoate) when the doctype knows the name
// (XML doctypes declare an unknown name on the spot); otherwise
// "No %s element is registered in the DTD\n", error 14 (severity 1), null.
// length <= 0: name is NUL-terminated.
VYL_Item *NewNullKORBItem(VYL_Doctype_I *doctype, const Char *name, int length);

// Sets attribute `name` of the element to a copy of value, declaring the
// attribute for the element first where the doctype allows it.  1 or 0.
int KORB_AddAttrVal(VYL_Item *item, const Char *name, const Char *value);

// A new non-empty element with that label; with a text, a text node holding a
// copy of it is its content.  Null when the doctype does not know the label.
VYL_Item *MakeItem(VYL_Doctype_I *doctype, const Char *label, const Char *text);
// The element of MakeItem in a new element node (not linked anywhere).
VYL_Data *MakeDataWithItem(VYL_Doctype_I *doctype, const Char *label, const Char *text);
// A new element node holding `item` (not linked anywhere); null for a null
// item, and when no node can be had (the item is freed then).
VYL_Data *NewDataHoldingItem(VYL_Doctype_I *doctype, VYL_Item *item);

// Inserts the chain after node; every node of the chain gets node's parent.
// Returns the last node of the chain (node itself for an empty chain).
VYL_Data *InsertDataTailAfter(VYL_Data *node, VYL_Data *chain);

// A new element placed right after `item` in its parent's content; null when
// item has no holding node.
VYL_Item *MakeItemAndInsertAfter(VYL_Doctype_I *doctype, VYL_Item *item, const Char *label,
                                 const Char *text);
// Inserts a node made by NewDataHoldingItem right after `item` (which must
// have a holding node) and returns its element; null for a null node.
VYL_Item *InsertItemNodeAfter(VYL_Item *item, VYL_Data *node);

// Replaces the run of sibling nodes from first's node to last's node
// (inclusive) by a new element `label`, which gets the run as its content.
// first without a parent: error 16 (severity 2), null.  When last is not a
// later sibling of first, the run ends with the parent's last node.
VYL_Item *WrapInItem(VYL_Item *first, VYL_Item *last, const Char *label,
                     VYL_Doctype_I *doctype);
// WrapInItem for one of many wraps in the same parent: the positions (refs)
// of the parent's nodes are left as they were, and the caller renumbers the
// parent once after the last wrap (RenumberContent); in between they are
// stale.  Saves a walk over the parent's content per wrap.
VYL_Item *WrapInItemLeavingRefs(VYL_Item *first, VYL_Item *last, const Char *label,
                                VYL_Doctype_I *doctype);
// Sets the ref of every node of the item's content to its position.
void RenumberContent(VYL_Item *item);

// Puts the element's content in the element's place in its parent and frees
// the element and its node.  1, or 0 (error 16, severity 2) without a parent.
int FlattenItem(VYL_Item *item);

// Removes and frees the node that holds item, searching base's content
// recursively.  1 when found, 0 otherwise.
int Unlink(VYL_Item *base, VYL_Item *item);

// The texts of the element's direct text and entity-reference nodes, joined,
// in buffer (size bytes, always NUL-terminated; longer text is cut).
// Returns buffer.
Char *GetFullText(const VYL_Item *item, Char *buffer, size_t size);

// A new text (free with sfree): the labels from the root down to the
// element joined by "/", each but the root's followed by "[n]" with the
// position of its node among its siblings.
Char *GetAbsItemPath(const VYL_Item *item);

#endif
