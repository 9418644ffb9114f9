// The doctype record (VYL_Doctype_I): unique element and attribute names,
// element summaries with their attribute summaries, entity summaries, and the
// object pools that items are allocated from.
//
// Two forms share one record and one set of lookups:
//  - a compiled doctype (DDB file, see readddb.h) is mapped read-only and used
//    in place; every name and summary points into the mapping;
//  - an XML doctype grows in memory while a DTD is read or while undeclared
//    elements and attributes are met.
//
// Summaries address their names and strings by 32-bit offsets relative to the
// summary, exactly as in a DDB file.  To keep those offsets valid for XML
// doctypes on 64-bit machines, everything a summary refers to (both name
// tables, the summary blocks, default and allowed values, extension lists)
// lives in one per-doctype arena: a single address-space reservation that is
// committed lazily by the system and released in one piece by FreeDoctype.
#ifndef QX_XMLDOC_API_DOCTYPE_H
#define QX_XMLDOC_API_DOCTYPE_H

#include <stddef.h>
#include <stdint.h>

#include "xmldoc/parser/charset.h"
#include "xmldoc/std/rhash.h"
#include "xmldoc/std/umalloc.h"

struct dtd;                 // the parser's DTD model
struct entity;              // an input entity (the document a doctype was built from)
struct content_particle;    // a content model tree of the DTD model

// ---- enumerations (values are fixed: files and output depend on them) ----

typedef enum {
  VYL_undefined = 0, VYL_text_data = 1, VYL_item_data = 2, VYL_pi_data = 3,
  VYL_comment_data = 4, VYL_cdata_data = 5, VYL_eref_data = 6, VYL_free_data = 7
} VYL_Data_Type;

// Bit kinds and item states share one enumeration.
typedef enum {
  VYL_bad = 0, VYL_start_bit = 1, VYL_end_bit = 2, VYL_empty_bit = 3, VYL_eof_bit = 4,
  VYL_text_bit = 5, VYL_pi_bit = 6, VYL_doctype_bit = 7, VYL_comment_bit = 8,
  VYL_inchoate = 9, VYL_non_empty = 10, VYL_empty = 11, VYL_free = 12
} VYL_BI_Type;

typedef enum {
  VYL_attr_num = 0, VYL_attr_nums = 1, VYL_attr_id = 2, VYL_attr_refid = 3,
  VYL_attr_refids = 4, VYL_attr_string = 5, VYL_attr_entity = 6, VYL_attr_entities = 7,
  VYL_attr_float = 8, VYL_attr_token = 9, VYL_attr_tokens = 10, VYL_attr_notation = 11
} VYL_AVType;

typedef enum {
  VYL_defval_required = 0, VYL_defval_current = 1, VYL_defval_implied = 2,
  VYL_defval_conref = 3, VYL_defval_optional = 4, VYL_defval_value = 5
} VYL_ADefType;

typedef enum {
  VYL_Dec_cdata = 0, VYL_Dec_name = 1, VYL_Dec_number = 2, VYL_Dec_nmtoken = 3,
  VYL_Dec_nutoken = 4, VYL_Dec_entity = 5, VYL_Dec_idref = 6, VYL_Dec_names = 7,
  VYL_Dec_numbers = 8, VYL_Dec_nmtokens = 9, VYL_Dec_nutokens = 10, VYL_Dec_entities = 11,
  VYL_Dec_idrefs = 12, VYL_Dec_id = 13, VYL_Dec_notation = 14, VYL_Dec_nameTokenGroup = 15
} VYL_Attr_Dec_Value;

typedef enum {
  VYL_Content_mixed = 0, VYL_Content_any = 1, VYL_Content_cdata = 2,
  VYL_Content_rcdata = 3, VYL_Content_empty = 4, VYL_Content_element = 5
} VYL_Element_Content;

typedef enum {
  VYL_Ent_sgmlText = 0, VYL_Ent_pi = 1, VYL_Ent_cdata = 2, VYL_Ent_sdata = 3,
  VYL_Ent_ndata = 4, VYL_Ent_subdoc = 5
} VYL_Entity_DataType;

typedef enum { VYL_use_names = 0, VYL_use_strings = 1 } VYL_Name_Behaviour;

// ---- summaries (layouts shared with DDB files) ----

