// Shared by the query tests: an error recorder, a small notation for item
// trees, and the helpers that run a query over a tree and name the results.
//
// Tree notation:  NAME{attr=value flag ...}(child child 'text' ...)
//   - attributes in braces; "flag" alone is an attribute without a value;
//   - content in parentheses: elements and 'quoted texts';
//   - an attribute id names the element in results ("W:w1").
// Every content node gets `ref` = its position among all its siblings (as
// when whole items are read), or among its element siblings only (as while
// streaming) when asked.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <strings.h>
#include <string>
#include <vector>

#include "items_test_support.h"  // ErrorRecorder
#include "xmldoc/api/dtdaccess.h"
#include "xmldoc/api/query.h"
#include "xmldoc/api/sgmllib.h"
#include "xmldoc/parser/stdio16.h"
#include "xmldoc/std/memory.h"

enum class RefCount { all_nodes, elements_only };

class TreeBuilder {
 public:
  TreeBuilder(VYL_Doctype_I *doctype, RefCount refs = RefCount::all_nodes)
      : doctype_(doctype), refs_(refs) {}

  // The root item of the tree written in the notation above, or null.
  // With holder set the root gets a holding node of its own (ref 0, no parent).
  VYL_Item *Build(const std::string &text, bool holder = false) {
    text_ = text;
    at_ = 0;
    VYL_Item *root = Element();
    if (root && holder) {
      VYL_Data *d = NewNullVYLData(doctype_);
      d->type = VYL_item_data;
      d->first = root;
      d->ref = 0;
      root->in = d;
    }
    return root;
  }

 private:
  void Space() {
    while (at_ < text_.size() && text_[at_] == ' ') ++at_;
  }
  std::string Word(const char *stops) {
    size_t start = at_;
    while (at_ < text_.size() && !std::strchr(stops, text_[at_])) ++at_;
    return text_.substr(start, at_ - start);
  }
  VYL_Item *Element() {
    Space();
    std::string name = Word("{( )'");
    VYL_Item *item = NewNullVYLItem(doctype_, name.c_str(), 0);
    if (!item) return nullptr;
    if (at_ < text_.size() && text_[at_] == '{') {
      ++at_;
      for (Space(); at_ < text_.size() && text_[at_] != '}'; Space()) {
        std::string attr = Word("= }");
        const Char *unique = AttrUniqueName(doctype_, attr.c_str(), 0);
        Char *value = nullptr;
        if (text_[at_] == '=') {
          ++at_;
          value = strdup(Word(" }").c_str());
        }
        int added = NewAttrVal(item, unique, value);
        EXPECT_EQ(added, 1) << "attribute " << attr << " of " << name;
        if (added != 1) free(value);
      }
      ++at_;
    }
    if (at_ < text_.size() && text_[at_] == '(') {
      ++at_;
      int count = 0, elements = 0;
      for (Space(); at_ < text_.size() && text_[at_] != ')'; Space()) {
        VYL_Data *node;
        if (text_[at_] == '\'') {
          ++at_;
          std::string t = Word("'");
          ++at_;
          node = AddTextData(item, strdup(t.c_str()), nullptr);
          node->ref = refs_ == RefCount::all_nodes ? count : -1;
        } else {
          VYL_Item *child = Element();
          if (!child) return item;
          node = AddItemToEnd(item, child);
          node->ref = refs_ == RefCount::all_nodes ? count : elements;
          ++elements;
        }
        ++count;
      }
      ++at_;
    } else {
      item->type = VYL_empty;
    }
    return item;
  }

  VYL_Doctype_I *doctype_;
  RefCount refs_;
  std::string text_;
  size_t at_ = 0;
};

// How a result node is written: an element as its name and id ("W:w1" or
// "W"), character data in quotes.
inline std::string NodeName(const VYL_Data *node) {
  if (node->type != VYL_item_data) return "'" + std::string(static_cast<const char *>(node->first)) + "'";
  const VYL_Item *item = static_cast<const VYL_Item *>(node->first);
  std::string name = item->label;
  for (const VYL_Attr *a = item->attr; a; a = a->next)
    if (strcasecmp(a->name, "id") == 0 && a->value) name += ":" + std::string(a->value);
  return name;
}

