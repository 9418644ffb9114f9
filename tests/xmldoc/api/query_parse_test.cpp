// Query compilation: the structure of compiled terms, the short form written
// back, every compile-time message, and the name behaviours (unique names
// with a doctype, private case-insensitive names without).
#include "query_test_support.h"

namespace {

using QueryParse = QueryFixture;

struct ShortCase {
  const char *query;
  const char *short_form;  // parenthesise off
  const char *parenthesised;
};

// The short form is rebuilt from the compiled terms, so it can differ from the input: quotes are
// dropped, blanks evened out, a missing name becomes . and a bare attribute is shown with no_op.
// !< and !> come back as >= and <=.
TEST_F(QueryParse, ShortFormWritesBackWhatWasCompiled) {
  const ShortCase cases[] = {
      {"S/P/W", "S/P/W", "S/P/W"},
      {"/S/P", "S/P", "S/P"},  // a leading "/" is ignored
      {".", ".", "."},
      {".*/W", ".*/W", ".*/W"},
      {"S/.[n]/W", "S/.[n no_op ]/W", "S/.[n no_op ]/W"},
      {"[id=a]", ".[id = a ]", ".[id = a ]"},
      {"S/#", "S/#", "S/#"},
      {"S/#[2]", "S/#[ 2 ]", "S/#[ 2 ]"},
      {"W[2 pos=NN]", "W[ 2 pos = NN ]", "W[ 2 pos = NN ]"},
      {"W[ 12   pos='a b'  n<3 ]", "W[ 12 pos = a b n < 3 ]", "W[ 12 pos = a b n < 3 ]"},
      {"W[n!=1 n~'^a' n!~b n>2 n!<3 n!>4 n?x n!?y]",
       "W[n != 1 n ~ ^a n !~ b n > 2 n >= 3 n <= 4 n ? x n !? y ]",
       "W[n != 1 n ~ ^a n !~ b n > 2 n >= 3 n <= 4 n ? x n !? y ]"},
      {"W[pos=\"x'y\"]", "W[pos = x'y ]", "W[pos = x'y ]"},
      {"W[n=]", "W[n =  ]", "W[n =  ]"},  // an empty value is still written, then " "
      {"A|B/X", "A|B/X", "(A|B)/X"},
      {"A[1] | B|C/X", "A[ 1 ]|B|C/X", "(A[ 1 ]|B|C)/X"},
      {"S/W*/#", "S/W*/#", "S/W*/#"},
      {"A|B*/X", "A|B*/X", "(A|B)*/X"},
      {".[n=1]*/W", ".[n = 1 ]*/W", ".[n = 1 ]*/W"},
  };
  for (const ShortCase &c : cases) {
    VYL_Query q = Parse(c.query);
    ASSERT_NE(q, nullptr) << c.query << "\n" << errors.text();
    EXPECT_EQ(ShortForm(q), c.short_form) << c.query;
    // The second argument puts brackets round a level with alternatives and leaves the others as
    // they are; a star stays outside, as in (A|B)*.
    EXPECT_EQ(ShortForm(q, 1), c.parenthesised) << c.query;
  }
  EXPECT_EQ(errors.text(), "");
}

TEST_F(QueryParse, TermsAreLinkedBothWaysWithTheirKinds) {
  VYL_Query q = Parse("S/.*/A|B*/.[n]/W[3]/#");
  ASSERT_NE(q, nullptr);
  // The six entries are the levels of the path. A|B* fills a single one: B hangs from A as an
  // alternative and does not appear in the chain.
  const VYL_QueryType kinds[] = {qu_norm, qu_anystar, qu_star, qu_any, qu_norm, qu_data};
  // Walks the chain by next while checking that previous points at the term just left. After the
  // loop previous is the # term, which is why previous->previous below is W[3].
  const VYL_Query_I *t = q, *previous = nullptr;
  for (VYL_QueryType kind : kinds) {
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->kind, kind);
    EXPECT_EQ(t->previous, previous);
    EXPECT_EQ(t->stringNames, 0);
    previous = t;
    t = t->next;
  }
  EXPECT_EQ(t, nullptr);
  const VYL_Query_I *alt = q->next->next;
  ASSERT_NE(alt->alternative, nullptr);
  EXPECT_STREQ(alt->alternative->name, "B");
  EXPECT_EQ(previous->previous->index, 3);
  EXPECT_EQ(q->next->name, nullptr);
}

