// Lookups on doctypes: element and attribute names to unique names and
// summaries, the fields of summaries, and entity summaries.  Lookups are
// relative hash table searches, in place on a mapped DDB image or on the
// in-memory tables of an XML doctype; XML doctypes declare what they do not
// know yet (through the parser's DTD model when one is attached).
#include "xmldoc/api/dtdaccess.h"

#include <string.h>
#include <strings.h>

#include "xmldoc/api/sgmllib.h"
#include "xmldoc/api/sgmllib_report.h"
#include "xmldoc/std/memory.h"

namespace {

// Valid only for as many entries as InlineAttrCount reports. Summary i sits at element + 8 + 16 *
// i, so the third one starts 40 bytes in. Attributes held in an extension list are not reachable
// this way.
const VYL_AttributeSummary_I *InlineSummaries(const VYL_ElementSummary_I *element) {
  return reinterpret_cast<const VYL_AttributeSummary_I *>(
      reinterpret_cast<const char *>(element) + sizeof(VYL_ElementSummary_I));
}

// Pass 0 compares unique-name pointers, pass 1 letters in either case.
bool SameAttrName(const Char *stored, const Char *name, int pass) {
  // Pointer equality suffices in pass 0 because a summary's name offset leads to the key in the
  // attribute name table. The name must then be that key itself; a caller's own copy with the same
  // letters does not match.
  return pass == 0 ? stored == name : strcasecmp(stored, name) == 0;
}

// Declares a CDATA #IMPLIED attribute for the element, through the DTD model
// when one is attached, else in the doctype directly.
VYL_AttributeSummary_I *DeclareImplied(VYL_Doctype_I *doctype, VYL_ElementSummary_I *element,
                                       const Char *name, int length, const Char **unique) {
  if (doctype->dtd && doctype->dtdHooks && doctype->dtdHooks->defineAttribute)
    return doctype->dtdHooks->defineAttribute(doctype, element, name, length, unique);
  // DeclareAttr returns null on failure and leaves the summary null, so *unique is overwritten
  // with null too. FindAttrSumAndName relies on this to detect the failure.
  VYL_AttributeSummary_I *summary = nullptr;
  *unique = DeclareAttr(doctype, name, length, VYL_Dec_cdata, nullptr, 0, VYL_defval_implied,
                        nullptr, element, &summary);
  return summary;
}

}  // namespace

// ---- elements ----

VYL_ElementSummary_I *FindElementSummary(const VYL_Doctype_I *doctype, const Char *name,
                                         int length) {
  // Never declares anything, even in an XML doctype. An unknown name gives a null entry, which
  // EntryElementSummary turns into a null summary.
  if (!doctype || !name || !doctype->elements) return nullptr;
  return EntryElementSummary(doctype,
                             rsearch(name, VYLNameLength(name, length), doctype->elements));
}

VYL_ElementSummary_I *FindElementByName(const VYL_Doctype_I *doctype, const Char *name) {
  return FindElementSummary(doctype, name, 0);
}

const Char *ElementUniqueNameI(const VYL_Doctype_I *doctype, const Char *name, int length) {
  // The read-only counterpart of ElementUniqueName: an unknown name yields null and is not added
  // to an XML doctype.
  if (!doctype || !name || !doctype->elements) return nullptr;
  return EntryName(doctype->elements,
                   rsearch(name, VYLNameLength(name, length), doctype->elements));
}

VYL_ElementSummary_I *FindElementAndName(VYL_Doctype_I *doctype, const Char **name_inout,
                                         int length) {
  if (!doctype || !name_inout || !*name_inout) return nullptr;
  const Char *name = *name_inout;
  // Settled once, so that the first search, the declaration and the second search all work on the
  // same characters.
  length = VYLNameLength(name, length);
  RHashBucket *entry = rsearch(name, length, doctype->elements);
  if (!entry && doctype->XMLMode) {
    // The result of either declaration is ignored, since failure shows in the search that follows.
    if (doctype->dtd && doctype->dtdHooks && doctype->dtdHooks->defineElement)
      doctype->dtdHooks->defineElement(doctype, name, length);
    else
      DeclareElement(doctype, name, length, VYL_Content_any);
    // Searched again through doctype->elements, because declaring can double the table and replace
    // both the header and its buckets. The hook also returns a summary, not the table entry needed
    // for the unique name.
    entry = rsearch(name, length, doctype->elements);
  }
  // Reached for names a DDB doctype does not hold and for failed declarations. The caller's
  // *name_inout is still unchanged here.
  if (!entry) return nullptr;
  *name_inout = EntryName(doctype->elements, entry);
  return EntryElementSummary(doctype, entry);
}

