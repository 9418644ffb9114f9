// Reading DTD subsets: element, attribute list, entity and notation
// declarations, conditional sections, and the PIs and comments found
// between declarations (handed to the declaration callback).
//
// Parameter entity references are expanded by pushing the entity as a new
// source; whitespace skipping inside declarations crosses their ends.
// Content models are read by parse_cp, which recurses once per nested
// group; the nesting depth is bounded so that hostile DTDs cannot exhaust
// the stack.
#include <cstdlib>
#include <cstring>

#include "xmldoc/parser/string16.h"
#include "xmldoc/parser/xmlparser_internal.h"
#include "xmldoc/std/memory.h"

namespace {

// Both limits bound recursion, not input size: parse_group calls itself once for each nested "(",
// and parse_conditional and parse_markup_declarations call each other once for each nested INCLUDE
// section. The tests use ">", so group depths 0 to 500 are accepted and 501 is an error.
enum { MaxGroupDepth = 500, MaxConditionalDepth = 500 };

// Counts the sources on the stack, innermost included. skip_dtd_whitespace compares the result
// with dtd_source_depth to tell the end of a parameter entity, which it pops, from the end of the
// DTD source itself, which it must leave in place.
int source_depth(Parser p) {
    int n = 0;
    for (InputSource s = p->source; s; s = s->parent) n++;
    return n;
}

// Compares the whole of the last name read, so "ID" does not match "IDREF" and the order of a
// keyword table does not matter. Letter case counts unless FoldCase is set.
bool name_is(Parser p, const char8 *keyword) {
    return FLAG(p, FoldCase) ? strcasecmp8(p->name, keyword) == 0 : std::strcmp(p->name, keyword) == 0;
}

// A keyword that must not run on into a name character.
int looking_at_keyword(Parser p, const char8 *keyword) {
    // The position is saved because looking_at consumes what it matches. With "ANYTHING" in the
    // input, "ANY" matches, the following "T" is a name character, and next goes back to the "A"
    // so that the caller can try something else or report the text.
    InputSource s = p->source;
    int start = s->next;
    if (!looking_at(p, keyword)) return 0;
    if (s->next < s->line_length && is_namechar((unsigned char)s->line[s->next])) {
        s->next = start;
        return 0;
    }
    return 1;
}

// A parameter entity reference or the end of a parameter entity also satisfies this, since
// skip_dtd_whitespace counts both. Returns 0 or a negative value, never the count, so callers can
// chain it through their r variable.
int require_dtd_whitespace(Parser p, const char8 *where) {
    int n = skip_dtd_whitespace(p, 1);
    if (n < 0) return -1;
    if (n == 0) return error(p, "Expected whitespace %s", where);
    return 0;
}

// The bit lives on the heap rather than in the parser's own xbit because a declaration callback
// may keep it. Zeroing the record leaves the string pointers null, so a bit whose body failed to
// parse can still go through FreeXBit.
XBit new_heap_bit(Parser p) {
    auto *b = static_cast<XBit>(salloc(sizeof(struct xbit)));
    if (!b) return nullptr;
    std::memset(b, 0, sizeof(*b));
    b->type = XBIT_none;
    long offset = 0;
    SourcePosition(p->source, &b->entity, &offset);
    b->byte_offset = offset;
    return b;
}

// Ownership passes to the callback, which has to release both the strings and the record. With no
// callback set, the same two steps happen here: FreeXBit deals with the contents and std::free
// with the record.
void hand_to_callback(Parser p, XBit b) {
    if (p->dtd_callback)
        p->dtd_callback(b, p->callback_arg);
    else {
        FreeXBit(b);
        std::free(b);
    }
}

}  // namespace

