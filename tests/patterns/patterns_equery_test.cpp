// Extended queries: parsing, the text test, searches below an element; views.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "patterns/equery.h"
#include "patterns_test_support.h"
#include "xmldoc/parser/stdio16.h"

using patterns_test::Doc;

namespace {

// In the expected fields, r_flag is 1 for an expression, -1 for a literal and 0 for no condition;
// neg is 1 after "!"; index is -1 when no text node is singled out.
struct ParseRow {
  const char *text;
  const char *query;
  const char *operand;  // null: none
  int r_flag, neg, index;
};

TEST(EQueryParse, Forms) {
  patterns_test::InitLibrary();
  const ParseRow rows[] = {
      {"a/b/", "a/b", nullptr, 0, 0, -1},
      {".*/W", ".*/W", nullptr, 0, 0, -1},
      {".*/W/#~^[A-Z]", ".*/W", "^[A-Z]", 1, 0, -1},
      {".*/W/#[0]=the", ".*/W", "the", -1, 0, 0},
      {".*/W/#!~[0-9]", ".*/W", "[0-9]", 1, 1, -1},
      {".*/W/#[12]!=x y", ".*/W", "x y", -1, 1, 12},
      {".*/W/#=", ".*/W", "", -1, 0, -1},
  };
  for (const ParseRow &r : rows) {
    SCOPED_TRACE(r.text);
    std::string error;
    // A null doctype is accepted: the query is parsed without any document.
    KORB_EQuery eq = KORB_TryParseEQuery(nullptr, r.text, &error);
    ASSERT_NE(eq, nullptr);
    EXPECT_EQ(error, "");
    EXPECT_STREQ(eq->q_dat, r.query);
    if (r.operand)
      EXPECT_STREQ(eq->ch_dat, r.operand);
    else
      EXPECT_EQ(eq->ch_dat, nullptr);
    EXPECT_EQ(eq->r_flag, r.r_flag);
    EXPECT_EQ(eq->neg, r.neg);
    EXPECT_EQ(eq->data_index, r.index);
    EXPECT_NE(eq->q, nullptr);
    // A compiled expression exists exactly when r_flag is 1; literal conditions leave the pointer
    // null.
    EXPECT_EQ(eq->ch_dat_r != nullptr, r.r_flag == 1);
    // The copy and the original are freed separately, so the two must not share storage that
    // FreeEQuery releases.
    KORB_EQuery copy = CopyEQuery(eq);
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy->q_dat, eq->q_dat);
    EXPECT_EQ(copy->r_flag, eq->r_flag);
    EXPECT_EQ(copy->data_index, eq->data_index);
    FreeEQuery(copy);
    FreeEQuery(eq);
  }
  // Null text gives a null query and does not exit, unlike text that fails to parse.
  EXPECT_EQ(KORB_ParseEQuery(nullptr, nullptr), nullptr);
}

TEST(EQueryParse, UnclosedIndexIsFatal) {
  patterns_test::InitLibrary();
  std::string error;
  EXPECT_EQ(KORB_TryParseEQuery(nullptr, ".*/W/#[1~x", &error), nullptr);
  // The message quotes the whole query, then a blank and a newline.
  EXPECT_EQ(error, "Error in parsing extended query .*/W/#[1~x \n");
  // Only the fixed start of the message is given, because the argument is a regular expression and
  // the query's open "[" would not be valid in one.
  EXPECT_EXIT(KORB_ParseEQuery(nullptr, ".*/W/#[1~x"), testing::ExitedWithCode(1),
              "Error in parsing extended query");
}

struct MatchRow {
  const char *doc;
  const char *equery;
  int expected;
};

TEST(EQueryMatch, TextConditions) {
  const MatchRow rows[] = {
      {"<W>The</W>", "W/#~^[A-Z]", 1},
      {"<W>the</W>", "W/#~^[A-Z]", 0},
      {"<W>a<b/>X</W>", "W/#[1]~^X", 1},   // the second text node decides
      {"<W>X<b/>a</W>", "W/#[1]~^X", 0},
      {"<W>a<b/>X</W>", "W/#[0]~^X", 0},
      {"<W>a<b/>X</W>", "W/#~^X", 1},      // any text node may match
      {"<W>a<b/>X</W>", "W/#[5]~.", 0},    // no such node
      {"<W/>", "W/#!~[0-9]", 1},           // negation accepts no text at all
      {"<W>12</W>", "W/#!~[0-9]", 0},
      {"<W>the</W>", "W/#=the", 1},
      {"<W>then</W>", "W/#=the", 0},       // literal: whole text
      {"<W>then</W>", "W/#~the", 1},       // expression: anywhere
      {"<W>then</W>", "W/#!=the", 1},
      {"<W><b>the</b></W>", "W/#=the", 0}, // only direct text nodes
      {"<W>x</W>", "W", 1},                // no condition
  };
  for (const MatchRow &r : rows) {
    SCOPED_TRACE(std::string(r.doc) + " " + r.equery);
    Doc d(r.doc);
    ASSERT_NE(d.root(), nullptr);
    KORB_EQuery eq = KORB_ParseEQuery(d.doctype(), r.equery);
    ASSERT_NE(eq, nullptr);
    EXPECT_EQ(match_ch_data(d.root(), eq), r.expected);
    // The query W can match the root itself. A search from the root therefore returns the root
    // when its text passes the condition, which ties the search to the result of match_ch_data.
    EXPECT_EQ(RetrieveEQueryItem(d.root(), eq, nullptr) == d.root(), r.expected == 1);
    FreeEQuery(eq);
  }
}

