// Validation against the DTD: the checks at the end of the prolog (root
// element, content automata and their determinism, unparsed entities,
// default values, notations), attribute values in tags, ID and IDREF
// bookkeeping, and the final check at the end of the body.
//
// Validity problems are reported through validity_error, which makes them
// errors with ValidityIsError and warnings otherwise.
#include <cstdlib>
#include <cstring>

#include "xmldoc/parser/xmlparser_internal.h"

namespace {

// Every type but CDATA is checked token by token, enumerations and notations included;
// check_attribute_syntax returns at once for CDATA.
bool tokenized(enum AttributeType t) { return t != AT_cdata; }

bool multiple(enum AttributeType t) { return t == AT_idrefs || t == AT_entities || t == AT_nmtokens; }

// NMTOKEN, NMTOKENS and enumerations are left out, so their tokens need only consist of name
// characters: "1a" can pass as an NMTOKEN but not as an ID.
bool name_valued(enum AttributeType t) {
    return t == AT_entity || t == AT_entities || t == AT_idref || t == AT_idrefs || t == AT_id || t == AT_notation;
}

// Run over the ID table by validate_final. A null val marks an ID that was referred to but not
// defined. Once an error has put the parser in PS_error, the state test keeps further entries from
// being reported.
int undefined_id(HashList *entry, void *arg) {
    Parser p = static_cast<Parser>(arg);
    if (entry->val == nullptr && p->state != PS_error)
        validity_error(p, "The ID %.*S was referred to but never defined", entry->length, entry->word);
    return p->state != PS_error;
}

}  // namespace

// Keeps one table entry per ID, with val 1 once it is defined and null while it is only referred
// to. References may come before the definition: IDREF "a" adds a null entry, a later ID "a" sets
// it to 1, and a second ID "a" is reported as a duplicate. A reference never changes an existing
// entry.
int check_id(Parser p, const Char *id, int length, int define) {
    HashStruct *table = PRIV(p)->id_table;
    HashList *entry = FindWordInTableX(table, id, length);
    if (!entry) {
        entry = AddWordToTableXM(table, id, length);
        if (!entry) return error(p, "System error");
        entry->val = define ? (void *)1 : nullptr;
        return 0;
    }
    if (define) {
        if (entry->val) return validity_error(p, "Duplicate ID attribute value %.*S", length, id);
        entry->val = (void *)1;
    }
    return 0;
}

// Checks one token against what its type refers to. The value is a slice of a longer string, so
// length alone marks its end and messages print it with %.*S.
int check_attribute_token(Parser p, AttributeDefinition a, ElementDefinition e, const Char *value, int length,
                          const char8 *usage, int default_value) {
    switch (a->type) {
    case AT_entity:
    case AT_entities: {
        Entity ent = FindEntityN(p->dtd, value, length, 0);
        if (!ent)
            return validity_error(p, "In the %s %S of element %S, entity %.*S is undefined", usage, a->name, e->name,
                                  length, value);
        // An entity with a notation is an unparsed one, the only kind an ENTITY attribute may
        // name.
        if (!ent->notation)
            return validity_error(p, "In the %s %S of element %S, entity %.*S is not unparsed", usage, a->name,
                                  e->name, length, value);
        return 0;
    }
    // A default value in the DTD is no occurrence in the document, so it neither defines nor
    // refers to an ID.
    case AT_id:
        return default_value ? 0 : check_id(p, value, length, 1);
    case AT_idref:
    case AT_idrefs:
        return default_value ? 0 : check_id(p, value, length, 0);
    case AT_notation: {
        NotationDefinition n = FindNotationN(p->dtd, value, length);
        if (!n || n->tentative)
            return validity_error(p, "In the %s %S of element %S, notation %.*S is undefined", usage, a->name, e->name,
                                  length, value);
        // Leaves the switch rather than returning: a declared notation must also be in the
        // attribute's own list, which is tested below.
        break;
    }
    default:
        break;
    }
    if (a->type == AT_enumeration || a->type == AT_notation) {
        // Lengths are compared first, since strncmp alone would let the token "ab" match the
        // allowed value "abc". A null list matches nothing.
        for (Char **v = a->allowed_values; v && *v; v++)
            if ((int)std::strlen(*v) == length && std::strncmp(*v, value, length) == 0) return 0;
        return validity_error(p, "In the %s %S of element %S, %.*S is not one of the allowed values", usage, a->name,
                              e->name, length, value);
    }
    return 0;
}

