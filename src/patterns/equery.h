// Extended queries and views.
//
// An extended query is a document query with an optional test on the
// element's text, written after "/#":
//   .*/W                 plain query
//   .*/W/#~^[A-Z]        some text node of W matches the expression
//   .*/W/#[0]=the        the first text node of W is exactly "the"
//   .*/W/#!~[0-9]        no text node of W matches
// "[n]" picks the n-th direct text node (from 0), "!" negates, "~" makes the
// operand a regular expression; any other operator character makes it a
// literal that a text node must equal.
//
// A view renders an element as text: literal characters, and fields in
// braces: {name} an attribute's value, {@} the element's name, {#} (or {\#})
// its text.
#ifndef QX_PATTERNS_EQUERY_H
#define QX_PATTERNS_EQUERY_H

#include <stddef.h>

#include <string>

#include "xmldoc/api/query.h"
#include "xmldoc/api/sgmllib.h"
#include "xmldoc/std/regexp.h"

struct FILE16;

struct EQuery {
  Char *q_dat;        // the query part
  Char *ch_dat;       // operand of the text test, or null
  int r_flag;         // 0 no text test, 1 regular expression, -1 literal
  int neg;            // the text test is negated
  VYL_Query q;        // q_dat compiled against the doctype
  regexp *ch_dat_r;   // ch_dat compiled when r_flag is 1
  int data_index;     // text node to test: -1 any, n the n-th
};
typedef EQuery *KORB_EQuery;

// A new extended query, null for a null text or a query that does not
// compile.  An unclosed "[" prints "Error in parsing extended query %s \n"
// and ends the program with status 1.
KORB_EQuery KORB_ParseEQuery(VYL_Doctype_I *doctype, const Char *text);
// The same without ending the program: null, with *error set to a message
// (the one above, formatted) when the text is malformed.
KORB_EQuery KORB_TryParseEQuery(VYL_Doctype_I *doctype, const Char *text, std::string *error);
void FreeEQuery(KORB_EQuery eq);
// The copy compiles its query again without a doctype.
KORB_EQuery CopyEQuery(const EQuery *eq);

// The element passes the text test (always, without one).
int match_ch_data(const VYL_Item *item, const EQuery *eq);

// The next element below root (root included) after `previous` (from the
// start when null), in document order, that matches query and text test.
VYL_Item *RetrieveEQueryItem(VYL_Item *root, const EQuery *eq, VYL_Item *previous);

// The first match below item of an extended query text compiled without a
// doctype; null when none.
VYL_Item *RetrieveItem(VYL_Item *item, const Char *text);

// The view rendered for item.  In strict mode a missing or empty value of
// {@}, an attribute, or {#} (element with at most one text node) makes the
// whole result empty.
std::string RenderView(const VYL_Item *item, const Char *view, int strict);
// RenderView into out (size bytes, NUL-terminated, cut when longer); with a
// null out, into an internal buffer that stays valid until the next such call.
Char *rewrite_item_as_string(const VYL_Item *item, const Char *view, Char *out, size_t size,
                             int strict);

// Each line of the null-terminated list as n blanks, the line and "\n".
void help_str(FILE16 *stream, int n, const char *const *lines);
// The help text of views.
void view_pattern_help(FILE16 *stream, int n);

#endif
