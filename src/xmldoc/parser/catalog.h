// XML catalogs (OASIS XML Catalogs 1.1): public and system identifiers of
// external entities and DTDs mapped to local copies, as libxml2 does, so that
// documents whose DTD lives on the web are read offline.
//
// The catalog files are those named in XML_CATALOG_FILES (separated by
// blanks), else /etc/xml/catalog; they are read when first needed and kept.
// Entries understood: system, public, uri, rewriteSystem, rewriteURI,
// systemSuffix, uriSuffix, delegateSystem, delegatePublic, delegateURI,
// nextCatalog, and group, with xml:base and prefer.  A catalog file that
// cannot be read or is not well formed is skipped with a warning.
#pragma once

#include <string>
#include <vector>

#include "xmldoc/parser/charset.h"

// The local URL for an external identifier (either part may be null), newly
// allocated (free with sfree), or null when no catalog maps it.
char8 *CatalogResolve(const char8 *publicid, const char8 *systemid);

// Forgets the catalogs read so far: the next resolution reads them again
// (after XML_CATALOG_FILES changed).
void CatalogReset(void);

// One catalog entry, with its target made absolute against the base in force.
struct CatalogEntry {
    enum Kind {
        system, public_id, uri, rewrite_system, rewrite_uri, system_suffix, uri_suffix,
        delegate_system, delegate_public, delegate_uri, next_catalog
    } kind;
    std::string match;   // the identifier, its prefix or suffix ("" for nextCatalog)
    std::string target;  // URL of the copy, the rewrite prefix, or the catalog to consult
    bool prefer_public;  // prefer="public" in force (public entries)
};

// The entries of a catalog held in `text`, read from `base` (its URL).
// False when the text is not a well-formed catalog (the entries found
// before the fault are kept).
bool CatalogParse(const std::string &text, const std::string &base,
                  std::vector<CatalogEntry> &entries);
