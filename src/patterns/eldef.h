// Element definitions: a label with attribute definitions whose values are
// literal or computed from other elements through views.
//
//   LABEL[ATTR=VAL ATTR='VAL with blanks' ~CHILD=VAL #=TEXT]
//
// A value may hold parts <VIEW::EQUERY>, each replaced by the view rendered
// for every element the extended query finds (below the outer element, or
// the new element itself when there is none).  "~NAME" asks for a child
// element NAME with the value as its text, "#" sets the element's text.
//
// The parsers end the program with "Error in parsing pattern %s\n" and status
// 1 on malformed text; the Try variant reports the message instead.
#ifndef QX_PATTERNS_ELDEF_H
#define QX_PATTERNS_ELDEF_H

#include <string>

#include "patterns/equery.h"
#include "xmldoc/api/sgmllib.h"

struct FILE16;

struct ParsedPattern {
  Char *prepend_str;      // literal text before the next "<", or null
  Char *attr_val_bit;     // the view, or null
  KORB_EQuery query_bit;  // the extended query, or null
  ParsedPattern *next;
};

struct AttrDefinition {
  Char *attr_name;
  int attr_item;            // 1: "~NAME", a child element instead of an attribute
  Char *attr_val_pattern;   // the value text
  ParsedPattern *parsed_pattern;
  AttrDefinition *next;
};

struct ParsedElementSpec {
  Char *label;
  AttrDefinition *attr;
};
typedef ParsedElementSpec *KORB_ParsedElementSpec;

KORB_ParsedElementSpec ParseElementSpec(const Char *text);
// Null with *error set (the pattern message) on malformed text.
KORB_ParsedElementSpec TryParseElementSpec(const Char *text, std::string *error);
AttrDefinition *ParseAttrDefinition(const Char *text);
ParsedPattern *ParseAttrPattern(const Char *text);

void free_ParsedElementSpec(KORB_ParsedElementSpec eldef);
void free_AttrDefinition(AttrDefinition *def);
void free_ParsedPattern(ParsedPattern *pattern);
void init_AttrDefinition(AttrDefinition *def);
void init_ParsedPattern(ParsedPattern *pattern);
const Char *get_item_label(const ParsedElementSpec *eldef);

// Applies the attribute definitions of eldef to item; views are evaluated
// below outer (or below item when outer is null).  1 or 0.
int AddAttributeSet(VYL_Item *item, const ParsedElementSpec *eldef, VYL_Item *outer);
// The value one attribute definition computes.
std::string AttrDefinitionValue(const AttrDefinition *def, VYL_Item *base);

// MakeItem with the eldef's label, then its attributes.
VYL_Item *MakeFullItem(VYL_Doctype_I *doctype, const ParsedElementSpec *eldef, const Char *text);
VYL_Data *MakeDataWithFullItem(VYL_Doctype_I *doctype, const ParsedElementSpec *eldef,
                               const Char *text);
VYL_Item *MakeFullItemAndInsertAfter(VYL_Doctype_I *doctype, VYL_Item *item,
                                     const ParsedElementSpec *eldef, const Char *text);

// The help text of element definitions, indented by n blanks.
void el_def_help(FILE16 *stream, int n);

#endif
