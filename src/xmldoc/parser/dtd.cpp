// The DTD model: entities, element and attribute definitions, notations,
// content particles and content automata.
//
// Element and entity names are indexed by hash maps over the definitions'
// own name copies.  Element and attribute definitions are mirrored in the
// doctype as summaries (DeclareElement / DeclareAttr).  For a compiled
// (DDB) doctype, definitions are made on first use from its summaries and
// kept, so a definition's address is stable for the parser's attribute
// lists and repeated-attribute test.
//
// Content automata are built by a Thompson-style translation (epsilon edges
// for sequences, choices and repetitions), then simplified: each node takes
// the labelled edges and the final flag of its epsilon closure, epsilon
// edges go, and nodes not reachable from the start are dropped.
#include "xmldoc/parser/dtd.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "xmldoc/api/doctype.h"
#include "xmldoc/api/dtdaccess.h"
#include "xmldoc/parser/stdio16.h"
#include "xmldoc/parser/string16.h"
#include "xmldoc/parser/xmlparser.h"
#include "xmldoc/parser/xmlparser_internal.h"
#include "xmldoc/std/memory.h"

// Indexed by the AttributeType values, so the order of the strings has to follow that enum;
// AT_enum_count fixes the size, and a missing entry would be left as a null pointer.
const char8 *const AttributeTypeName[AT_enum_count] = {
    "CDATA", "NAME", "NUMBER", "NMTOKEN", "NUTOKEN", "ENTITY", "IDREF", "NAMES",
    "NUMBERS", "NMTOKENS", "NUTOKENS", "ENTITIES", "IDREFS", "ID", "NOTATION", "ENUMERATION"};
// Indexed by the DefaultType values in the same way. "NONE" stands for an attribute with a plain
// default value, which has no keyword in a declaration.
const char8 *const DefaultTypeName[DT_enum_count] = {"#REQUIRED", "#CURRENT", "#IMPLIED", "#CONREF", "NONE",
                                                     "#FIXED"};
const char8 *const CPTypeName[4] = {"#PCDATA", "NAME", "SEQUENCE", "CHOICE"};

struct element_definition pcdata_element;

// Bound on the labelled edges of one simplified content automaton (models
// such as long sequences of optional elements grow quadratically).
enum { MaxSimplifiedEdges = 1000000 };

using AttributeIndex = std::unordered_map<std::string_view, AttributeDefinition>;
enum { IndexedAttributes = 16 };  // from this many attributes on, lookups go through a hash index

// Lookup side of a Dtd. The map keys are views into the name copies held by the definitions and
// entities, and the values are plain pointers, so nothing here is owned: a definition has to keep
// its name unchanged for as long as the index is used.
struct dtd_index {
    std::unordered_map<std::string_view, ElementDefinition> elements;
    // A direct-mapped cache in front of the element map (start tags look
    // up the same few names again and again).
    ElementDefinition recent[256] = {};
    std::unordered_map<std::string_view, Entity> entities[2];  // general, parameter
    // Tails of the two entity lists, in the same order as the maps. They let DefineEntity append
    // without a walk and so keep the lists in declaration order.
    Entity last_entity[2] = {nullptr, nullptr};
};

namespace {

// Splits a name at its first colon into prefix and local part (prefix null
// when there is none).
void split_name(const Char *name, const Char **prefix, const Char **local) {
    // Both results are fresh copies that the caller frees. The first colon decides: "a:b:c" gives
    // prefix "a" and local part "b:c", while "para" gives a null prefix and local part "para".
    const Char *colon = std::strchr(name, ':');
    if (!colon) {
        *prefix = nullptr;
        *local = strdup8(name);
        return;
    }
    *prefix = copy_chars(name, (int)(colon - name));
    *local = strdup8(colon + 1);
}

}  // namespace

// ---------------------------------------------------------------- entities

Entity NewExternalEntityN(const Char *name, int namelen, const char8 *publicid, const char8 *systemid,
                          NotationDefinition notation, Entity parent) {
    auto *e = static_cast<Entity>(salloc(sizeof(struct entity)));
    if (!e) return nullptr;
    // Zeroing first means that the fields not set below are null, so FreeEntity can be called on a
    // partly built entity.
    std::memset(e, 0, sizeof(*e));
    e->type = ET_external;
    e->name = name ? copy_chars(name, namelen) : nullptr;
    e->publicid = strdup8(publicid);
    e->systemid = strdup8(systemid);
    e->notation = notation;
    e->parent = parent;
    e->encoding = CE_unknown;
    e->ml_decl = ML_unspecified;
    e->encoding_decl = CE_unknown;
    e->standalone_decl = SDD_unspecified;
    e->line_offset = -1;
    // A copy counts as failed where there was something to copy: an absent name, public or system
    // identifier is legal and stays null. The notation and parent are borrowed pointers that
    // FreeEntity leaves alone.
    if ((name && !e->name) || (publicid && !e->publicid) || (systemid && !e->systemid)) {
        FreeEntity(e);
        return nullptr;
    }
    return e;
}

Entity NewExternalEntity(const Char *name, const char8 *publicid, const char8 *systemid,
                         NotationDefinition notation, Entity parent) {
    return NewExternalEntityN(name, name ? (int)std::strlen(name) : 0, publicid, systemid, notation, parent);
}