// Skips white space while expanding parameter entities, so p->source may be a different source
// afterwards and callers must fetch it again. The result is negative on error, otherwise a count
// in which each entity entered or left adds one; callers rely on zero meaning that nothing
// separated two tokens. in_declaration is 0 only between declarations, where the placement limits
// of the internal subset do not apply.
int skip_dtd_whitespace(Parser p, int in_declaration) {
    int count = 0;
    for (;;) {
        count += skip_whitespace(p);
        InputSource s = p->source;
        int c = get(s);
        if (c == XEOE) {
            // At the DTD's own level the end is put back, not popped, so that the caller reads
            // XEOE again and decides whether ending here is legal. Popping it would carry on
            // reading whatever source lies underneath.
            if (source_depth(p) <= PRIV(p)->dtd_source_depth) {
                unget(s);
                return count;
            }
            // Within a declaration of an internal subset a reference is refused while
            // external_pe_depth is 0, so a declaration that meets the end of a parameter entity
            // here started inside that entity. It may not run on into the text after the
            // reference.
            if (in_declaration && p->external_pe_depth == 1 && PRIV(p)->dtd_entity &&
                PRIV(p)->dtd_entity->type == ET_internal && !PRIV(p)->pe_sources.empty() &&
                PRIV(p)->pe_sources.back() == s)
                return error(p, "PE end not allowed here in internal subset");
            ParserPop(p);
            count++;
            continue;
        }
        // A "%" counts as a reference only when a name starts right after it. In "<!ENTITY % x"
        // the "%" is followed by a space, so it is put back below and parse_entity_decl finds it
        // as the mark of a parameter entity declaration.
        if (c == '%' && is_namestart(load_next_char(s))) {
            if (in_declaration && p->external_pe_depth == 0)
                return error(p, "PE ref not allowed here in internal subset");
            if (parse_name(p, "after % in parameter entity reference") < 0) return -1;
            if (expect(p, ';', "after parameter entity name") < 0) return -1;
            Entity e = FindEntityN(p->dtd, p->name, p->namelen, 1);
            if (!e) {
                int n = cut_name_length(p, p->name, p->namelen, 50);
                return error(p, "Undefined%s entity %.*S", " parameter", n, p->name);
            }
            // The loop goes on inside the pushed entity, so white space or further references at
            // its start are skipped in the same call, and an empty entity is entered and left at
            // once.
            if (push_entity(p, e, 1, "in dtd") < 0) return -1;
            count++;
            continue;
        }
        unget(s);
        return count;
    }
}

// ---------------------------------------------------------------- external ids

int parse_external_id(Parser p, int required, char8 **publicid, char8 **systemid, int preferred_public,
                      int in_dtd) {
    *publicid = *systemid = nullptr;
    // Inside the DTD the gaps between the parts may hold parameter entity references; elsewhere
    // only plain white space is accepted. Both variants report a missing gap themselves.
    auto ws = [&](const char8 *where) {
        return in_dtd ? require_dtd_whitespace(p, where) : require_whitespace(p, where);
    };
    if (looking_at_keyword(p, "SYSTEM")) {
        if (ws("after SYSTEM") < 0) return -1;
        return parse_string(p, "for system identifier", LIT_system, systemid);
    }
    if (looking_at_keyword(p, "PUBLIC")) {
        if (ws("after PUBLIC") < 0) return -1;
        // The public identifier is already stored in the caller's pointer if a later step fails,
        // so callers free both strings on failure as well as on success.
        if (parse_string(p, "for public identifier", LIT_public, publicid) < 0) return -1;
        int n = in_dtd ? skip_dtd_whitespace(p, 1) : skip_whitespace(p);
        if (n < 0) return -1;
        // The quote is only looked at, not consumed, since parse_string needs it. Without a quote
        // the identifier ends after its public part, which is an error only when
        // XmlSyntaxExternalIds is set and the caller did not pass preferred_public, as
        // parse_notation_decl does.
        int c = load_next_char(p->source);
        if (c == '"' || c == '\'') {
            if (n == 0) return error(p, "Expected whitespace after public identifier");
            return parse_string(p, "for system identifier", LIT_system, systemid);
        }
        if (FLAG(p, XmlSyntaxExternalIds) && !preferred_public) return error(p, "Missing or malformed external ID");
        return 0;
    }
    // With required 0 a missing identifier is no error: nothing has been consumed and both strings
    // stay null.
    if (required) return error(p, "Missing or malformed external ID");
    return 0;
}

// ---------------------------------------------------------------- content models

static ContentParticle new_cp(enum CPType type) {
    // Zeroing gives a particle with no children, no name and no repetition, so a half-built one
    // can be freed at any point.
    auto *cp = static_cast<ContentParticle>(salloc(sizeof(struct content_particle)));
    if (!cp) return nullptr;
    std::memset(cp, 0, sizeof(*cp));
    cp->type = type;
    return cp;
}

// Takes over child in either case: it is linked into the group on success and freed on failure.
// Callers must therefore not free it again after an error.
static int add_child(Parser p, ContentParticle group, ContentParticle child) {
    void *c = srealloc(group->children, sizeof(ContentParticle) * (group->nchildren + 1));
    if (!c) {
        FreeContentParticle(child);
        return error(p, "System error");
    }
    group->children = static_cast<ContentParticle *>(c);
    group->children[group->nchildren++] = child;
    return 0;
}

static ContentParticle name_cp(Parser p) {
    ContentParticle cp = new_cp(CP_name);
    if (!cp) return nullptr;
    cp->name = copy_chars(p->name, p->namelen);
    cp->element = FindElementN(p->dtd, p->name, p->namelen);
    // A content model may name an element before its declaration is read. The tentative definition
    // gives the particle something to point at, and parse_element_decl later fills in that same
    // record through RedefineElement, so the pointer stays valid.
    if (!cp->element) cp->element = TentativelyDefineElementN(p->dtd, p->name, p->namelen);
    if (!cp->name || !cp->element) {
        FreeContentParticle(cp);
        return nullptr;
    }
    return cp;
}

