// XML catalogs: the reader of catalog files and the resolution of public and
// system identifiers, over the catalogs in tests/data/catalog named by
// XML_CATALOG_FILES.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "io_test_support.h"
#include "xmldoc/parser/catalog.h"
#include "xmldoc/std/memory.h"

namespace {

// Checks catalog lookup at two levels: Resolve goes through CatalogResolve with XML_CATALOG_FILES
// naming test catalogs, while CatalogParse is fed catalog text directly. A CatalogFiles object
// sets the variable and resets the library, so it must exist before the first Resolve of a test;
// its destructor puts the environment back for later tests. Expected copies are compared through
// IsCopy, because the resolved URLs depend on where the test data directory lies.
const std::string kCatalogs = std::string(QX_TEST_DATA_DIR) + "/catalog/";

// Uses the given catalog files for the test's duration.
class CatalogFiles {
public:
    explicit CatalogFiles(const std::string &files) {
        const char *old = std::getenv("XML_CATALOG_FILES");
        // Unset and set to an empty string are different states, so had_ records which one held
        // and the destructor can restore either.
        had_ = old != nullptr;
        // Copied before setenv, which may invalidate the pointer that getenv returned.
        if (old) old_ = old;
        setenv("XML_CATALOG_FILES", files.c_str(), 1);
        // The reset follows the change of the variable, here and in the destructor, so that
        // catalogs held under the former value are not used with the new one.
        CatalogReset();
    }
    ~CatalogFiles() {
        if (had_)
            setenv("XML_CATALOG_FILES", old_.c_str(), 1);
        else
            unsetenv("XML_CATALOG_FILES");
        CatalogReset();
    }

private:
    bool had_ = false;
    std::string old_;
};

// The resolved URL, or "" when nothing maps the identifiers.
std::string Resolve(const char *publicid, const char *systemid) {
    // The caller owns the returned string, so it is copied into r before sfree; a null result
    // becomes "".
    char8 *url = CatalogResolve(publicid, systemid);
    std::string r = url ? url : "";
    sfree(url);
    return r;
}

// The local copy's URL ends in this path.
testing::AssertionResult IsCopy(const std::string &url, const std::string &file) {
    std::string want = kCatalogs + "dtd/" + file;
    // rfind from position 0 can match only at the start, which makes it a prefix test. The size
    // check keeps the subtraction below from wrapping around when url is shorter than want.
    if (url.rfind("file:", 0) == 0 && url.size() >= want.size() &&
        url.compare(url.size() - want.size(), want.size(), want) == 0)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "\"" << url << "\" is not the URL of " << want;
}

TEST(IoCatalog, IdentifiersResolveInTheOrderOfTheStandard) {
    iotest::ErrorCapture errors;
    CatalogFiles use(kCatalogs + "catalog.xml");
    struct Case {
        const char *publicid, *systemid, *copy;  // copy null: no match
    };
    // The expected copy tells which entry won. The Note public identifier gives note.dtd beside a
    // system identifier that has no entry, but memo.dtd beside one that has its own.
    const Case cases[] = {
        {"-//QX//DTD Note 1.0//EN", "http://example.invalid/note.dtd", "note.dtd"},  // prefer public
        {"-//QX//DTD  Note\n 1.0//EN", nullptr, "note.dtd"},             // blanks normalised
        {nullptr, "http://example.invalid/dtd/memo.dtd", "memo.dtd"},     // system
        {"-//QX//DTD Note 1.0//EN", "http://example.invalid/dtd/memo.dtd", "memo.dtd"},  // system first
        {nullptr, "http://example.invalid/rewritten/letter.dtd", "letter.dtd"},  // rewriteSystem
        {"-//QX Delegated//DTD Letter//EN", nullptr, "letter.dtd"},        // delegatePublic
        {"-//QX Delegated//DTD Other//EN", nullptr, nullptr},              // delegation fails: no match
        {"-//QX//DTD Shadowed//EN", nullptr, "note.dtd"},                  // group with xml:base
        {"-//QX//DTD Shadowed//EN", "http://example.invalid/s.dtd", nullptr},  // prefer="system"
        {nullptr, "http://elsewhere.invalid/a/card.dtd", "card.dtd"},      // nextCatalog, systemSuffix
        {nullptr, "http://example.invalid/by-uri.dtd", "memo.dtd"},        // uri entry
        {"-//Nobody//DTD X//EN", "http://example.invalid/unknown.dtd", nullptr},
        {nullptr, nullptr, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.publicid ? c.publicid : "-") + " " + (c.systemid ? c.systemid : "-"));
        std::string got = Resolve(c.publicid, c.systemid);
        if (c.copy)
            EXPECT_TRUE(IsCopy(got, c.copy));
        else
            EXPECT_EQ(got, "");
    }
    // Identifiers without a match, and a call with both null, must also pass without a message.
    EXPECT_EQ(errors.text(), "");
}

TEST(IoCatalog, UnreadableCatalogsAreSkippedWithAWarning) {
    iotest::ErrorCapture errors;
    // The list is separated by spaces. The missing file stands first, so the match below shows
    // that reading goes on past it.
    CatalogFiles use(kCatalogs + "missing.xml " + kCatalogs + "catalog.xml");
    EXPECT_TRUE(IsCopy(Resolve(nullptr, "http://example.invalid/dtd/memo.dtd"), "memo.dtd"));
    EXPECT_NE(errors.text().find("Warning: can't read catalog "), std::string::npos) << errors.text();
    EXPECT_NE(errors.text().find("missing.xml"), std::string::npos) << errors.text();
}

TEST(IoCatalog, ReaderTakesEntriesAndStopsAtAFault) {
    std::vector<CatalogEntry> entries;
    // The internal subset, the entry inside the comment and the unknown element must all be passed
    // over, which leaves two entries.
    EXPECT_TRUE(CatalogParse(
        "<?xml version='1.0'?><!DOCTYPE catalog [<!ENTITY x 'y'>]><!-- <system systemId='no'/> -->"
        "<c:catalog xmlns:c='urn:oasis:names:tc:entity:xmlns:xml:catalog' xml:base='http://h/base/'>"
        "<c:system systemId='a&amp;b' uri='copy.dtd'/><c:nextCatalog catalog=\"/etc/other.xml\"/>"
        "<c:unknown x='1'/></c:catalog>",
        "file:/cat/catalog.xml", entries));
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].kind, CatalogEntry::system);
    EXPECT_EQ(entries[0].match, "a&b");
    // The relative uri is taken against xml:base, not against the catalog's own URL
    // file:/cat/catalog.xml.
    EXPECT_EQ(entries[0].target, "http://h/base/copy.dtd");
    EXPECT_EQ(entries[1].kind, CatalogEntry::next_catalog);
    // A path with a leading slash replaces /base/ and keeps only the scheme and host of the base.
    EXPECT_EQ(entries[1].target, "http://h/etc/other.xml");
    entries.clear();
    // The text breaks off inside an attribute value, after one complete entry; that entry is kept
    // although the call returns false.
    EXPECT_FALSE(CatalogParse("<catalog><public publicId='p' uri='u'/><system systemId='s", "file:/c.xml",
                              entries));
    EXPECT_EQ(entries.size(), 1u);
}

}  // namespace