// Builds an entity whose replacement text is held in memory. The text is copied, so the caller
// keeps its own buffer, and the encoding is the internal one because the text has already been
// converted.
Entity NewInternalEntityN(const Char *name, int namelen, const Char *text, Entity parent, int line_offset,
                          int line1_char_offset, int matches_parent_text) {
    auto *e = static_cast<Entity>(salloc(sizeof(struct entity)));
    if (!e) return nullptr;
    std::memset(e, 0, sizeof(*e));
    e->type = ET_internal;
    e->name = name ? copy_chars(name, namelen) : nullptr;
    e->text = strdup8(text);
    e->parent = parent;
    e->line_offset = line_offset;
    e->line1_char_offset = line1_char_offset;
    e->matches_parent_text = matches_parent_text;
    e->encoding = InternalCharacterEncoding;
    e->ml_decl = ML_unspecified;
    e->encoding_decl = CE_unknown;
    e->standalone_decl = SDD_unspecified;
    // The name may be absent, but the text may not: an internal entity without a text copy is
    // given up, whereas an empty string is a valid text.
    if ((name && !e->name) || !e->text) {
        FreeEntity(e);
        return nullptr;
    }
    return e;
}

// Releases the strings the entity owns. Notation, parent and next are links to objects with other
// owners, so a caller walking a list has to read next before this call.
void FreeEntity(Entity e) {
    if (!e) return;
    std::free(const_cast<Char *>(e->name));
    std::free(const_cast<Char *>(e->text));
    std::free(const_cast<char8 *>(e->systemid));
    std::free(const_cast<char8 *>(e->publicid));
    std::free(e->url);
    std::free(const_cast<char8 *>(e->base_url));
    std::free(const_cast<char8 *>(e->version_decl));
    std::free(const_cast<char8 *>(e->ddb_filename));
    std::free(e);
}

// Enters an entity under its name, which must not be null. The first declaration wins, as XML
// requires: for a name already present the result is null and the old entity stays. The caller
// still owns the entity on null, whether from a duplicate or from lack of memory; on success
// FreeDtd will release it.
Entity DefineEntity(Dtd dtd, Entity e, int parameter) {
    int k = parameter ? 1 : 0;
    std::string_view key(e->name, std::strlen(e->name));
    auto &map = dtd->index->entities[k];
    if (map.count(key)) return nullptr;
    // The map insertion comes before the list is touched, since it is the step that can fail; a
    // failure therefore leaves the list and its tail as they were.
    try {
        map.emplace(key, e);
    } catch (...) {
        return nullptr;
    }
    e->next = nullptr;
    if (dtd->index->last_entity[k])
        dtd->index->last_entity[k]->next = e;
    else if (parameter)
        dtd->parameter_entities = e;
    else
        dtd->entities = e;
    dtd->index->last_entity[k] = e;
    return e;
}

// Looks for predefined entities first, so a document's own declaration of "lt" doesn't replace the
// built-in one here; FindDeclaredEntityN gives access to the declared one. General and parameter
// entities have separate name spaces.
Entity FindEntityN(Dtd dtd, const Char *name, int length, int parameter) {
    // The names predefined by XML have at most four characters ("quot", "apos"), so longer names
    // skip the list. The test for the terminator at position length stops a prefix from matching:
    // "am" agrees with the first two characters of "amp", but the next one is "p", not the end.
    if (!parameter && length <= 4)
        for (Entity e = dtd->predefined_entities; e; e = e->next)
            if (e->name[0] == name[0] && std::strncmp(e->name, name, length) == 0 && e->name[length] == 0) return e;
    auto &map = dtd->index->entities[parameter ? 1 : 0];
    auto it = map.find(std::string_view(name, length));
    return it == map.end() ? nullptr : it->second;
}

Entity FindDeclaredEntityN(Dtd dtd, const Char *name, int length, int parameter) {
    auto &map = dtd->index->entities[parameter ? 1 : 0];
    auto it = map.find(std::string_view(name, length));
    return it == map.end() ? nullptr : it->second;
}

// Walks the declared general entities in declaration order, starting with a null previous.
// Parameter and predefined entities are on other lists and don't appear.
Entity NextEntity(Dtd dtd, Entity previous) { return previous ? previous->next : dtd->entities; }

// ---------------------------------------------------------------- the model

Dtd NewDtd(void) {
    auto *d = static_cast<Dtd>(salloc(sizeof(struct dtd)));
    if (!d) return nullptr;
    std::memset(d, 0, sizeof(*d));
    // The predefined entities are on by default, as BuiltinEntities is; a
    // parser that turns the flag off detaches them.
    d->predefined_entities = predefined_list;
    d->index = new (std::nothrow) dtd_index();
    d->namespace_universe = NewNamespaceUniverse();
    if (!d->index || !d->namespace_universe) {
        FreeDtd(d);
        return nullptr;
    }
    return d;
}

// Also serves NewDtd for a model that was only partly set up, hence the reliance on null fields.
// The doctype and the predefined entities are merely referred to and are left alone.
void FreeDtd(Dtd dtd) {
    if (!dtd) return;
    std::free(dtd->name);
    FreeEntity(dtd->internal_part);
    FreeEntity(dtd->external_part);
    for (Entity e = dtd->entities; e;) {
        // The link has to be read before the entity holding it is freed; the notation loop below
        // does the same.
        Entity n = e->next;
        FreeEntity(e);
        e = n;
    }
    for (Entity e = dtd->parameter_entities; e;) {
        Entity n = e->next;
        FreeEntity(e);
        e = n;
    }
    for (int i = 0; i < dtd->nelements; i++) FreeElementDefinition(dtd->elements[i]);
    std::free(dtd->elements);
    for (NotationDefinition n = dtd->notations; n;) {
        NotationDefinition next = n->next;
        FreeNotationDefinition(n);
        n = next;
    }
    FreeNamespaceUniverse(dtd->namespace_universe);
    // The map keys now refer to freed names, which is harmless because destroying the maps neither
    // hashes nor compares them. No lookup may come between the frees above and this point.
    delete dtd->index;
    std::free(dtd);
}

static void declare_in_doctype(ElementDefinition e);
static void declare_attribute_in_doctype(AttributeDefinition a);

