// XML doctypes growing in memory: element and attribute declarations, inline
// summaries and extension lists, table limits, unique names, lookups and the
// bridge to a DTD model.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "xmldoc/api/dtdaccess.h"
#include "xmldoc/api/items_ddb_builder.h"
#include "xmldoc/api/items_test_support.h"
#include "xmldoc/api/readddb.h"
#include "xmldoc/std/memory.h"

namespace {

using ItemsDoctype = ItemsFixture;

// Gives the same name for the same number, so loops can build a name again instead of keeping it.
// The result is a temporary: its c_str() is valid only within the full expression unless the
// string is stored.
std::string Name(const char *prefix, int i) { return prefix + std::to_string(i); }

TEST_F(ItemsDoctype, NewXMLDoctypeIsEmptyAndXML) {
  EXPECT_EQ(doctype->XMLMode, 1);
  EXPECT_EQ(doctype->dtdRead, 0);
  EXPECT_EQ(doctype->standalone, 0);
  EXPECT_EQ(doctype->docEncoding, CE_unknown);
  // The starting size of both tables. The growth test below relies on passing it.
  EXPECT_EQ(doctype->elements->nbuckets, 1024u);
  EXPECT_EQ(doctype->attrNames->nbuckets, 1024u);
  EXPECT_EQ(doctype->elementCount, 0);
  EXPECT_EQ(FindElementByName(doctype, "x"), nullptr);
  EXPECT_EQ(MakeSpec(doctype), nullptr);  // no DDB file behind it
}

// The length argument lets a name be taken from the middle of a longer text. "chapterX" with
// length 7 is stored as "chapter" with its own NUL, while length 0 takes the string up to its NUL.
TEST_F(ItemsDoctype, DeclareElementPlacesSummaryAndName) {
  RHashBucket *e = DeclareElement(doctype, "chapterX", 7, VYL_Content_element);
  ASSERT_NE(e, nullptr);
  VYL_ElementSummary_I *s = EntryElementSummary(doctype, e);
  EXPECT_EQ(s->numAttr, 0);
  EXPECT_EQ(s->type, VYL_Content_element);
  EXPECT_EQ(s->omitStart, 0);
  EXPECT_STREQ(EntryName(doctype->elements, e), "chapter");
  EXPECT_EQ(FindElementByName(doctype, "chapter"), s);
  EXPECT_EQ(ElementUniqueNameI(doctype, "chapter", 0), EntryName(doctype->elements, e));
  EXPECT_TRUE(ElementExists(doctype, "chapterX", 7));
  // Length 0 asks for the whole of "chapterX", which was never declared.
  EXPECT_FALSE(ElementExists(doctype, "chapterX", 0));
  // Declaring again keeps the first summary.
  EXPECT_EQ(DeclareElement(doctype, "chapter", 0, VYL_Content_mixed), e);
  EXPECT_EQ(doctype->elementCount, 1);
  // The second declaration asked for mixed content, but the existing element is returned
  // unchanged, and its type stays as first declared.
  EXPECT_EQ(ElementContent(doctype, s, nullptr), VYL_Content_element);
}

TEST_F(ItemsDoctype, NameTablesGrowAndUniqueNamesStayPut) {
  // Far more names than the first 1024 buckets hold: every table doubling
  // keeps the names found, and unique names taken early stay the same.
  const int n = 5000;
  std::vector<const Char *> elements, attributes;
  for (int i = 0; i < n; ++i) {
    std::string e = Name("e", i), a = Name("a", i);
    RHashBucket *entry = DeclareElement(doctype, e.c_str(), 0, VYL_Content_any);
    ASSERT_NE(entry, nullptr) << e;
    // The name pointer is kept, not the bucket entry: it is the names that are required to stay
    // put while the tables are rebuilt around them.
    elements.push_back(EntryName(doctype->elements, entry));
    attributes.push_back(AttrUniqueName(doctype, a.c_str(), 0));
    ASSERT_NE(attributes.back(), nullptr) << a;
  }
  EXPECT_EQ(doctype->elementCount, n);
  EXPECT_EQ(doctype->attrNameCount, n);
  // The tables stay at most half full. Doubling from 1024 gives 8192, too few for 5000 names, and
  // then 16384, which meets the limit of 10000.
  EXPECT_GE(doctype->elements->nbuckets, 2u * n);
  for (int i = 0; i < n; ++i) {
    std::string e = Name("e", i), a = Name("a", i);
    EXPECT_STREQ(elements[i], e.c_str());
    // Compares addresses. A table that copied its keys while growing would still find the names
    // but would break every unique name handed out before.
    EXPECT_EQ(ElementUniqueNameI(doctype, e.c_str(), 0), elements[i]);
    EXPECT_EQ(AttrUniqueName(doctype, a.c_str(), 0), attributes[i]);
  }
  EXPECT_EQ(doctype->elementCount, n);  // looking up added nothing
  EXPECT_EQ(ErrorRecorder::numbers(), std::vector<int>{});
  // Long names too: far more key bytes than a fixed table's 16384.
  for (int i = 0; i < 200; ++i)
    ASSERT_NE(DeclareElement(doctype, (std::string(300, 'k') + std::to_string(i)).c_str(), 0,
                             VYL_Content_any),
              nullptr);
  // The 200 keys have 301 to 303 characters, in all 60,690 bytes with their NULs. This one is the
  // eighth, declared well before the later keys needed more room.
  EXPECT_NE(FindElementByName(doctype, (std::string(300, 'k') + "7").c_str()), nullptr);
}

// Doctypes whose name tables keep the layout of stored ones have their limits.
class ItemsFixedDoctype : public ItemsDoctype {
 protected:
  // The base SetUp runs first for the rest of the fixture, then its doctype is exchanged for one
  // with fixed tables. A failed ASSERT here makes the framework skip the test body.
  void SetUp() override {
    ItemsDoctype::SetUp();
    FreeDoctype(doctype);
    doctype = NewFixedXMLDoctype();
    ASSERT_NE(doctype, nullptr);
  }
};

TEST_F(ItemsFixedDoctype, ElementTableLimits) {
  // Counting from 1 makes i the number of entries after each call. The short names need only 5,037
  // key bytes, so the entries run out before the key space does.
  for (int i = 1; i <= 1024; ++i) {
    std::string n = Name("e", i);
    ASSERT_NE(DeclareElement(doctype, n.c_str(), 0, VYL_Content_any), nullptr) << n;
    // 512 entries are exactly half of 1024 and still pass without a warning. The 513th brings it.
    if (i == 512) {
      EXPECT_EQ(ErrorRecorder::Count("element hash table half full!\n"), 0);
    }
    if (i == 513) {
      EXPECT_EQ(ErrorRecorder::Count("element hash table half full!\n"), 1);
      EXPECT_EQ(ErrorRecorder::numbers(), std::vector<int>{29});
    }
  }
  // All 1024 buckets are taken, so the next new name is refused. The half-full warning is not
  // repeated, and the two numbers are that one warning and this overflow.
  EXPECT_EQ(DeclareElement(doctype, "e1025", 0, VYL_Content_any), nullptr);
  EXPECT_EQ(ErrorRecorder::Count("element hash table entry overflow\n"), 1);
  EXPECT_EQ(ErrorRecorder::Count("element hash table half full!\n"), 1);
  EXPECT_EQ(ErrorRecorder::numbers(), (std::vector<int>{29, 29}));
  // Everything declared is still found.
  for (int i = 1; i <= 1024; i += 97)
    EXPECT_NE(FindElementByName(doctype, Name("e", i).c_str()), nullptr);
  // The refused name must leave nothing behind in the table.
  EXPECT_EQ(FindElementByName(doctype, "e1025"), nullptr);
}

TEST_F(ItemsFixedDoctype, AttributeTableLimits) {
  // Passes the half-full mark on the way, which accounts for the one warning checked next. The
  // attribute table keeps the same limits as the element table but reports under its own name.
  for (int i = 1; i <= 1024; ++i) ASSERT_NE(AttrUniqueName(doctype, Name("a", i).c_str(), 0), nullptr);
  EXPECT_EQ(ErrorRecorder::Count("attr hash table half full!\n"), 1);
  EXPECT_EQ(AttrUniqueName(doctype, "a1025", 0), nullptr);
  EXPECT_EQ(ErrorRecorder::Count("attr hash table entry overflow\n"), 1);
  // Known names are still unique names.
  EXPECT_EQ(AttrUniqueName(doctype, "a7", 0), AttrUniqueName(doctype, "a7", 0));
}

// The limit here is the bytes of the names, not the number of entries. The loop keeps its own
// account of the room left and compares it with what the table accepts.
TEST_F(ItemsFixedDoctype, KeySpaceOverflow) {
  std::string longname(300, 'k');
  int accepted = 0, fit = 0;
  size_t room = VYL_TABLE_KEY_SPACE;
  for (int i = 0; i < 100; ++i) {
    std::string n = longname + std::to_string(i);
    // Each key costs its length and a NUL. The test on fit ends the count at the first key that is
    // too long. With 16384 bytes, ten keys of 302 and 44 of 303 fit, 54 in all, and 32 bytes are
    // left.
    if (n.size() + 1 <= room && fit == i) {
      room -= n.size() + 1;
      ++fit;
    }
    // Stops at the first refusal, so exactly one overflow is reported.
    if (!DeclareElement(doctype, n.c_str(), 0, VYL_Content_any)) break;
    ++accepted;
  }
  EXPECT_EQ(accepted, fit);  // every key with its NUL fits, the next one does not
  EXPECT_EQ(ErrorRecorder::Count("hash table keychars overflow\n"), 1);
  EXPECT_EQ(ErrorRecorder::numbers(), std::vector<int>{29});
  // A refused key must not use up room, or this short one would fail too.
  EXPECT_NE(DeclareElement(doctype, "short", 0, VYL_Content_any), nullptr);  // 6 bytes still fit
}

TEST_F(ItemsDoctype, XrinsertRefusesUnknownTable) {
  // The cast makes a table kind that xrinsert does not know. It must answer null with an error and
  // not pick a table.
  EXPECT_EQ(xrinsert(doctype, "x", 0, static_cast<VYL_TableKind>(7), 0), nullptr);
  EXPECT_EQ(ErrorRecorder::numbers(), std::vector<int>{16});
}

// An element's attributes lie directly behind its summary as long as that space is free. Once
// something else has been placed there, further ones go to an extension record. The order of the
// declarations in this test is therefore what brings about each case.
TEST_F(ItemsDoctype, InlineAttributesThenExtensionList) {
  VYL_ElementSummary_I *a = EntryElementSummary(doctype, DeclareElement(doctype, "a", 0, VYL_Content_any));
  VYL_AttributeSummary_I *s1 = nullptr, *s2 = nullptr, *s3 = nullptr, *s4 = nullptr;
  const Char *x = DeclareAttr(doctype, "x", 0, VYL_Dec_cdata, nullptr, 0, VYL_defval_implied,
                              nullptr, a, &s1);
  const Char *y = DeclareAttr(doctype, "y", 0, VYL_Dec_cdata, nullptr, 0, VYL_defval_implied,
                              nullptr, a, &s2);
  ASSERT_TRUE(x && y);
  EXPECT_EQ(a->numAttr, 2);
  // The summary itself takes 8 bytes and each attribute 16, so the first two lie at offsets 8 and
  // 24.
  EXPECT_EQ(reinterpret_cast<char *>(s1), reinterpret_cast<char *>(a) + 8);
  EXPECT_EQ(reinterpret_cast<char *>(s2), reinterpret_cast<char *>(a) + 24);
  // Another element's summary now lies behind a's: further attributes of a
  // go to its extension list.
  VYL_ElementSummary_I *b = EntryElementSummary(doctype, DeclareElement(doctype, "b", 0, VYL_Content_any));
  const Char *z = DeclareAttr(doctype, "z", 0, VYL_Dec_number, nullptr, 0, VYL_defval_required,
                              nullptr, a, &s3);
  const Char *w = DeclareAttr(doctype, "w", 0, VYL_Dec_cdata, nullptr, 0, VYL_defval_implied,
                              nullptr, a, &s4);
  ASSERT_TRUE(z && w);
  // A negative count refers to an extension record r as -(r + 1), so -1 means record 0. The number
  // of inline attributes then has to be asked for with InlineAttrCount.
  EXPECT_EQ(a->numAttr, -1);  // extension record 0
  EXPECT_EQ(InlineAttrCount(doctype, a), 2);
  EXPECT_EQ(b->numAttr, 0);

  // Inline attributes are numbered from 0 upwards, those in the extension from -1 downwards, so
  // the sign tells where a summary is kept.
  struct Case {
    const Char *name;
    VYL_AttributeSummary_I *summary;
    int number;
  } cases[] = {{x, s1, 0}, {y, s2, 1}, {z, s3, -1}, {w, s4, -2}};
  for (const Case &c : cases) {
    // 99 is none of the expected numbers, so a call that stores nothing is noticed.
    int number = 99;
    EXPECT_EQ(FindAttrSpecAndNumber(a, doctype, c.name, &number), c.summary) << c.name;
    EXPECT_EQ(number, c.number) << c.name;
    EXPECT_EQ(AttributeName(c.summary), c.name);
  }
  EXPECT_EQ(FindAttrSpec(b, doctype, x), nullptr);
  int count = 0;
  VYL_AttributeSummary_I **all = ElementAttributes(a, doctype, &count);
  ASSERT_EQ(count, 4);
  // The inline attributes come first and then the extension, each in the order of declaration.
  EXPECT_EQ(std::vector<VYL_AttributeSummary_I *>(all, all + 4),
            (std::vector<VYL_AttributeSummary_I *>{s1, s2, s3, s4}));
  sfree(all);
  EXPECT_EQ(ElementAttributes(b, doctype, &count), nullptr);
  // The count still held 4 from the call before, so it must be set even when there is no array to
  // return.
  EXPECT_EQ(count, 0);
  // A second element with an extension gets the next record.
  VYL_AttributeSummary_I *bs = nullptr;
  // Puts another summary behind b, so that even b's first attribute finds no room inline. b gets
  // record 1, written as -2.
  DeclareElement(doctype, "c", 0, VYL_Content_any);
  DeclareAttr(doctype, "x", 0, VYL_Dec_cdata, nullptr, 0, VYL_defval_implied, nullptr, b, &bs);
  EXPECT_EQ(b->numAttr, -2);
  EXPECT_EQ(FindAttrSpec(b, doctype, x), bs);
  EXPECT_EQ(AttributeName(bs), x);  // names are shared between elements
}

TEST_F(ItemsDoctype, SummariesOverflowIntoNewBlocks) {
  // Far more summaries than one 5632-byte block holds; the extension array
  // grows past its first 128 records too.
  std::vector<VYL_ElementSummary_I *> elements;
  // All elements are declared before any attribute. Each one but the last then has a neighbour
  // right behind it and needs an extension record, which takes the count past 128.
  for (int i = 0; i < 300; ++i)
    elements.push_back(EntryElementSummary(
        doctype, DeclareElement(doctype, Name("el", i).c_str(), 0, VYL_Content_any)));
  std::vector<std::pair<VYL_ElementSummary_I *, std::string>> declared;
  for (int round = 0; round < 3; ++round)
    for (int i = 0; i < 300; ++i) {
      VYL_AttributeSummary_I *s = nullptr;
      // Gives 50 names per round, at0 to at49, then at1000 and at2000 onwards. An element gets
      // three different names, and each name is shared by six elements. The name also serves as
      // the default value, so the lookup below can tell whether it got the right summary.
      std::string n = Name("at", round * 1000 + i % 50);
      ASSERT_NE(DeclareAttr(doctype, n.c_str(), 0, VYL_Dec_cdata, nullptr, 0,
                            VYL_defval_optional, n.c_str(), elements[i], &s),
                nullptr);
      declared.push_back({elements[i], n});
    }
  EXPECT_GT(doctype->nExt, 128);
  // Checked only after everything is declared, so the element pointers must have stayed valid
  // while blocks were added and the extension array grew.
  for (const auto &[element, n] : declared) {
    const Char *unique = AttrUniqueName(doctype, n.c_str(), 0);
    VYL_AttributeSummary_I *s = FindAttrSpec(element, doctype, unique);
    ASSERT_NE(s, nullptr) << n;
    EXPECT_STREQ(GetAttrDefVal(s), n.c_str());
  }
  EXPECT_TRUE(ErrorRecorder::numbers().empty());
}

TEST_F(ItemsDoctype, SummaryFieldsAndAllowedValues) {
  VYL_ElementSummary_I *e = EntryElementSummary(doctype, DeclareElement(doctype, "e", 0, VYL_Content_empty));
  const Char *values[] = {"left", "right", "centre"};
  VYL_AttributeSummary_I *s = nullptr, *t = nullptr;
  const Char *align = DeclareAttr(doctype, "align", 0, VYL_Dec_nameTokenGroup, values, 3,
                                  VYL_defval_value, "left", e, &s);
  ASSERT_NE(align, nullptr);
  EXPECT_EQ(GetAttrDeclaredValue(s), VYL_Dec_nameTokenGroup);
  EXPECT_EQ(GetAttrDefaultValueType(s), VYL_defval_value);
  EXPECT_STREQ(GetAttrDefaultValue(s), "left");
  int n = 0;
  const Char **allowed = GetAttrAllowedValues(s, &n);
  ASSERT_EQ(n, 3);
  EXPECT_STREQ(allowed[0], "left");
  EXPECT_STREQ(allowed[1], "right");
  EXPECT_STREQ(allowed[2], "centre");
  // The array has a null entry after the last value, beyond the three that are counted. The caller
  // frees the array but not its strings.
  EXPECT_EQ(allowed[3], nullptr);
  sfree(allowed);
  DeclareAttr(doctype, "note", 0, VYL_Dec_cdata, nullptr, 0, VYL_defval_implied, nullptr, e, &t);
  // An attribute without a value list gives null and sets the count from 3 back to 0.
  EXPECT_EQ(GetAttrAllowedValues(t, &n), nullptr);
  EXPECT_EQ(n, 0);
  // An implied attribute has no text of its own but this marker, which is recognised by its
  // address.
  EXPECT_EQ(GetAttrDefVal(t), VYL_Implied_Attribute_Value);
  // Declaring the same attribute again gives the same summary.
  VYL_AttributeSummary_I *again = nullptr;
  EXPECT_EQ(DeclareAttr(doctype, "align", 0, VYL_Dec_cdata, nullptr, 0, VYL_defval_implied,
                        nullptr, e, &again), align);
  // The second declaration says cdata and implied, but it only finds the existing summary. No
  // attribute is added, so the count stays at 2.
  EXPECT_EQ(again, s);
  EXPECT_EQ(e->numAttr, 2);
}

// Both spellings are declared on one element and given different values, then looked up under both
// name behaviours. An exact match must win even where names are compared without regard to case.
TEST_F(ItemsDoctype, LetterCaseVariantsStayApart) {
  VYL_ElementSummary_I *e = EntryElementSummary(doctype, DeclareElement(doctype, "e", 0, VYL_Content_any));
  VYL_AttributeSummary_I *lower = nullptr, *upper = nullptr;
  const Char *id = DeclareAttr(doctype, "id", 0, VYL_Dec_id, nullptr, 0, VYL_defval_implied,
                               nullptr, e, &lower);
  const Char *ID = DeclareAttr(doctype, "ID", 0, VYL_Dec_cdata, nullptr, 0, VYL_defval_implied,
                               nullptr, e, &upper);
  ASSERT_NE(id, ID);
  VYL_Item *item = NewNullVYLItem(doctype, "e", 0);
  Char *v1 = static_cast<Char *>(salloc(2)), *v2 = static_cast<Char *>(salloc(2));
  strcpy(v1, "1");
  strcpy(v2, "2");
  NewAttrVal(item, id, v1);
  // Being first in the list, ID would also be met first in a search for id that ignores case, and
  // "2" would come back for "1".
  NewAttrVal(item, ID, v2);  // now first in the list
  for (VYL_Name_Behaviour b : {VYL_use_names, VYL_use_strings}) {
    VYLInitNames(b);
    EXPECT_EQ(FindAttrSpec(e, doctype, id), lower) << b;
    EXPECT_EQ(FindAttrSpec(e, doctype, ID), upper) << b;
    EXPECT_STREQ(GetAttrSVal(item, id), "1") << b;
    EXPECT_STREQ(GetAttrSVal(item, ID), "2") << b;
  }
  EXPECT_NE(FindAttrSpec(e, doctype, "Id"), nullptr);  // string names: any case finds one
  // Goes back to unique names for the last check. The literal "Id" is then no unique name of this
  // doctype, and no other spelling is tried.
  VYLInitNames(VYL_use_names);
  EXPECT_EQ(FindAttrSpec(e, doctype, "Id"), nullptr);
  FreeItem(item);
}

TEST_F(ItemsDoctype, ArenaExhaustionIsReported) {
  VYL_ElementSummary_I *e = EntryElementSummary(doctype, DeclareElement(doctype, "e", 0, VYL_Content_any));
  // 70 MiB, 73,400,320 bytes, more than the doctype's memory can take for a single default value.
  std::string huge(size_t(70) << 20, 'x');
  VYL_AttributeSummary_I *s = nullptr;
  EXPECT_EQ(DeclareAttr(doctype, "big", 0, VYL_Dec_cdata, nullptr, 0, VYL_defval_optional,
                        huge.c_str(), e, &s), nullptr);
  // The output pointer is left null when the declaration fails.
  EXPECT_EQ(s, nullptr);
  EXPECT_EQ(ErrorRecorder::Count("Doctype memory exhausted"), 1);
  EXPECT_EQ(ErrorRecorder::numbers(), std::vector<int>{29});
  // The doctype stays usable.
  EXPECT_NE(DeclareAttr(doctype, "small", 0, VYL_Dec_cdata, nullptr, 0, VYL_defval_optional, "v",
                        e, &s), nullptr);
  // The failed request must not have used up the memory, so a small attribute still gets its
  // default stored.
  EXPECT_STREQ(GetAttrDefVal(s), "v");
}

TEST_F(ItemsDoctype, DeclareAttrArgumentErrors) {
  VYL_ElementSummary_I *e = EntryElementSummary(doctype, DeclareElement(doctype, "e", 0, VYL_Content_any));
  // The first call gives no place for the resulting summary, the second no element. Each is
  // refused with the same error number.
  EXPECT_EQ(DeclareAttr(doctype, "a", 0, VYL_Dec_cdata, nullptr, 0, VYL_defval_implied, nullptr,
                        e, nullptr), nullptr);
  VYL_AttributeSummary_I *s = nullptr;
  EXPECT_EQ(DeclareAttr(doctype, "a", 0, VYL_Dec_cdata, nullptr, 0, VYL_defval_implied, nullptr,
                        nullptr, &s), nullptr);
  EXPECT_EQ(ErrorRecorder::numbers(), (std::vector<int>{16, 16}));
}

TEST_F(ItemsDoctype, FindAttrSumAndNameDeclaresOnce) {
  VYL_ElementSummary_I *e = EntryElementSummary(doctype, DeclareElement(doctype, "e", 0, VYL_Content_any));
  VYL_ElementSummary_I *element = e;
  // A local buffer, so that a name pointing into the doctype can be told from the caller's own
  // string.
  char buffer[] = "color";
  const Char *name = buffer;
  VYL_AttributeSummary_I *first = FindAttrSumAndName(doctype, &element, &name, 0);
  ASSERT_NE(first, nullptr);
  EXPECT_NE(name, buffer);  // now the unique name
  EXPECT_STREQ(name, "color");
  EXPECT_EQ(GetAttrDeclaredValue(first), VYL_Dec_cdata);
  EXPECT_EQ(GetAttrDefaultValueType(first), VYL_defval_implied);
  EXPECT_EQ(GetAttrDefVal(first), VYL_Implied_Attribute_Value);
  const Char *unique = name;
  name = "colorful";
  // Length 5 cuts "colorful" down to "color", so the attribute already declared is found and name
  // is set to the same unique pointer as before.
  EXPECT_EQ(FindAttrSumAndName(doctype, &element, &name, 5), first);
  EXPECT_EQ(name, unique);
  EXPECT_EQ(e->numAttr, 1);
  EXPECT_EQ(doctype->attrNameCount, 1);
  EXPECT_TRUE(AttrExists(doctype, "color", 0, e));
  // Known name, other element: declared there as well, same unique name.
  VYL_ElementSummary_I *f = EntryElementSummary(doctype, DeclareElement(doctype, "f", 0, VYL_Content_any));
  element = f;
  name = "color";
  VYL_AttributeSummary_I *on_f = FindAttrSumAndName(doctype, &element, &name, 0);
  ASSERT_NE(on_f, nullptr);
  EXPECT_NE(on_f, first);
  EXPECT_EQ(name, unique);
  // Names belong to the doctype and summaries to an element. The second element therefore gets a
  // new summary while the count of names stays at 1.
  EXPECT_EQ(doctype->attrNameCount, 1);
  EXPECT_FALSE(AttrExists(doctype, "size", 0, nullptr));

  name = "color";
  EXPECT_EQ(FindAttrSumAndName(nullptr, &element, &name, 0), nullptr);
  // The message quotes the caller's name, which is why name is set again before the call.
  EXPECT_EQ(ErrorRecorder::Count("FindAttrSumAndName(color) called with a NULL doctype\n"), 1);
}

// With string names any string can serve as its own unique name, so no doctype is needed and the
// argument comes back. With unique names there is no table to take one from, and the call fails
// with an error.
TEST_F(ItemsDoctype, AttrUniqueNameWithoutDoctype) {
  VYLInitNames(VYL_use_strings);
  const char *n = "free";
  EXPECT_EQ(AttrUniqueName(nullptr, n, 0), n);
  VYLInitNames(VYL_use_names);
  EXPECT_EQ(AttrUniqueName(nullptr, n, 0), nullptr);
  EXPECT_EQ(ErrorRecorder::Count("AttrUniqueName(free) called with a NULL doctype\n"), 1);
  EXPECT_EQ(ErrorRecorder::numbers(), std::vector<int>{40});
}

TEST_F(ItemsDoctype, FindElementAndNameDefinesTentatively) {
  const Char *name = "section";
  VYL_ElementSummary_I *s = FindElementAndName(doctype, &name, 0);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->type, VYL_Content_any);
  // The caller's pointer now holds the unique name, so it can be compared by address from here on.
  EXPECT_EQ(name, ElementUniqueNameI(doctype, "section", 0));
  EXPECT_EQ(ElementUniqueName(doctype, "section", 0), name);
  EXPECT_EQ(ElementUniqueNameI(doctype, "title", 0), nullptr);
  // ElementUniqueNameI only looks a name up and gave null just before. This call declares the
  // missing element, which brings the count to 2.
  const Char *title = ElementUniqueName8(doctype, "title", 0);
  EXPECT_EQ(title, ElementUniqueNameI(doctype, "title", 0));
  EXPECT_EQ(doctype->elementCount, 2);
}

