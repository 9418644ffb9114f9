// Debugging dumps of item trees on standard output: one line per item and per
// data node, indented two blanks per level, with a marked item framed and
// broken parent links flagged.
#include <stdint.h>
#include <stdio.h>

#include "xmldoc/api/sgmllib.h"

namespace {

void Indent(int level) {
  for (int i = 0; i < level; ++i) fputs("  ", stdout);
}

// Printing a null pointer through %s is undefined, so a null label or string is replaced here
// first.
const char *Text(const void *p) {
  return p ? static_cast<const char *>(p) : "(null)";
}

// Recurses depth first. An item at level 0 puts its data lines at level 1 and a child's ITEM line
// at level 2, four blanks in. A null marked frames nothing, since item is never null here.
void ShowTree(const VYL_Item *item, int level, const VYL_Item *marked) {
  if (item == marked) {
    Indent(level);
    fputs("<<<MARKED\n", stdout);
  }
  Indent(level);
  printf("ITEM: %s\n", Text(item->label));
  for (const VYL_Data *d = item->data; d; d = d->next) {
    // Each node must point back to the item whose chain holds it; a mismatch is flagged and the
    // dump goes on.
    if (d->in != item) {
      Indent(level + 1);
      fputs("!!! Dud back pointer\n", stdout);
    }
    Indent(level + 1);
    switch (d->type) {
      case VYL_text_data: printf("DATA: '%s'\n", Text(d->first)); break;
      case VYL_item_data:
        fputs("DATA: (ITEM)\n", stdout);
        if (d->first) ShowTree(static_cast<const VYL_Item *>(d->first), level + 2, marked);
        break;
      case VYL_pi_data: printf("DATA: (PI) '%s'\n", Text(d->first)); break;
      case VYL_comment_data: printf("DATA: (COMMENT) '%s'\n", Text(d->first)); break;
      case VYL_cdata_data: printf("DATA: (CDATA) '%s'\n", Text(d->first)); break;
      case VYL_eref_data: printf("DATA: (EREF) '%s'\n", Text(d->first)); break;
      case VYL_free_data: fputs("DATA: (!!! VYL_free_data)\n", stdout); break;
      default: fputs("DATA: (!!! VYL_undefined)\n", stdout); break;
    }
  }
  // Written after the content, so the frame encloses the whole subtree.
  if (item == marked) {
    Indent(level);
    fputs("MARKED>>>\n", stdout);
  }
}

// An item without a parent is its own top.
const VYL_Item *TopItem(const VYL_Item *item) {
  while (const VYL_Item *parent = ParentItem(item)) item = parent;
  return item;
}

// Addresses are narrowed to int, so with wider pointers they only help tell items apart.
void Header(const VYL_Item *item, const VYL_Item *root) {
  printf("\nShowItem item=%d %s root=%d %s\n", (int)(intptr_t)item, Text(item->label),
         (int)(intptr_t)root, Text(root->label));
}

}  // namespace

void ShowItem(const VYL_Item *item) {
  if (!item) return;
  Header(item, TopItem(item));
  ShowTree(item, 0, nullptr);
  fflush(stdout);
}

// Dumps from the root, framing item by pointer identity.
void ShowItemInContext(const VYL_Item *item) {
  if (!item) return;
  const VYL_Item *root = TopItem(item);
  Header(item, root);
  ShowTree(root, 0, item);
  fflush(stdout);
}
