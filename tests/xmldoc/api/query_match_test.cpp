// Query matching: selections below a tree (paths, wildcards, indexes,
// alternatives, stars, character data), attribute operators, matching in
// context up the parent chain, the longest-prefix search, the user
// comparison hook, tracing and the matching-time errors.
#include "query_test_support.h"

namespace {

using QuerySelect = QueryFixture;

struct SelectCase {
  const char *query;
  const char *selected;  // in document order
};

// Compares the whole selection as one string, so a missing, extra or misplaced match fails alike.
// With items_only set, SelectItems must give the same list as SelectAll, which ties the two ways
// of searching together.
void ExpectSelections(QueryFixture &f, VYL_Item *tree, const SelectCase *begin,
                      const SelectCase *end, bool items_only = true) {
  for (const SelectCase *c = begin; c != end; ++c) {
    VYL_Query q = f.Parse(c->query);
    // A fatal assertion returns from this helper only: the remaining rows are skipped, while the
    // calling test goes on.
    ASSERT_NE(q, nullptr) << c->query << "\n" << f.errors.text();
    EXPECT_EQ(SelectAll(tree, q, items_only), c->selected) << c->query;
    if (items_only) {
      EXPECT_EQ(SelectItems(tree, q), c->selected) << c->query;
    }
  }
}

// The first term has to take the top item itself, so a bare W finds nothing under S. A term
// without a star stands for exactly one level: S/././W takes S, p1, w2, w3 on one branch and S,
// p2, x1, w4 on the other.
TEST_F(QuerySelect, PathsAreAnchoredAtTheTopOfTheSearchedTree) {
  VYL_Item *tree = Tree(
      "S{id=s}(P{id=p1}(W{id=w1 pos=NN} 'x' W{id=w2 pos=VB}(W{id=w3})) "
      "P{id=p2}(X{id=x1}(W{id=w4})))");
  // A starred last term may stand for no level, which is why S/W* selects S itself. S/P/W* gives
  // both P that way, plus the run of W below p1; w4 is left out because x1 lies between it and p2.
  const SelectCase cases[] = {
      {"S", "S:s"},
      {".", "S:s"},
      {"W", ""},
      {"P", ""},
      {"S/P", "P:p1 P:p2"},
      {"S/P/W", "W:w1 W:w2"},
      {".*/W", "W:w1 W:w2 W:w3 W:w4"},
      {"S/.*/W", "W:w1 W:w2 W:w3 W:w4"},
      {".*/P/W", "W:w1 W:w2"},
      {"S/./W", "W:w1 W:w2"},
      {"S/././W", "W:w3 W:w4"},
      {".*/W/W", "W:w3"},
      {".*/X/W", "W:w4"},
      {".*", "S:s P:p1 W:w1 W:w2 W:w3 P:p2 X:x1 W:w4"},
      {"S/P/.", "W:w1 W:w2 X:x1"},
      {".*/C", ""},
      {"S/W*", "S:s"},
      {"S/P/W*", "P:p1 W:w1 W:w2 W:w3 P:p2"},
      {"S/P*/X", "X:x1"},
      {"S/X*/P", "P:p1 P:p2"},
      // A starred outer term may also stand for no level at all.
      {"W*/S", "S:s"},
      {".*/.*/S", "S:s"},
      {"S/.*/.*/X/.*", "X:x1 W:w4"},
  };
  ExpectSelections(*this, tree, std::begin(cases), std::end(cases));
}

// An index is a zero-based position among the siblings, not a count of items with the same name.
// The text 'x' takes position 1, so the second W answers to 2 and S/W[1] selects nothing.
TEST_F(QuerySelect, IndexesCompareWithTheHoldingNodesRef) {
  // Whole items: every content node counts, text included.
  VYL_Item *tree = Tree("S(W{id=a} 'x' W{id=b} W{id=c pos=NN} 'y')");
  const SelectCase whole[] = {
      {"S/W[0]", "W:a"},
      {"S/W[1]", ""},
      {"S/W[2]", "W:b"},
      {"S/W[3 pos=NN]", "W:c"},
      {"S/W[2 pos=NN]", ""},
      {"S/.[3]", "W:c"},
      {"S[0]", "S"},  // the top of the search gets a node of ref 0
      {"S[1]", ""},
  };
  ExpectSelections(*this, tree, std::begin(whole), std::end(whole));

  // While streaming only element siblings count.
  VYL_Item *streamed = Tree("S(W{id=a} 'x' W{id=b} W{id=c pos=NN} 'y')", RefCount::elements_only);
  // Text no longer uses up a number, so b moves from 2 to 1 and c from 3 to 2, and nothing is left
  // at 3.
  const SelectCase stream[] = {
      {"S/W[1]", "W:b"},
      {"S/W[2 pos=NN]", "W:c"},
      {"S/W[3]", ""},
  };
  ExpectSelections(*this, streamed, std::begin(stream), std::end(stream));
}

TEST_F(QuerySelect, CharacterDataIsSelectedByDataPatterns) {
  VYL_Item *tree = Tree("S('t0' W('t1' W('t2') X('t3')) 'tail')");
  const SelectCase cases[] = {
      {"S/#", "'t0' 'tail'"},
      {"S/#[0]", "'t0'"},
      {"S/#[1]", ""},  // ref 1 is the W
      {"S/#[2]", "'tail'"},
      {"S/W/#", "'t1'"},
      {"S/W*/#", "'t0' 't1' 't2' 'tail'"},
      {".*/#", "'t0' 't1' 't2' 't3' 'tail'"},
      {".*/X/#", "'t3'"},
      {"S/W/.", "W X"},  // "." never matches text
      {".*/W|#", "'t0' W 't1' W 't2' 't3' 'tail'"},
  };
  ExpectSelections(*this, tree, std::begin(cases), std::end(cases), false);
  // Searching items only never visits text.
  VYL_Query q = Parse("S/#");
  EXPECT_EQ(SelectAll(tree, q, true), "");
}

// The bar binds more tightly than the slash: A|B/X means an X below either an A or a B.
TEST_F(QuerySelect, AlternativesAtOneLevel) {
  VYL_Item *a = Tree("A(X{id=x1} C(X{id=x2}))");
  VYL_Item *b = Tree("B(X{id=x3})");
  VYL_Item *c = Tree("C(X{id=x4})");
  VYL_Query q = Parse("A|B/X");
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(SelectAll(a, q), "X:x1");
  EXPECT_EQ(SelectAll(b, q), "X:x3");
  EXPECT_EQ(SelectAll(c, q), "");
  VYL_Query deep = Parse(".*/A|C/X");
  EXPECT_EQ(SelectAll(a, deep), "X:x1 X:x2");
  // The star applies to the whole group, so x2 is reached through A and then C, and x4 through C
  // alone.
  VYL_Query star = Parse("A|C*/X");
  EXPECT_EQ(SelectAll(a, star), "X:x1 X:x2");
  EXPECT_EQ(SelectAll(c, star), "X:x4");
  VYL_Query qualified = Parse("A/X[id=x9]|C/X");
  EXPECT_EQ(SelectAll(a, qualified), "X:x2");
}

// Ordering tests compare numbers: 9.5 is below 10, while c (not a number) and d (no n) count as 0.
// f has an n without a value, which passes a test and its negation alike, so it shows up under
// both n<10 and n!<10.
TEST_F(QuerySelect, AttributeOperators) {
  VYL_Item *tree = Tree(
      "L(W{id=a n=9.5 pos=NN} W{id=b n=10 pos=VB} W{id=c n=abc pos=nn} W{id=d} "
      "W{id=e n=-3 def=no} W{id=f n flag})");
  const SelectCase cases[] = {
      // Presence: present, or declared with a default.
      {"L/W[n]", "W:a W:b W:c W:e W:f"},
      {"L/W[flag]", "W:f"},
      {"L/W[def]", "W:a W:b W:c W:d W:e W:f"},
      {"L/W[undeclared]", ""},
      // Strings compare byte for byte; a missing attribute compares its
      // default (the empty string when implied).
      {"L/W[pos=NN]", "W:a"},
      {"L/W[pos!=NN]", "W:b W:c W:d W:e W:f"},
      {"L/W[pos='']", "W:d W:e W:f"},
      {"L/W[def=yes]", "W:a W:b W:c W:d W:f"},
      {"L/W[def!=yes]", "W:e"},
      {"L/W[n=zzz]", "W:f"},  // an attribute without value holds
      // Numbers; text that is not a number counts as 0.
      {"L/W[n<10]", "W:a W:c W:d W:e W:f"},
      {"L/W[n!<10]", "W:b W:f"},
      {"L/W[n>9.5]", "W:b W:f"},
      {"L/W[n!>9.5]", "W:a W:c W:d W:e W:f"},
      {"L/W[n<-2.5]", "W:e W:f"},
      {"L/W[n>0]", "W:a W:b W:f"},
      // Regular expressions match anywhere in the value.
      {"L/W[n~'^[0-9]']", "W:a W:b W:f"},
      {"L/W[n!~'^[0-9]']", "W:c W:d W:e W:f"},
      {"L/W[pos~N]", "W:a"},
      // Every test must hold.
      {"L/W[n<10 pos=NN]", "W:a"},
      {"L/W[n<10 pos=nn id=c]", "W:c"},
      {"L/W[4 def=no]", "W:e"},
      {"L/W[3 def=no]", ""},
  };
  ExpectSelections(*this, tree, std::begin(cases), std::end(cases));

  // The last argument 1 compiles = and != as regular expression tests. b passes ^1 with 10, but
  // its VB ends in B and fails the second test. f passes the first because its n has no value, and
  // the second because its missing pos compares as an empty string.
  VYL_Query regex = Parse("L/W[n='^1' pos!='B$']", 1);
  ASSERT_NE(regex, nullptr);
  EXPECT_EQ(SelectAll(tree, regex), "W:f");
  VYL_Query regex2 = Parse("L/W[n='^1']", 1);
  EXPECT_EQ(SelectAll(tree, regex2), "W:b W:f");
  EXPECT_EQ(errors.text(), "");
}

int SameLength(const Char *value, const Char *operand) {
  return std::strlen(value) == std::strlen(operand);
}

TEST_F(QuerySelect, UserComparisonHook) {
  VYL_Item *tree = Tree("L(W{id=a n=12} W{id=b n=345} W{id=c})");
  VYL_Query same = Parse("L/W[n?xy]");
  VYL_Query differs = Parse("L/W[n!?xy]");
  ASSERT_TRUE(same && differs);

  // The hook is still unset here. The search tries three W and each raises the message once, hence
  // the count of 3.
  EXPECT_EQ(SelectAll(tree, same), "");
  EXPECT_EQ(errors.Count("User defined comparison function *QXVYL_User_defined_comparison not defined.\n"),
            3);
  EXPECT_EQ(errors.numbers().back(), 23);
  EXPECT_EQ(SelectAll(tree, differs), "");  // fails too without a function

  errors.Clear();
  // Installed only now, because the checks above depend on there being no function. 12 is as long
  // as xy; 345 and the empty default of c are not.
  QXVYL_User_defined_comparison = SameLength;
  EXPECT_EQ(SelectAll(tree, same), "W:a");
  EXPECT_EQ(SelectAll(tree, differs), "W:b W:c");  // c compares its implied default ""
  EXPECT_EQ(errors.text(), "");
}

// A comparison that matches another query itself, in the middle of a match.
VYL_Query nested_query = nullptr;
// The hook is passed two strings and nothing else, so the inner query and its node travel through
// file-level variables, which must be set before a match can call NestedMatch.
const VYL_Data *nested_node = nullptr;
int NestedMatch(const Char *, const Char *) { return ExecQueryUp(nested_query, nested_node); }

TEST_F(QuerySelect, ComparisonFunctionsMayMatchQueriesThemselves) {
  VYL_Item *tree = Tree("S(P(W{id=a n=1}) P(X{id=x}))", RefCount::all_nodes, true);
  nested_query = Parse("S/P/X");
  nested_node = FindById(tree, "x");
  VYL_Query outer = Parse(".*/W[n?1]");
  ASSERT_TRUE(nested_query && nested_node && outer);
  QXVYL_User_defined_comparison = NestedMatch;
  // The inner match runs while the outer one is still in progress. Only the inner query changes
  // between the two checks, and the outer answer changes with it.
  EXPECT_TRUE(ExecQueryUp(outer, FindById(tree, "a")));
  nested_query = Parse("S/P/W");  // does not select x
  EXPECT_FALSE(ExecQueryUp(outer, FindById(tree, "a")));
  EXPECT_EQ(SelectAll(tree, Parse("S/P/W")), "W:a");  // shared storage intact afterwards
}

// An upward match starts at the node and follows its parents: the last term must take the node
// itself and the first the top item. S/P/W/X fails at x because two W lie between p and x, whereas
// W* covers both.
TEST_F(QuerySelect, MatchingInContextUpTheParentChain) {
  VYL_Item *tree = Tree(
      "S{id=s}(P{id=p}(W{id=w1}(W{id=w2}(X{id=x}))) 'text')", RefCount::all_nodes, true);
  VYL_Data *s = FindById(tree, "s"), *p = FindById(tree, "p"), *w1 = FindById(tree, "w1"),
           *w2 = FindById(tree, "w2"), *x = FindById(tree, "x");
  ASSERT_TRUE(s && p && w1 && w2 && x);
  VYL_Data *text = p->next;
  ASSERT_NE(text, nullptr);
  struct UpCase {
    const char *query;
    VYL_Data *node;
    bool selected;
  } cases[] = {
      {"S", s, true},           {"S", p, false},          {"S/P", p, true},
      {"P", p, false},          {".*/P", p, true},        {"S/P/W/W/X", x, true},
      {"S/P/W/X", x, false},    {"S/P/W*/X", x, true},    {"S/W*/X", x, false},
      {".*/W/X", x, true},      {".*/W/W/X", x, true},    {".*/W/W/W/X", x, false},
      {"S/.*/X", x, true},      {"S/./././X", x, true},   {"S/././X", x, false},
      {"S/#", text, true},      {"S/#[1]", text, true},   {"S/#[0]", text, false},
      {"S/.", text, false},     {".*", text, false},      {".*/#", text, true},
      {"S/P/W[0]/W[0]", w2, true}, {"S/P/W[1]", w1, false},
  };
  for (const UpCase &c : cases) {
    VYL_Query q = Parse(c.query);
    ASSERT_NE(q, nullptr) << c.query;
    EXPECT_EQ(ExecQueryUp(q, c.node) != 0, c.selected) << c.query << " at " << NodeName(c.node);
    // Parse returns the first term, but SQSatisfy is given the last one; both calls must return
    // the same value for a node.
    const VYL_Query_I *last = q;
    while (last->next) last = last->next;
    EXPECT_EQ(SQSatisfy(last, c.node), ExecQueryUp(q, c.node)) << c.query;
  }
}

// No time is measured: a matcher that tried every split would show as a test that does not finish.
TEST_F(QuerySelect, ManyWildcardsStayLinear) {
  // Backtracking over forty ".*" against a chain of thirty levels would try
  // every split; the table answers at once.
  std::string chain = "W", close;
  for (int i = 0; i < 30; ++i) {
    chain += "(W";
    close += ")";
  }
  VYL_Item *tree = Tree(chain + close, RefCount::all_nodes, true);
  VYL_Data *deepest = tree->in;
  while (VYL_Data *child = FirstChild(static_cast<VYL_Item *>(deepest->first), 1)) deepest = child;
  std::string query;
  for (int i = 0; i < 40; ++i) query += ".*/";
  // Since no item is an X, a matcher can report failure only after ruling out every way of
  // spreading the wildcards. The W query has forty wildcards for the thirty levels above the
  // deepest item, so some must stand for no level.
  VYL_Query fails = Parse(query + "X");
  VYL_Query holds = Parse(query + "W");
  ASSERT_TRUE(fails && holds);
  EXPECT_FALSE(ExecQueryUp(fails, deepest));
  EXPECT_TRUE(ExecQueryUp(holds, deepest));
  std::string stars;
  for (int i = 0; i < 40; ++i) stars += "W*/";
  VYL_Query starred = Parse(stars + "W");
  EXPECT_TRUE(ExecQueryUp(starred, deepest));
}

TEST_F(QuerySelect, InitSegQueryUpFindsTheFirstMatchingPrefix) {
  VYL_Item *tree = Tree("S{id=s}(P{id=p}(W{id=w}) X{id=x})", RefCount::all_nodes, true);
  VYL_Query q = Parse("S/P/W");
  VYL_Query any = Parse(".*/W");
  ASSERT_TRUE(q && any);
  EXPECT_EQ(InitSegQueryUp(q, FindById(tree, "s")), q);
  EXPECT_EQ(InitSegQueryUp(q, FindById(tree, "p")), q->next);
  EXPECT_EQ(InitSegQueryUp(q, FindById(tree, "w")), q->next->next);
  EXPECT_EQ(InitSegQueryUp(q, FindById(tree, "x")), nullptr);
  EXPECT_EQ(InitSegQueryUp(any, FindById(tree, "x")), any);
  EXPECT_EQ(InitSegQueryUp(any, FindById(tree, "w")), any);
}

TEST_F(QuerySelect, SearchingASubtreeCutsItOffAndRestoresIt) {
  VYL_Item *tree = Tree("S(P{id=p1}(W{id=w1} W{id=w2}) P{id=p2}(W{id=w3}))");
  VYL_Data *p1 = FindById(tree, "p1");
  ASSERT_NE(p1, nullptr);
  VYL_Item *sub = static_cast<VYL_Item *>(p1->first);
  VYL_Data *next = p1->next;
  VYL_Item *parent = p1->in;
  VYL_Query q = Parse("P/W");
  VYL_Query top = Parse("P");
  EXPECT_EQ(SelectAll(sub, q), "W:w1 W:w2");  // w3 lies outside
  EXPECT_EQ(SelectAll(sub, top), "P:p1");     // the subtree's top is a top-level P
  EXPECT_EQ(p1->next, next);
  EXPECT_EQ(p1->in, parent);
  EXPECT_EQ(sub->in, p1);

  // A tree without a holding node gets one that stays.
  ASSERT_EQ(tree->in, nullptr);
  // The searches above started from sub, so this is the first to begin at the tree's own top.
  // Passing null asks for the first match, passing the previous match asks for the next, and null
  // comes back when there is none.
  VYL_Query s = Parse("S");
  VYL_Item *found = RetrieveQueryItem(tree, s, nullptr);
  EXPECT_EQ(found, tree);
  ASSERT_NE(tree->in, nullptr);
  EXPECT_EQ(tree->in->first, tree);
  EXPECT_EQ(tree->in->in, nullptr);
  EXPECT_EQ(RetrieveQueryItem(tree, s, found), nullptr);
}

TEST_F(QuerySelect, NamesWithoutDoctypeCompareInEitherCase) {
  VYL_Item *tree = Tree("S(W{id=a pos=NN} W{id=b pos=VB})");
  VYLInitNames(VYL_use_strings);
  VYL_Query q = ParseQuery(nullptr, "s/w[POS=NN]");
  ASSERT_NE(q, nullptr);
  queries.push_back(q);
  EXPECT_EQ(SelectAll(tree, q), "W:a");
  VYL_Query d = ParseQuery(nullptr, "s/w[DEF=yes]");
  ASSERT_NE(d, nullptr);
  queries.push_back(d);
  EXPECT_EQ(SelectAll(tree, d), "W:a W:b");  // the declared default is found by name too

  // With a doctype, names are unique names: another letter case is another name.
  VYLInitNames(VYL_use_names);
  // The query still compiles, since an XML doctype declares the names it does not know, but s and
  // S are now two different names.
  VYL_Query exact = Parse("s/w");
  ASSERT_NE(exact, nullptr);
  EXPECT_EQ(SelectAll(tree, exact), "");
}

TEST_F(QuerySelect, TraceShowsEveryItemComparison) {
  VYL_Item *tree = Tree("S(W{id=a} 'x' W{id=b})", RefCount::all_nodes, true);
  VYL_Query q = Parse("S/W[2]");
  ASSERT_NE(q, nullptr);
  VYL_Data *b = FindById(tree, "b");
  debugFlag = 1;
  std::string trace = CaptureStdout([&] { EXPECT_TRUE(ExecQueryUp(q, b)); });
  debugFlag = 0;
  // A trace line gives the address and short form of the term, then the address of the item and
  // its name with the ref. b has ref 2 because the text before it counts too.
  EXPECT_NE(trace.find("SQMatch(query(" + std::to_string(long(intptr_t(q->next))) + ")=W[ 2 ], data(" +
                       std::to_string(long(intptr_t(b->first))) + ")=W[2])\n"),
            std::string::npos)
      << trace;
  EXPECT_NE(trace.find(")=S, data("), std::string::npos) << trace;
  EXPECT_NE(trace.find(")=S[0])\n"), std::string::npos) << trace;
  std::string quiet = CaptureStdout([&] { ExecQueryUp(q, b); });
  EXPECT_EQ(quiet, "");
  debugFlag = 1;
  std::string null_item = CaptureStdout([&] { EXPECT_EQ(SQMatch(q, nullptr), 0); });
  debugFlag = 0;
  EXPECT_EQ(null_item, "SQMatch(query(" + std::to_string(long(intptr_t(q))) + ")=S, data(0)=NULL)\n");
}

TEST_F(QuerySelect, MatchingTimeErrors) {
  VYL_Query q = Parse("S");
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(SQMatch(q, nullptr), 0);
  EXPECT_EQ(errors.text(), "null item in SQMatch\n");
  EXPECT_EQ(errors.numbers(), std::vector<int>{40});

  // Kinds without syntax are internal errors.
  errors.Clear();
  VYL_Item *tree = Tree("S", RefCount::all_nodes, true);
  // The kind is overwritten in the compiled term, as no query text yields these two. Each match
  // fails and raises number 16 once; the original kind is put back so that the last check can show
  // the query works again.
  for (VYL_QueryType kind : {qu_repeated, qu_anyrepeated}) {
    q->kind = kind;
    EXPECT_EQ(ExecQueryUp(q, tree->in), 0);
  }
  q->kind = qu_norm;
  EXPECT_EQ(errors.numbers(), (std::vector<int>{16, 16}));
  EXPECT_TRUE(ExecQueryUp(q, tree->in));
}

TEST_F(QuerySelect, SingleTermChecks) {
  VYL_Item *tree = Tree("S(W{id=a n=5})", RefCount::all_nodes, true);
  VYL_Item *w = static_cast<VYL_Item *>(FindById(tree, "a")->first);
  VYL_Query q = Parse("W[0 n>4]|X");
  ASSERT_NE(q, nullptr);
  EXPECT_TRUE(SQMatchInternal(q, w));
  EXPECT_FALSE(SQMatchInternal(q->alternative, w));
  EXPECT_TRUE(SQMatch(q->alternative, w) == 0);
  EXPECT_TRUE(SQMatch(q, w));
  EXPECT_TRUE(SQAttr(q, w));
  // Takes a single test and a bare value, with no item involved. The comparison is strict and
  // numeric: 4.5 passes >4, 4 does not, and 1e3 is read as 1000.
  EXPECT_TRUE(SQAttrPR(q->tests, "4.5"));
  EXPECT_FALSE(SQAttrPR(q->tests, "4"));
  EXPECT_TRUE(SQAttrPR(q->tests, "1e3"));
}

// The target is chosen by a query: . takes the top item and S/W the one below it. New text goes
// after existing content, so it is found at the end of S and right after 'x' in W.
TEST_F(QuerySelect, AddPCdataFindsItsTargetThroughTheQueryLibrary) {
  VYL_Item *tree = Tree("S(W{id=a}('x'))");
  VYL_Item *result = AddPCdata(tree, doctype, "added", ".");
  ASSERT_EQ(result, tree) << errors.text();
  VYL_Data *last = tree->data;
  while (last->next) last = last->next;
  ASSERT_EQ(last->type, VYL_text_data);
  EXPECT_STREQ(static_cast<const char *>(last->first), "added");

  ASSERT_EQ(AddPCdata(tree, doctype, "more", "S/W"), tree) << errors.text();
  VYL_Item *w = static_cast<VYL_Item *>(FindById(tree, "a")->first);
  EXPECT_STREQ(static_cast<const char *>(w->data->next->first), "more");
}

}  // namespace