// The sign must follow the particle directly, so only the characters already in the current line
// are examined and no white space or entity end is crossed. In "(a *)" the "*" is not taken here,
// and parse_group then reports it as an unexpected character.
static void read_repetition(Parser p, ContentParticle cp) {
    InputSource s = p->source;
    if (s->next < s->line_length) {
        int c = (unsigned char)s->line[s->next];
        if (c == '?' || c == '*' || c == '+') {
            cp->repetition = c;
            s->next++;
        }
    }
}

// Mixed content after "(#PCDATA".
static int parse_mixed(Parser p, ContentParticle group) {
    // Names already listed are marked on their element definitions.
    static unsigned long last_stamp = 0;
    // Each call gets a new number, so marks left by earlier declarations never match and need no
    // clearing. For "(#PCDATA|a|b|a)*" with stamp 7, a and b are marked 7, and the second a is
    // found already carrying 7, without comparing it against the list.
    unsigned long stamp = ++last_stamp;
    ContentParticle pc = new_cp(CP_pcdata);
    if (!pc) return error(p, "System error");
    if (add_child(p, group, pc) < 0) return -1;
    group->type = CP_choice;
    for (;;) {
        if (skip_dtd_whitespace(p, 1) < 0) return -1;
        int c = get(p->source);
        if (c == ')') break;
        if (c != '|') {
            unget(p->source);
            return error(p, "Malformed mixed content declaration");
        }
        if (skip_dtd_whitespace(p, 1) < 0) return -1;
        if (looking_at(p, "#PCDATA")) return error(p, "Misplaced #PCDATA in content declaration");
        if (parse_name(p, "in content declaration") < 0) return -1;
        ContentParticle cp = name_cp(p);
        if (cp && cp->element->tag_stamp == stamp) {
            FreeContentParticle(cp);
            // The particle is not in the group yet, so it is freed here by itself. The message can
            // still use the name because p->name is a separate copy.
            return error(p, "Type %S appears more than once in mixed content declaration", p->name);
        }
        if (cp) cp->element->tag_stamp = stamp;
        if (!cp) return error(p, "System error");
        if (add_child(p, group, cp) < 0) return -1;
    }
    // The "*" has to come straight after the ")". It is optional for "(#PCDATA)", which has one
    // child, and required as soon as a name is listed: "(#PCDATA|a)" has two children and fails
    // without it.
    InputSource s = p->source;
    if (s->next < s->line_length && s->line[s->next] == '*') {
        s->next++;
        group->repetition = '*';
    } else if (group->nchildren > 1)
        return error(p, "Malformed mixed content declaration");
    return 0;
}

// A group after its "(": the result is owned by the caller even on failure.
static int parse_group(Parser p, ContentParticle group, int depth) {
    if (depth > MaxGroupDepth) return error(p, "Content model nested more than %d deep", MaxGroupDepth);
    if (skip_dtd_whitespace(p, 1) < 0) return -1;
    if (looking_at(p, "#PCDATA")) {
        // Only the outermost group may be mixed, so "((#PCDATA))" is refused at depth 1.
        if (depth > 0) return error(p, "Misplaced #PCDATA in content declaration");
        return parse_mixed(p, group);
    }
    // Each level has its own separator, zero until the first "|" or "," is seen. Thus "(a,(b|c))"
    // is accepted, because the inner group chooses for itself, while "(a,b|c)" fails at the "|".
    int separator = 0;
    for (;;) {
        ContentParticle cp;
        if (looking_at(p, "(")) {
            cp = new_cp(CP_seq);
            if (!cp) return error(p, "System error");
            // The new group is attached to its parent before its contents are read. If anything
            // inside fails, freeing the top particle in parse_cp then releases the whole partial
            // tree.
            if (add_child(p, group, cp) < 0) return -1;
            if (parse_group(p, cp, depth + 1) < 0) return -1;
        } else {
            if (looking_at(p, "#PCDATA")) return error(p, "Misplaced #PCDATA in content declaration");
            if (parse_name(p, "in content declaration") < 0) return -1;
            cp = name_cp(p);
            if (!cp) return error(p, "System error");
            if (add_child(p, group, cp) < 0) return -1;
        }
        read_repetition(p, cp);
        if (skip_dtd_whitespace(p, 1) < 0) return -1;
        int c = get(p->source);
        if (c == ')') break;
        if (c == '|' || c == ',') {
            if (separator && separator != c) return error(p, "Content particle contains both | and ,");
            separator = c;
            if (skip_dtd_whitespace(p, 1) < 0) return -1;
            continue;
        }
        unget(p->source);
        return error(p, "Expected | or , or ) in content declaration, got %s", escape(c));
    }
    // A group with a single particle never sets a separator and so becomes a sequence of one.
    group->type = separator == '|' ? CP_choice : CP_seq;
    return 0;
}

