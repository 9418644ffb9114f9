// Lookups on a doctype: unique element and attribute names, element and
// attribute summaries, the fields of summaries, and entity summaries.
// The same calls serve DDB doctypes (read-only lookups in the mapped image)
// and XML doctypes (which declare unknown names on the spot where noted).
//
// A name length of 0 (or less) means the name is NUL-terminated.
#ifndef QX_XMLDOC_API_DTDACCESS_H
#define QX_XMLDOC_API_DTDACCESS_H

#include "xmldoc/api/doctype.h"

// ---- elements ----
// Summary and unique name (*name_inout is replaced); XML doctypes define an
// unknown element tentatively.
VYL_ElementSummary_I *FindElementAndName(VYL_Doctype_I *doctype, const Char **name_inout,
                                         int length);
VYL_ElementSummary_I *FindElementByName(const VYL_Doctype_I *doctype, const Char *name);
// Lookup only, with a length.
VYL_ElementSummary_I *FindElementSummary(const VYL_Doctype_I *doctype, const Char *name,
                                         int length);
const Char *ElementUniqueName(VYL_Doctype_I *doctype, const Char *name, int length);
const Char *ElementUniqueName8(VYL_Doctype_I *doctype, const char8 *name, int length);
const Char *ElementUniqueNameI(const VYL_Doctype_I *doctype, const Char *name, int length);
int ElementExists(const VYL_Doctype_I *doctype, const Char *name, int length);

// Newly allocated (sfree) array of all attribute summaries: inline ones first,
// then the extension list; null with *count 0 when there are none.
VYL_AttributeSummary_I **ElementAttributes(const VYL_ElementSummary_I *element,
                                           const VYL_Doctype_I *doctype, int *count);

// The content kind; for XML doctypes with mixed or element content also the
// model as text and the particle tree (else the outputs are null).
int ElementContent(VYL_Doctype_I *doctype, VYL_ElementSummary_I *element, Char **model_text);
int ElementFullContent(VYL_Doctype_I *doctype, VYL_ElementSummary_I *element,
                       Char **model_text, struct content_particle **particle);

int ElementOmitStart(const VYL_ElementSummary_I *element);
int ElementOmitEnd(const VYL_ElementSummary_I *element);

// ---- attributes ----
// Inline summaries are searched last to first, then the extension list
// (numbered -1, -2, ...).
VYL_AttributeSummary_I *FindAttrSpec(const VYL_ElementSummary_I *element,
                                     const VYL_Doctype_I *doctype, const Char *name);
VYL_AttributeSummary_I *FindAttrSpecAndNumber(const VYL_ElementSummary_I *element,
                                              const VYL_Doctype_I *doctype, const Char *name,
                                              int *number_out);
// Name to unique name (*name_inout replaced) and the element's summary; XML
// doctypes declare an unknown attribute as CDATA #IMPLIED.
VYL_AttributeSummary_I *FindAttrSumAndName(VYL_Doctype_I *doctype,
                                           VYL_ElementSummary_I **element_inout,
                                           const Char **name_inout, int length);
const Char *AttrUniqueName(VYL_Doctype_I *doctype, const Char *name, int length);
const Char *AttrUniqueName8(VYL_Doctype_I *doctype, const char8 *name, int length);
int AttrExists(const VYL_Doctype_I *doctype, const Char *name, int length,
               const VYL_ElementSummary_I *element);

const Char *AttributeName(const VYL_AttributeSummary_I *summary);
VYL_Attr_Dec_Value GetAttrDeclaredValue(const VYL_AttributeSummary_I *summary);
VYL_ADefType GetAttrDefaultValueType(const VYL_AttributeSummary_I *summary);
// The default value or VYL_Implied_Attribute_Value (compare the pointer).
const Char *GetAttrDefVal(const VYL_AttributeSummary_I *summary);
const Char *GetAttrDefaultValue(const VYL_AttributeSummary_I *summary);
// Newly allocated (sfree), null-terminated array of the allowed values; null
// when there are none.
const Char **GetAttrAllowedValues(const VYL_AttributeSummary_I *summary, int *count_out);

// ---- entities (DDB doctypes) ----
const VYL_EntitySummary_I *FindEntitySummary(const VYL_Doctype_I *doctype, const Char *name,
                                             int length);
VYL_Entity_DataType GetEntityDataType(const VYL_EntitySummary_I *summary);
const Char *GetEntityValue(const VYL_EntitySummary_I *summary);

#endif