// Every node the query selects below root, in document order, space-separated.
inline std::string SelectAll(VYL_Item *root, VYL_Query query, bool items_only = true) {
  std::string out;
  VYL_Data *node = nullptr;
  while (RetrieveQueryData(root, query, &node, items_only ? 1 : 0)) {
    if (!out.empty()) out += " ";
    out += NodeName(node);
  }
  return out;
}

// The same through RetrieveQueryItem.
inline std::string SelectItems(VYL_Item *root, VYL_Query query) {
  std::string out;
  for (VYL_Item *it = RetrieveQueryItem(root, query, nullptr); it;
       it = RetrieveQueryItem(root, query, it)) {
    if (!out.empty()) out += " ";
    out += NodeName(it->in);
  }
  return out;
}

// The node of the first element below (or at) root whose id is `id`.
inline VYL_Data *FindById(VYL_Item *root, const std::string &id) {
  for (VYL_Data *n = root->in ? root->in : FirstChild(root, 0); n; n = NextDFSElement(n, 0)) {
    if (n->type != VYL_item_data) continue;
    const Char *v = GetAttrSVal(static_cast<VYL_Item *>(n->first), AttrUniqueName(root->doctype, "id", 0));
    if (v && id == v) return n;
  }
  return nullptr;
}

// The short form of a query as text.
inline std::string ShortForm(VYL_Query query, int parenthesise = 0) {
  char buffer[4096] = {0};
  FILE16 *f = MakeFILE16FromString(buffer, sizeof buffer - 1, "w");
  printShortQuery(f, query, parenthesise);
  Fclose(f);
  return buffer;
}

// Everything printed on standard output (the library's Stdout) by fn.
template <typename Fn>
std::string CaptureStdout(Fn fn) {
  static char buffer[1 << 16];
  std::memset(buffer, 0, sizeof buffer);
  FILE16 *saved = Stdout;
  Stdout = MakeFILE16FromString(buffer, sizeof buffer - 1, "w");
  fn();
  Fclose(Stdout);
  Stdout = saved;
  return buffer;
}

// An XML doctype grown in memory: S, P, L, W, X, A, B, C with attributes
// id, pos, n (CDATA #IMPLIED), flag, and def with the default "yes".
class QueryFixture : public ::testing::Test {
 public:
  void SetUp() override {
    VYLInitNames(VYL_use_names);
    doctype = NewXMLDoctype();
    ASSERT_NE(doctype, nullptr);
    for (const char *e : {"S", "P", "L", "W", "X", "A", "B", "C"}) {
      RHashBucket *entry = DeclareElement(doctype, e, 0, VYL_Content_mixed);
      ASSERT_NE(entry, nullptr);
      VYL_ElementSummary_I *summary = FindElementByName(doctype, e);
      VYL_AttributeSummary_I *as = nullptr;
      for (const char *a : {"id", "pos", "n", "flag"})
        DeclareAttr(doctype, a, 0, VYL_Dec_cdata, nullptr, 0, VYL_defval_implied, nullptr, summary,
                    &as);
      DeclareAttr(doctype, "def", 0, VYL_Dec_cdata, nullptr, 0, VYL_defval_value, "yes", summary, &as);
    }
  }
  void TearDown() override {
    for (VYL_Query q : queries) FreeQuery(q);
    for (VYL_Item *i : trees) FreeItem(i);
    FreeDoctype(doctype);
    VYLInitNames(VYL_use_names);
    QXVYL_User_defined_comparison = nullptr;
    debugFlag = 0;
  }
  VYL_Query Parse(const std::string &text, int regex = 0, VYL_Doctype_I *d = nullptr) {
    VYL_Query q = ParseQueryQ(d ? d : doctype, text.c_str(), regex);
    if (q) queries.push_back(q);
    return q;
  }
  VYL_Item *Tree(const std::string &text, RefCount refs = RefCount::all_nodes, bool holder = false) {
    VYL_Item *t = TreeBuilder(doctype, refs).Build(text, holder);
    if (t) trees.push_back(t);
    return t;
  }

  ErrorRecorder errors;
  VYL_Doctype_I *doctype = nullptr;
  std::vector<VYL_Query> queries;
  std::vector<VYL_Item *> trees;
};
