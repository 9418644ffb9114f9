// Items, data nodes and attributes: construction, linking, freeing, copying,
// navigation, attribute access, building by path and the dumps.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "xmldoc/api/dtdaccess.h"
#include "xmldoc/api/items_test_support.h"
#include "xmldoc/api/sgmllib.h"
#include "xmldoc/std/memory.h"

namespace {

// Allocates strlen + 1 bytes from salloc, so the result can be handed to library calls that keep
// the pointer they are given. A string literal or stack array must not go to such a call. Where a
// call refuses the string, as PutAttrVal does for an undeclared attribute, the test still owns it
// and releases it with sfree.
Char *Dup(const char *s) {
  Char *d = static_cast<Char *>(salloc(strlen(s) + 1));
  strcpy(d, s);
  return d;
}

// doc(p(w, w), p) with text around, declared in an XML doctype.
class ItemsTree : public ItemsFixture {
 protected:
  void SetUp() override {
    // The base fixture creates the doctype, so it has to run before anything is declared.
    ItemsFixture::SetUp();
    // Mixed content lets the same elements hold both text and child items, which the trees below
    // rely on.
    for (const char *name : {"doc", "p", "w", "s"})
      ASSERT_NE(DeclareElement(doctype, name, 0, VYL_Content_mixed), nullptr);
    // Receives the summary of each declared attribute in turn. Only the returned names are used
    // afterwards.
    VYL_AttributeSummary_I *s = nullptr;
    p_summary = FindElementByName(doctype, "p");
    // The three attributes cover different defaults: implied without a value, optional with "en",
    // and a content reference. The returned pointers are the doctype's own names. Lookups compare
    // pointers under VYL_use_names, so the tests pass id_name and not the literal "id".
    id_name = DeclareAttr(doctype, "id", 0, VYL_Dec_id, nullptr, 0, VYL_defval_implied, nullptr,
                          p_summary, &s);
    lang_name = DeclareAttr(doctype, "lang", 0, VYL_Dec_nmtoken, nullptr, 0,
                            VYL_defval_optional, "en", p_summary, &s);
    ref_name = DeclareAttr(doctype, "ref", 0, VYL_Dec_cdata, nullptr, 0, VYL_defval_conref,
                           nullptr, p_summary, &s);
    ASSERT_TRUE(id_name && lang_name && ref_name);
  }

  // Builds <doc>t0<p><w>a</w><w>b</w></p><p/></doc>.
  VYL_Item *Build() {
    // The caller owns the returned item. FreeItem on it takes the whole tree along, after which
    // p1, p2, w1 and w2 must not be used.
    VYL_Item *doc = NewNullVYLItem(doctype, "doc", 0);
    AddTextData(doc, Dup("t0"), nullptr);
    p1 = NewNullVYLItem(doctype, "p", 0);
    AddItemToEnd(doc, p1);
    w1 = NewNullVYLItem(doctype, "w", 0);
    w2 = NewNullVYLItem(doctype, "w", 0);
    AddItemToEnd(p1, w1);
    AddItemToEnd(p1, w2);
    AddTextData(w1, Dup("a"), nullptr);
    AddTextData(w2, Dup("b"), nullptr);
    p2 = NewNullVYLItem(doctype, "p", 0);
    AddItemToEnd(doc, p2);
    return doc;
  }

