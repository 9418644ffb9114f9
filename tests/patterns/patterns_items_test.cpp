// Item construction: new elements, attributes, wrapping and flattening,
// unlinking, texts and paths, and the operations that go through document
// files (printing spans, parsing text under a parent, resource files, flags,
// the error log).
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "patterns/document_io.h"
#include "patterns/item_build.h"
#include "xmldoc/api/dtdaccess.h"
#include "xmldoc/api/sgmloutput.h"
#include "patterns_test_support.h"
#include "xmldoc/std/memory.h"

using patterns_test::Child;
using patterns_test::Doc;
using patterns_test::Dump;

namespace {

// The process id in the name keeps test runs that share the temporary directory from overwriting
// each other's files.
std::string TempPath(const std::string &name) {
  return testing::TempDir() + "patterns_" + std::to_string(getpid()) + "_" + name;
}

// The stream is a temporary, so it is closed at the end of the statement and the file is complete
// when the function returns.
void WriteFile(const std::string &path, const std::string &text) {
  std::ofstream(path, std::ios::binary) << text;
}

// A file that cannot be opened reads as an empty string, so a comparison with the expected text
// fails instead of the helper.
std::string ReadFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(MakeItem, NewElementsAndAttributes) {
  Doc d("<S>a</S>");
  VYL_Item *w = MakeItem(d.doctype(), "W", "word");
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->type, VYL_non_empty);
  EXPECT_EQ(Dump(w), "<W>|word|</W>");
  // An attribute the element never had is declared and set; setting it
  // again replaces the value.
  EXPECT_EQ(KORB_AddAttrVal(w, "class", "w"), 1);
  // The dump below must show one class attribute with the second value, not two attributes.
  EXPECT_EQ(KORB_AddAttrVal(w, "class", "num"), 1);
  EXPECT_EQ(Dump(w), "<W class=\"num\">|word|</W>");
  EXPECT_STREQ(GetAttrStringVal(w, "class"), "num");
  // Elements from MakeItem belong to the caller until they are inserted somewhere.
  FreeItem(w);

  VYL_Item *empty = MakeItem(d.doctype(), "E", nullptr);
  ASSERT_NE(empty, nullptr);
  // Null text leaves the element without any data node, not with an empty one.
  EXPECT_EQ(empty->data, nullptr);
  FreeItem(empty);
  // Without a label no element can be made, and the result is null.
  EXPECT_EQ(MakeItem(d.doctype(), nullptr, "x"), nullptr);
}

TEST(MakeItem, InsertAfter) {
  Doc d("<S>a<W>1</W>b</S>");
  VYL_Item *w = Child(d.root(), 0);
  // The new element goes directly behind w, in front of the text b.
  VYL_Item *x = MakeItemAndInsertAfter(d.doctype(), w, "X", "t");
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(d.dump(), "<S>|a|<W>|1|</W><X>|t|</X>|b|</S>");
  EXPECT_TRUE(patterns_test::LinksConsistent(d.root()));
  // The root has no parent whose content could take a sibling, so nothing is inserted and null is
  // returned.
  EXPECT_EQ(MakeItemAndInsertAfter(d.doctype(), d.root(), "X", "t"), nullptr);

  VYL_Data *chain = MakeDataWithItem(d.doctype(), "Y", "1");
  // The two nodes are linked by hand, and only the head is passed on; the function has to follow
  // next to the end.
  chain->next = MakeDataWithItem(d.doctype(), "Z", "2");
  VYL_Data *last = InsertDataTailAfter(d.root()->data, chain);
  // The returned node is the last one of the inserted chain, so a caller can go on inserting
  // behind it.
  EXPECT_EQ(last, chain->next);
  EXPECT_EQ(d.dump(), "<S>|a|<Y>|1|</Y><Z>|2|</Z><W>|1|</W><X>|t|</X>|b|</S>");
  EXPECT_TRUE(patterns_test::LinksConsistent(d.root()));
}

// Positions count only child elements: in <S>a<W>1</W> the W is at 0 although a text node comes
// before it. Both ends belong to the wrapped run.
struct WrapRow {
  int first, last;  // child element positions
  const char *expected;
};