// A stand-in DTD model that records what the doctype asks of it.
struct FakeModel {
  // One counter for each kind of request, so a test can tell both that a hook was called and how
  // often.
  int elements = 0, attributes = 0, freed_dtd = 0, freed_entity = 0, created = 0;
};
// Global because the hooks are plain functions without a context argument. Each test resets it
// first. Its address also stands for the dtd, the entity and the content particle, and these
// pointers are only compared or passed on, not read through.
FakeModel model;

// A defining hook must itself declare the element in the doctype and return the summary found
// there.
VYL_ElementSummary_I *FakeDefineElement(VYL_Doctype_I *d, const Char *name, int length) {
  ++model.elements;
  VYL_ElementSummary_I *s = EntryElementSummary(d, DeclareElement(d, name, length, VYL_Content_any));
  // The running number marks the summary as made by this hook, which the test reads back.
  s->eltnum = uint16_t(model.elements);
  return s;
}
VYL_AttributeSummary_I *FakeDefineAttribute(VYL_Doctype_I *d, VYL_ElementSummary_I *e,
                                            const Char *name, int length, const Char **unique) {
  // Besides returning the summary, the hook hands the unique name back through its last argument.
  // The summary stays null if the declaration fails.
  ++model.attributes;
  VYL_AttributeSummary_I *s = nullptr;
  *unique = DeclareAttr(d, name, length, VYL_Dec_cdata, nullptr, 0, VYL_defval_implied, nullptr,
                        e, &s);
  return s;
}
// An array and not a pointer to a literal, because the hook hands out a pointer to non-const
// characters. It is static, so nobody has to free it.
char model_text[] = "(a|b)*";
int FakeModelText(VYL_Doctype_I *, VYL_ElementSummary_I *, Char **text, struct content_particle **cp) {
  *text = model_text;
  *cp = reinterpret_cast<struct content_particle *>(&model);
  return 1;
}
void FakeFreeDtd(struct dtd *) { ++model.freed_dtd; }
void FakeFreeEntity(struct entity *) { ++model.freed_entity; }
struct dtd *FakeNewDtd(VYL_Doctype_I *) {
  ++model.created;
  return reinterpret_cast<struct dtd *>(&model);
}
// The functions are assigned by position, so their order must follow the members of VYL_DtdHooks.
const VYL_DtdHooks kFakeHooks = {FakeDefineElement, FakeDefineAttribute, FakeModelText,
                                 FakeFreeDtd, FakeFreeEntity, FakeNewDtd};