  VYL_ElementSummary_I *p_summary = nullptr;
  const Char *id_name = nullptr, *lang_name = nullptr, *ref_name = nullptr;
  // Set by Build only, so they stay null in tests that make their own items.
  VYL_Item *p1 = nullptr, *p2 = nullptr, *w1 = nullptr, *w2 = nullptr;
};

TEST_F(ItemsTree, NewItemTakesUniqueNameAndSummary) {
  // The last argument is the name length: with 1, only the "w" of "wxyz" is looked up. Elsewhere 0
  // means the whole string.
  VYL_Item *w = NewNullVYLItem(doctype, "wxyz", 1);
  ASSERT_NE(w, nullptr);
  // This compares pointers, not text: the item must carry the doctype's shared name and not a copy
  // of it.
  EXPECT_EQ(w->label, ElementUniqueNameI(doctype, "w", 0));
  EXPECT_EQ(w->defn, FindElementByName(doctype, "w"));
  // A new item is neither empty nor non-empty until data is installed or linked.
  EXPECT_EQ(w->type, VYL_inchoate);
  EXPECT_EQ(w->data, nullptr);
  EXPECT_EQ(w->attr, nullptr);
  EXPECT_EQ(w->in, nullptr);
  EXPECT_EQ(FreeItem(w), 1);
}

TEST_F(ItemsTree, NewItemFailures) {
  EXPECT_EQ(NewNullVYLItem(doctype, "nosuch", 0), nullptr);
  EXPECT_EQ(ErrorRecorder::Count("Reference to undefined element name: nosuch\n"), 1);
  EXPECT_EQ(NewNullVYLItem(nullptr, "p", 0), nullptr);
  EXPECT_EQ(ErrorRecorder::Count("Asked to make an item for no doctype\n"), 1);
  // Comparing the whole vector also fixes the order, undefined name first and missing doctype
  // second, and rules out further errors.
  EXPECT_EQ(ErrorRecorder::numbers(), (std::vector<int>{17, 22}));
}

TEST_F(ItemsTree, InstallDataSetsTypeAndParents) {
  VYL_Item *p = NewNullVYLItem(doctype, "p", 0);
  // Installing null is a statement that the element is empty, which differs from the undecided
  // type of a new item.
  EXPECT_EQ(InstallData(p, nullptr), 1);
  EXPECT_EQ(p->type, VYL_empty);
  // The chain is built back to front, because each new node takes the node that will follow it.
  // The result is a, then b.
  VYL_Data *b = NewTextVYLData(doctype, Dup("b"), 0, 0, nullptr, 0);
  VYL_Data *a = NewTextVYLData(doctype, Dup("a"), 0, 0, b, 0);
  EXPECT_EQ(InstallData(p, a), 1);
  EXPECT_EQ(p->type, VYL_non_empty);
  EXPECT_EQ(p->data, a);
  EXPECT_EQ(a->in, p);
  // InstallData has to walk the whole chain. Setting the parent on the first node alone would
  // leave b without one.
  EXPECT_EQ(b->in, p);
  FreeItem(p);
}

TEST_F(ItemsTree, NewTextDataCopiesOrTakesOver) {
  char source[] = "abcdef";
  // The arguments after the text are its length and the copy flag. Length 3 keeps "abc" of
  // "abcdef", and 0 takes everything up to the terminator. The source is a stack array, so both
  // nodes need the copy.
  VYL_Data *three = NewTextVYLData(doctype, source, 3, 1, nullptr, 0);
  VYL_Data *whole = NewTextVYLData(doctype, source, 0, 1, nullptr, 0);
  Char *owned = Dup("own");
  VYL_Data *taken = NewTextVYLData(doctype, owned, 0, 0, nullptr, 0);
  EXPECT_STREQ(static_cast<char *>(three->first), "abc");
  EXPECT_NE(three->first, source);
  EXPECT_STREQ(static_cast<char *>(whole->first), "abcdef");
  // Without the copy flag the node holds the very same buffer, which is why it must come from the
  // library's allocator.
  EXPECT_EQ(taken->first, owned);
  EXPECT_EQ(three->type, VYL_text_data);
  for (VYL_Data *d : {three, whole, taken}) EXPECT_EQ(FreeData(d, doctype), 1);
}

TEST_F(ItemsTree, NewDataInFrontTakesParentAndCanBecomeFirst) {
  VYL_Item *p = NewNullVYLItem(doctype, "p", 0);
  AddTextData(p, Dup("tail"), nullptr);
  VYL_Data *old_first = p->data;
  // The final 1 asks for the new node to become the parent's first. The parent is found through
  // old_first, the node it is put in front of.
  VYL_Data *front = NewTextVYLData(doctype, Dup("front"), 0, 0, old_first, 1);
  EXPECT_EQ(front->in, p);
  EXPECT_EQ(p->data, front);
  EXPECT_EQ(front->next, old_first);
  // With 0 the new node points at front, but p->data is left alone. The chain is then w, front,
  // tail, while p still starts at front.
  VYL_Item *w = NewItemVYLData(doctype, "w", 0, p->data, 0);  // in front, not first
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->in->in, p);
  EXPECT_EQ(w->in->next, front);
  EXPECT_EQ(p->data, front);
  FreeData(w->in, doctype);  // w's node and what follows it: front and tail
  // All three nodes are gone by now, so p must forget its old first node or FreeItem would visit
  // it again.
  p->data = nullptr;
  FreeItem(p);
}

