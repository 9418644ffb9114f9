// Queries: select elements (and character data) by their path from a root.
//
// A query is a chain of terms separated by "/", outermost first:
//   NAME   an element        .   any element       .*  any number of levels
//   #      character data    [n a=v ...]  a qualifier: position among the
//   siblings (the `ref` of the holding node) and attribute tests
//   A|B    alternatives at one level   T*  a starred term (zero or more levels)
// A query is compiled once against a doctype, so that element and attribute
// names become the doctype's unique names and matching compares pointers.
// Without a doctype (allowed only under VYL_use_strings) names are private
// copies compared case-insensitively.
//
// Matching is anchored at the top of the tree being searched: the query W
// selects top-level W elements only, .*/W selects W at any depth.
#ifndef QX_XMLDOC_API_QUERY_H
#define QX_XMLDOC_API_QUERY_H

#include "xmldoc/api/sgmllib.h"
#include "xmldoc/std/regexp.h"

struct FILE16;

typedef enum {
  qu_norm = 0,        // an element name
  qu_star = 1,        // an element name, starred
  qu_any = 2,         // "." or a bare qualifier
  qu_anystar = 3,     // ".*" (or a starred bare qualifier)
  qu_data = 4,        // "#"
  qu_repeated = 5,    // no syntax; an internal error when met while matching
  qu_anyrepeated = 6  // no syntax; an internal error when met while matching
} VYL_QueryType;

// Operators of attribute tests; the numbers index VYL_QueryOpNames.
typedef enum {
  qop_error = 0,    // "error"
  qop_no_op = 1,    // "no_op": presence test
  qop_eq = 2,       // "="
  qop_ne = 3,       // "!="
  qop_match = 4,    // "~"
  qop_nomatch = 5,  // "!~"
  qop_lt = 6,       // "<"
  qop_ge = 7,       // ">=" (written "!<")
  qop_gt = 8,       // ">"
  qop_le = 9,       // "<=" (written "!>")
  qop_user = 10,    // "?": the user comparison returns non-zero
  qop_nuser = 11    // "!?": the user comparison returns zero
} VYL_QueryOp;

extern const char *const VYL_QueryOpNames[12];

// One attribute test of a qualifier.
typedef struct VYL_QueryAttr_I {
  VYL_QueryOp op;
  const Char *name;               // unique name, or a private copy without doctype
  union {
    Char *string;                 // owned; null for a presence test
    regexp *regex;                // "~" and "!~": owned compiled expression
  } value;
  struct VYL_QueryAttr_I *next;
  Char *pattern;                  // "~" and "!~": the expression's text (owned), else null
} VYL_QueryAttr_I;

// One term of a query.
typedef struct VYL_Query_I {
  int index;                      // required sibling position, or -1 for any
  const Char *name;               // unique name (or private copy); null for "." and "[...]"
  VYL_ElementSummary_I *summary;  // the element's summary, or null
  VYL_QueryAttr_I *tests;
  VYL_QueryType kind;
  struct VYL_Query_I *next;       // next level down (towards the selected element)
  struct VYL_Query_I *previous;   // level above
  struct VYL_Query_I *alternative;
  int stringNames;                // compiled without doctype: names are owned copies
} VYL_Query_I;

// A query is a pointer to its first, outermost term.
typedef VYL_Query_I *VYL_Query;

// The comparison behind "?" and "!?": (attribute value, test value).  Null by default.
extern int (*QXVYL_User_defined_comparison)(const Char *attribute_value, const Char *test_value);

// Non-zero: every SQMatch prints a trace on standard output.
extern int debugFlag;

// ---- compiling ----
// Null on failure, after the message (error 34, 20 or 23).  A missing "]" is
// reported and the query compiled so far is returned.
VYL_Query ParseQuery(VYL_Doctype_I *doctype, const Char *text);
VYL_Query ParseQuery8(VYL_Doctype_I *doctype, const char8 *text);
// "=" and "!=" compile as "~" and "!~" (values are regular expressions).
VYL_Query ParseQueryR(VYL_Doctype_I *doctype, const Char *text);
VYL_Query ParseQueryR8(VYL_Doctype_I *doctype, const char8 *text);
// The two levels of the compiler: a whole query, and one term with its
// alternatives and star at *cursor (advanced past it; not past the "/").
VYL_Query ParseQueryQ(VYL_Doctype_I *doctype, const Char *text, int regex);
VYL_Query_I *ParseOneQueryQ(VYL_Doctype_I *doctype, const Char **cursor, int regex);

// Frees all terms, alternatives, tests, expressions and private names.  Null is accepted.
void FreeQuery(VYL_Query query);

// ---- matching ----
// Whether the query selects the element (or text) held by node, judged by
// its path of `in` links up to the top.  Each level is a holding node; the
// path ends at the node whose `in` is null (the top item's holding node), so
// a top item without a holding node is no level of the path.  A starred term
// (or ".*") may stand for no level at all, also above the top.
int ExecQueryUp(VYL_Query query, const VYL_Data *node);
// Whether the query tests element names only (no positions, attributes,
// character data, or names without doctype, and no trace): it then selects
// an element by the names of the items on its path alone.
int QueryTestsNamesOnly(VYL_Query query);
// The first term, from the outermost, such that the query prefix ending with
// it matches node's path; null when none does.
VYL_Query_I *InitSegQueryUp(VYL_Query query, const VYL_Data *node);
// The next node in document order below item (item itself included; strictly
// after *node when *node is not null) that the query selects, stored in
// *node; 1 when found, 0 otherwise.  An item without a holding node is given
// one (it stays with the item).
int RetrieveQueryData(VYL_Item *item, VYL_Query query, VYL_Data **node, int items_only);
// The next selected item below item after `after` (from the start when null), or null.
VYL_Item *RetrieveQueryItem(VYL_Item *item, VYL_Query query, VYL_Item *after);

// The item matches the term or one of its alternatives.
int SQMatch(const VYL_Query_I *term, const VYL_Item *item);
// The item matches this one term (name, index, tests).
int SQMatchInternal(const VYL_Query_I *term, const VYL_Item *item);
// All attribute tests of the term hold for the item.
int SQAttr(const VYL_Query_I *term, const VYL_Item *item);
// One test against a value.
int SQAttrPR(const VYL_QueryAttr_I *test, const Char *value);
// The upward match: the query prefix ending with term matches node's path.
int SQSatisfy(const VYL_Query_I *term, const VYL_Data *node);

// ---- dumps ----
// A multi-line dump on standard output, indented by indent blanks.
void printQuery(VYL_Query query, int indent);
// The short form: NAME[ n a op v ]|ALT*/NEXT ...; with parenthesise set,
// a term with alternatives is written in parentheses.
void printShortQuery(struct FILE16 *stream, VYL_Query query, int parenthesise);
// The short form of one term with its alternatives and star (not the terms below it).
void VYLPrintQueryTerm(struct FILE16 *stream, const VYL_Query_I *term, int parenthesise);

// Lets AddPCdata (sgmllib) compile and search queries.  Done automatically
// when this library is linked in; calling it again is harmless.
void VYLInstallQueryHooks(void);

#endif