const Char *ElementUniqueName(VYL_Doctype_I *doctype, const Char *name, int length) {
  const Char *unique = name;
  // Can declare the element as a side effect, because FindElementAndName adds unknown names to XML
  // doctypes.
  return FindElementAndName(doctype, &unique, length) ? unique : nullptr;
}

const Char *ElementUniqueName8(VYL_Doctype_I *doctype, const char8 *name, int length) {
  return ElementUniqueName(doctype, name, length);
}

int ElementExists(const VYL_Doctype_I *doctype, const Char *name, int length) {
  return FindElementSummary(doctype, name, length) != nullptr;
}

VYL_AttributeSummary_I **ElementAttributes(const VYL_ElementSummary_I *element,
                                           const VYL_Doctype_I *doctype, int *count) {
  if (count) *count = 0;
  if (!element) return nullptr;
  // The raw numAttr is no count once the element has an extension record: -1 refers to record 0,
  // whose numAttr holds the inline count.
  int n = InlineAttrCount(doctype, element);
  const VYL_ElementExtension *ext = ElementExtension(doctype, element);
  int total = n;
  for (const VYL_AttrSumList *l = ext ? ext->list : nullptr; l; l = l->next) ++total;
  if (total == 0) return nullptr;
  // The caller owns this array, but the summaries it points at stay part of the doctype. With two
  // inline summaries and one in the extension list, total is 3 and the listed one lands in all[2].
  VYL_AttributeSummary_I **all =
      static_cast<VYL_AttributeSummary_I **>(salloc(sizeof(VYL_AttributeSummary_I *) * total));
  // The count is still 0 here, so a null result never comes with a positive count.
  if (!all) return nullptr;
  const VYL_AttributeSummary_I *inl = InlineSummaries(element);
  int k = 0;
  for (int i = 0; i < n; ++i) all[k++] = const_cast<VYL_AttributeSummary_I *>(&inl[i]);
  for (const VYL_AttrSumList *l = ext ? ext->list : nullptr; l; l = l->next) all[k++] = l->summary;
  if (count) *count = total;
  return all;
}

int ElementFullContent(VYL_Doctype_I *doctype, VYL_ElementSummary_I *element,
                       Char **model_text, struct content_particle **particle) {
  // Both results are cleared before anything can return, so they stay null for other content
  // kinds, a null element or a model that cannot be supplied.
  if (model_text) *model_text = nullptr;
  if (particle) *particle = nullptr;
  if (!element) return -1;
  int kind = element->type;
  if (doctype && doctype->XMLMode &&
      (kind == VYL_Content_mixed || kind == VYL_Content_element) && doctype->dtdHooks &&
      doctype->dtdHooks->elementModel) {
    // Locals let the caller pass null for either result while the hook gets valid pointers for
    // both. What the hook stored is passed on only when it reports success; the content kind is
    // returned either way.
    Char *text = nullptr;
    struct content_particle *cp = nullptr;
    if (doctype->dtdHooks->elementModel(doctype, element, &text, &cp)) {
      if (model_text) *model_text = text;
      if (particle) *particle = cp;
    }
  }
  return kind;
}

int ElementContent(VYL_Doctype_I *doctype, VYL_ElementSummary_I *element, Char **model_text) {
  return ElementFullContent(doctype, element, model_text, nullptr);
}

int ElementOmitStart(const VYL_ElementSummary_I *element) {
  return element ? element->omitStart : 0;
}

// numAttr takes bytes 0 to 3, type byte 4 and omitStart byte 5, so this is the first byte of
// eltnum. It is the end tag flag in DDB summaries only; XML doctypes keep a definition number
// there.
int ElementOmitEnd(const VYL_ElementSummary_I *element) {
  // Byte 6 of the summary, whatever the machine's byte order.
  return element ? reinterpret_cast<const uint8_t *>(element)[6] : 0;
}

// ---- attributes ----

