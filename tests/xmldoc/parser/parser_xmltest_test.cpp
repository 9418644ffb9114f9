// Conformance run over the XML test cases in the shared folder: every
// "valid" document is read without error (also when validating), every
// "not-wf" document gives an error, and nothing crashes or hangs.  Cases
// where the parser differs on purpose are listed in docs/xml-conformance.md
// and in the table below, with the reason.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>

#include "xmldoc/parser/xmlparser.h"

namespace {

struct Case {
    std::string type, id, uri;
};

const std::string Root = std::string(QX_SHARED_DIR) + "/xmltest";

std::vector<Case> ReadCatalogue() {
    std::ifstream in(Root + "/xmltest.xml");
    std::stringstream text;
    text << in.rdbuf();
    std::string all = text.str();
    std::vector<Case> cases;
    std::regex test("<TEST([^>]*)>");
    std::regex attr("([A-Z]+)=\"([^\"]*)\"");
    for (auto it = std::sregex_iterator(all.begin(), all.end(), test); it != std::sregex_iterator(); ++it) {
        std::string attrs = (*it)[1];
        Case c;
        for (auto a = std::sregex_iterator(attrs.begin(), attrs.end(), attr); a != std::sregex_iterator(); ++a) {
            if ((*a)[1] == "TYPE") c.type = (*a)[2];
            if ((*a)[1] == "ID") c.id = (*a)[2];
            if ((*a)[1] == "URI") c.uri = (*a)[2];
        }
        cases.push_back(c);
    }
    return cases;
}

struct Outcome {
    bool error = false;
    std::string message;
    int warnings = 0;
};

int warning_count = 0;
std::string first_warning;
// Counts warnings other than the redeclaration notices (which valid
// documents may well deserve).
void count_warning(XBit bit, void *) {
    if (std::string(bit->error_message).rfind("Ignoring", 0) == 0) return;
    if (warning_count++ == 0) first_warning = bit->error_message;
}

Outcome ParseFile(const std::string &path, bool validate, bool strict = false) {
    Outcome out;
    Entity e = NewExternalEntity(nullptr, nullptr, path.c_str(), nullptr, nullptr);
    InputSource s = EntityOpen(e);
    if (!s) {
        FreeEntity(e);
        out.error = true;
        out.message = "cannot open";
        return out;
    }
    Parser p = NewParser();
    warning_count = 0;
    ParserSetWarningCallback(p, count_warning);
    if (validate) ParserSetFlag(p, ValidateDocument, 1);
    if (strict) {
        // What the document file layer sets for strict reading.
        ParserSetFlag(p, StrictCharReferences, 1);
        ParserSetFlag(p, StrictUndefinedEntities, 1);
        ParserSetFlag(p, XmlDeclarationChecks, 1);
    }
    if (ParserPush(p, s) < 0) {
        out.error = true;
        out.message = p->xbit.error_message;
    } else {
        for (int guard = 0; guard < 1000000; guard++) {
            XBit bit = ReadXBit(p);
            if (bit->type == XBIT_error) {
                out.error = true;
                out.message = bit->error_message;
                break;
            }
            if (bit->type == XBIT_eof) break;
        }
    }
    out.warnings = warning_count;
    if (warning_count) out.message = first_warning;
    Dtd dtd = p->dtd;
    FreeParser(p);
    FreeDtd(dtd);
    FreeEntity(e);
    return out;
}

// Cases where the parser differs on purpose (see docs/xml-conformance.md).
const std::map<std::string, std::string> Deviations = {
    {"valid-sa-049", "16-bit encodings are refused"},
    {"valid-sa-050", "16-bit encodings are refused"},
    {"valid-sa-051", "16-bit encodings are refused"},
    {"valid-ext-sa-007", "16-bit encodings are refused"},
    {"valid-ext-sa-008", "16-bit encodings are refused"},
    {"valid-ext-sa-014", "16-bit encodings are refused"},
    {"not-wf-sa-140", "U+309A starts a name in the fifth edition's name classes"},
    {"not-wf-sa-141", "U+0E5C is a name character in the fifth edition's name classes"},
    {"invalid--002", "proper nesting of parameter entities is not checked"},
    {"invalid--005", "proper nesting of parameter entities is not checked"},
    {"invalid--006", "proper nesting of parameter entities is not checked"},
    {"invalid-not-sa-022", "proper nesting of parameter entities is not checked"},
};

TEST(XmltestConformance, ValidDocumentsParseAndNotWellFormedOnesFail) {
    std::vector<Case> cases = ReadCatalogue();
    if (cases.empty()) GTEST_SKIP() << "no test cases at " << Root;
    int checked = 0;
    for (const Case &c : cases) {
        if (Deviations.count(c.id)) continue;
        std::string path = Root + "/" + c.uri;
        if (c.type == "valid") {
            Outcome o = ParseFile(path, false);
            EXPECT_FALSE(o.error) << c.id << ": " << o.message;
            Outcome v = ParseFile(path, true);
            EXPECT_FALSE(v.error) << c.id << " (validating): " << v.message;
            EXPECT_EQ(v.warnings, 0) << c.id << " (validating) gave validity warnings: " << v.message;
            checked++;
        } else if (c.type == "not-wf") {
            // Lenient reading may turn the fault into a warning; strict
            // reading must stop with an error.
            Outcome o = ParseFile(path, false);
            EXPECT_TRUE(o.error || o.warnings > 0) << c.id << " was accepted silently";
            Outcome s = ParseFile(path, false, true);
            EXPECT_TRUE(s.error) << c.id << " was accepted by strict reading";
            checked++;
        } else if (c.type == "invalid") {
            Outcome v = ParseFile(path, true);
            EXPECT_TRUE(v.error || v.warnings > 0) << c.id << " passed validation";
        }
    }
    EXPECT_GT(checked, 0);
}

}  // namespace