TEST_F(QueryParse, NamesAreTheDoctypesUniqueNames) {
  VYL_Query q = Parse("S/W[pos=NN]");
  ASSERT_NE(q, nullptr);
  // Equal addresses are expected, since a compiled name is the doctype's own unique name and not a
  // copy.
  EXPECT_EQ(q->name, ElementUniqueNameI(doctype, "S", 0));
  EXPECT_EQ(q->summary, FindElementByName(doctype, "S"));
  const VYL_QueryAttr_I *test = q->next->tests;
  ASSERT_NE(test, nullptr);
  EXPECT_EQ(test->name, AttrUniqueName(doctype, "pos", 0));
  EXPECT_EQ(test->op, qop_eq);
  EXPECT_STREQ(test->value.string, "NN");
}

TEST_F(QueryParse, XmlDoctypesDeclareWhatTheQueryNames) {
  // The element must be unknown at first, or finding it after the parse would prove nothing.
  ASSERT_EQ(FindElementByName(doctype, "NEW"), nullptr);
  VYL_Query q = Parse("NEW[colour=red]/.[shade]");
  ASSERT_NE(q, nullptr) << errors.text();
  VYL_ElementSummary_I *element = FindElementByName(doctype, "NEW");
  ASSERT_NE(element, nullptr);
  EXPECT_EQ(q->summary, element);
  // The attribute of a named element is declared for it as CDATA #IMPLIED ...
  VYL_AttributeSummary_I *colour = FindAttrSpec(element, doctype, q->tests->name);
  ASSERT_NE(colour, nullptr);
  EXPECT_EQ(GetAttrDeclaredValue(colour), VYL_Dec_cdata);
  EXPECT_EQ(GetAttrDefaultValueType(colour), VYL_defval_implied);
  // ... one of "." only gets its unique name.
  EXPECT_EQ(q->next->tests->name, AttrUniqueName(doctype, "shade", 0));
  EXPECT_EQ(errors.text(), "");
}

TEST_F(QueryParse, RegexCompilationTurnsEqualityIntoMatching) {
  // The same text is compiled twice; the last argument alone turns = into a match and != into its
  // negation. The regex variant holds the compiled expression and keeps the pattern text beside
  // it.
  VYL_Query plain = Parse("W[n=a n!=b]");
  VYL_Query regex = Parse("W[n=a n!=b]", 1);
  ASSERT_NE(plain, nullptr);
  ASSERT_NE(regex, nullptr);
  EXPECT_EQ(plain->tests->op, qop_eq);
  EXPECT_EQ(plain->tests->next->op, qop_ne);
  EXPECT_EQ(regex->tests->op, qop_match);
  EXPECT_EQ(regex->tests->next->op, qop_nomatch);
  EXPECT_NE(regex->tests->value.regex, nullptr);
  EXPECT_STREQ(regex->tests->pattern, "a");
  VYL_Query r = ParseQueryR(doctype, "W[n=x]");
  VYL_Query r8 = ParseQueryR8(doctype, "W[n=x]");
  VYL_Query p8 = ParseQuery8(doctype, "W[n=x]");
  ASSERT_TRUE(r && r8 && p8);
  EXPECT_EQ(r->tests->op, qop_match);
  EXPECT_EQ(r8->tests->op, qop_match);
  EXPECT_EQ(p8->tests->op, qop_eq);
  // These three came straight from the library and are not on the fixture's list, so the test
  // frees them.
  FreeQuery(r);
  FreeQuery(r8);
  FreeQuery(p8);
}

