// Element definitions: parsing (forms and errors) and applying them to items.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "patterns/eldef.h"
#include "patterns/item_build.h"
#include "patterns_test_support.h"
#include "xmldoc/parser/stdio16.h"

using patterns_test::Doc;

namespace {

// name, "~" flag and value text of every definition, as "name:flag:value".
std::vector<std::string> Definitions(const ParsedElementSpec *eldef) {
  std::vector<std::string> out;
  // The list is walked in link order, so comparing the result with a row checks the order of the
  // definitions as well as their content.
  for (const AttrDefinition *d = eldef->attr; d; d = d->next)
    out.push_back(std::string(d->attr_name) + ":" + std::to_string(d->attr_item) + ":" +
                  d->attr_val_pattern);
  return out;
}

// A row for one specification that parses; an empty defs means that the label stands alone or that
// the brackets hold nothing.
struct SpecRow {
  const char *text;
  const char *label;
  std::vector<std::string> defs;
};

TEST(ElementSpec, Forms) {
  patterns_test::InitLibrary();
  // Blanks before and after the label are skipped, and so are blanks around "=". Quotes keep a
  // blank or "]" inside a value: A = "a b]" gives the value a b]. An empty quoted value still
  // makes a definition, hence "B:0:". Text after the closing "]" is ignored, as W[A=x]junk shows.
  // A leading "~" is stored as flag 1 and is not part of the name.
  const SpecRow rows[] = {
      {"W[C=NNP]", "W", {"C:0:NNP"}},
      {"  P [C=ZZ X='<{p}_{#}::./W>']", "P", {"C:0:ZZ", "X:0:<{p}_{#}::./W>"}},
      {"W", "W", {}},
      {"W  ", "W", {}},
      {"W[ ]", "W", {}},
      {"W[#=x ~TAG=y]", "W", {"#:0:x", "TAG:1:y"}},
      {"W[A = \"a b]\" B='']", "W", {"A:0:a b]", "B:0:"}},
      {"W[A=x]junk", "W", {"A:0:x"}},
  };
  for (const SpecRow &r : rows) {
    SCOPED_TRACE(r.text);
    std::string error;
    KORB_ParsedElementSpec eldef = TryParseElementSpec(r.text, &error);
    // A failed parse must end the test here, because the next lines read through the pointer.
    ASSERT_NE(eldef, nullptr) << error;
    EXPECT_STREQ(get_item_label(eldef), r.label);
    EXPECT_EQ(Definitions(eldef), r.defs);
    free_ParsedElementSpec(eldef);
  }
}

TEST(ElementSpec, Errors) {
  patterns_test::InitLibrary();
  const char *const rows[] = {
      "W[A='x]",        // unclosed quote
      "W[A=\"x]",
      "W[A=<v:./W>]",   // "<" without "::"
      "W[A=<{p}::./W]", // "<" without ">"
      "W x",            // something other than "[" after the label
      "W[A x]",         // no "=" after the name
      "W[A]",
      "W[=x]",          // no name
  };
  for (const char *text : rows) {
    SCOPED_TRACE(text);
    std::string error;
    // The Try form reports a bad specification with a null result and a message; the process goes
    // on.
    EXPECT_EQ(TryParseElementSpec(text, &error), nullptr);
    // rfind with start position 0 can match only at the beginning, so this is a prefix test.
    EXPECT_EQ(error.rfind("Error in parsing pattern ", 0), 0u) << error;
    EXPECT_EQ(error.back(), '\n');
  }
  // The form without Try prints the message and exits with status 1. EXPECT_EXIT runs the call in
  // a child process, so the remaining tests still run.
  EXPECT_EXIT(ParseElementSpec("W[A='x]"), testing::ExitedWithCode(1),
              "Error in parsing pattern");
  EXPECT_EXIT(ParseAttrPattern("a<b"), testing::ExitedWithCode(1),
              "Error in parsing pattern a<b");
}

TEST(ElementSpec, ValuePatterns) {
  patterns_test::InitLibrary();
  ParsedPattern *p = ParseAttrPattern("a<{p}::./W>b<{#}::.*/X/#~y>");
  ASSERT_NE(p, nullptr);
  EXPECT_STREQ(p->prepend_str, "a");
  EXPECT_STREQ(p->attr_val_bit, "{p}");
  ASSERT_NE(p->query_bit, nullptr);
  EXPECT_STREQ(p->query_bit->q_dat, "./W");
  ASSERT_NE(p->next, nullptr);
  EXPECT_STREQ(p->next->prepend_str, "b");
  EXPECT_STREQ(p->next->attr_val_bit, "{#}");
  // The "#~y" after the path makes the condition a regular expression, which r_flag records as 1.
  EXPECT_EQ(p->next->query_bit->r_flag, 1);
  // Nothing follows the last ">", so no third node is made for trailing text.
  EXPECT_EQ(p->next->next, nullptr);
  free_ParsedPattern(p);
  // An empty value parses to null without being an error, so null from this function has to be
  // read as "no pieces".
  EXPECT_EQ(ParseAttrPattern(""), nullptr);
  // Text without "<" becomes a single node with only prepend_str set; its view pointer is null and
  // must be tested before use.
  ParsedPattern *literal = ParseAttrPattern("plain");
  EXPECT_STREQ(literal->prepend_str, "plain");
  EXPECT_EQ(literal->attr_val_bit, nullptr);
  free_ParsedPattern(literal);
}

struct ApplyRow {
  const char *doc;
  const char *eldef;
  const char *expected;  // dump after AddAttributeSet on the root
};

TEST(AddAttributeSet, Effects) {
  // "#" replaces the first text node and leaves later ones, or appends a text node when there is
  // none. "~TAG" appends a child element holding the value. A view is rendered once for every
  // element its query finds: with '[<{p}|::./W>]' the two W elements give "a|" and "b|", V gives
  // nothing, and the result is [a|b|]. Blanks inside the view count, hence "Cat ". X is dumped
  // before C although it is defined after it.
  const ApplyRow rows[] = {
      {"<W>x</W>", "W[C=NNP]", "<W C=\"NNP\">|x|</W>"},
      {"<W>old<b/>more</W>", "W[#=new]", "<W>|new|<b/>|more|</W>"},
      {"<W><b/></W>", "W[#=new]", "<W><b/>|new|</W>"},
      {"<W/>", "W[#=new]", "<W>|new|</W>"},
      {"<W>x</W>", "W[~TAG=y]", "<W>|x|<TAG>|y|</TAG></W>"},
      {"<W/>", "W[~TAG=y]", "<W><TAG>|y|</TAG></W>"},
      {"<P><W p='NN'>book</W></P>", "P[C=ZZ X='<{p}_{#}::./W>']",
       "<P X=\"NN_book\" C=\"ZZ\"><W p=\"NN\">|book|</W></P>"},
      {"<P><W p='a'/><W p='b'/><V p='c'/></P>", "P[X='[<{p}|::./W>]']",
       "<P X=\"[a|b|]\"><W p=\"a\"/><W p=\"b\"/><V p=\"c\"/></P>"},
      {"<P><W>Cat</W><W>dog</W></P>", "P[X='<{#} ::.*/W/#~^[A-Z]>']",
       "<P X=\"Cat \"><W>|Cat|</W><W>|dog|</W></P>"},
  };
  for (const ApplyRow &r : rows) {
    SCOPED_TRACE(std::string(r.doc) + " " + r.eldef);
    Doc d(r.doc);
    ASSERT_NE(d.root(), nullptr);
    KORB_ParsedElementSpec eldef = ParseElementSpec(r.eldef);
    // AddAttributeSet changes the element in place, so the dump is taken from the same root
    // afterwards.
    EXPECT_EQ(AddAttributeSet(d.root(), eldef, nullptr), 1);
    EXPECT_EQ(d.dump(), r.expected);
    EXPECT_TRUE(patterns_test::LinksConsistent(d.root()));
    free_ParsedElementSpec(eldef);
  }
}

TEST(AddAttributeSet, WrapperViewsLookBelowTheOuterElement) {
  // The documented example: wrap <W p=NN>book</W> in P[C=ZZ X='<{p}_{#}::./W>'].
  Doc d("<S><W p='NN'>book</W></S>");
  VYL_Item *w = patterns_test::Child(d.root(), 0);
  KORB_ParsedElementSpec eldef = ParseElementSpec("P[C=ZZ X='<{p}_{#}::./W>']");
  // Passing w as both first and last wraps a single element. The wrap has to come before
  // AddAttributeSet, because ./W is looked up from the new P; started at w itself it would find no
  // child W.
  VYL_Item *p = WrapInItem(w, w, get_item_label(eldef), d.doctype());
  ASSERT_NE(p, nullptr);
  AddAttributeSet(p, eldef, nullptr);
  EXPECT_STREQ(GetAttrStringVal(p, "X"), "NN_book");
  EXPECT_STREQ(GetAttrStringVal(p, "C"), "ZZ");
  free_ParsedElementSpec(eldef);
}

TEST(MakeFullItem, LabelAttributesAndText) {
  Doc d("<S>a</S>");
  KORB_ParsedElementSpec eldef = ParseElementSpec("N[type=x ~sub=y]");
  VYL_Item *n = MakeFullItem(d.doctype(), eldef, "t");
  ASSERT_NE(n, nullptr);
  // The text comes before the child made by "~sub", although it is passed separately from the
  // definition.
  EXPECT_EQ(patterns_test::Dump(n), "<N type=\"x\">|t|<sub>|y|</sub></N>");
  // The new element was not linked into the document, so the test frees it.
  FreeItem(n);
  VYL_Data *node = MakeDataWithFullItem(d.doctype(), eldef, nullptr);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->type, VYL_item_data);
  // The node and its element point at each other: first leads down to the element, and in leads
  // back up to the node.
  EXPECT_EQ(static_cast<VYL_Item *>(node->first)->in, node);
  FreeData(node, d.doctype());

  KORB_ParsedElementSpec m = ParseElementSpec("M[k=v]");
  VYL_Data *text = d.root()->data;
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(MakeFullItemAndInsertAfter(d.doctype(), d.root(), m, "z"), nullptr);  // no parent
  free_ParsedElementSpec(m);
  free_ParsedElementSpec(eldef);
}

TEST(ElementSpec, HelpText) {
  // The buffer starts zeroed and the stream is told of one byte less, so the text is terminated
  // whatever the stream writes.
  char buffer[2048] = {};
  FILE16 *s = MakeFILE16FromString(buffer, sizeof buffer - 1, "w");
  el_def_help(s, 1);
  // The stream is closed before the buffer is read, so that no output can still be pending.
  Fclose(s);
  std::string text = buffer;
  // The second argument of el_def_help is 1 and the first line starts with one blank.
  EXPECT_EQ(text.rfind(" ELDEF - element definition which specifies element label and attributes:\n", 0), 0u);
  EXPECT_NE(text.find("\n          wrap in  P[C=ZZ X='<{p}_{#}::./W>'] \n"), std::string::npos) << text;
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 9);
}

}  // namespace
