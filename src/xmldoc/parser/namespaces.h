// The namespace universe: every namespace met while parsing, identified by
// its URI, with the element definitions seen in it, its global attribute
// definitions (prefixed attributes) and each element's own attributes.
//
// The tables are growable arrays searched by name, with a hash index added
// once a table holds many entries; a parser also caches the last namespace
// definition on each DTD element and attribute definition.
#pragma once

#include "xmldoc/parser/charset.h"

typedef struct namespace_universe *NamespaceUniverse;
typedef struct ns_namespace *Namespace;
typedef struct ns_element_definition *NSElementDefinition;
typedef struct ns_attribute_definition *NSAttributeDefinition;

struct ns_attribute_definition {
    Namespace ns;
    NSElementDefinition element;    // null for a global attribute
    Char *name;                     // local name (owned)
    int attrnum;
    unsigned long tag_stamp;        // the parser's mark: present in the tag being read
};

struct ns_element_definition {
    Namespace ns;
    Char *name;                     // local name (owned)
    int eltnum;
    int nattributes, attralloc;
    NSAttributeDefinition *attributes;
    void *attribute_index;          // name index once there are many (owned)
};

struct ns_namespace {
    NamespaceUniverse universe;
    char8 *nsname;                  // the URI (owned)
    int nsnum;
    int nelements, eltalloc;
    NSElementDefinition *elements;
    int nattributes, attralloc;
    NSAttributeDefinition *attributes;
    void *element_index, *attribute_index;  // name indexes once there are many (owned)
};

struct namespace_universe {
    int nnamespaces, nsalloc;
    Namespace *namespaces;
    void *index;                    // URI index once there are many (owned)
};

// The URI bound to the prefix xml.
extern const char8 *const xml_namespace_uri;

int init_namespaces(void);
NamespaceUniverse NewNamespaceUniverse(void);
void FreeNamespaceUniverse(NamespaceUniverse universe);

// The namespace with this URI; with `create` it is added when missing.
Namespace FindNamespace(NamespaceUniverse universe, const char8 *uri, int create);
Namespace NextNamespace(NamespaceUniverse universe, Namespace previous);
void FreeNamespace(Namespace ns);

NSElementDefinition DefineNSElement(Namespace ns, const Char *name);
NSElementDefinition FindNSElementDefinition(Namespace ns, const Char *name, int create);
NSElementDefinition NextNSElementDefinition(Namespace ns, NSElementDefinition previous);
void FreeNSElementDefinition(NSElementDefinition e);

NSAttributeDefinition DefineNSGlobalAttribute(Namespace ns, const Char *name);
NSAttributeDefinition FindNSGlobalAttributeDefinition(Namespace ns, const Char *name, int create);
NSAttributeDefinition NextNSGlobalAttributeDefinition(Namespace ns, NSAttributeDefinition previous);

NSAttributeDefinition DefineNSElementAttribute(NSElementDefinition e, const Char *name);
NSAttributeDefinition FindNSElementAttributeDefinition(NSElementDefinition e, const Char *name,
                                                       int create);
NSAttributeDefinition NextNSElementAttributeDefinition(NSElementDefinition e,
                                                       NSAttributeDefinition previous);
void FreeNSAttributeDefinition(NSAttributeDefinition a);