TEST_F(ItemsTree, LinkingNumbersSiblingsAndSetsParents) {
  VYL_Item *doc = NewNullVYLItem(doctype, "doc", 0);
  VYL_Item *p = NewNullVYLItem(doctype, "p", 0);
  VYL_Data *first = AddItemToEnd(doc, p);
  EXPECT_EQ(doc->type, VYL_non_empty);
  EXPECT_EQ(first->ref, 0);
  // Each link call appends after the node given and numbers the new one from it, so the space gets
  // 1 after the 0 of p.
  VYL_Data *text = LinkText(doctype, first, Dup(" "));
  VYL_Item *w = NewNullVYLItem(doctype, "w", 0);
  VYL_Data *item = LinkItem(doctype, text, w);
  VYL_Data *end = AddItemToEnd(doc, NewNullVYLItem(doctype, "s", 0));
  std::vector<int> refs;
  for (VYL_Data *d = doc->data; d; d = d->next) {
    refs.push_back(d->ref);
    EXPECT_EQ(d->in, doc);
  }
  EXPECT_EQ(refs, (std::vector<int>{0, 1, 2, 3}));
  // An item's parent link leads to the node that holds it, and that node's link leads to the
  // parent item. ParentItem takes both steps.
  EXPECT_EQ(w->in, item);
  EXPECT_EQ(static_cast<VYL_Item *>(end->first)->in, end);
  EXPECT_EQ(ParentItem(w), doc);
  EXPECT_EQ(LinkText(doctype, nullptr, nullptr), nullptr);
  FreeItem(doc);
}

TEST_F(ItemsTree, AddTextDataAppendsOrStartsChain) {
  VYL_Item *p = NewNullVYLItem(doctype, "p", 0);
  VYL_Data *a = AddTextData(p, Dup("a"), nullptr);
  EXPECT_EQ(p->data, a);
  EXPECT_EQ(p->type, VYL_non_empty);
  // Passing the known last node appends straight after it.
  VYL_Data *b = AddTextData(p, Dup("b"), a);
  VYL_Data *c = AddTextData(p, Dup("c"), nullptr);  // no last: goes to the end
  EXPECT_EQ(a->next, b);
  EXPECT_EQ(b->next, c);
  EXPECT_EQ(c->ref, 2);
  FreeItem(p);
}

TEST_F(ItemsTree, TailsMoveWithTheirParents) {
  VYL_Item *x = NewNullVYLItem(doctype, "p", 0);
  VYL_Item *y = NewNullVYLItem(doctype, "p", 0);
  VYL_Data *x1 = AddTextData(x, Dup("x1"), nullptr);
  VYL_Data *x2 = AddTextData(x, Dup("x2"), nullptr);
  VYL_Data *x3 = AddTextData(x, Dup("x3"), nullptr);
  VYL_Data *y1 = AddTextData(y, Dup("y1"), nullptr);
  // Everything behind x1 moves behind y1, leaving x with x1 and y with y1, x2, x3. The moved nodes
  // must change parent as well, since x and y are freed separately at the end.
  EXPECT_EQ(MoveDataTail(y1, x1), 1);
  EXPECT_EQ(x1->next, nullptr);
  EXPECT_EQ(y1->next, x2);
  EXPECT_EQ(x2->in, y);
  EXPECT_EQ(x3->in, y);
  // This node has no parent yet, unlike the tail moved above, and takes x from the node it is
  // attached to.
  VYL_Data *loose = NewTextVYLData(doctype, Dup("z"), 0, 0, nullptr, 0);
  EXPECT_EQ(InstallDataTail(x1, loose), 1);
  EXPECT_EQ(loose->in, x);
  FreeItem(x);
  FreeItem(y);
}

TEST_F(ItemsTree, DoubleFreesAreWarningsAndSucceed) {
  VYL_Item *p = NewNullVYLItem(doctype, "p", 0);
  EXPECT_EQ(FreeItem(p), 1);
  EXPECT_EQ(ErrorRecorder::Count("Attempt to Free an item which has already been Free'd\n"), 0);
  EXPECT_EQ(FreeItem(p), 1);  // still in the pool, marked free
  EXPECT_EQ(ErrorRecorder::Count("Attempt to Free an item which has already been Free'd\n"), 1);
  // Checked before the data half, whose own warning would add another number to the vector.
  EXPECT_EQ(ErrorRecorder::numbers(), std::vector<int>{28});

  VYL_Data *d = NewTextVYLData(doctype, Dup("t"), 0, 0, nullptr, 0);
  EXPECT_EQ(FreeData(d, doctype), 1);
  EXPECT_EQ(FreeData(d, doctype), 1);
  EXPECT_EQ(ErrorRecorder::Count("Attempt to Free data which has already been Free'd\n"), 1);
  EXPECT_EQ(FreeItem(nullptr), 1);
}