TEST(EQuerySearch, RetrievesInDocumentOrder) {
  Doc d("<S><W>The</W><X><W>Big</W></X><W>cat</W><W>Sat</W></S>");
  KORB_EQuery eq = KORB_ParseEQuery(d.doctype(), ".*/W/#~^[A-Z]");
  std::vector<std::string> found;
  // A null third argument starts the search; passing the previous hit continues after it, until
  // null ends the loop.
  for (VYL_Item *i = RetrieveEQueryItem(d.root(), eq, nullptr); i;
       i = RetrieveEQueryItem(d.root(), eq, i))
    found.push_back(GetPCDataBelow(i));
  // Big lies one level deeper than its neighbours, yet it comes between The and Sat because that
  // is its place in the text. The element cat fails the condition and is passed over.
  EXPECT_EQ(found, (std::vector<std::string>{"The", "Big", "Sat"}));
  FreeEQuery(eq);

  // RetrieveItem takes the query as text, so there is no parsed query to free.
  VYL_Item *cat = RetrieveItem(d.root(), ".*/W/#=cat");
  ASSERT_NE(cat, nullptr);
  EXPECT_STREQ(GetPCDataBelow(cat), "cat");
  EXPECT_EQ(RetrieveItem(d.root(), ".*/W/#=dog"), nullptr);
}

// With strict set, one field without a value makes the whole result empty; otherwise that field
// alone is left out.
struct ViewRow {
  const char *doc;
  const char *view;
  int strict;
  const char *expected;
};

TEST(View, Rendering) {
  // {@} gives the label, {#} the direct text and {name} an attribute. With {@}-{x} on a W that has
  // no x, the result is "W-", or "" when strict. A view without fields, such as plain, has nothing
  // that can be missing and is unaffected by strict.
  const ViewRow rows[] = {
      {"<W p='NN'>book</W>", "_|{@}:{#}/{p}|_", 0, "_|W:book/NN|_"},
      {"<W p='NN'>book</W>", "{@}-{x}", 0, "W-"},
      {"<W p='NN'>book</W>", "{@}-{x}", 1, ""},
      {"<W p='NN'>book</W>", "{\\#}", 0, "book"},
      {"<W p='NN'>book</W>", "{p", 0, "NN"},        // a field may run to the end
      {"<W p='NN'>book</W>", "plain", 1, "plain"},
      {"<W>a<b>x</b>c</W>", "{#}", 0, "ac"},        // all direct text nodes
      {"<W>a<b>x</b>c</W>", "{#}", 1, "ac"},
      {"<W/>", "[{#}]", 0, "[]"},
      {"<W/>", "[{#}]", 1, ""},
      {"<W p=''>x</W>", "<{p}>", 1, ""},           // empty counts as missing
  };
  for (const ViewRow &r : rows) {
    SCOPED_TRACE(std::string(r.doc) + " " + r.view);
    Doc d(r.doc);
    ASSERT_NE(d.root(), nullptr);
    EXPECT_EQ(RenderView(d.root(), r.view, r.strict), r.expected);
    // With a null buffer and size 0 the function supplies the storage itself, and the test does
    // not free the result.
    EXPECT_STREQ(rewrite_item_as_string(d.root(), r.view, nullptr, 0, r.strict), r.expected);
  }
}

TEST(View, CallerBufferIsNeverOverrun) {
  Doc d("<W p='NN'>book</W>");
  // The array has one byte more than the size passed below. That last byte keeps its 'z' only if
  // the function respects the limit.
  char buffer[5];
  std::memset(buffer, 'z', sizeof buffer);
  // The full text would be _|W:book|_; a size of 4 leaves room for three characters and the
  // terminator.
  EXPECT_STREQ(rewrite_item_as_string(d.root(), "_|{@}:{#}|_", buffer, 4, 0), "_|W");
  EXPECT_EQ(buffer[4], 'z');
  // A view longer than the old fixed buffer is rendered whole.
  std::string view(3000, 'x');
  view += "{p}";
  // The 3000 literal characters stay and {p} becomes NN, which makes 3002.
  EXPECT_EQ(std::string(rewrite_item_as_string(d.root(), view.c_str(), nullptr, 0, 0)).size(), 3002u);
}

TEST(View, HelpText) {
  char buffer[2048] = {};
  FILE16 *s = MakeFILE16FromString(buffer, sizeof buffer - 1, "w");
  ASSERT_NE(s, nullptr);
  view_pattern_help(s, 2);
  Fclose(s);
  std::string text = buffer;
  // The call passes 2 and the first line is indented by two blanks.
  EXPECT_EQ(text.rfind("  pattern which specifies how to present the element:\n", 0), 0u);
  EXPECT_NE(text.find("\n  str -- a delimeter and can be an empty string\n"), std::string::npos);
  EXPECT_NE(text.find("\n           result   _|W:book/NN|_ \n"), std::string::npos);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 9);
}

}  // namespace