// Attaches the doctype to a model that may already have definitions. Elements without a summary
// are declared now, each before its attributes, because declare_attribute_in_doctype does nothing
// while the element has no summary. Elements that already have one are not declared again.
void DtdSetDoctype(Dtd dtd, VYL_Doctype_I *doctype) {
    dtd->doctype = doctype;
    for (int i = 0; i < dtd->nelements; i++) {
        ElementDefinition e = dtd->elements[i];
        e->doctype = doctype;
        if (!e->summary) {
            declare_in_doctype(e);
            for (int k = 0; k < e->nattributes; k++) declare_attribute_in_doctype(e->attributes[k]);
        }
    }
}

// Common constructor behind declared, tentative and summary-based elements. On success the element
// owns content and particle; on null they still belong to the caller, as they are stored only
// after the last step that can fail. The name should not be defined yet: the index keeps its first
// entry, so a second definition would be listed but not found by name.
static ElementDefinition new_element(Dtd dtd, const Char *name, int length, enum ContentType type, Char *content,
                                     ContentParticle particle, int tentative, VYL_ElementSummary_I *summary) {
    auto *e = static_cast<ElementDefinition>(salloc(sizeof(struct element_definition)));
    if (!e) return nullptr;
    std::memset(e, 0, sizeof(*e));
    e->dtd = dtd;
    e->name = copy_chars(name, length);
    e->namelen = length;
    if (!e->name) {
        std::free(e);
        return nullptr;
    }
    split_name(e->name, &e->prefix, &e->local);
    // Room in the array is secured before the index entry is made, so once the entry exists
    // nothing else can fail and it needs no removal.
    if (!make_room(dtd->elements, dtd->nelements, dtd->neltalloc, 20)) {
        FreeElementDefinition(e);
        return nullptr;
    }
    try {
        dtd->index->elements.emplace(std::string_view(e->name, length), e);
    } catch (...) {
        FreeElementDefinition(e);
        return nullptr;
    }
    // The number is the position in the elements array. NextElementDefinition and definition_of
    // depend on this, so elements must not be reordered or taken out.
    e->eltnum = dtd->nelements;
    dtd->elements[dtd->nelements++] = e;
    e->type = type;
    e->content = content;
    e->particle = particle;
    e->tentative = tentative;
    e->declared = !tentative;
    e->doctype = dtd->doctype;
    e->summary = summary;
    // A given summary means the doctype already knows the element. Otherwise it is declared here,
    // after type and name are in place, because the declaration reads them.
    if (!summary) declare_in_doctype(e);
    return e;
}

// Mirrors an element in a doctype that is being built. It does nothing without a doctype or
// outside XMLMode, where the summaries are the source of the definitions and not their copy.
static void declare_in_doctype(ElementDefinition e) {
    VYL_Doctype_I *doctype = e->dtd->doctype;
    if (!doctype || !doctype->XMLMode) return;
    RHashBucket *entry = DeclareElement(doctype, e->name, e->namelen, (VYL_Element_Content)e->type);
    if (entry) {
        e->summary = EntryElementSummary(doctype, entry);
        // The number stored in the summary is the way back from the doctype side: definition_of
        // uses it to find this definition.
        if (e->summary) e->summary->eltnum = (uint16_t)e->eltnum;
    }
}

ElementDefinition DefineElementN(Dtd dtd, const Char *name, int length, enum ContentType type, Char *content,
                                 ContentParticle particle) {
    return new_element(dtd, name, length, type, content, particle, 0, nullptr);
}

// Makes a placeholder for an element that is used before, or without, its declaration. It has type
// CT_any and no particle, so BuildContentFSM yields no automaton for it; RedefineElement can turn
// it into a declared element later.
ElementDefinition TentativelyDefineElementN(Dtd dtd, const Char *name, int length) {
    return new_element(dtd, name, length, CT_any, nullptr, nullptr, 1, nullptr);
}

// Changes the definition in place, so pointers to it in content particles, automaton labels and
// the lookup cache stay valid. It takes over content and particle and frees the old ones, so the
// element's current ones must not be passed in again.
ElementDefinition RedefineElement(ElementDefinition e, enum ContentType type, Char *content,
                                  ContentParticle particle) {
    e->type = type;
    std::free(e->content);
    e->content = content;
    FreeContentParticle(e->particle);
    e->particle = particle;
    // The automaton was built from the old particle. BuildContentFSM returns a stored one without
    // looking further, so it has to be dropped here.
    FreeFSM(e->fsm);
    e->fsm = nullptr;
    e->tentative = 0;
    e->declared = 1;
    if (e->summary) e->summary->type = (uint8_t)type;
    return e;
}

// A definition describing an element of a compiled doctype, with its attributes.
static ElementDefinition element_from_summary(Dtd dtd, const Char *name, int length) {
    VYL_Doctype_I *doctype = dtd->doctype;
    // FindElementByName takes no length, while the name passed in may be a piece of a larger
    // buffer; the copy supplies the terminator.
    Char *key = copy_chars(name, length);
    if (!key) return nullptr;
    VYL_ElementSummary_I *summary = FindElementByName(doctype, key);
    std::free(key);
    if (!summary) return nullptr;
    ElementDefinition e = new_element(dtd, name, length, (enum ContentType)summary->type, nullptr, nullptr, 0, summary);
    if (!e) return nullptr;
    int count = 0;
    VYL_AttributeSummary_I **all = ElementAttributes(summary, doctype, &count);
    // The doctype is not in XMLMode when FindElementN calls this, so DefineAttributeN declares
    // nothing and the summary link is set by hand. An attribute that can't be allocated is skipped
    // and the element is still returned.
    for (int i = 0; i < count; i++) {
        const Char *an = AttributeName(all[i]);
        AttributeDefinition a = DefineAttributeN(e, an, (int)std::strlen(an), (enum AttributeType)all[i]->declared,
                                                 nullptr, (enum DefaultType)all[i]->defType, nullptr);
        if (a) {
            a->summary = all[i];
            a->declared = 1;
            const Char *dv = GetAttrDefVal(all[i]);
            // An empty default in the summary is treated like a missing one, leaving default_value
            // null.
            if (dv && *dv) a->default_value = strdup8(dv);
        }
    }
    // Only the array of pointers is released; the summaries it listed remain linked from the
    // attribute definitions.
    std::free(all);
    return e;
}