TEST_F(ItemsTree, FreeingUndefinedDataWithContentIsInternalError) {
  VYL_Data *d = NewNullVYLData(doctype);
  // A stack array, so the test depends on FreeData refusing the node before it tries to release
  // the content.
  char text[] = "x";
  d->first = text;
  EXPECT_EQ(FreeData(d, doctype), 0);
  EXPECT_EQ(ErrorRecorder::numbers(), std::vector<int>{16});
  // The refused node is unchanged and still owned by the test. Clearing its content makes it
  // acceptable to FreeData.
  d->first = nullptr;
  EXPECT_EQ(FreeData(d, doctype), 1);  // undefined and empty is fine
}

TEST_F(ItemsTree, PoolObjectsAreReused) {
  VYL_Item *a = NewNullVYLItem(doctype, "p", 0);
  FreeItem(a);
  VYL_Item *b = NewNullVYLItem(doctype, "w", 0);
  EXPECT_EQ(a, b);  // the freed object comes back first
  // Reuse has to reset what the earlier life left behind: the type goes from free back to
  // inchoate, and the label is that of the new element.
  EXPECT_EQ(b->type, VYL_inchoate);
  EXPECT_EQ(b->label, ElementUniqueNameI(doctype, "w", 0));
  FreeItem(b);
}

TEST_F(ItemsTree, FreeBitByKind) {
  VYL_Bit bit;
  bit.type = VYL_text_bit;
  bit.value.body = Dup("text");
  EXPECT_EQ(FreeBit(&bit), 1);
  // The pointer is cleared along with the text, so the bit keeps no stale reference.
  EXPECT_EQ(bit.value.body, nullptr);
  bit.type = VYL_start_bit;
  bit.value.item = NewNullVYLItem(doctype, "p", 0);
  VYL_Item *item = bit.value.item;
  EXPECT_EQ(FreeBit(&bit), 1);
  // Freeing a start bit frees its item too. The item can still be inspected because the pool keeps
  // the object.
  EXPECT_EQ(item->type, VYL_free);
  VYL_Bit copy;
  bit.type = VYL_end_bit;
  bit.flags = 2;
  bit.label = item->label;
  EXPECT_EQ(CopyBit(&copy, &bit), 1);
  EXPECT_EQ(copy.type, VYL_end_bit);
  EXPECT_EQ(copy.flags, 2);
  // The label is copied as a pointer, not duplicated.
  EXPECT_EQ(copy.label, bit.label);
}

TEST_F(ItemsTree, CopyItemIsDeepAndIndependent) {
  VYL_Item *doc = Build();
  ASSERT_EQ(NewAttrVal(p1, id_name, Dup("p-1")), 1);
  VYL_Item *copy = CopyItem(doc);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->in, nullptr);
  EXPECT_EQ(copy->label, doc->label);
  VYL_Data *orig_node = doc->data, *copy_node = copy->data;
  // Both chains are walked in step. The loop stops at the shorter one, so the two null checks
  // after it are what prove equal length.
  for (; orig_node && copy_node; orig_node = orig_node->next, copy_node = copy_node->next) {
    EXPECT_EQ(copy_node->type, orig_node->type);
    EXPECT_EQ(copy_node->ref, orig_node->ref);
    EXPECT_EQ(copy_node->in, copy);
    // Holds for both kinds of node: text buffers and child items are each duplicated.
    EXPECT_NE(copy_node->first, orig_node->first);
  }
  EXPECT_EQ(orig_node, nullptr);
  EXPECT_EQ(copy_node, nullptr);
  // The first node of the copy is the text "t0", so the copied p sits in the second.
  VYL_Item *p_copy = static_cast<VYL_Item *>(copy->data->next->first);
  EXPECT_EQ(p_copy->in, copy->data->next);
  ASSERT_NE(p_copy->attr, nullptr);
  // Attribute names stay shared with the doctype, while values are copied for each item.
  EXPECT_EQ(p_copy->attr->name, id_name);
  EXPECT_STREQ(p_copy->attr->value, "p-1");
  EXPECT_NE(p_copy->attr->value, p1->attr->value);
  FreeItem(doc);
  // The copy survives the original.
  EXPECT_STREQ(GetPCDataBelow(static_cast<VYL_Item *>(p_copy->data->first)), "a");
  EXPECT_EQ(FreeItem(copy), 1);
  // Had the two trees shared a node or item, freeing both would have recorded an already-freed
  // warning.
  EXPECT_TRUE(ErrorRecorder::numbers().empty());
}

