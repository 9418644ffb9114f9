// Compiles arbitrary query texts three ways (against a fresh XML doctype,
// against a fixed nSGML doctype from a DDB image, and without a doctype under
// string names, plain and with regular-expression values) and runs every
// compiled query over a small fixed tree: the search below the top, matching
// in context at every node, the prefix search, and the short-form dump.
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "xmldoc/api/items_ddb_builder.h"
#include "xmldoc/api/dtdaccess.h"
#include "xmldoc/api/query.h"
#include "xmldoc/api/readddb.h"
#include "xmldoc/parser/stdio16.h"
#include "xmldoc/std/qx-safe.h"

namespace {

void IgnoreError(int) {}
void DiscardText(const char *, size_t, void *) {}

// File scope keeps these bytes alive as long as ddb_doctype, which is built from them once and
// then serves every input.
std::vector<char> ddb_image;
FILE16 *library_stdout = nullptr;  // kept reachable while the dumps go to /dev/null
VYL_Doctype_I *ddb_doctype = nullptr;

// Yields 1 only when a sorts strictly before b; equal strings give 0.
int Compare(const Char *a, const Char *b) { return strcmp(a, b) < 0; }

// Looks the name up in the item's own doctype, so the doctype must be set up first. A null value
// adds the attribute without one; other values are passed as heap copies, not literals.
void AddAttr(VYL_Item *item, const char *name, const char *value) {
  NewAttrVal(item, AttrUniqueName(item->doctype, name, 0), value ? strdup(value) : nullptr);
}

// S(P(W{pos=NN n=3} 'text' W{flag}(W)) X{id=x}('t' W{n=abc}))
VYL_Item *BuildTree(VYL_Doctype_I *d) {
  VYL_Item *s = NewNullVYLItem(d, "S", 0);
  VYL_Item *p = NewNullVYLItem(d, "P", 0);
  VYL_Item *x = NewNullVYLItem(d, "X", 0);
  VYL_Item *w1 = NewNullVYLItem(d, "W", 0), *w2 = NewNullVYLItem(d, "W", 0),
           *w3 = NewNullVYLItem(d, "W", 0), *w4 = NewNullVYLItem(d, "W", 0);
  if (!s || !p || !x || !w1 || !w2 || !w3 || !w4) return nullptr;
  AddAttr(w1, "POS", "NN");
  AddAttr(w1, "N", "3");
  AddAttr(w2, "FLAG", nullptr);
  AddAttr(x, "ID", "x");
  AddAttr(w4, "N", "abc");
  // The order of calls under one parent fixes the sibling order: P gets w1, then the text, then
  // w2.
  AddItemToEnd(s, p);
  AddItemToEnd(p, w1);
  AddTextData(p, strdup("text"), nullptr);
  AddItemToEnd(p, w2);
  AddItemToEnd(w2, w3);
  AddItemToEnd(s, x);
  AddTextData(x, strdup("t"), nullptr);
  AddItemToEnd(x, w4);
  return s;
}

// Within one element the DeclareAttr calls share the same summary pointer, which starts null again
// for the next element. BuildTree never sets DEF, so only its declared default YES can answer a
// query on it.
void Declare(VYL_Doctype_I *d) {
  for (const char *e : {"S", "P", "W", "X"}) {
    DeclareElement(d, e, 0, VYL_Content_mixed);
    VYL_ElementSummary_I *summary = FindElementByName(d, e);
    VYL_AttributeSummary_I *as = nullptr;
    for (const char *a : {"POS", "N", "FLAG", "ID"})
      DeclareAttr(d, a, 0, VYL_Dec_cdata, nullptr, 0, VYL_defval_implied, nullptr, summary, &as);
    DeclareAttr(d, "DEF", 0, VYL_Dec_name, nullptr, 0, VYL_defval_value, "YES", summary, &as);
  }
}

void Exercise(VYL_Query q, VYL_Item *tree) {
  if (!q || !tree) return;
  for (int items_only = 0; items_only < 2; ++items_only) {
    // The search resumes from node, so each pass starts it at null. The guard ends a pass after at
    // most 64 calls, even if every one finds something.
    VYL_Data *node = nullptr;
    int guard = 0;
    while (RetrieveQueryData(tree, q, &node, items_only) && ++guard < 64) {
    }
  }
  // Starts at the first child, so the top item S is not itself tried as a match.
  for (VYL_Data *n = tree->in; n; n = NextDFSElement(n, 0)) {
    ExecQueryUp(q, n);
    InitSegQueryUp(q, n);
  }
  char buffer[512];
  // A query text may have up to 4096 bytes, so the stream is told the size of the 512-byte buffer.
  FILE16 *f = MakeFILE16FromString(buffer, sizeof buffer, "w");
  printShortQuery(f, q, 1);
  Fclose(f);
  printQuery(q, 1);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  QXSTD_install_library_errors();
  QXSTD_set_error_handler(IgnoreError);
  QXSTD_set_error_writer(DiscardText, nullptr);
  kxregsetlimits(1 << 12, 100000);
  library_stdout = Stdout;
  if (FILE *null = fopen("/dev/null", "w")) Stdout = MakeFILE16FromFILE(null, "w");
  // Same element and attribute names as in Declare, so BuildTree works with both doctypes, but the
  // types differ: N is a number here, and w4 still gets N=abc.
  DdbSpec spec;
  spec.doctypeName = "S";
  for (const char *e : {"S", "P", "W", "X"})
    spec.elements.push_back({e,
                             VYL_Content_mixed,
                             false,
                             false,
                             {{"POS", VYL_Dec_name, VYL_defval_implied, {}, {}},
                              {"N", VYL_Dec_number, VYL_defval_implied, {}, {}},
                              {"FLAG", VYL_Dec_cdata, VYL_defval_implied, {}, {}},
                              {"ID", VYL_Dec_id, VYL_defval_implied, {}, {}},
                              {"DEF", VYL_Dec_name, VYL_defval_value, std::string("YES"), {}}}});
  ddb_image = BuildDdb(spec);
  ddb_doctype = DoctypeFromDdbImage("fuzz.ddb", ddb_image.data(), ddb_image.size());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 4096) return 0;
  std::string text(reinterpret_cast<const char *>(data), size);
  text = text.c_str();  // up to the first NUL
  // The full input size, including bytes after a NUL, picks the modes: 6 turns on only debugFlag,
  // 7 only Compare, 9 both, 8 neither.
  QXVYL_User_defined_comparison = size % 2 ? Compare : nullptr;
  debugFlag = size % 3 == 0;

  VYLInitNames(VYL_use_names);
  VYL_Doctype_I *xml = NewXMLDoctype();
  if (xml) {
    Declare(xml);
    VYL_Item *tree = BuildTree(xml);
    for (int regex = 0; regex < 2; ++regex) {
      VYL_Query q = ParseQueryQ(xml, text.c_str(), regex);
      Exercise(q, tree);
      FreeQuery(q);
    }
    // The tree goes first because its items point to the doctype.
    FreeItem(tree);
    FreeDoctype(xml);
  }
  if (ddb_doctype) {
    VYL_Item *tree = BuildTree(ddb_doctype);
    VYL_Query q = ParseQuery(ddb_doctype, text.c_str());
    Exercise(q, tree);
    FreeQuery(q);
    // The string-name behaviour against the same tree.
    VYLInitNames(VYL_use_strings);
    VYL_Query s = ParseQuery(nullptr, text.c_str());
    Exercise(s, tree);
    FreeQuery(s);
    // Back to the mode the tree was built in, before it is freed and before the next input. The
    // string-name query is already released by then.
    VYLInitNames(VYL_use_names);
    FreeItem(tree);
  }
  debugFlag = 0;
  return 0;
}