// Mixes the first character, the last character and the length into a slot from 0 to 255, so the
// length must be at least 1. For "p" (code 112) this is 112*31 + 112*7 + 1 = 4257, which the mask
// reduces to 161.
static inline unsigned recent_slot(const Char *name, int length) {
    return ((unsigned char)name[0] * 31u + (unsigned char)name[length - 1] * 7u + (unsigned)length) & 255u;
}

// Tries the small cache, then the map, then the summaries of a compiled doctype. Null means that
// the element is unknown or, in the last case, possibly that memory ran out.
ElementDefinition FindElementN(Dtd dtd, const Char *name, int length) {
    if (length > 0) {
        ElementDefinition r = dtd->index->recent[recent_slot(name, length)];
        // Different names can share a slot, so the whole name is compared; on a mismatch the map
        // decides and its result takes over the slot. Redefinition keeps the address, so cached
        // pointers don't go stale through it.
        if (r && r->namelen == length && std::memcmp(r->name, name, length) == 0) return r;
    }
    auto it = dtd->index->elements.find(std::string_view(name, length));
    if (it != dtd->index->elements.end()) {
        if (length > 0) dtd->index->recent[recent_slot(name, length)] = it->second;
        return it->second;
    }
    // The definition made here goes into the index, so this path is taken once for each element
    // found. A name unknown to the doctype is not remembered and is searched again next time.
    if (dtd->doctype && !dtd->doctype->XMLMode) return element_from_summary(dtd, name, length);
    return nullptr;
}

// Steps through the elements in the order they were defined. With a compiled doctype these are the
// elements looked up so far, not the whole doctype.
ElementDefinition NextElementDefinition(Dtd dtd, ElementDefinition previous) {
    int i = previous ? previous->eltnum + 1 : 0;
    return i < dtd->nelements ? dtd->elements[i] : nullptr;
}

void FreeElementDefinition(ElementDefinition e) {
    if (!e) return;
    for (int i = 0; i < e->nattributes; i++) FreeAttributeDefinition(e->attributes[i]);
    std::free(e->attributes);
    delete static_cast<AttributeIndex *>(e->attribute_index);
    std::free(const_cast<Char *>(e->name));
    std::free(const_cast<Char *>(e->prefix));
    std::free(const_cast<Char *>(e->local));
    std::free(e->content);
    FreeContentParticle(e->particle);
    FreeFSM(e->fsm);
    std::free(e);
}

// Appends an attribute to an element without testing for a duplicate name. On success the
// attribute owns allowed_values and default_value; on null they still belong to the caller.
// allowed_values is a list ended by a null pointer, or null when there is none.
AttributeDefinition DefineAttributeN(ElementDefinition element, const Char *name, int length,
                                     enum AttributeType type, Char **allowed_values, enum DefaultType default_type,
                                     Char *default_value) {
    auto *a = static_cast<AttributeDefinition>(salloc(sizeof(struct attribute_definition)));
    if (!a) return nullptr;
    std::memset(a, 0, sizeof(*a));
    a->element = element;
    a->name = copy_chars(name, length);
    a->namelen = length;
    if (!a->name) {
        std::free(a);
        return nullptr;
    }
    if (!make_room(element->attributes, element->nattributes, element->attralloc, 20)) {
        std::free(const_cast<Char *>(a->name));
        std::free(a);
        return nullptr;
    }
    a->type = type;
    a->allowed_values = allowed_values;
    a->default_type = default_type;
    a->default_value = default_value;
    // Namespace declarations are kept apart from ordinary prefixed names. "xmlns" gets the empty
    // ns_attr_prefix, "xmlns:a" gets "a", and both leave prefix and local null; "xlink:href" gets
    // prefix "xlink" and local part "href" and leaves ns_attr_prefix null.
    if (std::strcmp(a->name, "xmlns") == 0)
        a->ns_attr_prefix = strdup8("");
    else if (std::strncmp(a->name, "xmlns:", 6) == 0)
        a->ns_attr_prefix = copy_chars(a->name + 6, length - 6);
    else
        split_name(a->name, &a->prefix, &a->local);
    if (std::strcmp(a->name, "xml:space") == 0 && !element->xml_space_attribute) element->xml_space_attribute = a;
    a->attrnum = element->nattributes;
    element->attributes[element->nattributes++] = a;
    try {
        // The index appears with the sixteenth attribute: the loop enters the fifteen earlier ones
        // and the statement after it adds the new one. For a repeated name emplace keeps the first
        // entry, which is also the one the linear search would return.
        if (!element->attribute_index && element->nattributes >= IndexedAttributes) {
            auto *index = new AttributeIndex();
            element->attribute_index = index;
            for (int i = 0; i < element->nattributes - 1; i++) {
                AttributeDefinition b = element->attributes[i];
                index->emplace(std::string_view(b->name, b->namelen), b);
            }
        }
        if (element->attribute_index)
            static_cast<AttributeIndex *>(element->attribute_index)->emplace(std::string_view(a->name, a->namelen), a);
    } catch (...) {
        // Without the index lookups fall back to the linear search.
        delete static_cast<AttributeIndex *>(element->attribute_index);
        // Clearing the pointer is what sends FindAttributeN to the linear search. The next
        // attribute defined finds no index and tries to build a complete one again.
        element->attribute_index = nullptr;
    }
    // Comes last because the declaration reads the type, the defaults and the value list from the
    // finished attribute.
    declare_attribute_in_doctype(a);
    return a;
}