TEST_F(ItemsTree, NavigationInDocumentOrder) {
  VYL_Item *doc = Build();
  EXPECT_EQ(FirstChild(doc, 0), doc->data);
  // With the flag set, text nodes are skipped: "t0" comes first in doc, but the first item is p1.
  EXPECT_EQ(FirstChild(doc, 1)->first, p1);
  EXPECT_EQ(FollowItem(p1), p2);
  EXPECT_EQ(FollowItem(p2), nullptr);
  EXPECT_EQ(FollowItem(w1), w2);
  EXPECT_EQ(ParentItem(w1), p1);
  EXPECT_EQ(ParentItem(doc), nullptr);
  EXPECT_STREQ(GetPCDataBelow(doc), "t0");
  // Only text directly inside the item counts. The "a" and "b" below p1 belong to its w children,
  // so the result is null.
  EXPECT_EQ(GetPCDataBelow(p1), nullptr);
  // The name length is 1 here, so only the "p" of "pq" is compared; with 2 nothing matches.
  EXPECT_EQ(ObtainItem(doc->data, "pq", 1), p1);
  EXPECT_EQ(ObtainItem(doc->data, "pq", 2), nullptr);

  // All nodes: t0 p w "a" w "b" p.  Items only: p w w p.
  std::vector<std::string> all, items;
  // The walk starts at the first node because doc itself is in no node.
  for (VYL_Data *d = doc->data; d; d = NextDFSElement(d, 0))
    all.push_back(d->type == VYL_item_data ? static_cast<VYL_Item *>(d->first)->label
                                           : static_cast<char *>(d->first));
  for (VYL_Data *d = FirstChild(doc, 1); d; d = NextDFSElement(d, 1))
    items.push_back(static_cast<VYL_Item *>(d->first)->label);
  EXPECT_EQ(all, (std::vector<std::string>{"t0", "p", "w", "a", "w", "b", "p"}));
  EXPECT_EQ(items, (std::vector<std::string>{"p", "w", "w", "p"}));
  EXPECT_EQ(NextDFSElement(w2->data, 0), p2->in);  // up and over to the next p
  // From the last node under the last child of the top item there is nothing.
  VYL_Data *last = AddTextData(p2, Dup("z"), nullptr);
  EXPECT_EQ(NextDFSElement(p2->in, 0), last);
  EXPECT_EQ(NextDFSElement(last, 0), nullptr);
  EXPECT_EQ(NextDFSElement(p2->in, 1), nullptr);
  // Treats p1 as finished and goes on to its next sibling, where NextDFSElement would enter w1.
  EXPECT_EQ(NextDFSNoChildren(p1->in, 1), p2->in);  // skips p1's children

  EXPECT_EQ(FirstChild(nullptr, 0), nullptr);
  EXPECT_EQ(ErrorRecorder::Count("item=NULL in FirstChild\n"), 1);
  EXPECT_EQ(ErrorRecorder::numbers(), std::vector<int>{40});
  FreeItem(doc);
}