TEST(WrapInItem, RunsOfSiblings) {
  const WrapRow rows[] = {
      {0, 0, "<S>|a|<G><W>|1|</W></G><W>|2|</W><W>|3|</W>|b|</S>"},
      {0, 1, "<S>|a|<G><W>|1|</W><W>|2|</W></G><W>|3|</W>|b|</S>"},
      {1, 2, "<S>|a|<W>|1|</W><G><W>|2|</W><W>|3|</W></G>|b|</S>"},
      {0, 2, "<S>|a|<G><W>|1|</W><W>|2|</W><W>|3|</W></G>|b|</S>"},
  };
  const std::string original = "<S>|a|<W>|1|</W><W>|2|</W><W>|3|</W>|b|</S>";
  for (const WrapRow &r : rows) {
    SCOPED_TRACE(r.expected);
    // Every row gets a new document, so that one wrap cannot affect the next.
    Doc d("<S>a<W>1</W><W>2</W><W>3</W>b</S>");
    VYL_Item *g = WrapInItem(Child(d.root(), r.first), Child(d.root(), r.last), "G", d.doctype());
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(d.dump(), r.expected);
    EXPECT_TRUE(patterns_test::LinksConsistent(d.root()));
    // Flattening undoes the wrap.
    EXPECT_EQ(FlattenItem(g), 1);
    EXPECT_EQ(d.dump(), original);
    EXPECT_TRUE(patterns_test::LinksConsistent(d.root()));
  }
}

// The refs of a node chain, in order.
std::vector<int> Refs(const VYL_Item *item) {
  // ref is the number each node carries for its place under its parent; reading all of them shows
  // whether a change of the tree left stale numbers.
  std::vector<int> refs;
  for (const VYL_Data *d = item->data; d; d = d->next) refs.push_back(d->ref);
  return refs;
}

TEST(WrapInItem, ManyWrapsRenumberedOnce) {
  // Two runs wrapped one after the other, then an outer wrap around both:
  // with the parent renumbered once at the end, the tree and every ref are
  // those of wrapping with WrapInItem each time.
  const char *text = "<S>a<W>1</W> <W>2</W> <W>3</W> <W>4</W>b</S>";
  // Two documents are built from the same text because each way of wrapping changes its tree.
  Doc each(text), once(text);
  // The wrapping function is a parameter, so both trees go through the same steps. A failed ASSERT
  // leaves only this lambda; the test itself goes on.
  auto wrap_all = [](Doc &d, VYL_Item *(*wrap)(VYL_Item *, VYL_Item *, const Char *,
                                               VYL_Doctype_I *)) {
    VYL_Item *g1 = wrap(Child(d.root(), 0), Child(d.root(), 1), "G", d.doctype());
    // After the first wrap the new G is child 0, so the elements with 3 and 4 have moved to
    // positions 1 and 2.
    VYL_Item *g2 = wrap(Child(d.root(), 1), Child(d.root(), 2), "G", d.doctype());
    ASSERT_NE(g1, nullptr);
    ASSERT_NE(g2, nullptr);
    ASSERT_NE(wrap(g1, g2, "G", d.doctype()), nullptr);
  };
  wrap_all(each, WrapInItem);
  wrap_all(once, WrapInItemLeavingRefs);
  // The numbering must be done after the last wrap and before the refs are compared; until then
  // the root's refs cannot be relied on.
  RenumberContent(once.root());
  EXPECT_EQ(once.dump(), each.dump());
  EXPECT_EQ(once.dump(),
            "<S>|a|<G><G><W>|1|</W>| |<W>|2|</W></G>| |<G><W>|3|</W>| |<W>|4|</W></G></G>|b|</S>");
  EXPECT_TRUE(patterns_test::LinksConsistent(once.root()));
  EXPECT_EQ(Refs(once.root()), Refs(each.root()));
  // The root now holds three nodes: the text a, the outer G and the text b.
  EXPECT_EQ(Refs(once.root()), (std::vector<int>{0, 1, 2}));
  VYL_Item *outer = Child(once.root(), 0);
  EXPECT_EQ(Refs(outer), Refs(Child(each.root(), 0)));
  // The second inner G also holds three nodes, since the blank between its two W elements is a
  // text node.
  EXPECT_EQ(Refs(Child(outer, 1)), (std::vector<int>{0, 1, 2}));
}

TEST(WrapInItem, WithoutParentFails) {
  Doc d("<S>a</S>");
  EXPECT_EQ(WrapInItem(d.root(), d.root(), "G", d.doctype()), nullptr);
  // The content of the root would have no parent to move into, so FlattenItem returns 0 and
  // changes nothing.
  EXPECT_EQ(FlattenItem(d.root()), 0);
  EXPECT_EQ(d.dump(), "<S>|a|</S>");
}