// Mirrors an attribute in the summary of its element, so the element has to be declared first. The
// allowed values are counted up to the closing null: a list of "yes", "no" and null gives 2, and
// no list gives 0.
static void declare_attribute_in_doctype(AttributeDefinition a) {
    ElementDefinition element = a->element;
    VYL_Doctype_I *doctype = element->dtd ? element->dtd->doctype : nullptr;
    if (!doctype || !doctype->XMLMode || !element->summary) return;
    int count = 0;
    if (a->allowed_values)
        while (a->allowed_values[count]) count++;
    VYL_AttributeSummary_I *summary = nullptr;
    DeclareAttr(doctype, a->name, a->namelen, (VYL_Attr_Dec_Value)a->type, a->allowed_values, count,
                (VYL_ADefType)a->default_type, a->default_value, element->summary, &summary);
    a->summary = summary;
}


AttributeDefinition FindAttributeN(ElementDefinition element, const Char *name, int length) {
    if (element->attribute_index) {
        auto *index = static_cast<AttributeIndex *>(element->attribute_index);
        auto it = index->find(std::string_view(name, length));
        return it == index->end() ? nullptr : it->second;
    }
    for (int i = 0; i < element->nattributes; i++) {
        AttributeDefinition a = element->attributes[i];
        if (a->namelen == length && std::memcmp(a->name, name, length) == 0) return a;
    }
    return nullptr;
}

AttributeDefinition NextAttributeDefinition(ElementDefinition element, AttributeDefinition previous) {
    int i = previous ? previous->attrnum + 1 : 0;
    return i < element->nattributes ? element->attributes[i] : nullptr;
}

// The value list is released with a single free, so its strings have to lie in the same block or
// belong to someone else. The summary belongs to the doctype and is not touched.
void FreeAttributeDefinition(AttributeDefinition a) {
    if (!a) return;
    std::free(const_cast<Char *>(a->name));
    std::free(a->allowed_values);
    std::free(a->default_value);
    std::free(const_cast<Char *>(a->ns_attr_prefix));
    std::free(const_cast<Char *>(a->prefix));
    std::free(const_cast<Char *>(a->local));
    std::free(a);
}

// ---------------------------------------------------------------- notations

NotationDefinition DefineNotationN(Dtd dtd, const Char *name, int length, const char8 *public_id,
                                   const char8 *system_id) {
    auto *n = static_cast<NotationDefinition>(salloc(sizeof(struct notation_definition)));
    if (!n) return nullptr;
    n->name = copy_chars(name, length);
    n->tentative = 0;
    n->public_id = strdup8(public_id);
    n->system_id = strdup8(system_id);
    // New notations go to the front, so the list runs from newest to oldest and FindNotationN
    // meets the latest definition of a name first.
    n->next = dtd->notations;
    dtd->notations = n;
    return n;
}

NotationDefinition TentativelyDefineNotationN(Dtd dtd, const Char *name, int length) {
    NotationDefinition n = DefineNotationN(dtd, name, length, nullptr, nullptr);
    if (n) n->tentative = 1;
    return n;
}

// Replaces the identifiers in place and clears the tentative mark, so entities that already point
// to this notation see the real declaration without being updated.
NotationDefinition RedefineNotation(NotationDefinition n, const char8 *public_id, const char8 *system_id) {
    std::free(n->public_id);
    std::free(n->system_id);
    n->public_id = strdup8(public_id);
    n->system_id = strdup8(system_id);
    n->tentative = 0;
    return n;
}

NotationDefinition FindNotationN(Dtd dtd, const Char *name, int length) {
    // The terminator test rejects longer names with the same beginning: looking for "gif" with
    // length 3 doesn't match "gif89", whose fourth character is "8".
    for (NotationDefinition n = dtd->notations; n; n = n->next)
        if (std::strncmp(n->name, name, length) == 0 && n->name[length] == 0) return n;
    return nullptr;
}

void FreeNotationDefinition(NotationDefinition n) {
    if (!n) return;
    std::free(n->name);
    std::free(n->public_id);
    std::free(n->system_id);
    std::free(n);
}

// ---------------------------------------------------------------- namespaces

NSElementDefinition NamespacifyElementDefinition(ElementDefinition e, Namespace ns) {
    return FindNSElementDefinition(ns, e->local, 1);
}

NSAttributeDefinition NamespacifyGlobalAttributeDefinition(AttributeDefinition a, Namespace ns) {
    return FindNSGlobalAttributeDefinition(ns, a->local, 1);
}

NSAttributeDefinition NamespacifyElementAttributeDefinition(AttributeDefinition a, NSElementDefinition element) {
    // DefineAttributeN leaves local null for namespace declarations, so these are entered under
    // their full name, such as "xmlns:a".
    return FindNSElementAttributeDefinition(element, a->local ? a->local : a->name, 1);
}

// ---------------------------------------------------------------- content particles

void FreeContentParticle(ContentParticle cp) {
    if (!cp) return;
    for (int i = 0; i < cp->nchildren; i++) FreeContentParticle(cp->children[i]);
    std::free(cp->children);
    std::free(cp->name);
    std::free(cp);
}