TEST_F(ItemsTree, AttributeValuesAndDefaults) {
  VYL_Item *p = NewNullVYLItem(doctype, "p", 0);
  // Declared without default: the distinguished pointer.
  EXPECT_EQ(GetAttrStringVal(p, id_name), VYL_Implied_Attribute_Value);
  EXPECT_STREQ(GetAttrStringVal(p, lang_name), "en");
  // Makes a name pointer without declaring the attribute for p. The lookup then gives plain null,
  // which callers can tell apart from the distinguished implied value.
  const Char *undeclared = AttrUniqueName(doctype, "nosuch", 0);
  EXPECT_EQ(GetAttrStringVal(p, undeclared), nullptr);
  // For the same implied attribute this accessor gives null instead of the distinguished pointer.
  EXPECT_EQ(GetAttrSVal(p, id_name), nullptr);

  EXPECT_EQ(NewAttrVal(p, id_name, Dup("x7")), 1);
  EXPECT_STREQ(GetAttrStringVal(p, id_name), "x7");
  EXPECT_STREQ(GetAttrSVal(p, id_name), "x7");
  EXPECT_STREQ(GetIdVal(p), "x7");
  EXPECT_EQ(p->attr->valuetype, VYL_attr_id);

  // The result tells what happened: 0 for a replaced value, 1 for an added attribute, -1 for one
  // the element does not declare.
  EXPECT_EQ(PutAttrVal(p, id_name, Dup("x8")), 0);  // replaced
  EXPECT_STREQ(GetAttrSVal(p, id_name), "x8");
  EXPECT_EQ(PutAttrVal(p, lang_name, Dup("de")), 1);  // added
  // An added attribute goes to the front of the list, ahead of the id set earlier.
  EXPECT_EQ(p->attr->name, lang_name);
  EXPECT_EQ(p->attr->valuetype, VYL_attr_token);
  // On -1 the value is not taken over, so it is released here.
  Char *lost = Dup("v");
  EXPECT_EQ(PutAttrVal(p, undeclared, lost), -1);
  sfree(lost);
  EXPECT_EQ(ErrorRecorder::Count("Error: attribute nosuch not defined for element <p>\n"), 1);

  EXPECT_NE(p->type, VYL_empty);
  EXPECT_EQ(NewAttrVal(p, ref_name, Dup("r")), 1);  // a content reference empties the element
  EXPECT_EQ(p->type, VYL_empty);
  FreeItem(p);
}

TEST_F(ItemsTree, FindAttrByNameBehaviour) {
  VYL_Item *p = NewNullVYLItem(doctype, "p", 0);
  NewAttrVal(p, id_name, Dup("i"));
  NewAttrVal(p, lang_name, Dup("l"));
  struct Case {
    VYL_Name_Behaviour behaviour;
    const char *name;
    const char *found;  // value or null
  } cases[] = {
      {VYL_use_strings, "ID", "i"}, {VYL_use_strings, "Lang", "l"}, {VYL_use_strings, "idx", nullptr},
      {VYL_use_names, "ID", nullptr}, {VYL_use_names, "id", nullptr},  // not the unique pointer
  };
  // String comparison ignores case but needs the whole name, so "ID" finds id and "idx" finds
  // nothing. Pointer comparison rejects even the literal "id", since its address is not that of
  // the declared name.
  for (const Case &c : cases) {
    // The setting is global to the library, not part of the doctype, so it also governs the
    // lookups after the loop.
    VYLInitNames(c.behaviour);
    VYL_Attr *a = FindAttr(p->attr, c.name);
    if (c.found) {
      ASSERT_NE(a, nullptr) << c.name;
      EXPECT_STREQ(a->value, c.found);
    } else {
      EXPECT_EQ(a, nullptr) << c.name;
    }
  }
  VYLInitNames(VYL_use_names);
  EXPECT_STREQ(FindAttr(p->attr, id_name)->value, "i");
  VYLInitNames(VYL_use_strings);
  EXPECT_STREQ(GetAttrStringVal(p, "LANG"), "l");
  // Returns the behaviour that was in force before, and puts the fixture's usual one back.
  EXPECT_EQ(VYLInitNames(VYL_use_names), VYL_use_strings);
  FreeItem(p);
}

