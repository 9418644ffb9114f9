// Document items: elements (VYL_Item) with their attributes (VYL_Attr) and
// content chains of data nodes (VYL_Data), and the bits (VYL_Bit) that a
// document file hands out one by one. Construction, linking, freeing and
// copying, navigation over the tree, attribute access through the element
// and attribute summaries of the doctype, building by path, and dumps for
// debugging.
//
// Items, data nodes and attributes come from the object pools of their
// doctype; names are the doctype's unique names (compared by pointer unless
// string names were chosen with VYLInitNames).
#ifndef QX_XMLDOC_API_SGMLLIB_H
#define QX_XMLDOC_API_SGMLLIB_H

#include "xmldoc/api/doctype.h"

typedef struct VYL_Item VYL_Item;
typedef struct VYL_Data VYL_Data;
typedef struct VYL_Attr VYL_Attr;
typedef struct VYL_Bit VYL_Bit;

// One element.
struct VYL_Item {
  const Char *label;             // unique name, lives in the doctype
  VYL_Doctype_I *doctype;        // whose pools allocated this item
  VYL_BI_Type type;              // VYL_inchoate, VYL_non_empty, VYL_empty, VYL_free or VYL_bad
  VYL_Data *data;                // first content node or null
  VYL_ElementSummary_I *defn;    // the element's summary (not owned)
  VYL_Attr *attr;                // first attribute value or null
  VYL_Data *in;                  // the parent's data node holding this item, null at the top
};

// One content node.
struct VYL_Data {
  int32_t ref;                   // position among its siblings, where set
  VYL_Data_Type type;
  VYL_Data *next;
  void *first;                   // VYL_Item* for item data, else an owned NUL-terminated string
  VYL_Item *in;                  // the item whose chain holds this node
};

// One attribute value.
struct VYL_Attr {
  VYL_AVType valuetype;
  VYL_ADefType deft;
  const Char *name;              // unique name (not owned)
  Char *value;                   // owned
  VYL_Attr *next;
};

// One unit of the bit stream.
struct VYL_Bit {
  VYL_BI_Type type;
  int32_t flags;                 // text bits: 1 = CDATA section, 2 = unexpanded entity reference
  union {
    VYL_Item *item;              // start and empty bits
    Char *body;                  // text, PI, comment and doctype bits (owned)
    void *data;
  } value;
  const Char *label;             // element name of start, empty and end bits
};

// Library-wide name behaviour: VYL_use_names compares unique-name pointers,
// VYL_use_strings compares ASCII-case-insensitively.
extern VYL_Name_Behaviour VYL_Global_Names;

// The distinguished empty string reported as the default of an attribute
// that has none; compare against the pointer.
extern const Char *const VYL_Implied_Attribute_Value;

// Value kind of an attribute from its declared type (VYL_Attr_Dec_Value).
VYL_AVType DeclaredValueToAVType(int declared);

VYL_Name_Behaviour VYLInitNames(VYL_Name_Behaviour behaviour);

// ---- construction ----
VYL_Item *NewNullVYLItem(VYL_Doctype_I *doctype, const Char *name, int length);
VYL_Data *NewNullVYLData(VYL_Doctype_I *doctype);
VYL_Data *NewTextVYLData(VYL_Doctype_I *doctype, Char *text, int length, int copy,
                         VYL_Data *next, int make_first);
VYL_Item *NewItemVYLData(VYL_Doctype_I *doctype, const Char *name, int length,
                         VYL_Data *next, int make_first);
VYL_Data *AddTextData(VYL_Item *item, Char *text, VYL_Data *last);
VYL_Data *LinkItem(VYL_Doctype_I *doctype, VYL_Data *after, VYL_Item *item);
VYL_Data *LinkText(VYL_Doctype_I *doctype, VYL_Data *after, Char *text);
VYL_Data *AddItemToEnd(VYL_Item *parent, VYL_Item *item);
int InstallData(VYL_Item *item, VYL_Data *chain);
int InstallDataTail(VYL_Data *node, VYL_Data *tail);
int MoveDataTail(VYL_Data *node, VYL_Data *from);

// ---- freeing and copying ----
int FreeItem(VYL_Item *item);
int FreeData(VYL_Data *node, VYL_Doctype_I *doctype);
int FreeAttr(VYL_Attr *attr, VYL_Item *item);
int FreeBit(VYL_Bit *bit);
int CopyBit(VYL_Bit *dst, const VYL_Bit *src);
VYL_Item *CopyItem(const VYL_Item *item);
VYL_Data *CopyData(const VYL_Data *node, VYL_Item *new_parent);
VYL_Attr *CopyAttr(const VYL_Attr *attr, VYL_Item *new_parent);

// ---- navigation ----
VYL_Item *ParentItem(const VYL_Item *item);
VYL_Item *FollowItem(const VYL_Item *item);
VYL_Data *FirstChild(const VYL_Item *item, int items_only);
VYL_Data *NextDFSElement(const VYL_Data *node, int items_only);
VYL_Data *NextDFSNoChildren(const VYL_Data *node, int items_only);
Char *GetPCDataBelow(const VYL_Item *item);
VYL_Item *ObtainItem(const VYL_Data *chain, const Char *name, int length);

// ---- attribute access ----
VYL_Attr *FindAttr(VYL_Attr *attr_chain, const Char *name);
Char *GetAttrValue(const VYL_Attr *attr);
int SetAttrValue(VYL_Attr *attr, Char *value);
Char *GetAttrSVal(const VYL_Item *item, const Char *name);
const Char *GetAttrStringVal(const VYL_Item *item, const Char *name);
Char *GetIdVal(const VYL_Item *item);
VYL_Attr *AttrFromSpec(const VYL_AttributeSummary_I *summary, VYL_Doctype_I *doctype);
int NewAttrVal(VYL_Item *item, const Char *name, Char *value);
int PutAttrVal(VYL_Item *item, const Char *name, Char *value);

// ---- building by path ----
VYL_Item *UnifyItem(VYL_Item *item, VYL_Doctype_I *doctype, const VYL_Item *other,
                    const Char *path);

// How AddPCdata reaches the query compiler (installed by the query library).
typedef struct VYL_QueryHooks {
  void *(*parse)(VYL_Doctype_I *doctype, const Char *text);            // null on failure
  VYL_Item *(*retrieve)(VYL_Item *item, void *query, VYL_Item *after); // next match below item
  void (*release)(void *query);
} VYL_QueryHooks;
void VYLSetQueryHooks(const VYL_QueryHooks *hooks);

// Appends a copy of text to the item that query_string selects below item,
// or unifies a new item holding the text into item along the query read as a
// path.  Returns item, the unified result, or null.
VYL_Item *AddPCdata(VYL_Item *item, VYL_Doctype_I *doctype, const Char *text,
                    const Char *query_string);

// ---- debugging dumps (standard output) ----
void ShowItem(const VYL_Item *item);
void ShowItemInContext(const VYL_Item *item);

#endif