TEST(FlattenItem, EmptyElementDisappears) {
  Doc d("<S>a<E/>b</S>");
  EXPECT_EQ(FlattenItem(Child(d.root(), 0)), 1);
  // The texts on both sides stay separate nodes and are not joined, which the dump shows as
  // |a||b|.
  EXPECT_EQ(d.dump(), "<S>|a||b|</S>");
  // Here the flattened element comes first, so the parent's own data pointer has to move to the
  // text x.
  Doc first("<S><E>x</E>b</S>");
  EXPECT_EQ(FlattenItem(Child(first.root(), 0)), 1);
  EXPECT_EQ(first.dump(), "<S>|x||b|</S>");
}

TEST(Unlink, FindsNestedNodes) {
  Doc d("<S><P><W>1</W><W>2</W></P><W>3</W></S>");
  VYL_Item *p = Child(d.root(), 0);
  VYL_Item *w2 = Child(p, 1);
  // w2 is a grandchild of the root: the search goes down through P, and 1 means that the node was
  // found.
  EXPECT_EQ(Unlink(d.root(), w2), 1);
  EXPECT_EQ(d.dump(), "<S><P><W>|1|</W></P><W>|3|</W></S>");
  VYL_Item *stranger = MakeItem(d.doctype(), "W", "x");
  // A node that is not below the given element gives 0 and leaves the tree alone.
  EXPECT_EQ(Unlink(d.root(), stranger), 0);
  VYL_Item *empty = MakeItem(d.doctype(), "E", nullptr);
  // An element without content is a valid place to search and simply contains nothing.
  EXPECT_EQ(Unlink(empty, stranger), 0);
  FreeItem(stranger);
  FreeItem(empty);
  EXPECT_EQ(Unlink(d.root(), Child(d.root(), 1)), 1);
  EXPECT_EQ(d.dump(), "<S><P><W>|1|</W></P></S>");
}

TEST(Texts, FullTextAndPaths) {
  Doc d("<S>a<W>1</W>b<P><W>x</W><W>y</W></P></S>");
  char buffer[16];
  // Only text directly inside the element counts, so 1, x and y are left out.
  EXPECT_STREQ(GetFullText(d.root(), buffer, sizeof buffer), "ab");
  EXPECT_STREQ(GetFullText(d.root(), buffer, 2), "a");  // cut, terminated
  EXPECT_STREQ(GetFullText(Child(d.root(), 0), buffer, sizeof buffer), "1");

  // The number in a path is the position among all nodes of the parent, from 0, with texts
  // counted. Under S the order is a, W, b, P, so W is 1 and P is 3. The root has no number.
  struct {
    VYL_Item *item;
    const char *path;
  } rows[] = {
      {d.root(), "S"},
      {Child(d.root(), 0), "S/W[1]"},
      {Child(d.root(), 1), "S/P[3]"},
      {Child(Child(d.root(), 1), 1), "S/P[3]/W[1]"},
  };
  for (const auto &r : rows) {
    Char *path = GetAbsItemPath(r.item);
    EXPECT_STREQ(path, r.path);
    // The path is allocated for the caller, who releases it with sfree.
    sfree(path);
  }
}

TEST(Spans, PrintedToAString) {
  Doc d("<S>a &amp; b<W c='1'>x</W>c</S>");
  // Printing starts at the given node and runs on through its following siblings, so passing the
  // first child prints the whole content.
  std::string text = xml_span2string(d.root()->data, d.doctype());
  // Text escaped and elements printed as the printer writes them.
  EXPECT_EQ(text, "a &#38; b<W c='1'>x</W>c\n");
  char small[6];
  // Six bytes hold five characters and the terminator. The cut can fall inside a character
  // reference, as it does here.
  EXPECT_STREQ(xml_span2string(d.root()->data, d.doctype(), small, sizeof small), "a &#3");
}

struct UnderParentRow {
  const char *doc;
  const char *text;
  const char *expected;  // null: the text does not parse
};