TEST_F(ItemsTree, AttrFromSpecTakesKindsFromTheSummary) {
  struct Case {
    VYL_Attr_Dec_Value declared;
    VYL_AVType kind;
  } cases[] = {{VYL_Dec_cdata, VYL_attr_string},   {VYL_Dec_name, VYL_attr_token},
               {VYL_Dec_number, VYL_attr_num},     {VYL_Dec_entity, VYL_attr_entity},
               {VYL_Dec_idref, VYL_attr_refid},    {VYL_Dec_numbers, VYL_attr_nums},
               {VYL_Dec_entities, VYL_attr_entities}, {VYL_Dec_idrefs, VYL_attr_refids},
               {VYL_Dec_id, VYL_attr_id},          {VYL_Dec_notation, VYL_attr_notation},
               {VYL_Dec_nameTokenGroup, VYL_attr_token}, {VYL_Dec_nmtokens, VYL_attr_tokens}};
  // Declared on s, which has no attributes from SetUp.
  VYL_ElementSummary_I *s = FindElementByName(doctype, "s");
  int i = 0;
  for (const Case &c : cases) {
    // Names run from a0 to a11, so each case declares a fresh attribute and cannot meet an earlier
    // declaration.
    std::string name = "a" + std::to_string(i++);
    VYL_AttributeSummary_I *summary = nullptr;
    DeclareAttr(doctype, name.c_str(), 0, c.declared, nullptr, 0, VYL_defval_required, nullptr,
                s, &summary);
    ASSERT_NE(summary, nullptr);
    VYL_Attr *a = AttrFromSpec(summary, doctype);
    EXPECT_EQ(a->valuetype, c.kind) << name;
    EXPECT_EQ(a->deft, VYL_defval_required);
    EXPECT_EQ(a->name, AttributeName(summary));
    EXPECT_EQ(a->value, nullptr);
    // The attribute was never attached to an item, but FreeAttr wants one. A zeroed item with just
    // its doctype set is enough.
    VYL_Item holder{};
    holder.doctype = doctype;
    FreeAttr(a, &holder);
  }
}

TEST_F(ItemsTree, UnifyBuildsAndMergesAlongPaths) {
  // UnifyItem copies from this item and never takes it over. It serves several calls and is freed
  // separately at the end.
  VYL_Item *w = NewNullVYLItem(doctype, "w", 0);
  AddTextData(w, Dup("x"), nullptr);
  // Nothing yet: doc/p/w is built, the leaf is a relabelled copy of other.
  VYL_Item *doc = UnifyItem(nullptr, doctype, w, "doc/p/s");
  ASSERT_NE(doc, nullptr);
  VYL_Item *p = ObtainItem(doc->data, "p", 0);
  ASSERT_NE(p, nullptr);
  VYL_Item *s = ObtainItem(p->data, "s", 0);
  ASSERT_NE(s, nullptr);
  // Copying alone would have kept the definition of w. The path's last name decides, so it must be
  // that of s.
  EXPECT_EQ(s->defn, FindElementByName(doctype, "s"));
  EXPECT_STREQ(GetPCDataBelow(s), "x");
  // Again: the existing s gets a copy of w's content appended.
  EXPECT_EQ(UnifyItem(doc, doctype, w, "doc/p/s"), doc);
  // A leaf that already has content stays the same item and only grows: its text nodes are now "x"
  // and "x".
  EXPECT_EQ(ObtainItem(p->data, "s", 0), s);
  ASSERT_NE(s->data->next, nullptr);
  EXPECT_STREQ(static_cast<char *>(s->data->next->first), "x");
  EXPECT_EQ(s->data->next->in, s);
  // An empty leaf is replaced by the copy and relinked into its parent.
  VYL_Item *empty_leaf = UnifyItem(doc, doctype, nullptr, "doc/w");
  // Without an item to merge, the call just makes sure the path exists, leaving a w with no
  // content under doc.
  ASSERT_EQ(empty_leaf, doc);
  VYL_Item *old_w = ObtainItem(doc->data, "w", 0);
  ASSERT_NE(old_w, nullptr);
  EXPECT_EQ(UnifyItem(doc, doctype, w, "doc/w"), doc);
  // Looked up again because the empty leaf was replaced, so old_w must not be used from here on.
  VYL_Item *new_w = ObtainItem(doc->data, "w", 0);
  EXPECT_STREQ(GetPCDataBelow(new_w), "x");
  // The replacement has to be linked both ways; this checks the way up.
  EXPECT_EQ(ParentItem(new_w), doc);
  // Wrong root name.
  EXPECT_EQ(UnifyItem(doc, doctype, w, "p/w"), nullptr);
  EXPECT_EQ(ErrorRecorder::Count("Unification failure --- incompatable names\n"), 1);
  FreeItem(doc);
  FreeItem(w);
}

