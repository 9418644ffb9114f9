// Fuzz target: document bytes in, parser bits out.  The first byte picks
// flags (validation, namespaces, case folding, joined character data, ...),
// the rest is the document.  Every bit is read until eof or error.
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
    if (size < 1) return 0;
    unsigned pick = data[0];
    std::string doc(reinterpret_cast<const char *>(data + 1), size - 1);
    Parser p = NewParser();
    if (!p) return 0;
    ParserSetWarningCallback(p, quiet);
    ParserSetEntityOpener(p, no_external);
    ParserSetFlag(p, ValidateDocument, pick & 1);
    ParserSetFlag(p, ProcessNamespaces, (pick >> 1) & 1);
    ParserSetFlag(p, JoinCharacterData, (pick >> 2) & 1);
    ParserSetFlag(p, TrackXmlSpace, (pick >> 3) & 1);
    ParserSetFlag(p, AddDefaultAttributes, (pick >> 4) & 1);
    ParserSetFlag(p, ValidityIsError, (pick >> 5) & 1);
    if (pick & 64) {
        // nSGML-like settings
        ParserSetFlag(p, PlainAmpersand, 1);
        ParserSetFlag(p, TrackOpenElements, 0);
        ParserSetFlag(p, StrictLessThan, 0);
        ParserSetFlag(p, QuotedValuesOnly, 0);
    }
    if (pick & 128) {
        ParserSetFlag(p, ResolveEntityReferences, 0);
        ParserSetFlag(p, DeliverComments, 0);
        ParserSetFlag(p, AcceptSeveralRoots, 1);
    }
    FILE16 *f = MakeFILE16FromString(doc.data(), (long)doc.size(), "r");
    InputSource s = f ? SourceFromFILE16("fuzz.xml", f) : nullptr;
    if (s && ParserPush(p, s) == 0) {
        for (int i = 0; i < 1000000; i++) {
            XBit b = ReadXBit(p);
            if (b->type == XBIT_error || b->type == XBIT_eof) break;
        }
    }
    Dtd dtd = p->dtd;
    FreeParser(p);
    FreeDtd(dtd);
    return 0;
}