TEST(ItemsDoctypeModel, DeclarationsGoThroughTheModel) {
  ErrorRecorder errors;
  model = FakeModel();
  VYL_Doctype_I *d = NewXMLDoctype();
  // Hooks, model and root entity are attached to this one doctype by hand, without installing the
  // hooks for others. The hooks come into play only once the doctype also has a dtd.
  d->dtdHooks = &kFakeHooks;
  d->dtd = reinterpret_cast<struct dtd *>(&model);
  d->rootEntity = reinterpret_cast<struct entity *>(&model);
  const Char *name = "list";
  VYL_ElementSummary_I *e = FindElementAndName(d, &name, 0);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(model.elements, 1);
  EXPECT_EQ(e->eltnum, 1);
  const Char *attr = "kind";
  EXPECT_NE(FindAttrSumAndName(d, &e, &attr, 0), nullptr);
  // The attribute is known by now, so this finds it without asking the model again, and the
  // counter stays at 1.
  EXPECT_EQ(FindAttrSumAndName(d, &e, &attr, 0), FindAttrSpec(e, d, attr));
  EXPECT_EQ(model.attributes, 1);

  Char *text = nullptr;
  struct content_particle *cp = nullptr;
  EXPECT_EQ(ElementFullContent(d, e, &text, &cp), VYL_Content_any);
  EXPECT_EQ(text, nullptr);  // ANY has no model
  // Changing the type directly is enough to make the content lookup ask the model. For ANY it left
  // both outputs null.
  e->type = VYL_Content_mixed;
  EXPECT_EQ(ElementFullContent(d, e, &text, &cp), VYL_Content_mixed);
  EXPECT_EQ(text, model_text);
  EXPECT_NE(cp, nullptr);
  EXPECT_EQ(ElementContent(d, e, &text), VYL_Content_mixed);
  EXPECT_EQ(text, model_text);

  // Freeing the doctype also gives back the dtd and the root entity through their hooks, once
  // each.
  EXPECT_EQ(FreeDoctype(d), 1);
  EXPECT_EQ(model.freed_dtd, 1);
  EXPECT_EQ(model.freed_entity, 1);
}