// Expects the opening "(" to have been consumed. The model is stored in *result only on success,
// and the caller then owns it; on failure the partial tree is freed here and *result is left
// alone.
int parse_cp(Parser p, ContentParticle *result, int depth) {
    ContentParticle top = new_cp(CP_seq);
    if (!top) return error(p, "System error");
    int r = parse_group(p, top, depth);
    if (r < 0) {
        FreeContentParticle(top);
        return -1;
    }
    // parse_mixed has already read the "*" of a mixed model, so looking again would wrongly accept
    // a second sign, as in "(#PCDATA|a)*+".
    if (!(top->nchildren > 0 && top->children[0]->type == CP_pcdata)) read_repetition(p, top);
    *result = top;
    return 0;
}

int check_content_decl(Parser p, ContentParticle cp) {
    // Mixed models are (#PCDATA | a | b)* or (#PCDATA); #PCDATA nowhere else.
    if (cp->type == CP_choice && cp->nchildren > 0 && cp->children[0]->type == CP_pcdata) {
        if (cp->nchildren > 1 && cp->repetition != '*') return error(p, "Malformed mixed content declaration");
        for (int i = 1; i < cp->nchildren; i++)
            if (cp->children[i]->type != CP_name) return error(p, "Malformed mixed content declaration");
        return 0;
    }
    // Reached for models that are not mixed. Particles without children are names and need no
    // further check; groups are checked recursively, to a depth already bounded by parse_group.
    for (int i = 0; i < cp->nchildren; i++) {
        if (cp->children[i]->type == CP_pcdata) return error(p, "Misplaced #PCDATA in content declaration");
        if (cp->children[i]->nchildren && check_content_decl(p, cp->children[i]) < 0) return -1;
    }
    return 0;
}

// ---------------------------------------------------------------- declarations

static int parse_element_decl(Parser p) {
    if (require_dtd_whitespace(p, "after ELEMENT") < 0) return -1;
    if (parse_name(p, "for name in element declaration") < 0) return -1;
    // p->name holds only the last name read and is overwritten by each name in the content model,
    // so the element's own name has to be copied first.
    Char *name = copy_chars(p->name, p->namelen);
    int namelen = p->namelen;
    if (!name) return error(p, "System error");
    ContentParticle cp = nullptr;
    enum ContentType type = CT_any;
    int r = require_dtd_whitespace(p, "after name in element declaration");
    if (r == 0) {
        if (looking_at_keyword(p, "EMPTY"))
            type = CT_empty;
        else if (looking_at_keyword(p, "ANY"))
            type = CT_any;
        else if (looking_at(p, "(")) {
            r = parse_cp(p, &cp, 0);
            if (r == 0) r = check_content_decl(p, cp);
            if (r == 0)
                type = cp->nchildren > 0 && cp->children[0]->type == CP_pcdata ? CT_mixed : CT_element;
        } else
            r = error(p, "Expected \"EMPTY\", \"ANY\", or \"(\" after name in element declaration");
    }
    if (r == 0 && skip_dtd_whitespace(p, 1) < 0) r = -1;
    if (r == 0) r = expect(p, '>', "at end of element declaration");
    // The definition is entered only once the closing ">" has been read, so a malformed
    // declaration cannot leave a declared element behind. Names it mentioned may still remain as
    // tentative definitions.
    if (r == 0) {
        ElementDefinition e = FindElementN(p->dtd, name, namelen);
        // The first declaration stays in force and the new model is dropped. An element known only
        // from a content model or an attribute list has declared unset and takes the other branch,
        // which completes it.
        if (e && e->declared) {
            if (FLAG(p, ValidateDocument))
                r = validity_error(p, "Element %S declared more than once", name);
            else if (FLAG(p, WarnRedeclarations))
                r = warn(p, "Ignoring redeclaration of element %S", name);
            FreeContentParticle(cp);
        } else {
            Char *text = cp ? stringify_cp(cp) : nullptr;
            if (e)
                e = RedefineElement(e, type, text, cp);
            else
                e = DefineElementN(p->dtd, name, namelen, type, text, cp);
            // Only a failed definition leaves the text and the model to be freed here; after
            // success they belong to the element definition.
            if (!e) {
                std::free(text);
                FreeContentParticle(cp);
                r = error(p, "System error");
            }
        }
    } else
        FreeContentParticle(cp);
    std::free(name);
    return r;
}

// Builds one block holding a null-terminated pointer array followed by the strings, so a single
// free releases it all. For "a" and "bc" with 8-byte pointers that is 3 * 8 + 2 + 3 = 29 bytes.
// The strings in values are copied and remain the caller's.
static Char **make_allowed_values(Parser p, std::vector<Char *> &values) {
    std::size_t bytes = sizeof(Char *) * (values.size() + 1);
    for (Char *v : values) bytes += std::strlen(v) + 1;
    Char **list = static_cast<Char **>(salloc(bytes));
    if (!list) {
        error(p, "System error");
        return nullptr;
    }
    Char *text = reinterpret_cast<Char *>(list + values.size() + 1);
    for (std::size_t i = 0; i < values.size(); i++) {
        std::size_t n = std::strlen(values[i]) + 1;
        std::memcpy(text, values[i], n);
        list[i] = text;
        text += n;
    }
    list[values.size()] = nullptr;
    return list;
}