// 8 bytes; the element's attribute summaries follow directly behind it.
// numAttr < 0 is -(k+1): the element has extension record k (see below).
typedef struct VYL_ElementSummary_I {
  int32_t numAttr;
  uint8_t type;         // VYL_Element_Content
  uint8_t omitStart;    // start tag omissible (DDB)
  uint16_t eltnum;      // XML: definition number in the DTD model;
                        // DDB: its first byte is the end-tag-omissible flag
} VYL_ElementSummary_I;

// 16 bytes, offsets relative to the summary itself.
typedef struct VYL_AttributeSummary_I {
  int32_t name;         // to the unique name (a key of the attribute name table)
  int32_t defValue;     // to the default value, 0 when there is none
  int32_t allowed;      // to the allowed values (consecutive NUL-terminated strings)
  uint16_t numAllowed;
  uint8_t declared;     // VYL_Attr_Dec_Value
  uint8_t defType;      // VYL_ADefType
} VYL_AttributeSummary_I;

// Entity summary (DDB): three kind bytes, then the text, NUL-terminated.
typedef struct VYL_EntitySummary_I {
  uint8_t declKind;     // index into "", "% ", "{dkt}", "{lkt}"
  uint8_t dataType;     // VYL_Entity_DataType
  uint8_t defnKind;     // internal, unresolved system, unresolved public, resolved
  char text[1];
} VYL_EntitySummary_I;

static_assert(sizeof(VYL_ElementSummary_I) == 8, "element summaries are 8 bytes");
static_assert(sizeof(VYL_AttributeSummary_I) == 16, "attribute summaries are 16 bytes");

// Attribute summaries added to an element after other summaries were placed
// behind it.
typedef struct VYL_AttrSumList {
  VYL_AttributeSummary_I *summary;
  struct VYL_AttrSumList *next;
} VYL_AttrSumList;

typedef struct VYL_ElementExtension {
  int32_t numAttr;            // the element's real inline count
  VYL_AttrSumList *list;      // further summaries, in declaration order
  VYL_AttrSumList *last;
} VYL_ElementExtension;

typedef struct VYL_Doctype_I VYL_Doctype_I;

// How the doctype reaches the parser's DTD model.  New doctypes take the
// hooks installed with VYLSetDtdHooks (the parser's, once the library is
// initialised); whoever installs a model in `dtd` may set others.  The
// declaring hooks are used while a model is attached; otherwise undeclared
// elements and attributes are declared in the doctype directly.  Without
// newDtd, DDB doctypes have no DTD model.
typedef struct VYL_DtdHooks {
  // Tentatively defines an element (content ANY); returns its summary.
  VYL_ElementSummary_I *(*defineElement)(VYL_Doctype_I *doctype, const Char *name, int length);
  // Defines a CDATA #IMPLIED attribute for the element; returns its summary
  // and stores the unique name in *unique.
  VYL_AttributeSummary_I *(*defineAttribute)(VYL_Doctype_I *doctype,
                                             VYL_ElementSummary_I *element,
                                             const Char *name, int length,
                                             const Char **unique);
  // The content model of an element as text and as a particle tree; 1 or 0.
  int (*elementModel)(VYL_Doctype_I *doctype, VYL_ElementSummary_I *element,
                      Char **model_text, struct content_particle **particle);
  void (*freeDtd)(struct dtd *dtd);
  void (*freeEntity)(struct entity *entity);
  // An empty DTD model for a DDB doctype (presenting its summaries).
  struct dtd *(*newDtd)(VYL_Doctype_I *doctype);
} VYL_DtdHooks;

// The hooks that new doctypes get (null: none); returns the previous ones.
const VYL_DtdHooks *VYLSetDtdHooks(const VYL_DtdHooks *hooks);
const VYL_DtdHooks *VYLDtdHooks(void);

// Address space of an XML doctype (see the head comment).
// Summaries, tables and strings are placed from the bottom (`used` bytes);
// the keys of growable name tables from the top downwards (from `keys` up
// to `reserved`), so that every key lies above every table.
typedef struct VYL_SummaryArena {
  char *base;
  size_t reserved;
  size_t used;
  size_t keys;
} VYL_SummaryArena;

enum {
  VYL_SUMMARY_BLOCK_SIZE = 5632,    // bytes per summary block
  VYL_EXTENSION_STEP = 128,         // extension records are added in steps of this
  VYL_TABLE_BUCKETS = 1024,         // name tables of fixed XML doctypes; first size of growable ones
  VYL_TABLE_KEY_SPACE = 16384,      // key bytes of a fixed table
  VYL_POOL_OBJECTS = 100,           // initial objects per item pool
  VYL_POOL_GROWTH = 30              // percent
};