VYL_AttributeSummary_I *FindAttrSpecAndNumber(const VYL_ElementSummary_I *element,
                                              const VYL_Doctype_I *doctype, const Char *name,
                                              int *number_out) {
  if (!element || !name) return nullptr;
  const VYL_AttributeSummary_I *inl = InlineSummaries(element);
  const VYL_ElementExtension *ext = ElementExtension(doctype, element);
  // The unique name itself first, so that under string names a name that
  // differs only in letter case cannot hide the exact one.
  for (int pass = 0; pass < 2; ++pass) {
    // Under any other name behaviour only pointer identity counts, so callers must pass the unique
    // name from the doctype's attribute table.
    if (pass == 1 && VYL_Global_Names != VYL_use_strings) break;
    // Runs from the last inline summary to the first, so the later one wins if two match.
    for (int i = InlineAttrCount(doctype, element) - 1; i >= 0; --i) {
      if (SameAttrName(AttributeName(&inl[i]), name, pass)) {
        if (number_out) *number_out = i;
        return const_cast<VYL_AttributeSummary_I *>(&inl[i]);
      }
    }
    // Extension entries are numbered downwards from -1, so the sign tells where a summary lives.
    // Three inline and two listed attributes get 0, 1, 2 and -1, -2. When nothing matches,
    // *number_out is left untouched.
    int number = -1;
    for (const VYL_AttrSumList *l = ext ? ext->list : nullptr; l; l = l->next, --number) {
      if (SameAttrName(AttributeName(l->summary), name, pass)) {
        if (number_out) *number_out = number;
        return l->summary;
      }
    }
  }
  return nullptr;
}

VYL_AttributeSummary_I *FindAttrSpec(const VYL_ElementSummary_I *element,
                                     const VYL_Doctype_I *doctype, const Char *name) {
  return FindAttrSpecAndNumber(element, doctype, name, nullptr);
}

VYL_AttributeSummary_I *FindAttrSumAndName(VYL_Doctype_I *doctype,
                                           VYL_ElementSummary_I **element_inout,
                                           const Char **name_inout, int length) {
  const Char *name = name_inout ? *name_inout : nullptr;
  if (!doctype) {
    VYL_REPORT(VYL_ERR_NULL_POINTER, QXSTD_ERROR,
               "FindAttrSumAndName(%s) called with a NULL doctype\n", name ? name : "(null)");
    return nullptr;
  }
  if (!name) return nullptr;
  length = VYLNameLength(name, length);
  VYL_ElementSummary_I *element = element_inout ? *element_inout : nullptr;
  RHashBucket *entry = rsearch(name, length, doctype->attrNames);
  VYL_AttributeSummary_I *summary = nullptr;
  const Char *unique = entry ? EntryName(doctype->attrNames, entry) : nullptr;
  // A name in the table may belong to other elements only, so the element's own summaries must be
  // searched as well.
  if (unique && element) summary = FindAttrSpec(element, doctype, unique);
  // Two cases need a declaration in an XML doctype: the name is new, or it is known but this
  // element lacks it. A DDB doctype is never extended; for a known name it still yields the unique
  // name, with a null summary.
  if (doctype->XMLMode && (!unique || (element && !summary))) {
    if (element) {
      summary = DeclareImplied(doctype, element, name, length, &unique);
    } else if (!unique) {
      // Without an element there is nothing to attach a summary to, so only the name is entered
      // and the function returns null with *name_inout updated. A null result alone therefore does
      // not mean that the name is unknown.
      entry = xrinsert(doctype, name, length, VYL_attr_table, 0);
      // attrNames is read after the insertion, since growth may have replaced the table and
      // entry->key is relative to the new one. A failed insertion gives a null entry and so a null
      // name.
      unique = EntryName(doctype->attrNames, entry);
    }
  }
  if (!unique) return nullptr;
  *name_inout = unique;
  return summary;
}

const Char *AttrUniqueName(VYL_Doctype_I *doctype, const Char *name, int length) {
  if (!doctype) {
    // String names are compared by their letters, so without a doctype the caller's own pointer is
    // good enough and is returned as it is.
    if (VYL_Global_Names == VYL_use_strings) return name;
    VYL_REPORT(VYL_ERR_NULL_POINTER, QXSTD_ERROR,
               "AttrUniqueName(%s) called with a NULL doctype\n", name ? name : "(null)");
    return nullptr;
  }
  if (!name) return nullptr;
  length = VYLNameLength(name, length);
  RHashBucket *entry = rsearch(name, length, doctype->attrNames);
  // May grow and replace attrNames, which is why the next statement reads the table pointer
  // afresh.
  if (!entry && doctype->XMLMode) entry = xrinsert(doctype, name, length, VYL_attr_table, 0);
  return EntryName(doctype->attrNames, entry);
}