// A null message means that only the number is checked. Where partial is true, the error is raised
// but the caller still gets a query.
struct BadCase {
  const char *query;
  const char *message;  // the whole error output
  int error;            // the number raised
  bool partial;         // a query is still returned
};

TEST_F(QueryParse, MalformedQueriesReportTheirMessage) {
  // The longest accepted element name has 255 characters; one more is an error and no query is
  // returned.
  const std::string long_name(256, 'g');
  const std::string just_fits(255, 'g');
  // The messages about a missing GI quote the text from the start of the failing term: for S//W
  // the second term starts at /W, and for S/ nothing is left to quote. An unclosed bracket or a
  // test on # still yields a query, while a bad operator or an unclosed quote does not.
  const BadCase cases[] = {
      {"", "GI or . missing in query term: \n", 34, false},
      {"S//W", "GI or . missing in query term: /W\n", 34, false},
      {"S/", "GI or . missing in query term: \n", 34, false},
      {"*", "GI or . missing in query term: *\n", 34, false},
      {"|B", "GI or . missing in query term: |B\n", 34, false},
      {"|", "Query ends after |\n", 34, false},
      {"A| ", "Query ends after |\n", 34, false},
      {"S/.x", "Invalid GI pattern: .x\n", 34, false},
      {".|A", "Invalid GI pattern: .|A\n", 34, false},
      {"A[1]B", "Invalid GI pattern: A[1]B\n", 34, false},
      {"A**", "Invalid GI pattern: A**\n", 34, false},
      {"S/#*", "Invalid GI pattern: #*\n", 34, false},
      {"S/#/W", "Data pattern must be last in query: #/W\n", 34, false},
      {"S/A|#/W", "Data pattern must be last in query: A|#/W\n", 34, false},
      {"S/#[x=1]", "Only numeric qualifier allowed for data pattern: #[x=1]\n", 34, true},
      {"S/W[1", "Missing close bracket: W[1\n", 34, true},
      {"S/W[n=1 /X", "** Error parsing query attribute string: invalid identifier near '/X'\n", 20,
       false},
      {"W[=1]", "** Error parsing query attribute string: invalid identifier near '=1]'\n", 20, false},
      {"W[n=1,pos=2]",
       "** Error parsing query attribute string: invalid identifier near ',pos=2]'\n", 20, false},
      {"W[n!x]", "Invalid comparison operator: !x]", 23, false},
      {"W[n='abc]", "Runaway string: 'abc]", 23, false},
      {"W[n~'(']", nullptr, 11, false},  // the expression engine's own message
  };
  for (const BadCase &c : cases) {
    errors.Clear();
    VYL_Query q = Parse(c.query);
    EXPECT_EQ(q != nullptr, c.partial) << c.query;
    if (c.message) {
      EXPECT_EQ(errors.text(), c.message) << c.query;
    }
    ASSERT_FALSE(errors.numbers().empty()) << c.query;
    EXPECT_EQ(errors.numbers().back(), c.error) << c.query;
  }

  errors.Clear();
  EXPECT_EQ(Parse("S/" + long_name), nullptr);
  EXPECT_EQ(errors.text(), "GI too long (>=256) in query term: " + long_name + "\n");
  errors.Clear();
  EXPECT_NE(Parse("S/" + just_fits), nullptr);
  EXPECT_EQ(errors.text(), "");
}

TEST_F(QueryParse, PartialQueriesKeepWhatWasCompiled) {
  // The bracket is missing, yet the index and the test read before the end stay in the term.
  VYL_Query q = Parse("S/W[2 n=1");
  ASSERT_NE(q, nullptr);
  ASSERT_NE(q->next, nullptr);
  EXPECT_EQ(q->next->index, 2);
  ASSERT_NE(q->next->tests, nullptr);
  EXPECT_STREQ(q->next->tests->value.string, "1");
  EXPECT_EQ(q->next->next, nullptr);

  // The data qualifier message does not stop compilation.
  VYL_Query d = Parse("S/#[1 x=2]");
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->next->kind, qu_data);
  EXPECT_EQ(d->next->index, 1);
  EXPECT_EQ(d->next->tests, nullptr);
}