TEST(Spans, ParsedUnderAParent) {
  // New nodes go behind the existing content, and x and a stay two text nodes. Empty text succeeds
  // without adding anything. An element left open is refused, and so is text that closes P and
  // opens another, since it would not stay inside the parent.
  const UnderParentRow rows[] = {
      {"<P>x</P>", "a<b>c</b>d", "<P>|x||a|<b>|c|</b>|d|</P>"},
      {"<P/>", "<b/>", "<P><b/></P>"},
      {"<P>x</P>", "", "<P>|x|</P>"},
      {"<P>x</P>", "a<b>", nullptr},
      {"<P>x</P>", "</P><P>", nullptr},
  };
  for (const UnderParentRow &r : rows) {
    SCOPED_TRACE(r.text);
    Doc d(r.doc);
    std::string before = d.dump();
    VYL_Doctype_I *place = nullptr;
    VYL_Item *result = string_to_xml_and_add_under_parent(r.text, d.root(), &place);
    if (r.expected) {
      EXPECT_EQ(result, d.root());
      EXPECT_EQ(d.dump(), r.expected);
      EXPECT_EQ(place, d.doctype());
      EXPECT_TRUE(patterns_test::LinksConsistent(d.root()));
    } else {
      EXPECT_EQ(result, nullptr);
      // A text that fails to parse must leave the parent as it was, with no part of it added.
      EXPECT_EQ(d.dump(), before);
    }
  }
  // A text far longer than any fixed buffer.
  Doc d("<P/>");
  std::string big;
  for (int i = 0; i < 2000; ++i) big += "<w>x</w>";
  // The third argument may be null when the doctype is not wanted.
  ASSERT_EQ(string_to_xml_and_add_under_parent(big.c_str(), d.root(), nullptr), d.root());
  int n = 0;
  // Every <w> is one direct child, so counting the chain shows that none of the 16000 characters
  // was cut off.
  for (VYL_Data *x = d.root()->data; x; x = x->next) ++n;
  EXPECT_EQ(n, 2000);
}

TEST(Streaming, ElementsFailingTheTextTestAreCopied) {
  patterns_test::InitLibrary();
  std::string path = TempPath("stream.xml");
  WriteFile(path, "<S><W>The</W> <W>cat</W> <X><W>Sat</W></X></S>");
  VYL_File in = SFopen(path.c_str(), nullptr, VYL_read);
  ASSERT_NE(in, nullptr);
  VYL_Doctype_I *doctype = DoctypeFromFile(in);
  char *text = nullptr;
  size_t length = 0;
  // open_memstream allocates the text itself and makes text and length valid only after a flush or
  // close.
  FILE *memory = open_memstream(&text, &length);
  // Without a header the output begins with the root element and can be compared directly.
  VYL_File out = OpenStream(memory, doctype, VYL_write | VYL_write_no_header, CE_unknown, "mem");
  KORB_EQuery eq = KORB_ParseEQuery(doctype, ".*/W/#~^[A-Z]");
  std::vector<std::string> found;
  // While looking for the next match, the reader copies what it passes over to out. The matches
  // themselves are not copied: the caller must print each one before asking for the next, or it
  // would be lost or out of order.
  while (VYL_Item *w = GetNextEQueryItem(in, eq, out)) {
    // An element of type VYL_bad stands for a read error and must not be used as a match.
    ASSERT_NE(w->type, VYL_bad);
    found.push_back(GetPCDataBelow(w));
    PrintItem(out, w);
    FreeItem(w);
  }
  FreeEQuery(eq);
  SFclose(in);
  SFclose(out);
  // The memory stream is closed before text and length are read below.
  fclose(memory);
  EXPECT_EQ(found, (std::vector<std::string>{"The", "Sat"}));
  // The whole document, the element that failed the test included.
  EXPECT_EQ(std::string(text, length), "<S><W>The</W> <W>cat</W> <X><W>Sat</W></X></S>\n");
  free(text);
  FreeDoctype(doctype);
  std::remove(path.c_str());
}

TEST(Flags, ReadAndWrite) {
  // The expected values are sums, not combined bits: 3840 already contains 512, so 3840 + 512 is
  // 4352. The last row shows that the read values add up, 19 + 40 + 4 = 63, while its write value
  // has no added 512.
  struct {
    int a, b, c, in, out;
  } rows[] = {
      {0, 0, 0, 1, 256 + 512}, {1, 0, 0, 19, 3840 + 512}, {0, 1, 0, 41, 256},
      {0, 0, 1, 5, 256 + 512 + 2048}, {1, 1, 1, 19 + 40 + 4, 3840 + 2048},
  };
  for (const auto &r : rows) {
    EXPECT_EQ(set_in_flags(r.a, r.b, r.c), r.in);
    EXPECT_EQ(set_out_flags(r.a, r.b, r.c), r.out);
  }
}