const Char *AttrUniqueName8(VYL_Doctype_I *doctype, const char8 *name, int length) {
  return AttrUniqueName(doctype, name, length);
}

int AttrExists(const VYL_Doctype_I *doctype, const Char *name, int length,
               const VYL_ElementSummary_I *element) {
  if (!doctype || !name || !doctype->attrNames) return 0;
  RHashBucket *entry = rsearch(name, VYLNameLength(name, length), doctype->attrNames);
  if (!entry) return 0;
  // Without an element the question is only whether the doctype knows the name at all.
  if (!element) return 1;
  // The table's key is passed instead of the caller's string, because the first pass of the search
  // compares pointers.
  return FindAttrSpec(element, doctype, EntryName(doctype->attrNames, entry)) != nullptr;
}

const Char *AttributeName(const VYL_AttributeSummary_I *summary) {
  // The offset counts from the summary's own address: a summary at arena offset 5000 with its key
  // at 9000 stores 4000. A copy of the struct elsewhere would resolve to the wrong place, so pass
  // the original, and never null.
  return reinterpret_cast<const char *>(summary) + summary->name;
}

VYL_Attr_Dec_Value GetAttrDeclaredValue(const VYL_AttributeSummary_I *summary) {
  return static_cast<VYL_Attr_Dec_Value>(summary->declared);
}

VYL_ADefType GetAttrDefaultValueType(const VYL_AttributeSummary_I *summary) {
  return static_cast<VYL_ADefType>(summary->defType);
}

const Char *GetAttrDefVal(const VYL_AttributeSummary_I *summary) {
  // Offset 0 would be the summary itself, so it is free to mean no default. An empty default
  // string has a nonzero offset and is returned as an empty string.
  if (!summary || summary->defValue == 0) return VYL_Implied_Attribute_Value;
  return reinterpret_cast<const char *>(summary) + summary->defValue;
}

const Char *GetAttrDefaultValue(const VYL_AttributeSummary_I *summary) {
  return GetAttrDefVal(summary);
}

const Char **GetAttrAllowedValues(const VYL_AttributeSummary_I *summary, int *count_out) {
  int n = summary ? summary->numAllowed : 0;
  // Set before the allocation, so it keeps the real number even if salloc fails; test the returned
  // pointer, not the count.
  if (count_out) *count_out = n;
  if (n == 0) return nullptr;
  // One extra slot holds the terminating null. The caller owns the array only; the strings remain
  // inside the doctype.
  const Char **values = static_cast<const Char **>(salloc(sizeof(const Char *) * (n + 1)));
  if (!values) return nullptr;
  const char *p = reinterpret_cast<const char *>(summary) + summary->allowed;
  for (int i = 0; i < n; ++i) {
    values[i] = p;
    // Steps over the string and its NUL: for "left" followed by "right", the second value starts 5
    // bytes after the first.
    p += strlen(p) + 1;
  }
  values[n] = nullptr;
  return values;
}

// ---- entities ----

const VYL_EntitySummary_I *FindEntitySummary(const VYL_Doctype_I *doctype, const Char *name,
                                             int length) {
  // XML doctypes leave entities null, so they find no entity here.
  if (!doctype || !doctype->entities || !name) return nullptr;
  RHashBucket *entry = rsearch(name, VYLNameLength(name, length), doctype->entities);
  if (!entry) return nullptr;
  // Entity values are offsets from entityBase, whereas element entries count from elementBase.
  return reinterpret_cast<const VYL_EntitySummary_I *>(doctype->entityBase + entry->value);
}

VYL_Entity_DataType GetEntityDataType(const VYL_EntitySummary_I *summary) {
  return static_cast<VYL_Entity_DataType>(summary->dataType);
}

const Char *GetEntityValue(const VYL_EntitySummary_I *summary) {
  // Points into the summary itself, so the text lasts only as long as the doctype.
  return summary->text;
}
