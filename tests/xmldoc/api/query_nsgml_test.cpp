// Queries against an nSGML doctype (read from a compiled DDB image): names
// and name-valued values are upper-cased, nothing is declared on the spot,
// and unknown elements and attributes are reported.
#include "items_ddb_builder.h"
#include "query_test_support.h"
#include "xmldoc/api/readddb.h"

namespace {

// Gives each test a doctype built in memory and read back from a DDB image. Compiled queries hold
// the doctype's own unique names, so TearDown releases queries and trees first and the doctype
// last.
class QueryNsgml : public ::testing::Test {
 protected:
  void SetUp() override {
    VYLInitNames(VYL_use_names);
    DdbSpec spec;
    spec.doctypeName = "S";
    // LANG is declared for S but not for W, which the test on unknown names relies on. KIND is the
    // one attribute with a default, and TEXT the one whose value is character data.
    spec.elements = {
        {"S",
         VYL_Content_element,
         false,
         false,
         {{"ID", VYL_Dec_id, VYL_defval_implied, {}, {}},
          {"LANG", VYL_Dec_name, VYL_defval_implied, {}, {}}}},
        {"W",
         VYL_Content_mixed,
         false,
         false,
         {{"ID", VYL_Dec_id, VYL_defval_implied, {}, {}},
          {"POS", VYL_Dec_name, VYL_defval_implied, {}, {}},
          {"TEXT", VYL_Dec_cdata, VYL_defval_implied, {}, {}},
          {"KIND", VYL_Dec_nameTokenGroup, VYL_defval_value, std::string("WORD"), {"WORD", "PUNCT"}}}},
    };
    image = BuildDdb(spec);
    doctype = DoctypeFromDdbImage("query.ddb", image.data(), image.size());
    ASSERT_NE(doctype, nullptr) << errors.text();
    // In XML mode unknown names would be declared instead of reported, so the tests below depend
    // on this being 0.
    ASSERT_EQ(doctype->XMLMode, 0);
  }
  void TearDown() override {
    for (VYL_Query q : queries) FreeQuery(q);
    for (VYL_Item *t : trees) FreeItem(t);
    FreeDoctype(doctype);
  }
  VYL_Query Parse(const char *text) {
    VYL_Query q = ParseQuery(doctype, text);
    if (q) queries.push_back(q);
    return q;
  }

  ErrorRecorder errors;
  // Kept as a member so that the buffer outlasts the doctype read from it: members are destroyed
  // after TearDown has run.
  std::vector<char> image;
  VYL_Doctype_I *doctype = nullptr;
  std::vector<VYL_Query> queries;
  std::vector<VYL_Item *> trees;
};

TEST_F(QueryNsgml, NamesAndNameValuesAreUpperCased) {
  VYL_Query q = Parse("s/w[pos=nn text=Abc kind=punct]");
  ASSERT_NE(q, nullptr) << errors.text();
  // Compares addresses, not letters: the compiled term must hold the very pointer that the doctype
  // gives for S.
  EXPECT_EQ(q->name, ElementUniqueNameI(doctype, "S", 0));
  EXPECT_EQ(q->next->name, ElementUniqueNameI(doctype, "W", 0));
  const VYL_QueryAttr_I *pos = q->next->tests, *text = pos->next, *kind = text->next;
  EXPECT_EQ(pos->name, AttrUniqueName(doctype, "POS", 0));
  EXPECT_STREQ(pos->value.string, "NN");    // a name keeps no case
  EXPECT_STREQ(text->value.string, "Abc");  // a string keeps its case
  EXPECT_STREQ(kind->value.string, "PUNCT");
  EXPECT_EQ(ShortForm(q), "S/W[POS = NN TEXT = Abc KIND = PUNCT ]");
  EXPECT_EQ(errors.text(), "");
}

TEST_F(QueryNsgml, UnknownNamesAreReported) {
  struct Case {
    const char *query;
    const char *message;
    int error;
  } cases[] = {
      {"s/zz", "GI unknown: ZZ\n", 34},
      {"s/w[foo]", "Attribute name in query string not allowed for W: FOO\n", 20},
      {"s/w[lang=a]", "Attribute name in query string not allowed for W: LANG\n", 20},
      {".[foo]", "Attribute name in query string not allowed for any element in DTD: FOO\n", 20},
  };
  // Clearing first makes each row stand alone, so the full text and the single number must come
  // from that query. LANG is refused for W, while . accepts it further down because S has it.
  for (const Case &c : cases) {
    errors.Clear();
    EXPECT_EQ(Parse(c.query), nullptr) << c.query;
    EXPECT_EQ(errors.text(), c.message) << c.query;
    EXPECT_EQ(errors.numbers(), std::vector<int>{c.error}) << c.query;
  }
  // Nothing was declared on the way.
  EXPECT_EQ(FindElementByName(doctype, "ZZ"), nullptr);
  EXPECT_FALSE(AttrExists(doctype, "FOO", 0, nullptr));
  // An attribute of some element is fine on ".".
  errors.Clear();
  EXPECT_NE(Parse(".[lang=x]"), nullptr);
  EXPECT_EQ(errors.text(), "");
}

TEST_F(QueryNsgml, MatchingUsesTheCompiledNames) {
  // Only b gives KIND a value of its own; a and c fall back to WORD, and a default also counts as
  // presence. TEXT has no default and is not given, so [text] selects nothing.
  VYL_Item *tree = TreeBuilder(doctype).Build("S{ID=s}(W{ID=a POS=NN} W{ID=b POS=VB KIND=PUNCT} W{ID=c})");
  ASSERT_NE(tree, nullptr) << errors.text();
  trees.push_back(tree);
  struct Case {
    const char *query;
    const char *selected;
  } cases[] = {
      {"s/w[pos=nn]", "W:a"},
      {"S/W[kind=word]", "W:a W:c"},  // the declared default, compared in upper case
      {"s/w[kind]", "W:a W:b W:c"},
      {"s/w[pos]", "W:a W:b"},
      {"s/w[text]", ""},
  };
  for (const auto &c : cases) {
    VYL_Query q = Parse(c.query);
    ASSERT_NE(q, nullptr) << c.query << errors.text();
    EXPECT_EQ(SelectAll(tree, q), c.selected) << c.query;
  }
}

}  // namespace