// "(" a | b | c ")" of names or name tokens.
static int parse_value_list(Parser p, int names, std::vector<Char *> &values) {
    if (expect(p, '(', "at start of allowed value list") < 0) return -1;
    for (;;) {
        if (skip_dtd_whitespace(p, 1) < 0) return -1;
        // NOTATION lists hold names, while enumerations hold name tokens, which may also start
        // with a digit, as in "(1|2)".
        if ((names ? parse_name(p, "in allowed value list") : parse_nmtoken(p, "in allowed value list")) < 0)
            return -1;
        Char *v = copy_chars(p->name, p->namelen);
        if (!v) return error(p, "System error");
        // Strings collected before an error stay in the vector; parse_attribute_definition frees
        // them on its common exit path.
        values.push_back(v);
        if (skip_dtd_whitespace(p, 1) < 0) return -1;
        int c = get(p->source);
        if (c == ')') return 0;
        if (c != '|') {
            unget(p->source);
            return error(p, "Expected | or ) in allowed value list, but got %s", escape(c));
        }
    }
}

static int parse_attribute_definition(Parser p, ElementDefinition e) {
    if (parse_name(p, "for attribute name in attlist declaration") < 0) return -1;
    Char *name = copy_chars(p->name, p->namelen);
    int namelen = p->namelen;
    if (!name) return error(p, "System error");
    std::vector<Char *> values;
    Char *default_value = nullptr;
    enum AttributeType type = AT_cdata;
    enum DefaultType default_type = DT_none;
    int r = require_dtd_whitespace(p, "after attribute name in attlist declaration");
    if (r == 0) {
        // An enumeration has no keyword and is recognised by its "(", which is left in place for
        // parse_value_list to consume.
        if (load_next_char(p->source) == '(') {
            type = AT_enumeration;
            r = parse_value_list(p, 0, values);
        } else if (parse_name(p, "for attribute type in attlist declaration") < 0)
            r = -1;
        else {
            static const struct {
                const char8 *name;
                enum AttributeType type;
            } types[] = {{"CDATA", AT_cdata},       {"IDREFS", AT_idrefs},     {"IDREF", AT_idref},
                         {"ID", AT_id},             {"ENTITIES", AT_entities}, {"ENTITY", AT_entity},
                         {"NMTOKENS", AT_nmtokens}, {"NMTOKEN", AT_nmtoken},   {"NOTATION", AT_notation}};
            bool found = false;
            for (auto &t : types)
                if (name_is(p, t.name)) {
                    type = t.type;
                    found = true;
                    break;
                }
            if (!found)
                r = error(p, "Expected attribute type in attlist declaration, but got %S", p->name);
            else if (type == AT_notation) {
                r = require_dtd_whitespace(p, "after NOTATION in attlist declaration");
                if (r == 0) r = parse_value_list(p, 1, values);
            }
        }
    }
    if (r == 0) r = require_dtd_whitespace(p, "after attribute type in attlist declaration");
    if (r == 0) {
        // The default value must be read according to the attribute's type, but the real
        // definition does not exist until the value is known. This temporary record carries the
        // type and is zero otherwise.
        struct attribute_definition shape;
        std::memset(&shape, 0, sizeof(shape));
        shape.type = type;
        if (looking_at(p, "#REQUIRED"))
            default_type = DT_required;
        else if (looking_at(p, "#IMPLIED"))
            default_type = DT_implied;
        else if (looking_at(p, "#FIXED")) {
            default_type = DT_fixed;
            r = require_dtd_whitespace(p, "after #FIXED in attlist declaration");
            if (r == 0) r = parse_attribute_value(p, &shape, &default_value);
        } else {
            int c = load_next_char(p->source);
            if (c == '"' || c == '\'')
                r = parse_attribute_value(p, &shape, &default_value);
            else
                r = error(p, "Expected quoted string %s, but got %s", "for attribute default value", escape(c));
        }
    }
    if (r == 0) {
        // The first declaration of an attribute is binding. A later one is still parsed in full,
        // so its syntax is checked, and then its default value is thrown away.
        AttributeDefinition a = FindAttributeN(e, name, namelen);
        if (a) {
            if (FLAG(p, WarnRedeclarations)) r = warn(p, "Ignoring redeclaration of attribute %S", name);
            std::free(default_value);
        } else {
            Char **allowed = values.empty() ? nullptr : make_allowed_values(p, values);
            if (!values.empty() && !allowed) r = -1;
            if (r == 0) a = DefineAttributeN(e, name, namelen, type, allowed, default_type, default_value);
            if (r == 0 && !a) {
                std::free(allowed);
                std::free(default_value);
                r = error(p, "System error");
            }
            if (a) {
                a->declared = 1;
                bool validate = FLAG(p, ValidateDocument);
                if (type == AT_id) {
                    // The first ID attribute stays recorded for the element. A second one is still
                    // defined as an attribute, but is reported only when validating.
                    if (e->id_attribute && e->id_attribute != a) {
                        if (validate)
                            r = validity_error(p, "ID attribute %S declared for element %S which already had one (%S)",
                                               a->name, e->name, e->id_attribute->name);
                    } else
                        e->id_attribute = a;
                    // A fixed or plain default would give every element of this type the same ID,
                    // so #IMPLIED and #REQUIRED are the only defaults accepted when validating.
                    if (r == 0 && validate && default_type != DT_implied && default_type != DT_required)
                        r = validity_error(p, "ID attribute %S must have declared default of #IMPLIED or #REQUIRED, not %s",
                                           a->name, DefaultTypeName[default_type]);
                }
                if (r == 0 && type == AT_notation) {
                    if (e->notation_attribute && e->notation_attribute != a) {
                        if (validate)
                            r = validity_error(p,
                                               "NOTATION attribute %S declared for element %S which already had one (%S)",
                                               a->name, e->name, e->notation_attribute->name);
                    } else
                        e->notation_attribute = a;
                }
                if (r == 0 && std::strcmp(a->name, "xml:space") == 0) {
                    // Recorded even when the declaration turns out to be invalid, because the
                    // check below only leads to a report, and only when validating.
                    // "(default|preserve)" and "(preserve)" pass; "(default|keep)" fails at
                    // "keep", and so does any type other than an enumeration.
                    e->xml_space_attribute = a;
                    bool ok = type == AT_enumeration && a->allowed_values;
                    for (Char **v = a->allowed_values; ok && v && *v; v++)
                        ok = std::strcmp(*v, "default") == 0 || std::strcmp(*v, "preserve") == 0;
                    if (!ok && validate) r = validity_error(p, "Invalid declaration of xml:space attribute");
                }
            }
        }
    } else
        std::free(default_value);
    // Needed on success too, since make_allowed_values put copies into the definition.
    for (Char *v : values) std::free(v);
    std::free(name);
    return r;
}