TEST(ItemsDoctypeModel, NewDoctypesTakeTheInstalledHooks) {
  ErrorRecorder errors;
  model = FakeModel();
  // Installs the hooks for doctypes created from now on and returns the former ones, null here.
  // The setting outlives the test unless it is undone.
  EXPECT_EQ(VYLSetDtdHooks(&kFakeHooks), nullptr);
  VYL_Doctype_I *xml = NewXMLDoctype();
  EXPECT_EQ(xml->dtdHooks, &kFakeHooks);
  EXPECT_EQ(xml->dtd, nullptr);  // the parser brings its own model
  // Until it does, unknown names are declared in the doctype directly.
  const Char *name = "late";
  VYL_ElementSummary_I *late = FindElementAndName(xml, &name, 0);
  ASSERT_NE(late, nullptr);
  const Char *attr = "a";
  EXPECT_NE(FindAttrSumAndName(xml, &late, &attr, 0), nullptr);
  // The hooks are installed but there is no dtd yet, so neither defining hook was called although
  // both names were unknown.
  EXPECT_EQ(model.elements + model.attributes, 0);
  // The doctype uses the image in place, so the vector has to live until the doctype is freed.
  std::vector<char> image = BuildDdb(SampleDdbSpec());
  VYL_Doctype_I *ddb = DoctypeFromDdbImage("sample.ddb", image.data(), image.size());
  ASSERT_NE(ddb, nullptr);
  EXPECT_EQ(model.created, 1);  // an empty model presents the compiled summaries
  EXPECT_EQ(ddb->dtd, reinterpret_cast<struct dtd *>(&model));
  EXPECT_EQ(FreeDoctype(ddb), 1);
  EXPECT_EQ(model.freed_dtd, 1);
  // Removes the hooks again so that later tests start without them.
  EXPECT_EQ(VYLSetDtdHooks(nullptr), &kFakeHooks);
  FreeDoctype(xml);
  // This doctype never had a dtd, so freeing it leaves the counter where the compiled one put it.
  EXPECT_EQ(model.freed_dtd, 1);
}

}  // namespace
