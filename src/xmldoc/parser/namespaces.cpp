// The namespace universe: namespaces by URI, their element definitions and
// attribute definitions.  Plain growable arrays, searched linearly until
// they hold 16 entries and through a name index from then on; the parser
// caches results on its DTD definitions, so these searches are rare.
#include "xmldoc/parser/namespaces.h"

#include <cstdlib>
#include <cstring>
#include <string_view>
#include <unordered_map>

#include "xmldoc/parser/string16.h"
#include "xmldoc/parser/xmlparser_internal.h"
#include "xmldoc/std/memory.h"

// Keeps namespaces, elements and attributes in one ownership tree, so freeing the universe frees
// everything registered below it. A Find call searches the owner's table through find_in; on a
// miss with create set it allocates a record, copies the name, appends the record and then brings
// the name index up to date with index_last. The index keys are views of the names held by the
// records, so a record and its name must stay unchanged for as long as they are registered. The
// number given to a record is its position in the owner's array, which holds because nothing here
// removes or reorders entries.
const char8 *const xml_namespace_uri = "http://www.w3.org/XML/1998/namespace";

namespace {

// Appends to a growable array of pointers; 0 on allocation failure.
template <typename T>
int append(T **&array, int &count, int &alloc, T *item) {
    // The count moves only after room has been made, so a failed append leaves it unchanged and
    // the caller still owns the item and must free it.
    if (!make_room(array, count, alloc, 8)) return 0;
    array[count++] = item;
    return 1;
}

using NameIndex = std::unordered_map<std::string_view, void *>;
// The append that brings a table to 16 entries builds its index; tables of up to 15 entries are
// scanned.
enum { IndexedEntries = 16 };

// Finds a name in an array (through its index when it has one).
template <typename T, typename Key>
T *find_in(T **array, int count, void *index, const char8 *name, Key key) {
    // Once an index exists a miss in it is final and no scan follows, so an append that skipped
    // index_last would leave the new entry unfindable.
    if (index) {
        auto *map = static_cast<NameIndex *>(index);
        auto it = map->find(std::string_view(name));
        return it == map->end() ? nullptr : static_cast<T *>(it->second);
    }
    // The scan returns the earliest entry of that name, which is also the one the index keeps when
    // a name was defined twice.
    for (int i = 0; i < count; i++)
        if (std::strcmp(key(array[i]), name) == 0) return array[i];
    return nullptr;
}

// Keeps the index up to date after an append (built at the threshold).
template <typename T, typename Key>
void index_last(T **array, int count, void *&index, Key key) {
    // An allocation failure here must not lose the entry, which is already in the array. The index
    // is dropped instead, searches go back to scanning, and the next append tries to build it
    // again.
    try {
        if (!index && count >= IndexedEntries) {
            auto *map = new NameIndex();
            // Stored before the map is filled, so that the handler below can free it if an
            // insertion throws.
            index = map;
            // Stops before the last entry, which the common line below adds: at 16 entries the
            // loop inserts 0 to 14 and that line inserts 15.
            for (int i = 0; i < count - 1; i++) map->emplace(std::string_view(key(array[i])), array[i]);
        }
        if (index) static_cast<NameIndex *>(index)->emplace(std::string_view(key(array[count - 1])), array[count - 1]);
    } catch (...) {
        delete static_cast<NameIndex *>(index);
        index = nullptr;
    }
}

template <typename T>
T *next_of(T **array, int count, T *previous) {
    // A null previous starts the walk. The last entry, or one that is not in the array, ends it
    // with null; since the position is searched again at each step, a full walk takes quadratic
    // time.
    if (!previous) return count > 0 ? array[0] : nullptr;
    for (int i = 0; i + 1 < count; i++)
        if (array[i] == previous) return array[i + 1];
    return nullptr;
}

}  // namespace

int init_namespaces(void) { return 0; }

NamespaceUniverse NewNamespaceUniverse(void) {
    auto *u = static_cast<NamespaceUniverse>(salloc(sizeof(struct namespace_universe)));
    if (!u) return nullptr;
    u->nnamespaces = u->nsalloc = 0;
    u->namespaces = nullptr;
    u->index = nullptr;
    return u;
}

// The namespaces go first, so the index briefly holds views of freed names; destroying a view does
// not read its text.
void FreeNamespaceUniverse(NamespaceUniverse universe) {
    if (!universe) return;
    for (int i = 0; i < universe->nnamespaces; i++) FreeNamespace(universe->namespaces[i]);
    std::free(universe->namespaces);
    delete static_cast<NameIndex *>(universe->index);
    std::free(universe);
}

// With create unset, null means the URI is not known; with create set, null means an allocation
// failed.
Namespace FindNamespace(NamespaceUniverse universe, const char8 *uri, int create) {
    auto uri_of = [](Namespace n) { return n->nsname; };
    Namespace found = find_in(universe->namespaces, universe->nnamespaces, universe->index, uri, uri_of);
    if (found || !create) return found;
    auto *ns = static_cast<Namespace>(salloc(sizeof(struct ns_namespace)));
    if (!ns) return nullptr;
    // Zeroing gives the namespace empty tables without indexes, the state append and index_last
    // start from.
    std::memset(ns, 0, sizeof(*ns));
    ns->universe = universe;
    ns->nsname = strdup8(uri);
    // Taken before the append raises the count, so the number equals the array position.
    ns->nsnum = universe->nnamespaces;
    if (!ns->nsname || !append(universe->namespaces, universe->nnamespaces, universe->nsalloc, ns)) {
        std::free(ns->nsname);
        std::free(ns);
        return nullptr;
    }
    index_last(universe->namespaces, universe->nnamespaces, universe->index, uri_of);
    return ns;
}