// The element need not be declared yet: a tentative definition collects the attributes until its
// ELEMENT declaration arrives. The ">" is tested before the white space count, so "<!ATTLIST a>"
// with no attributes is accepted, while two definitions run together are an error.
static int parse_attlist_decl(Parser p) {
    if (require_dtd_whitespace(p, "after ATTLIST") < 0) return -1;
    if (parse_name(p, "for element name in attlist declaration") < 0) return -1;
    ElementDefinition e = FindElementN(p->dtd, p->name, p->namelen);
    if (!e) e = TentativelyDefineElementN(p->dtd, p->name, p->namelen);
    if (!e) return error(p, "System error");
    for (;;) {
        int ws = skip_dtd_whitespace(p, 1);
        if (ws < 0) return -1;
        if (looking_at(p, ">")) return 0;
        if (ws == 0) {
            int c = load_next_char(p->source);
            return error(p, "Expected whitespace or > in attlist declaration, but got %s", escape(c));
        }
        if (parse_attribute_definition(p, e) < 0) return -1;
    }
}

static int parse_entity_decl(Parser p) {
    if (require_dtd_whitespace(p, "after ENTITY") < 0) return -1;
    int parameter = 0;
    if (load_next_char(p->source) == '%') {
        get(p->source);
        if (require_dtd_whitespace(p, "after % in entity declaration") < 0) return -1;
        parameter = 1;
    }
    if (parse_name(p, "for name in entity declaration") < 0) return -1;
    Char *name = copy_chars(p->name, p->namelen);
    int namelen = p->namelen;
    if (!name) return error(p, "System error");
    Char *value = nullptr;
    char8 *publicid = nullptr, *systemid = nullptr;
    NotationDefinition notation = nullptr;
    Entity parent = p->source->entity;
    int line = -1, charnum = 0;
    int r = 0;
    if (FLAG(p, ProcessNamespaces) && std::strchr(name, ':')) r = error(p, "Entity name %S contains colon", name);
    if (r == 0) r = require_dtd_whitespace(p, "after name in entity declaration");
    if (r == 0) {
        // Read again because skipping the white space may have entered or left a parameter entity.
        // The parent has to be the entity in which the value or external identifier actually
        // starts.
        parent = p->source->entity;
        int c = load_next_char(p->source);
        if (c == '"' || c == '\'') {
            // The position of the opening quote is recorded before parse_string moves past it.
            // When SourceLineAndChar does not return 1, line goes back to -1 in place of a
            // position.
            if (SourceLineAndChar(p->source, &line, &charnum) != 1) line = -1;
            r = parse_string(p, "in entity declaration", LIT_entity, &value);
        } else {
            r = parse_external_id(p, 1, &publicid, &systemid, 0, 1);
            if (r == 0) {
                int ws = skip_dtd_whitespace(p, 1);
                if (ws < 0)
                    r = -1;
                else if (looking_at_keyword(p, "NDATA")) {
                    if (ws == 0)
                        r = error(p, "Whitespace missing before NDATA");
                    else if (parameter)
                        r = error(p, "NDATA not allowed for parameter entity");
                    if (r == 0) r = require_dtd_whitespace(p, "after NDATA");
                    if (r == 0 && parse_name(p, "for notation name in entity declaration") < 0) r = -1;
                    if (r == 0) {
                        notation = FindNotationN(p->dtd, p->name, p->namelen);
                        // A notation may be declared after the entity that uses it;
                        // parse_notation_decl completes the tentative record later.
                        if (!notation) notation = TentativelyDefineNotationN(p->dtd, p->name, p->namelen);
                        if (!notation) r = error(p, "System error");
                    }
                }
            }
        }
    }
    if (r == 0 && skip_dtd_whitespace(p, 1) < 0) r = -1;
    if (r == 0) r = expect(p, '>', "at end of entity declaration");
    if (r == 0) {
        // Only general entities are compared, so a parameter entity may share a predefined name.
        // The predefined entity stays in force in either case: a declaration with identical text
        // passes silently, and any other gets a warning.
        Entity predefined = nullptr;
        if (!parameter && p->dtd->predefined_entities)
            for (Entity e = p->dtd->predefined_entities; e; e = e->next)
                if ((int)std::strlen(e->name) == namelen && std::memcmp(e->name, name, namelen) == 0) predefined = e;
        if (predefined) {
            bool same = value && std::strcmp(value, predefined->text) == 0;
            if (!same) r = warn(p, "Non-standard declaration of predefined entity %S (ignored)", name);
        } else if (FindDeclaredEntityN(p->dtd, name, namelen, parameter)) {
            if (FLAG(p, WarnRedeclarations))
                r = warn(p, "Ignoring redefinition of%s entity %S", parameter ? " parameter" : "", name);
        } else {
            Entity e = value ? NewInternalEntityN(name, namelen, value, parent, line, charnum, 0)
                             : NewExternalEntityN(name, namelen, publicid, systemid, notation, parent);
            if (!e || !DefineEntity(p->dtd, e, parameter)) {
                FreeEntity(e);
                r = error(p, "System error");
            }
        }
    }
    // All of these are freed after success as well, so the entity must not hold on to the pointers
    // it was built from.
    std::free(name);
    std::free(value);
    std::free(publicid);
    std::free(systemid);
    return r;
}