// A stand-in for the query library: a path of names below the item, "." for
// the item itself.
void *PathParse(VYL_Doctype_I *, const Char *text) { return Dup(text); }
// Releases the string that PathParse duplicated.
void PathRelease(void *q) { sfree(q); }
// Gives null as soon as a step is not found, which is how AddPCdata learns that the path has to be
// built.
VYL_Item *PathRetrieve(VYL_Item *item, void *query, VYL_Item *) {
  std::string q = static_cast<char *>(query);
  if (q == ".") return item;
  size_t slash = q.find('/');
  // The first name must be the item's own label, so "doc/p" starts at doc and not at its parent. A
  // path without a slash yields the item itself.
  if (q.substr(0, slash) != item->label) return nullptr;
  VYL_Item *at = item;
  while (slash != std::string::npos && at) {
    size_t next = q.find('/', slash + 1);
    // Cuts out the name between two slashes. In "doc/p/w" the first slash is at 3 and the next at
    // 5, giving 5 - 3 - 1 = 1 character, "p". For the last name there is no next slash, and npos
    // takes the rest.
    std::string part = q.substr(slash + 1, next == std::string::npos ? next : next - slash - 1);
    at = ObtainItem(at->data, part.c_str(), 0);
    slash = next;
  }
  return at;
}
// Filled by position, so the order must stay parse, retrieve, release.
const VYL_QueryHooks kPathHooks = {PathParse, PathRetrieve, PathRelease};

TEST_F(ItemsTree, AddPCdataAppendsOrUnifies) {
  VYL_Item *doc = NewNullVYLItem(doctype, "doc", 0);
  // Without hooks a path cannot be evaluated: the call reports an error and returns null, even for
  // ".".
  VYLSetQueryHooks(nullptr);
  EXPECT_EQ(AddPCdata(doc, doctype, "t", "."), nullptr);
  EXPECT_EQ(ErrorRecorder::numbers(), std::vector<int>{27});
  VYLSetQueryHooks(&kPathHooks);
  EXPECT_EQ(AddPCdata(doc, doctype, "one", "."), doc);
  EXPECT_STREQ(GetPCDataBelow(doc), "one");
  VYL_Item *result = AddPCdata(doc, doctype, "two", "doc/p");  // no p yet: unified in
  ASSERT_EQ(result, doc);
  VYL_Item *p = ObtainItem(doc->data, "p", 0);
  ASSERT_NE(p, nullptr);
  EXPECT_STREQ(GetPCDataBelow(p), "two");
  EXPECT_EQ(AddPCdata(doc, doctype, "three", "doc/p"), doc);  // p found: appended
  EXPECT_STREQ(static_cast<char *>(p->data->next->first), "three");
  // The hooks are global, so they are removed again before the next test runs.
  VYLSetQueryHooks(nullptr);
  FreeItem(doc);
}

TEST_F(ItemsTree, ShowItemDumpsTreeWithMarks) {
  VYL_Item *doc = Build();
  testing::internal::CaptureStdout();
  // Called on w2, it still dumps from the top item doc and puts the marks around w2 only.
  ShowItemInContext(w2);
  std::string out = testing::internal::GetCapturedStdout();
  const char *expected_lines[] = {
      "ITEM: doc\n",          "  DATA: 't0'\n",        "  DATA: (ITEM)\n",
      "    ITEM: p\n",        "      DATA: (ITEM)\n",  "        ITEM: w\n",
      "          DATA: 'a'\n", "        <<<MARKED\n",   "        ITEM: w\n",
      "          DATA: 'b'\n", "        MARKED>>>\n",   "  DATA: (ITEM)\n",
      "    ITEM: p\n"};
  size_t at = 0;
  for (const char *line : expected_lines) {
    // Each search starts at the previous hit. This enforces the order of the lines while leaving
    // room for other output between them.
    size_t found = out.find(line, at);
    ASSERT_NE(found, std::string::npos) << line << " in\n" << out;
    at = found;
  }
  // The context also lists the marked item and its ancestors up to doc.
  EXPECT_NE(out.find(" w root="), std::string::npos);
  EXPECT_NE(out.find(" doc\n"), std::string::npos);
  // A broken parent link is flagged.
  w1->data->in = p2;
  testing::internal::CaptureStdout();
  ShowItem(w1);
  out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("  !!! Dud back pointer\n  DATA: 'a'\n"), std::string::npos) << out;
  // ShowItem prints the same kind of dump, but marks nothing.
  EXPECT_EQ(out.find("MARKED"), std::string::npos);
  // Restores the true parent so that the tree is consistent when it is freed.
  w1->data->in = w1;
  FreeItem(doc);
}

}  // namespace
