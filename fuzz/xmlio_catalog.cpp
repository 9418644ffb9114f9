// Fuzzes the XML catalog reader.  Input: the text of a catalog file, read as
// if from file:/fuzz/catalog.xml.  Beyond "no crash", checks that reading
// stops at a fault without taking anything back: the text with an entry
// appended has the same first entries.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "xmldoc/parser/catalog.h"
#include "xmldoc/std/qx-safe.h"

static void discard(const char *, size_t, void *) {}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    QXSTD_errthresh = 100;
    QXSTD_set_error_writer(discard, nullptr);
    std::string text(reinterpret_cast<const char *>(data), size);
    std::vector<CatalogEntry> entries, longer;
    CatalogParse(text, "file:/fuzz/catalog.xml", entries);
    CatalogParse(text + "<system systemId='x' uri='y'/>", "file:/fuzz/catalog.xml", longer);
    if (longer.size() < entries.size()) std::abort();
    for (size_t i = 0; i < entries.size(); ++i)
        if (longer[i].kind != entries[i].kind || longer[i].match != entries[i].match ||
            longer[i].target != entries[i].target)
            std::abort();
    return 0;
}