TEST_F(QueryParse, LongAttributeNamesAreCutWithAWarning) {
  const std::string name(300, 'a');
  VYL_Query q = Parse("W[" + name + "=1]");
  ASSERT_NE(q, nullptr);
  // An attribute name of 300 characters is cut to 255 and the query still compiles, unlike one
  // with an element name that is too long.
  EXPECT_EQ(std::string(q->tests->name), name.substr(0, 255));
  EXPECT_EQ(errors.text(), "Attribute name truncated to 255 chars: " + name.substr(0, 255) + "\n");
  ASSERT_EQ(errors.numbers().size(), 1u);
  EXPECT_EQ(errors.numbers()[0], 20);
}

TEST_F(QueryParse, WithoutDoctypeOnlyUnderStringNames) {
  // In unique-name mode the names have to come from a doctype, so null gives error 34 and no
  // query.
  EXPECT_EQ(ParseQuery(nullptr, "S/W"), nullptr);
  EXPECT_EQ(errors.text(), "No Doctype given for ParseQuery \"S/W\"\n");
  EXPECT_EQ(errors.numbers(), std::vector<int>{34});

  errors.Clear();
  VYLInitNames(VYL_use_strings);
  VYL_Query q = ParseQuery(nullptr, "s/w[Pos=nn]");
  ASSERT_NE(q, nullptr);
  queries.push_back(q);
  // Marks names held as plain text: s and Pos stay as typed, and there is no element summary
  // because there is no doctype to supply it.
  EXPECT_EQ(q->stringNames, 1);
  EXPECT_STREQ(q->name, "s");
  EXPECT_EQ(q->summary, nullptr);
  EXPECT_STREQ(q->next->tests->name, "Pos");
  EXPECT_STREQ(q->next->tests->value.string, "nn");
  EXPECT_EQ(errors.text(), "");
}

TEST_F(QueryParse, OneTermAtATime) {
  // The cursor is moved past the one term that was read. The slash is left for the caller, and C
  // is not linked on, so the short form shows just A|B*.
  const Char *cursor = "A|B*/C[1]";
  VYL_Query_I *first = ParseOneQueryQ(doctype, &cursor, 0);
  ASSERT_NE(first, nullptr);
  EXPECT_STREQ(cursor, "/C[1]");
  EXPECT_EQ(first->kind, qu_star);
  EXPECT_EQ(ShortForm(first), "A|B*");
  FreeQuery(first);

  // Even with the bracket left open a term is returned and the cursor ends on the terminator; the
  // caller owns the term and frees it.
  cursor = "C[1";
  VYL_Query_I *partial = ParseOneQueryQ(doctype, &cursor, 0);
  ASSERT_NE(partial, nullptr);
  EXPECT_STREQ(cursor, "");
  FreeQuery(partial);
}

TEST_F(QueryParse, LongDumpNamesEveryPart) {
  VYL_Query q = Parse("S/A[1 n<2]|B*/#");
  ASSERT_NE(q, nullptr);
  // printQuery writes to standard output, so it runs under capture. The check looks for fragments,
  // which leaves their order and the spacing between them open.
  std::string dump = CaptureStdout([&] { printQuery(q, 2); });
  for (const char *part : {"  level 0:", "name=S", "level 1:", "qu_star", "name=A", "index=1",
                           "test n < \"2\"", "or", "name=B", "level 2:", "qu_data"})
    EXPECT_NE(dump.find(part), std::string::npos) << part << " in\n" << dump;
}

}  // namespace