static int parse_notation_decl(Parser p) {
    if (require_dtd_whitespace(p, "after NOTATION") < 0) return -1;
    if (parse_name(p, "for name in notation declaration") < 0) return -1;
    Char *name = copy_chars(p->name, p->namelen);
    int namelen = p->namelen;
    if (!name) return error(p, "System error");
    char8 *publicid = nullptr, *systemid = nullptr;
    int r = 0;
    if (FLAG(p, ProcessNamespaces) && std::strchr(name, ':')) r = error(p, "Notation name %S contains colon", name);
    if (r == 0) r = require_dtd_whitespace(p, "after name in notation declaration");
    // Passing 1 for preferred_public lets a notation have a public identifier alone, which an
    // entity declaration may not have under XmlSyntaxExternalIds.
    if (r == 0) r = parse_external_id(p, 1, &publicid, &systemid, 1, 1);
    if (r == 0 && skip_dtd_whitespace(p, 1) < 0) r = -1;
    if (r == 0) r = expect(p, '>', "at end of notation declaration");
    if (r == 0) {
        NotationDefinition n = FindNotationN(p->dtd, name, namelen);
        // A tentative record, made by an entity's NDATA, is completed in place so that the
        // entity's pointer to it remains good. A notation already declared keeps its first
        // identifiers.
        if (n && !n->tentative) {
            if (FLAG(p, WarnRedeclarations)) r = warn(p, "Ignoring redefinition of notation %S", name);
        } else if (n) {
            if (!RedefineNotation(n, publicid, systemid)) r = error(p, "System error");
        } else if (!DefineNotationN(p->dtd, name, namelen, publicid, systemid))
            r = error(p, "System error");
    }
    std::free(name);
    std::free(publicid);
    std::free(systemid);
    return r;
}