// Appends the particle in declaration syntax, calling itself for the children. A sequence of a, a
// repeated choice of b and c, and an optional d comes out as (a,(b|c)*,d?).
static void write_cp(ContentParticle cp, std::string &out) {
    switch (cp->type) {
    case CP_pcdata: out += "#PCDATA"; break;
    case CP_name: out += cp->name; break;
    case CP_seq:
    case CP_choice:
        out += '(';
        for (int i = 0; i < cp->nchildren; i++) {
            if (i > 0) out += cp->type == CP_seq ? ',' : '|';
            write_cp(cp->children[i], out);
        }
        out += ')';
        break;
    }
    // The repetition is stored as its own character, with 0 for exactly once, so it can be written
    // out directly.
    if (cp->repetition) out += (char)cp->repetition;
}

// Gives the length that stringify_cp would produce, without the terminator, by building the text
// and measuring it.
int size_cp(ContentParticle cp) {
    std::string s;
    write_cp(cp, s);
    return (int)s.size();
}

Char *stringify_cp(ContentParticle cp) {
    std::string s;
    write_cp(cp, s);
    return copy_chars(s.data(), (int)s.size());
}

void print_cp(ContentParticle cp, FILE16 *f) {
    std::string s;
    write_cp(cp, s);
    Fprintf(f, "%S", s.c_str());
}

// ---------------------------------------------------------------- content automata

FSM NewFSM(void) {
    auto *f = static_cast<FSM>(salloc(sizeof(struct fsm)));
    if (!f) return nullptr;
    std::memset(f, 0, sizeof(*f));
    return f;
}

static void free_node(FSMNode n) {
    for (int i = 0; i < n->nedges; i++) std::free(n->edges[i]);
    std::free(n->edges);
    std::free(n);
}

void FreeFSM(FSM fsm) {
    if (!fsm) return;
    for (int i = 0; i < fsm->nnodes; i++) free_node(fsm->nodes[i]);
    std::free(fsm->nodes);
    std::free(fsm);
}

// Adds a node whose id is its index in the nodes array. SimplifyFSM uses ids as indexes into its
// tables, so the two must agree. The automaton owns the node from here on.
FSMNode AddNode(FSM fsm) {
    auto *n = static_cast<FSMNode>(salloc(sizeof(struct fsm_node)));
    if (!n) return nullptr;
    std::memset(n, 0, sizeof(*n));
    if (!make_room(fsm->nodes, fsm->nnodes, fsm->nodes_alloc, 16)) {
        std::free(n);
        return nullptr;
    }
    n->fsm = fsm;
    n->id = fsm->nnodes;
    fsm->nodes[fsm->nnodes++] = n;
    return n;
}

// Adds an edge owned by its source node; a null label makes it an epsilon edge. Null nodes are
// accepted and give null, so the translation can pass on the result of a failed AddNode and test
// just the edge.
FSMEdge AddEdge(FSMNode source, FSMNode destination, void *label) {
    if (!source || !destination) return nullptr;
    auto *e = static_cast<FSMEdge>(salloc(sizeof(struct fsm_edge)));
    if (!e) return nullptr;
    if (!make_room(source->edges, source->nedges, source->edges_alloc, 4)) {
        std::free(e);
        return nullptr;
    }
    e->label = label;
    e->source = source;
    e->destination = destination;
    e->id = source->nedges;
    source->edges[source->nedges++] = e;
    return e;
}

// Translates a particle without its repetition. The automaton is built backwards: next is the
// state to continue in after the particle, and the result is the state to enter it by. Null means
// failure; nodes made up to then stay in the automaton and go when the caller frees it.
static FSMNode translate_body(FSM fsm, ContentParticle cp, FSMNode next) {
    switch (cp->type) {
    case CP_pcdata:
    case CP_name: {
        FSMNode n = AddNode(fsm);
        // Labels are definition pointers, compared by identity later. The particle's element has
        // to be set, because a null label would turn the edge into an epsilon edge.
        if (!AddEdge(n, next, cp->type == CP_pcdata ? (void *)PCDataElement : (void *)cp->element)) return nullptr;
        return n;
    }
    case CP_seq: {
        FSMNode cur = next;
        // Going from the last child to the first, the entry state of each child becomes the exit
        // of the one before it. For (a,b), b is translated towards next and a towards the entry of
        // b; an empty sequence returns next itself.
        for (int i = cp->nchildren - 1; i >= 0 && cur; i--) cur = translate_particle(fsm, cp->children[i], cur);
        return cur;
    }
    case CP_choice: {
        FSMNode n = AddNode(fsm);
        if (!n) return nullptr;
        for (int i = 0; i < cp->nchildren; i++) {
            FSMNode c = translate_particle(fsm, cp->children[i], next);
            if (!c || !AddEdge(n, c, nullptr)) return nullptr;
        }
        return n;
    }
    }
    return nullptr;
}

// Adds the loops and bypasses that the repetition asks for around translate_body, with the same
// next-in, entry-out convention.
FSMNode translate_particle(FSM fsm, ContentParticle cp, FSMNode next) {
    switch (cp->repetition) {
    case '?': {
        FSMNode s = AddNode(fsm);
        FSMNode b = translate_body(fsm, cp, next);
        if (!s || !b || !AddEdge(s, b, nullptr) || !AddEdge(s, next, nullptr)) return nullptr;
        return s;
    }
    case '*': {
        FSMNode s = AddNode(fsm);
        if (!s) return nullptr;
        // The body leads back to s, where the choice between another round and leaving is made.
        // Entering at s allows zero rounds.
        FSMNode b = translate_body(fsm, cp, s);
        if (!b || !AddEdge(s, b, nullptr) || !AddEdge(s, next, nullptr)) return nullptr;
        return s;
    }
    case '+': {
        FSMNode l = AddNode(fsm);
        if (!l) return nullptr;
        FSMNode b = translate_body(fsm, cp, l);
        if (!b || !AddEdge(l, b, nullptr) || !AddEdge(l, next, nullptr)) return nullptr;
        // Entry is at the body and not at the loop state l, which forces one pass through the body
        // before l offers to repeat or leave. Returning l would make "+" accept nothing, like "*".
        return b;
    }
    default:
        return translate_body(fsm, cp, next);
    }
}