TEST(ResourceFiles, FirstMatchingElement) {
  patterns_test::InitLibrary();
  std::string path = TempPath("rules.xml");
  // The first FSA is nested in B and has the direct text t; the second is a child of the root and
  // has no text. The two queries below can thus tell them apart.
  WriteFile(path, "<R><A n='1'/><B><FSA k='x'>t<REX>a</REX></FSA></B><FSA k='y'/></R>");
  VYL_Doctype_I *doctype = nullptr;
  VYL_Item *fsa = GetInitItemAndDoctype(path.c_str(), ".*/FSA", nullptr, &doctype);
  ASSERT_NE(fsa, nullptr);
  EXPECT_STREQ(GetAttrStringVal(fsa, "k"), "x");
  // The element is freed before the doctype it was read with.
  FreeItem(fsa);
  FreeDoctype(doctype);
  // The first FSA has the text t and fails the negated condition. The second has no text, which
  // satisfies it, so k is y.
  fsa = GetInitItemAndDoctype(path.c_str(), ".*/FSA/#!=t", nullptr, &doctype);
  EXPECT_STREQ(GetAttrStringVal(fsa, "k"), "y");
  FreeItem(fsa);
  FreeDoctype(doctype);

  // A query that finds nothing ends the process, so callers of GetInitItem need not expect null in
  // that case.
  EXPECT_EXIT(GetInitItem(path.c_str(), ".*/NONE", nullptr), testing::ExitedWithCode(1),
              "No job element element found\n");
  EXPECT_EXIT(GetInitItem(TempPath("missing.xml").c_str(), ".*/FSA", nullptr),
              testing::ExitedWithCode(1), " No rule file found\n");
  std::remove(path.c_str());
}

TEST(ResourceFiles, DoctypeFromADtd) {
  patterns_test::InitLibrary();
  std::string dtd = TempPath("doc.dtd");
  WriteFile(dtd, "<!ELEMENT doc (p*)>\n<!ELEMENT p (#PCDATA)>\n<!ATTLIST p n CDATA 'one'>\n");
  // The file holds declarations only, with no document, and still yields a doctype.
  VYL_Doctype_I *doctype = DoctypeFromName(dtd.c_str());
  ASSERT_NE(doctype, nullptr);
  VYL_ElementSummary_I *p = FindElementByName(doctype, "p");
  ASSERT_NE(p, nullptr);
  EXPECT_NE(FindAttrSpec(p, doctype, "n"), nullptr);
  // A name that is not declared gives null, so the result must be tested before use.
  EXPECT_EQ(FindElementByName(doctype, "q"), nullptr);
  FreeDoctype(doctype);
  std::remove(dtd.c_str());
}

TEST(ErrorLog, LibraryMessagesAreAppended) {
  patterns_test::InitLibrary();
  std::string log = TempPath("errors.log");
  WriteFile(log, "earlier\n");
  // Stderr is a global stream pointer; its value is kept to check that it is restored.
  FILE16 *saved = Stderr;
  ASSERT_EQ(set_standard_error(log.c_str()), 1);
  // With a single-byte encoding the two bytes of the accented letter below are written one by one,
  // as they came.
  EXPECT_EQ(GetFileEncoding(Stderr), CE_ISO_8859_1);
  QXSTD_eprintf("caf\xc3\xa9 %d\n", 7);
  // A second log replaces the first; the stream restored is the original.
  std::string second = TempPath("second.log");
  ASSERT_EQ(set_standard_error(second.c_str()), 1);
  QXSTD_eprintf("two\n");
  // The original stream is restored before the files are read, so that the log in use has been let
  // go.
  reset_standard_error();
  EXPECT_EQ(Stderr, saved);
  EXPECT_EQ(ReadFile(second), "two\n");
  std::remove(second.c_str());
  EXPECT_EQ(ReadFile(log), "earlier\ncaf\xc3\xa9 7\n");  // appended, bytes unchanged
  // A null name is accepted and counts as success.
  EXPECT_EQ(set_standard_error(nullptr), 1);
  EXPECT_EQ(set_standard_error("/nonexistent-dir/x.log"), 0);
  // Neither the null name nor the path that could not be opened has replaced the stream.
  EXPECT_EQ(Stderr, saved);
  std::remove(log.c_str());
}

}  // namespace