struct VYL_Doctype_I {
  const Char *doctypeName;          // root element name (DDB: the string at offset 32)
  int XMLMode;                      // 1 built from XML, 0 a DDB doctype
  char *ddb;                        // the mapped DDB image, or null
  size_t ddbLength;                 // length of the mapping
  int ddbMapped;                    // 1 when FreeDoctype unmaps the image
  char *ddbFilename;                // owned; used in "<?VYL DDB %s 0>"
  char *eltTableBlock;              // XML: most recent summary block
  char *elementBase;                // element table values are offsets from here
  RHashTableHeader *entities;       // DDB only
  char *entityBase;
  int standalone;                   // 0 unspecified, 1 "no", 2 "yes"
  CharacterEncoding docEncoding;    // encoding the document was read with
  CharacterEncoding declaredEncoding;
  Char *doctypeText;                // composed document type declaration (owned) or null
  int dtdRead;
  UMalloc *itemPool, *dataPool, *attrPool;
  RHashTableHeader *attrNames;
  int attrNameCount;
  RHashTableHeader *elements;
  int elementCount;
  VYL_ElementExtension *ext;
  int nExt, extCapacity;
  char *freePos, *blockEnd;         // XML: where the next summary goes
  struct dtd *dtd;                  // the parser's DTD model (owned, freed through dtdHooks)
  struct entity *rootEntity;        // XML: owned, freed through dtdHooks
  const VYL_DtdHooks *dtdHooks;
  VYL_SummaryArena arena;           // XML only
  int fixedTables;                  // XML: name tables keep the size and limits of stored ones
};

// Which table xrinsert inserts into.
typedef enum { VYL_attr_table = 0, VYL_element_table = 1 } VYL_TableKind;

// A new, empty XML doctype: name tables of 1024 buckets that double when
// half full (their keys never move, so unique names stay valid), a first
// summary block, room for 128 extension records and the three pools.
// Standalone unspecified, encodings CE_unknown, DTD not yet read.
VYL_Doctype_I *NewXMLDoctype(void);
// The same with name tables laid out as a compiled doctype stores them: 1024
// buckets and 16384 key bytes each, with xrinsert's limits.
VYL_Doctype_I *NewFixedXMLDoctype(void);

// Creates and names the three pools ("VYL_Item", "VYL_Data", "VYL_Attr").
int doctype_init_alloc(VYL_Doctype_I *doctype, int items, int data, int attributes);

// A new summary block linked to the previous one; becomes the current block.
char *NewEltTable(VYL_Doctype_I *doctype, char *previous);

// Inserts a name into the attribute or element table of an XML doctype.  A
// growable table doubles its buckets when half full; a fixed one has the
// limits of stored tables (key space, half-full warning, 1024 entries).
RHashBucket *xrinsert(VYL_Doctype_I *doctype, const Char *name, int length,
                      VYL_TableKind table, int value);

// XML doctypes: a new element summary (count 0, content kind, flags 0) and its
// table entry.  A name already declared keeps its summary and entry.
RHashBucket *DeclareElement(VYL_Doctype_I *doctype, const Char *name, int length,
                            VYL_Element_Content content);

// XML doctypes: a new attribute summary for the element (inline when it lies
// directly behind the element's summaries, else in its extension list).
// allowed holds count strings.  Returns the unique attribute name and stores
// the summary in *summary_out (required).
const Char *DeclareAttr(VYL_Doctype_I *doctype, const Char *name, int length,
                        VYL_Attr_Dec_Value declared, const Char *const *allowed, int count,
                        VYL_ADefType default_kind, const Char *default_value,
                        VYL_ElementSummary_I *element, VYL_AttributeSummary_I **summary_out);

// The summary and unique name behind an element table entry.
VYL_ElementSummary_I *EntryElementSummary(const VYL_Doctype_I *doctype, const RHashBucket *entry);
const Char *EntryName(const RHashTableHeader *table, const RHashBucket *entry);

// Extension record of an element with a negative count, or null.
VYL_ElementExtension *ElementExtension(const VYL_Doctype_I *doctype,
                                       const VYL_ElementSummary_I *element);
// The element's inline attribute count (from its extension record when it has one).
int InlineAttrCount(const VYL_Doctype_I *doctype, const VYL_ElementSummary_I *element);

// Frees the doctype with everything it owns (see readddb.h for DDB images).
int FreeDoctype(VYL_Doctype_I *doctype);

#endif