// Removes epsilon edges and unreachable nodes. For (a?,b), node 0 is the end, 1 has b to 0, 2 is
// the start with epsilon edges to 3 and 1, and 3 has a to 1. The closure of 2 gives it a to 1 and
// b to 0; 3 becomes unreachable, and the start is renumbered 0. The result is 0 when there would
// be too many edges.
int SimplifyFSM(FSM fsm) {
    int n = fsm->nnodes;
    long total = 0;
    // New edge lists from the epsilon closures.
    std::vector<std::vector<std::pair<void *, FSMNode>>> edges(n);
    std::vector<char> final(n, 0);
    // seen holds the number of the start node whose closure last reached a node, so it needs no
    // clearing between rounds; -1 matches no node.
    std::vector<int> seen(n, -1), stack;
    for (int i = 0; i < n; i++) {
        stack.assign(1, i);
        seen[i] = i;
        while (!stack.empty()) {
            FSMNode x = fsm->nodes[stack.back()];
            stack.pop_back();
            if (x->end_node) final[i] = 1;
            for (int k = 0; k < x->nedges; k++) {
                FSMEdge e = x->edges[k];
                if (e->label == nullptr) {
                    if (seen[e->destination->id] != i) {
                        seen[e->destination->id] = i;
                        stack.push_back(e->destination->id);
                    }
                    continue;
                }
                // Each labelled edge stands for one position of the model;
                // two positions with the same label stay two edges, which
                // the determinism test then reports.
                edges[i].push_back({e->label, e->destination});
                // Giving up here leaves the automaton as it was, since up to this point only the
                // local lists have been filled.
                if (++total > MaxSimplifiedEdges) return 0;
            }
        }
    }
    // Edges are replaced in a second pass because the closures above read the old edges of other
    // nodes; replacing them earlier would lose epsilon paths still to be followed.
    for (int i = 0; i < n; i++) {
        FSMNode x = fsm->nodes[i];
        for (int k = 0; k < x->nedges; k++) std::free(x->edges[k]);
        x->nedges = 0;
        x->end_node = final[i];
        for (auto &pe : edges[i]) AddEdge(x, pe.second, pe.first);
    }
    // Keep only the nodes reachable from the start.
    std::vector<char> reach(n, 0);
    if (fsm->start_node) {
        stack.assign(1, fsm->start_node->id);
        reach[fsm->start_node->id] = 1;
        while (!stack.empty()) {
            FSMNode x = fsm->nodes[stack.back()];
            stack.pop_back();
            for (int k = 0; k < x->nedges; k++) {
                int d = x->edges[k]->destination->id;
                if (!reach[d]) {
                    reach[d] = 1;
                    stack.push_back(d);
                }
            }
        }
    }
    int m = 0;
    // Moves the kept nodes down in place, which works because m never exceeds i. Freeing the rest
    // leaves no dangling edge: whatever a reachable node points to is itself reachable.
    for (int i = 0; i < n; i++) {
        FSMNode x = fsm->nodes[i];
        if (reach[i]) {
            fsm->nodes[m] = x;
            m++;
        } else
            free_node(x);
    }
    fsm->nnodes = m;
    // Start node first, then the others in their old order.
    for (int i = 0; i < m; i++)
        if (fsm->nodes[i] == fsm->start_node) {
            FSMNode s = fsm->nodes[i];
            // Shifts the nodes before the start up by one, so that a, b, start, c becomes start,
            // a, b, c.
            for (int j = i; j > 0; j--) fsm->nodes[j] = fsm->nodes[j - 1];
            fsm->nodes[0] = s;
            break;
        }
    // Positions have changed, so the ids are set anew to restore the rule that an id is an index
    // into nodes.
    for (int i = 0; i < m; i++) fsm->nodes[i]->id = i;
    return 1;
}

// Tests that no state has two edges with the same label, as in ((a,b)|(a,c)), where the start has
// two edges for a. It expects a simplified automaton, since two epsilon edges of one node would
// also count as a conflict. The three results are written only when it returns 0.
int check_deterministic(FSM fsm, FSMNode *previous_element_node, ElementDefinition *conflict,
                        ElementDefinition *after) {
    std::unordered_map<void *, int> labels;
    for (int i = 0; i < fsm->nnodes; i++) {
        FSMNode x = fsm->nodes[i];
        labels.clear();
        for (int a = 0; a < x->nedges; a++) {
            // emplace reports false when the label was already there, which is the conflict. A
            // null previous_element_node tells the caller that it lies at the start of the
            // content.
            if (labels.emplace(x->edges[a]->label, a).second) continue;
            *previous_element_node = x == fsm->start_node ? nullptr : x;
            *conflict = static_cast<ElementDefinition>(x->edges[a]->label);
            *after = nullptr;
            // An element whose edge leads here, for the message.
            for (int j = 0; j < fsm->nnodes && !*after; j++)
                for (int k = 0; k < fsm->nodes[j]->nedges; k++)
                    if (fsm->nodes[j]->edges[k]->destination == x &&
                        fsm->nodes[j]->edges[k]->label != PCDataElement) {
                        *after = static_cast<ElementDefinition>(fsm->nodes[j]->edges[k]->label);
                        break;
                    }
            return 0;
        }
    }
    return 1;
}