// Splits the value at spaces and checks each token's characters, then the token count, then its
// meaning. With type NMTOKEN, "a b" passes for "a" and is reported at "b", when tokens reaches 2.
// The value must not begin with a space, which would be taken as an empty first token.
int check_attribute_syntax(Parser p, AttributeDefinition a, ElementDefinition e, const Char *value,
                           const char8 *usage, int default_value) {
    if (!tokenized(a->type)) return 0;
    const char8 *type = AttributeTypeName[a->type];
    const Char *v = value;
    if (!*v) return validity_error(p, "The %s %S of element %S is declared as %s but is empty", usage, a->name, e->name, type);
    int tokens = 0;
    while (*v) {
        const Char *start = v;
        int length;
        if (name_valued(a->type) && !value_name_start(p, v, &length))
            return validity_error(p,
                                  "The %s %S of element %S is declared as %s but contains a token that does not start "
                                  "with a name character",
                                  usage, a->name, e->name, type);
        while (*v && *v != ' ') {
            if (!value_name_char(p, v, &length))
                return validity_error(p,
                                      "The %s %S of element %S is declared as %s but contains a character which is "
                                      "not a name character",
                                      usage, a->name, e->name, type);
            // A character may take several bytes; value_name_char gives its length.
            v += length;
        }
        tokens++;
        if (tokens > 1 && !multiple(a->type))
            return validity_error(p, "The %s %S of element %S is declared as %s but contains more than one token",
                                  usage, a->name, e->name, type);
        // Only a negative result stops here; after a problem that was merely a warning the
        // remaining tokens are still checked.
        if (check_attribute_token(p, a, e, start, (int)(v - start), usage, default_value) < 0) return -1;
        while (*v == ' ') v++;
    }
    return 0;
}

// For values met in tags, so IDs and references are recorded here. A #FIXED mismatch returns
// before that, leaving the ID table untouched.
int validate_attribute(Parser p, AttributeDefinition a, ElementDefinition e, const Char *value) {
    if (a->default_type == DT_fixed && a->default_value && std::strcmp(a->default_value, value) != 0)
        return validity_error(p, "The attribute %S of element %S does not match the declared #FIXED value", a->name,
                              e->name);
    return check_attribute_syntax(p, a, e, value, "attribute", 0);
}

// Needs the whole DTD to have been read, since elements and notations may be used before they are
// declared. A negative report ends the checks; otherwise they go on, so that one run can show
// several problems.
int validate_dtd(Parser p) {
    if (!p->have_dtd) {
        if (!FLAG(p, QuietMissingDtd) && warn(p, "Document has no DTD, validating abandoned") < 0) return -1;
        // Without a DTD there is nothing to validate against, so validation is switched off for
        // the rest of the document and this counts as success.
        p->flags &= ~(1u << ValidateDocument);
        return 0;
    }
    Dtd dtd = p->dtd;
    if (dtd->name) {
        ElementDefinition root = FindElementN(dtd, dtd->name, (int)std::strlen(dtd->name));
        // A tentative definition was only made up from a use of the name, so it does not count as
        // a declaration.
        if ((!root || root->tentative) && validity_error(p, "Root element name %S not declared", dtd->name) < 0)
            return -1;
    }
    for (ElementDefinition e = NextElementDefinition(dtd, nullptr); e; e = NextElementDefinition(dtd, e)) {
        // EMPTY and ANY have no content model to translate.
        if (e->type != CT_mixed && e->type != CT_element) continue;
        FSM fsm = BuildContentFSM(e);
        if (!fsm) {
            // With a particle present, a null automaton means the model was too large. This goes
            // through error, not validity_error, because the content could not be checked at all.
            if (e->particle) return error(p, "Content model for %S is too large to validate", e->name);
            continue;
        }
        FSMNode node;
        ElementDefinition conflict, after;
        // For ((a,b)|(a,c)) the conflict is on "a" at the start of content, as one element of
        // lookahead cannot tell which branch is meant. A null node or after selects the "At start"
        // wording, and #PCDATA is spelled out because its label is not a declared element.
        if (!check_deterministic(fsm, &node, &conflict, &after) &&
            validity_error(p,
                           "Content model for %S is not deterministic.   %s%S\nthere are multiple choices when the "
                           "next element is %S.",
                           e->name, node && after ? "After element " : "At start of content ",
                           node && after ? after->name : "", conflict == PCDataElement ? "#PCDATA" : conflict->name) < 0)
            return -1;
    }
    for (Entity ent = dtd->entities; ent; ent = ent->next) {
        NotationDefinition n = ent->notation;
        // Parsed entities have no notation and are passed over.
        if (n && n->tentative &&
            validity_error(p, "In declaration of unparsed entity %S, notation %S is undefined", ent->name, n->name) < 0)
            return -1;
    }
    for (ElementDefinition e = NextElementDefinition(dtd, nullptr); e; e = NextElementDefinition(dtd, e)) {
        for (int i = 0; i < e->nattributes; i++) {
            AttributeDefinition a = e->attributes[i];
            // The final 1 marks a default value, which keeps ID and IDREF defaults out of the ID
            // table.
            if (a->default_value && check_attribute_syntax(p, a, e, a->default_value, "default value for attribute", 1) < 0)
                return -1;
            // Every listed notation must be declared, whether or not a value ever uses it.
            if (a->type == AT_notation)
                for (Char **v = a->allowed_values; v && *v; v++) {
                    NotationDefinition n = FindNotationN(dtd, *v, (int)std::strlen(*v));
                    if ((!n || n->tentative) &&
                        validity_error(p, "In allowed values for attribute %S of element %S, notation %S is not defined",
                                       a->name, e->name, *v) < 0)
                        return -1;
                }
        }
    }
    return 0;
}

// Must wait for the end of the body, because an IDREF may point to an ID that comes later. The
// outcome is read from the parser state, which undefined_id's reports may have changed.
int validate_final(Parser p) {
    MapHashLists1(PRIV(p)->id_table, undefined_id, p);
    return p->state == PS_error ? -1 : 0;
}
