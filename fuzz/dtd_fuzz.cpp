// Fuzz target: bytes in as an internal DTD subset (and, after a NUL byte, a
// document body), read with and without validation.
#include <cstddef>
#include <cstdint>
#include <string>

#include "xmldoc/parser/stdio16.h"
#include "xmldoc/parser/xmlparser.h"

namespace {
void quiet(XBit, void *) {}
// External entities are not fetched: the input alone decides what happens.
InputSource no_external(Entity, void *) { return nullptr; }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string in(reinterpret_cast<const char *>(data), size);
    std::string body = "<a/>";
    std::size_t nul = in.find('\0');
    if (nul != std::string::npos) {
        body = in.substr(nul + 1);
        in.resize(nul);
    }
    for (int validate = 0; validate < 2; validate++) {
        Parser p = NewParser();
        if (!p) return 0;
        ParserSetWarningCallback(p, quiet);
        ParserSetEntityOpener(p, no_external);
        ParserSetFlag(p, ValidateDocument, validate);
        Entity e = NewInternalEntityN(nullptr, 0, in.c_str(), nullptr, -1, 0, 0);
        std::string doc = "<!DOCTYPE a>" + body;
        FILE16 *f = MakeFILE16FromString(doc.data(), (long)doc.size(), "r");
        InputSource s = f ? SourceFromFILE16("fuzz.xml", f) : nullptr;
        if (e && s && ParserPush(p, s) == 0) {
            XBit b = ReadXBit(p);  // the doctype
            if (b->type == XBIT_dtd) {
                e->is_internal_subset = 1;
                b = ParseDtd(p, e);
                for (int i = 0; i < 100000 && b->type != XBIT_error && b->type != XBIT_eof; i++) b = ReadXBit(p);
            }
        }
        Dtd dtd = p->dtd;
        FreeParser(p);
        FreeDtd(dtd);
        FreeEntity(e);
    }
    return 0;
}
