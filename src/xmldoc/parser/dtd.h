// The DTD model: element, attribute, entity and notation definitions read
// from a document's DTD (or made up when an undeclared element or attribute
// is met), their content particle trees and content automata.
//
// Every element and attribute definition is mirrored in the doctype
// (`VYL_Doctype_I`) as an element or attribute summary, so that items can be
// typed against a document's own DTD exactly as against a compiled doctype.
// Definitions are held in growable arrays; elements are also indexed by name
// (an open-addressing table) because every start tag looks its name up.
//
// Content automata: a content model is translated into a small automaton
// with epsilon edges (one sub-automaton per particle), which is then
// simplified by folding each node's epsilon closure into its edges and
// dropping unreachable nodes; the determinism test and validation both run
// on the simplified automaton.
#pragma once

#include <cstddef>

#include "xmldoc/parser/charset.h"
#include "xmldoc/parser/input.h"
#include "xmldoc/parser/namespaces.h"

struct VYL_Doctype_I;
struct VYL_DtdHooks;
struct VYL_ElementSummary_I;
struct VYL_AttributeSummary_I;
struct FILE16;

typedef struct dtd *Dtd;
typedef struct element_definition *ElementDefinition;
typedef struct attribute_definition *AttributeDefinition;
typedef struct notation_definition *NotationDefinition;
typedef struct content_particle *ContentParticle;
typedef struct fsm *FSM;
typedef struct fsm_node *FSMNode;
typedef struct fsm_edge *FSMEdge;

// Content kinds, numbered as VYL_Element_Content.
enum ContentType { CT_mixed = 0, CT_any = 1, CT_empty = 4, CT_element = 5 };

// Declared attribute types, numbered as the doctype's declared values.
enum AttributeType {
    AT_cdata = 0, AT_bogus1 = 1, AT_bogus2 = 2, AT_nmtoken = 3, AT_bogus3 = 4,
    AT_entity = 5, AT_idref = 6, AT_bogus4 = 7, AT_bogus5 = 8, AT_nmtokens = 9,
    AT_bogus6 = 10, AT_entities = 11, AT_idrefs = 12, AT_id = 13, AT_notation = 14,
    AT_enumeration = 15, AT_enum_count = 16
};
extern const char8 *const AttributeTypeName[AT_enum_count];

// Default kinds, numbered as the doctype's default kinds.
enum DefaultType {
    DT_required = 0, DT_bogus1 = 1, DT_implied = 2, DT_bogus2 = 3, DT_none = 4, DT_fixed = 5,
    DT_enum_count = 6
};
extern const char8 *const DefaultTypeName[DT_enum_count];

enum CPType { CP_pcdata = 0, CP_name = 1, CP_seq = 2, CP_choice = 3 };
extern const char8 *const CPTypeName[4];

struct content_particle {
    enum CPType type;
    int repetition;                 // 0, '?', '*' or '+'
    Char *name;                     // CP_name only (owned)
    ElementDefinition element;      // CP_name only
    int nchildren;
    ContentParticle *children;      // owned
};

struct fsm_edge {
    void *label;                    // an ElementDefinition, PCDataElement, or null (epsilon)
    FSMNode source, destination;
    int id;
};

struct fsm_node {
    FSM fsm;
    int id;
    int mark;
    int end_node;                   // final flag
    int nedges, edges_alloc;
    FSMEdge *edges;
};

struct fsm {
    int nnodes, nodes_alloc;
    FSMNode *nodes;
    FSMNode start_node;
};

// The label of #PCDATA edges.
extern struct element_definition pcdata_element;
#define PCDataElement (&pcdata_element)

struct element_definition {
    VYL_Doctype_I *doctype;
    VYL_ElementSummary_I *summary;
    Dtd dtd;
    const Char *name;               // owned copy, NUL-terminated
    int namelen;
    int tentative;
    enum ContentType type;
    Char *content;                  // the content model as text (owned), or null
    ContentParticle particle;       // owned, or null
    FSM fsm;                        // built by validate_dtd, or null
    int declared;                   // an ELEMENT declaration was seen (not only ATTLIST/use)
    AttributeDefinition *attributes;
    int nattributes, attralloc;
    AttributeDefinition id_attribute, xml_space_attribute, notation_attribute;
    const Char *prefix, *local;     // split at the first colon (prefix null when none); owned
    int eltnum;
    NSElementDefinition cached_nsdef;   // last namespace definition found for this element
    Namespace cached_ns;
    void *attribute_index;          // name index of the attributes once there are many (owned)
    unsigned long tag_stamp;        // the DTD reader's mark (names listed in the model being read)
    const Char *unique_name;        // the name as unique_doctype spells it, found once
    const VYL_Doctype_I *unique_doctype;
};

struct attribute_definition {
    ElementDefinition element;
    VYL_AttributeSummary_I *summary;
    const Char *name;               // owned copy
    int namelen;
    enum AttributeType type;
    Char **allowed_values;          // null-terminated list (one block), or null
    enum DefaultType default_type;
    Char *default_value;            // owned, or null
    int declared;                   // from an ATTLIST (not made up on the spot)
    const Char *ns_attr_prefix;     // for xmlns and xmlns:p: "" or "p"; else null
    const Char *prefix, *local;
    NSAttributeDefinition cached_nsdef;
    Namespace cached_ns;
    int attrnum;
    unsigned long tag_stamp;        // the parser's mark: present in the tag being read
};