// Starts after the "[" of the ignored section. Nested openings and closings are counted in a loop
// without recursion, so depth here needs no limit. Declarations, quotes and parameter entity
// references mean nothing inside; only the section marks and the legality of characters matter.
static int skip_ignored_section(Parser p) {
    int depth = 1;
    for (;;) {
        InputSource s = p->source;
        int c = get(s);
        if (c == XEOE) return error(p, "EOE in ignored conditional section");
        // get has consumed the "<", so next stands on the "!" and next + 1 on the "[". Adding 2
        // moves past both. For "]]]>" the first "]" fails the test for ">", is skipped as ordinary
        // text, and the second one closes the section.
        if (c == '<' && peek_next_char(s) == '!' && s->next + 1 < s->line_length && s->line[s->next + 1] == '[') {
            s->next += 2;
            depth++;
        } else if (c == ']' && peek_next_char(s) == ']' && s->next + 1 < s->line_length &&
                   s->line[s->next + 1] == '>') {
            s->next += 2;
            if (--depth == 0) return 0;
        } else if (c >= 0x80 && checks_utf8(p)) {
            if (take_utf8_char(p, s, "in ignored conditional section", false) < 0) return -1;
        } else if (!(char_class(c) & xml_legal))
            return error(p, "Illegal character %s in ignored conditional section", escape(c));
    }
}

static int parse_conditional(Parser p) {
    if (p->external_pe_depth == 0) return error(p, "Conditional section not allowed in internal subset");
    // The keyword may come from a parameter entity, since this skip expands references:
    // "<![%draft;[" works when draft holds INCLUDE or IGNORE.
    if (skip_dtd_whitespace(p, 1) < 0) return -1;
    if (looking_at_keyword(p, "INCLUDE")) {
        if (skip_dtd_whitespace(p, 1) < 0) return -1;
        if (expect(p, '[', "after INCLUDE") < 0) return -1;
        if (++PRIV(p)->conditional_depth > MaxConditionalDepth)
            return error(p, "Conditional sections nested more than %d deep", MaxConditionalDepth);
        // The nested call reads declarations up to and including "]]>", so the caller resumes
        // directly after the section.
        int r = parse_markup_declarations(p, 1);
        PRIV(p)->conditional_depth--;
        return r;
    }
    if (looking_at_keyword(p, "IGNORE")) {
        if (skip_dtd_whitespace(p, 1) < 0) return -1;
        if (expect(p, '[', "after IGNORE") < 0) return -1;
        return skip_ignored_section(p);
    }
    return error(p, "INCLUDE or IGNORE required in conditional section");
}

// Reads declarations until the DTD source ends, or with in_conditional until "]]>". The end of the
// source is success in the first case, with XEOE put back for the caller, and an error in the
// second because the section is still open.
int parse_markup_declarations(Parser p, int in_conditional) {
    for (;;) {
        if (p->state == PS_error) return -1;
        // Passing 0 allows parameter entity references between declarations even in an internal
        // subset, where they are refused inside a declaration.
        if (skip_dtd_whitespace(p, 0) < 0) return -1;
        InputSource s = p->source;
        int c = get(s);
        if (c == XEOE) {
            unget(s);
            if (in_conditional) return error(p, "EOF in conditional section");
            return 0;
        }
        if (c == ']' && in_conditional) {
            // The first "]" has been consumed by get, so only "]>" is left to match.
            if (!looking_at(p, "]>")) return error(p, "]> required after ] in conditional section");
            return 0;
        }
        if (c != '<') {
            unget(s);
            return error(p, "Expected \"<\" in dtd, but got %s", escape(c));
        }
        int r;
        // Keyword matching keeps "<!ELEMENTS" from being taken for "<!ELEMENT". The marks tested
        // further down end in punctuation and may be followed directly by a name character, so
        // they use plain looking_at.
        if (looking_at_keyword(p, "!ELEMENT"))
            r = parse_element_decl(p);
        else if (looking_at_keyword(p, "!ATTLIST"))
            r = parse_attlist_decl(p);
        else if (looking_at_keyword(p, "!ENTITY"))
            r = parse_entity_decl(p);
        else if (looking_at_keyword(p, "!NOTATION"))
            r = parse_notation_decl(p);
        else if (looking_at(p, "!["))
            r = parse_conditional(p);
        else if (looking_at(p, "!--")) {
            XBit b = new_heap_bit(p);
            if (!b) return error(p, "System error");
            // The comment is read into the parser's text buffer, then moved to the heap bit.
            r = parse_comment_body(p, b);
            // Without DeliverComments the comment is still parsed in full, because its syntax has
            // to be checked and its end found, and is then dropped. Processing instructions have
            // no such flag and always go to hand_to_callback once parsed.
            if (r == 0 && FLAG(p, DeliverComments))
                hand_to_callback(p, b);
            else {
                FreeXBit(b);
                std::free(b);
            }
        } else if (looking_at(p, "?")) {
            XBit b = new_heap_bit(p);
            if (!b) return error(p, "System error");
            r = parse_pi_body(p, b);
            if (r == 0)
                hand_to_callback(p, b);
            else {
                FreeXBit(b);
                std::free(b);
            }
        } else
            r = error(p, "Syntax error after < in dtd");
        if (r < 0) return -1;
    }
}