Namespace NextNamespace(NamespaceUniverse universe, Namespace previous) {
    return next_of(universe->namespaces, universe->nnamespaces, previous);
}

// Does not take the namespace out of its universe's array or index. One that is still registered
// must be freed through FreeNamespaceUniverse, or it would be freed twice.
void FreeNamespace(Namespace ns) {
    if (!ns) return;
    for (int i = 0; i < ns->nelements; i++) FreeNSElementDefinition(ns->elements[i]);
    for (int i = 0; i < ns->nattributes; i++) FreeNSAttributeDefinition(ns->attributes[i]);
    std::free(ns->elements);
    std::free(ns->attributes);
    delete static_cast<NameIndex *>(ns->element_index);
    delete static_cast<NameIndex *>(ns->attribute_index);
    std::free(ns->nsname);
    std::free(ns);
}

// Adds a definition without looking for an existing one of that name; FindNSElementDefinition with
// create set is the way to keep names unique.
NSElementDefinition DefineNSElement(Namespace ns, const Char *name) {
    auto *e = static_cast<NSElementDefinition>(salloc(sizeof(struct ns_element_definition)));
    if (!e) return nullptr;
    std::memset(e, 0, sizeof(*e));
    e->ns = ns;
    e->name = strdup8(name);
    e->eltnum = ns->nelements;
    if (!e->name || !append(ns->elements, ns->nelements, ns->eltalloc, e)) {
        std::free(e->name);
        std::free(e);
        return nullptr;
    }
    index_last(ns->elements, ns->nelements, ns->element_index, [](NSElementDefinition x) { return x->name; });
    return e;
}

NSElementDefinition FindNSElementDefinition(Namespace ns, const Char *name, int create) {
    NSElementDefinition e = find_in(ns->elements, ns->nelements, ns->element_index, name,
                                    [](NSElementDefinition x) { return x->name; });
    return e || !create ? e : DefineNSElement(ns, name);
}

NSElementDefinition NextNSElementDefinition(Namespace ns, NSElementDefinition previous) {
    return next_of(ns->elements, ns->nelements, previous);
}

void FreeNSElementDefinition(NSElementDefinition e) {
    if (!e) return;
    for (int i = 0; i < e->nattributes; i++) FreeNSAttributeDefinition(e->attributes[i]);
    std::free(e->attributes);
    delete static_cast<NameIndex *>(e->attribute_index);
    std::free(e->name);
    std::free(e);
}

namespace {

// The array, count, capacity and index are references to the owner's fields, so the same code
// fills a namespace's global table and an element's own table. The element is null for a global
// attribute.
NSAttributeDefinition new_attribute(Namespace ns, NSElementDefinition element, const Char *name,
                                    NSAttributeDefinition *&array, int &count, int &alloc, void *&index) {
    auto *a = static_cast<NSAttributeDefinition>(salloc(sizeof(struct ns_attribute_definition)));
    if (!a) return nullptr;
    a->ns = ns;
    a->element = element;
    a->name = strdup8(name);
    a->attrnum = count;
    // This record is not cleared as a whole after allocation, so a field added to the struct needs
    // its own assignment here.
    a->tag_stamp = 0;
    if (!a->name || !append(array, count, alloc, a)) {
        std::free(a->name);
        std::free(a);
        return nullptr;
    }
    index_last(array, count, index, [](NSAttributeDefinition x) { return x->name; });
    return a;
}

}  // namespace

NSAttributeDefinition DefineNSGlobalAttribute(Namespace ns, const Char *name) {
    return new_attribute(ns, nullptr, name, ns->attributes, ns->nattributes, ns->attralloc, ns->attribute_index);
}

NSAttributeDefinition FindNSGlobalAttributeDefinition(Namespace ns, const Char *name, int create) {
    NSAttributeDefinition a = find_in(ns->attributes, ns->nattributes, ns->attribute_index, name,
                                      [](NSAttributeDefinition x) { return x->name; });
    return a || !create ? a : DefineNSGlobalAttribute(ns, name);
}

NSAttributeDefinition NextNSGlobalAttributeDefinition(Namespace ns, NSAttributeDefinition previous) {
    return next_of(ns->attributes, ns->nattributes, previous);
}

// The attribute takes its namespace from the element it belongs to.
NSAttributeDefinition DefineNSElementAttribute(NSElementDefinition e, const Char *name) {
    return new_attribute(e->ns, e, name, e->attributes, e->nattributes, e->attralloc, e->attribute_index);
}

NSAttributeDefinition FindNSElementAttributeDefinition(NSElementDefinition e, const Char *name,
                                                       int create) {
    NSAttributeDefinition a = find_in(e->attributes, e->nattributes, e->attribute_index, name,
                                      [](NSAttributeDefinition x) { return x->name; });
    return a || !create ? a : DefineNSElementAttribute(e, name);
}

NSAttributeDefinition NextNSElementAttributeDefinition(NSElementDefinition e,
                                                       NSAttributeDefinition previous) {
    return next_of(e->attributes, e->nattributes, previous);
}

// The namespace and element pointers are back references to the owners and are not freed here.
void FreeNSAttributeDefinition(NSAttributeDefinition a) {
    if (!a) return;
    std::free(a->name);
    std::free(a);
}