// Returns the element's automaton, building it on first use and keeping it in the element, which
// owns it. Null means there is no model to build from, memory ran out or the automaton grew too
// large; a failure is not recorded, so the next call tries again.
FSM BuildContentFSM(ElementDefinition e) {
    if (e->fsm) return e->fsm;
    if (!e->particle || (e->type != CT_mixed && e->type != CT_element)) return nullptr;
    FSM fsm = NewFSM();
    if (!fsm) return nullptr;
    FSMNode end = AddNode(fsm);
    if (!end) {
        FreeFSM(fsm);
        return nullptr;
    }
    end->end_node = 1;
    // Character data never advances the automaton, so a mixed model is
    // always a repeated choice, whatever its written repetition.
    int repetition = e->particle->repetition;
    if (e->type == CT_mixed) e->particle->repetition = '*';
    fsm->start_node = translate_particle(fsm, e->particle, end);
    // The particle is changed only for the translation. Its repetition is put back before the
    // result is tested, so that a failure doesn't leave the altered form for write_cp to print.
    e->particle->repetition = repetition;
    if (!fsm->start_node) {
        FreeFSM(fsm);
        return nullptr;
    }
    if (!SimplifyFSM(fsm)) {
        FreeFSM(fsm);
        return nullptr;
    }
    e->fsm = fsm;
    return fsm;
}

void PrintFSM(FILE16 *out, FSM fsm, int all) {
    (void)all;
    // Epsilon edges are handled too, so an automaton can be printed before as well as after
    // SimplifyFSM.
    for (int i = 0; i < fsm->nnodes; i++) {
        FSMNode x = fsm->nodes[i];
        Fprintf(out, "%d\n", x->id);
        for (int k = 0; k < x->nedges; k++) {
            FSMEdge e = x->edges[k];
            if (!e->label)
                Fprintf(out, "\t{Epsilon} -> %d\n", e->destination->id);
            else if (e->label == PCDataElement)
                Fprintf(out, "\t#PCDATA -> %d\n", e->destination->id);
            else
                Fprintf(out, "\t%S -> %d\n", static_cast<ElementDefinition>(e->label)->name, e->destination->id);
        }
    }
}

// Takes one step for a child element and returns the new state, or null if the element isn't
// allowed there. A null state gives null again, so an error carries through later steps. Labels
// are compared by address, so the element has to come from the same Dtd; whether the content may
// end is told by end_node of the last state.
FSMNode validate_content(FSMNode state, ElementDefinition element) {
    if (!state) return nullptr;
    for (int k = 0; k < state->nedges; k++)
        if (state->edges[k]->label == element) return state->edges[k]->destination;
    return nullptr;
}

// ---------------------------------------------------------------- doctype hooks

namespace {

ElementDefinition definition_of(VYL_Doctype_I *doctype, VYL_ElementSummary_I *summary) {
    Dtd dtd = doctype ? doctype->dtd : nullptr;
    if (!dtd || !summary || summary->eltnum >= dtd->nelements) return nullptr;
    ElementDefinition e = dtd->elements[summary->eltnum];
    // The number alone doesn't identify the element: new_element leaves the number in a supplied
    // summary unchanged, so that slot may hold another element. Requiring the slot to point back
    // to this summary turns such a case into null.
    return e->summary == summary ? e : nullptr;
}

// Finds an element for the doctype side, or defines it tentatively so that undeclared names get a
// summary as well. A length of zero or less means that the name is terminated. The result is null
// if the definition has no summary.
VYL_ElementSummary_I *hook_define_element(VYL_Doctype_I *doctype, const Char *name, int length) {
    if (!doctype->dtd) return nullptr;
    if (length <= 0) length = (int)std::strlen(name);
    ElementDefinition e = FindElementN(doctype->dtd, name, length);
    if (!e) e = TentativelyDefineElementN(doctype->dtd, name, length);
    return e ? e->summary : nullptr;
}

VYL_AttributeSummary_I *hook_define_attribute(VYL_Doctype_I *doctype, VYL_ElementSummary_I *element,
                                              const Char *name, int length, const Char **unique) {
    ElementDefinition e = definition_of(doctype, element);
    if (!e) return nullptr;
    if (length <= 0) length = (int)std::strlen(name);
    AttributeDefinition a = FindAttributeN(e, name, length);
    // An undeclared attribute is added as CDATA with an implied default, which puts no constraint
    // on its value and supplies none.
    if (!a) a = DefineAttributeN(e, name, length, AT_cdata, nullptr, DT_implied, nullptr);
    if (!a || !a->summary) return nullptr;
    // Hands back the name held by the doctype, so the caller needn't keep its own buffer.
    if (unique) *unique = AttributeName(a->summary);
    return a->summary;
}

// Gives out the element's own model text and particle, either of which may be null. They remain
// owned by the definition and are freed by RedefineElement, so they shouldn't be kept across a
// redeclaration.
int hook_element_model(VYL_Doctype_I *doctype, VYL_ElementSummary_I *element, Char **model_text,
                       struct content_particle **particle) {
    ElementDefinition e = definition_of(doctype, element);
    if (!e) return 0;
    *model_text = e->content;
    *particle = e->particle;
    return 1;
}

// Sets the doctype field directly because a new model has no elements for DtdSetDoctype to
// declare. The link from the doctype back to the model is not made here, and definition_of depends
// on it.
struct dtd *hook_new_dtd(VYL_Doctype_I *doctype) {
    Dtd dtd = NewDtd();
    if (dtd) dtd->doctype = doctype;
    return dtd;
}

}  // namespace

// The initialiser is positional, so the functions must stay in the order of the fields of
// VYL_DtdHooks.
const struct VYL_DtdHooks ParserDtdHooks = {hook_define_element, hook_define_attribute, hook_element_model,
                                            FreeDtd, FreeEntity, hook_new_dtd};