struct notation_definition {
    Char *name;
    int tentative;
    char8 *public_id, *system_id;
    NotationDefinition next;
};

struct dtd_index;

struct dtd {
    Char *name;                     // document type name, or null
    Entity internal_part, external_part;
    Entity entities;                // general entities
    Entity parameter_entities;
    Entity predefined_entities;     // attached while BuiltinEntities is on
    VYL_Doctype_I *doctype;
    struct element_definition scratch;  // presents summaries of compiled doctypes
    ElementDefinition *elements;
    int nelements, neltalloc;
    NotationDefinition notations;
    NamespaceUniverse namespace_universe;
    struct dtd_index *index;        // name lookup tables
    int external_part_unread;       // the external subset could not be opened (and was done without)
};

// ---- the model ----
Dtd NewDtd(void);
void FreeDtd(Dtd dtd);
// Links the model to a doctype: definitions made so far (and from now on)
// get their element and attribute summaries there.
void DtdSetDoctype(Dtd dtd, VYL_Doctype_I *doctype);
// How doctypes reach their DTD model (installed for new doctypes by
// init_parser): tentative definitions, content models, freeing, and an
// empty model for compiled doctypes.
extern const struct VYL_DtdHooks ParserDtdHooks;

Entity DefineEntity(Dtd dtd, Entity entity, int parameter);
Entity FindEntityN(Dtd dtd, const Char *name, int length, int parameter);
// The same without the predefined entities: only what the DTD declared.
Entity FindDeclaredEntityN(Dtd dtd, const Char *name, int length, int parameter);
Entity NextEntity(Dtd dtd, Entity previous);   // general entities, in definition order

ElementDefinition DefineElementN(Dtd dtd, const Char *name, int length, enum ContentType type,
                                 Char *content, ContentParticle particle);
ElementDefinition TentativelyDefineElementN(Dtd dtd, const Char *name, int length);
ElementDefinition RedefineElement(ElementDefinition e, enum ContentType type, Char *content,
                                  ContentParticle particle);
ElementDefinition FindElementN(Dtd dtd, const Char *name, int length);
ElementDefinition NextElementDefinition(Dtd dtd, ElementDefinition previous);
void FreeElementDefinition(ElementDefinition e);

AttributeDefinition DefineAttributeN(ElementDefinition element, const Char *name, int length,
                                     enum AttributeType type, Char **allowed_values,
                                     enum DefaultType default_type, Char *default_value);
AttributeDefinition FindAttributeN(ElementDefinition element, const Char *name, int length);
AttributeDefinition NextAttributeDefinition(ElementDefinition element, AttributeDefinition previous);
void FreeAttributeDefinition(AttributeDefinition a);

NotationDefinition DefineNotationN(Dtd dtd, const Char *name, int length, const char8 *public_id,
                                   const char8 *system_id);
NotationDefinition TentativelyDefineNotationN(Dtd dtd, const Char *name, int length);
NotationDefinition RedefineNotation(NotationDefinition n, const char8 *public_id,
                                    const char8 *system_id);
NotationDefinition FindNotationN(Dtd dtd, const Char *name, int length);
void FreeNotationDefinition(NotationDefinition n);

// Namespace definitions for an element or attribute (created on demand).
NSElementDefinition NamespacifyElementDefinition(ElementDefinition e, Namespace ns);
NSAttributeDefinition NamespacifyGlobalAttributeDefinition(AttributeDefinition a, Namespace ns);
NSAttributeDefinition NamespacifyElementAttributeDefinition(AttributeDefinition a,
                                                            NSElementDefinition element);

// ---- content particles ----
Char *stringify_cp(ContentParticle cp);        // declaration syntax, salloc'd
void print_cp(ContentParticle cp, FILE16 *f);
int size_cp(ContentParticle cp);               // length of stringify_cp's text
void FreeContentParticle(ContentParticle cp);

// ---- content automata ----
FSM NewFSM(void);
void FreeFSM(FSM fsm);
FSMNode AddNode(FSM fsm);
FSMEdge AddEdge(FSMNode source, FSMNode destination, void *label);
FSMNode translate_particle(FSM fsm, ContentParticle cp, FSMNode next);
// 0 when the automaton grows beyond what is reasonable to validate with.
int SimplifyFSM(FSM fsm);
// Returns 1 when deterministic; otherwise 0 with the first conflict in
// *node and the two labels' element in *element (null node: at start).
int check_deterministic(FSM fsm, FSMNode *previous_element_node, ElementDefinition *conflict,
                        ElementDefinition *after);
// The automaton of an element with mixed or element content (built once);
// null when the model is too large.
FSM BuildContentFSM(ElementDefinition e);
void PrintFSM(FILE16 *out, FSM fsm, int all);
// Advances over one child element (PCDataElement for character data);
// null when the content model has no such transition.
FSMNode validate_content(FSMNode state, ElementDefinition element);
