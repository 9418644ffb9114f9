// Parser features behind flags and callbacks: namespaces, xml:space,
// default attributes, case folding, nSGML-style settings, the declaration
// callback, the entity opener (external subsets and entities, text
// declarations, conditional sections), the document declarations, the
// doctype summaries fed from the DTD, and the error report format.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

#include "parser_harness.h"
#include "xmldoc/api/doctype.h"
#include "xmldoc/api/dtdaccess.h"
#include "xmldoc/parser/stdio16.h"

namespace {

// Reads until eof or error; the bits as text.
std::vector<std::string> ReadAll(Parser p) {
    // The closing eof or error bit is pushed before the loop returns, so each expected list
    // compared with this result has to end with that bit, as in "eof" or "error ...".
    std::vector<std::string> bits;
    for (;;) {
        XBit b = ReadXBit(p);
        bits.push_back(DescribeBit(b));
        if (b->type == XBIT_eof || b->type == XBIT_error) return bits;
    }
}

// The dtd pointer is copied out first because p cannot be read once FreeParser has run. FreeDtd is
// a separate step, so a test that hands the dtd to another owner must not use this helper.
void Free(Parser p) {
    Dtd dtd = p->dtd;
    FreeParser(p);
    FreeDtd(dtd);
}

TEST(ParserNamespaces, BindingsAreRemovedAndNamesGetTheirNamespaces) {
    // Two declarations and two ordinary attributes share the tag. The bit should list only p:a and
    // b, while nsc still counts both declarations, the default one for u and the one binding p to
    // v.
    Parser p = ParserOnString("<r xmlns='u' xmlns:p='v' p:a='1' b='2'><p:x/></r>", {{ProcessNamespaces, 1}});
    XBit b = ReadXBit(p);
    ASSERT_EQ(DescribeBit(b), "start r p:a=1 b=2");
    ASSERT_NE(b->ns_element_definition, nullptr);
    EXPECT_STREQ(b->ns_element_definition->ns->nsname, "u");
    EXPECT_STREQ(b->ns_element_definition->name, "r");
    EXPECT_EQ(b->nsc, 2);
    ASSERT_NE(b->attributes->ns_definition, nullptr);
    EXPECT_STREQ(b->attributes->ns_definition->ns->nsname, "v");
    EXPECT_EQ(b->attributes->ns_definition->element, nullptr);  // prefixed: a global attribute
    ASSERT_NE(b->attributes->next->ns_definition, nullptr);
    // An unprefixed attribute does not take the default namespace itself. Its definition hangs off
    // the element definition, so b is reached through r, whereas p:a has a null element.
    EXPECT_STREQ(b->attributes->next->ns_definition->element->name, "r");
    b = ReadXBit(p);
    ASSERT_EQ(DescribeBit(b), "empty p:x");
    EXPECT_STREQ(b->ns_element_definition->ns->nsname, "v");
    EXPECT_STREQ(b->ns_element_definition->name, "x");
    Free(p);
}

TEST(ParserNamespaces, Problems) {
    // Each row fills in at most one of warning and error, and an empty string means that none is
    // expected. In the fourth row p:a and q:a look different, but both prefixes are bound to v, so
    // they name the same attribute and the second one is refused. The xml:lang row shows that the
    // xml prefix needs no declaration.
    struct {
        const char *doc;
        const char *warning, *error;
    } cases[] = {
        {"<q:x/>", "Element name q:x has unbound prefix", ""},
        {"<x q:a='1'/>", "Attribute name q:a has unbound prefix", ""},
        {"<x xmlns:p=''/>", "Namespace declaration for xmlns:p has empty URI", ""},
        {"<x xmlns:p='v' xmlns:q='v' p:a='1' q:a='2'/>", "", "Repeated attribute q:a in namespace v"},
        {"<x xml:lang='en'/>", "", ""},
        {"<?a:b c?><x/>", "PI name a:b contains colon", ""},
    };
    for (auto &c : cases) {
        ParserRun run = RunParser(c.doc, {{ProcessNamespaces, 1}});
        // Only the first warning is compared. A run without warnings is mapped to an empty string,
        // so rows that expect none also fail when one appears.
        EXPECT_EQ(run.warnings.empty() ? "" : run.warnings[0], c.warning) << c.doc;
        EXPECT_EQ(run.last_error, c.error) << c.doc;
    }
}

TEST(ParserNamespaces, ManyNamespacesAndAttributesKeepTheirIdentities) {
    std::string tag = "<r xmlns='d'";
    // Forty prefixes share twenty URIs because of the modulo: p0 and p20 both get u0, p1 and p21
    // both get u1, and so on up to p19 and p39 with u19.
    for (int i = 0; i < 40; i++) tag += " xmlns:p" + std::to_string(i) + "='u" + std::to_string(i % 20) + "'";
    // Only p0 to p19 are used as attribute prefixes, so the twenty attributes called a fall in
    // twenty different namespaces and none repeats. With b0 to b19 that makes 40 attributes.
    for (int i = 0; i < 20; i++) tag += " p" + std::to_string(i) + ":a='1' b" + std::to_string(i) + "='2'";
    Parser p = ParserOnString(tag + "/>", {{ProcessNamespaces, 1}});
    XBit b = ReadXBit(p);
    ASSERT_EQ(b->type, XBIT_empty) << b->error_message;
    int count = 0;
    for (Attribute a = b->attributes; a; a = a->next, count++) {
        ASSERT_NE(a->ns_definition, nullptr) << a->definition->name;
        if (a->definition->prefix) {
            // Skipping the first letter of the prefix turns p7 into u7. This works only because
            // the tag uses prefixes below p20; p20 is bound to u0, not u20.
            std::string uri = "u" + std::string(a->definition->prefix + 1);
            EXPECT_EQ(uri, a->ns_definition->ns->nsname);
        } else
            EXPECT_STREQ(a->ns_definition->element->ns->nsname, "d");
    }
    // The 41 namespace declarations in the tag are left out of the attribute list, so just the 20
    // prefixed and 20 unprefixed attributes are counted.
    EXPECT_EQ(count, 40);
    Free(p);
    // p0 and p20 are bound to the same namespace: the same attribute twice.
    ParserRun run = RunParser(tag + " p20:a='3'/>", {{ProcessNamespaces, 1}});
    EXPECT_EQ(run.last_error, "Repeated attribute p20:a in namespace u0");
}

TEST(ParserNamespaces, DefaultedDeclarationTakesEffectButIsNotListed) {
    // Both attributes come from the ATTLIST and the tag itself is bare. Without
    // AddDefaultAttributes neither is listed, yet r still lands in namespace u. With the flag k=v
    // appears, but xmlns stays hidden.
    const char *doc = "<!DOCTYPE r [<!ATTLIST r xmlns CDATA 'u' k CDATA 'v'>]><r/>";
    Parser p = ParserOnString(doc, {{ProcessNamespaces, 1}});
    EXPECT_EQ(DescribeBit(ReadXBit(p)), "dtd");
    XBit b = ReadXBit(p);
    EXPECT_EQ(DescribeBit(b), "empty r");
    ASSERT_NE(b->ns_element_definition, nullptr);
    EXPECT_STREQ(b->ns_element_definition->ns->nsname, "u");
    Free(p);
    ParserRun added = RunParser(doc, {{ProcessNamespaces, 1}, {AddDefaultAttributes, 1}});
    // Index 1 is the element, since bits[0] is the dtd bit.
    EXPECT_EQ(added.bits[1], "empty r k=v");
}

TEST(ParserXmlSpace, ValuesAreTakenDeclaredOrInherited) {
    Parser p = ParserOnString(
        "<!DOCTYPE a [<!ATTLIST d xml:space (default|preserve) 'preserve'>]>"
        "<a xml:space=' preserve'><b><c xml:space='default'><d/></c><e xml:space='other'/></b></a>",
        {{TrackXmlSpace, 1}});
    // Expected codes are 2 for preserve, 1 for default and 0 where nothing applies. Here a gives '
    // preserve' with a leading blank and still gets 2, b has no attribute and inherits 2, and c
    // overrides that with 1.
    std::map<std::string, int> seen;
    for (;;) {
        XBit b = ReadXBit(p);
        if (b->type == XBIT_eof || b->type == XBIT_error) break;
        // By the time a start bit is returned its element is already on the stack, so the entry at
        // element_depth - 1 belongs to the element just read. Reading it later would show the
        // state of some other element.
        if (b->type == XBIT_start) seen[b->element_definition->name] = p->element_stack[p->element_depth - 1].xml_space;
    }
    EXPECT_EQ(seen, (std::map<std::string, int>{{"a", 2}, {"b", 2}, {"c", 1}}));
    Free(p);
    // Empty elements are not pushed; check d and e through a start tag form.
    Parser q = ParserOnString("<!DOCTYPE a [<!ATTLIST d xml:space (default|preserve) 'preserve'>]><a><d></d><e "
                              "xml:space='other'></e></a>",
                              {{TrackXmlSpace, 1}});
    std::map<std::string, int> inner;
    for (;;) {
        XBit b = ReadXBit(q);
        if (b->type == XBIT_eof || b->type == XBIT_error) break;
        if (b->type == XBIT_start) inner[b->element_definition->name] = q->element_stack[q->element_depth - 1].xml_space;
    }
    // The value 2 for d comes purely from the ATTLIST default, although AddDefaultAttributes is
    // not set. The unknown value 'other' on e gives 0, which is also the state of its parent a.
    EXPECT_EQ(inner, (std::map<std::string, int>{{"a", 0}, {"d", 2}, {"e", 0}}));
    Free(q);
}

TEST(ParserFlags, SettingsChangeWhatIsRead) {
    // Rows come in contrasting groups. The value '  p   q  ' becomes 'p q' when declared NMTOKENS
    // but keeps its blanks as CDATA. Joined character data runs across entity borders but not
    // across tags: x&e;y with e as q<b/>r gives xq, the empty b, then ry. In the last row the
    // subset is not read, so the strict element check has no declarations to go by and a passes.
    struct {
        const char *doc;
        FlagSettings flags;
        std::vector<std::string> bits;
    } cases[] = {
        {"<!DOCTYPE a [<!ATTLIST a x CDATA '1' y CDATA #IMPLIED z CDATA #FIXED 'f'>]><a/>", {{AddDefaultAttributes, 1}},
         {"dtd", "empty a x=1 z=f", "eof"}},
        {"<!DOCTYPE a [<!ATTLIST a x NMTOKENS #IMPLIED>]><a x='  p   q  '/>", {}, {"dtd", "empty a x=p q", "eof"}},
        {"<!DOCTYPE a [<!ATTLIST a x CDATA #IMPLIED>]><a x='  p   q  '/>", {}, {"dtd", "empty a x=  p   q  ", "eof"}},
        {"<a b='c'>x</a>", {{FoldCase, 1}}, {"start A B=c", "pcdata x", "end A", "eof"}},
        {"<a>x & y</a>", {{PlainAmpersand, 1}}, {"start a", "pcdata x & y", "end a", "eof"}},
        {"<a><?p x></a>", {{PiEndsWithQuestionMark, 0}}, {"start a", "pi p|x", "end a", "eof"}},
        {"<a/>", {{AllowSlashEmptyTags, 0}}, {"error Expected name, but got / in start tag"}},
        {"<a><b></a>", {{TrackOpenElements, 0}, {AcceptSeveralRoots, 1}}, {"start a", "start b", "end a",
                                                                           "error Document ends too soon"}},
        {"<a>x<!--c-->y</a>", {{JoinCharacterData, 1}, {DeliverComments, 0}}, {"start a", "pcdata xy", "end a", "eof"}},
        {"<!DOCTYPE a [<!ENTITY e 'q<b/>r'>]><a>x&e;y</a>", {{JoinCharacterData, 1}},
         {"dtd", "start a", "pcdata xq", "empty b", "pcdata ry", "end a", "eof"}},
        {"<!DOCTYPE a [<!ENTITY e 'q'>]><a t='1&e;2&#33;'/>", {}, {"dtd", "empty a t=1q2!", "eof"}},
        {"<!DOCTYPE a [<!ENTITY e 'q'>]><a t='&e;'/>", {{ResolveEntityReferences, 0}}, {"dtd", "empty a t=&e;", "eof"}},
        {"<!DOCTYPE a [<!ELEMENT a ANY>]><a><b/></a>", {{StrictElementDeclarations, 1}},
         {"dtd", "start a", "error Start tag for undeclared element b"}},
        {"<!DOCTYPE a [<!ELEMENT a ANY>]><a b='1'/>", {{StrictAttributeDeclarations, 1}},
         {"dtd", "error Undeclared attribute b for element a"}},
        {"<!DOCTYPE a [<!ELEMENT a ANY>]><a/>", {{ReadDoctypeSubsets, 0}, {StrictElementDeclarations, 1}},
         {"dtd", "empty a", "eof"}},
    };
    for (auto &c : cases) {
        ParserRun run = RunParser(c.doc, c.flags);
        EXPECT_EQ(run.bits, c.bits) << c.doc;
    }
}

// ---- callbacks and external entities

std::vector<std::string> *dtd_bits = nullptr;
// The callback owns the bit it receives: FreeXBit releases what the bit holds, then free releases
// the bit itself, in that order. The target vector is reached through a global because the user
// pointer is ignored.
void collect_dtd_bit(XBit b, void *) {
    if (dtd_bits) dtd_bits->push_back(DescribeBit(b));
    FreeXBit(b);
    std::free(b);
}

TEST(ParserCallbacks, DeclarationCallbackOwnsPisAndComments) {
    std::vector<std::string> got;
    dtd_bits = &got;
    Parser p = ParserOnString("<!DOCTYPE a [<?p q?><!-- c --><!ELEMENT a ANY>]><a/>");
    ParserSetDtdCallback(p, collect_dtd_bit);
    // The PI and the comment inside the subset go to the callback alone; the ordinary reading loop
    // sees one dtd bit for the whole doctype.
    EXPECT_EQ(ReadAll(p), (std::vector<std::string>{"dtd", "empty a", "eof"}));
    EXPECT_EQ(got, (std::vector<std::string>{"pi p|q", "comment  c "}));
    Free(p);
    got.clear();
    Parser q = ParserOnString("<!DOCTYPE a [<?p q?><!-- c -->]><a/>", {{DeliverComments, 0}});
    ParserSetDtdCallback(q, collect_dtd_bit);
    ReadAll(q);
    // DeliverComments also governs what the callback is given, so switching it off leaves only the
    // PI.
    EXPECT_EQ(got, (std::vector<std::string>{"pi p|q"}));
    Free(q);
    // The vector is local to this test, so the global must not go on pointing at it after the test
    // returns.
    dtd_bits = nullptr;
}

// Maps system identifiers to entity text. A test must set it before reading anything external,
// because the opener dereferences it without a check; opened, by contrast, may stay null.
std::map<std::string, std::string> *files = nullptr;
std::vector<std::string> *opened = nullptr;

// A null result tells the parser that the entity could not be opened, which the tests see as a
// "Couldn't open" error, or as a mere warning for an external subset when not validating.
InputSource open_from_table(Entity e, void *) {
    std::string id = e->systemid ? e->systemid : "";
    if (opened) opened->push_back(id);
    auto it = files->find(id);
    if (it == files->end()) return nullptr;
    // The stream is given a pointer and length into the string held by the table, so the tests
    // keep the table alive until the parser has finished.
    FILE16 *f = MakeFILE16FromString(it->second.data(), (long)it->second.size(), "r");
    return NewInputSource(e, f);
}

// One document with the entities its opener can supply, keyed by system identifier, the flags to
// set, and the bits expected up to eof or error.
struct ExternalCase {
    const char *doc;
    std::map<std::string, std::string> entities;
    FlagSettings flags;
    std::vector<std::string> bits;
};

TEST(ParserExternal, EntitiesAndSubsetsComeThroughTheOpener) {
    // In the first row %p; expands to e inside a declaration, so the DTD defines the entity e. In
    // the second, the INCLUDE nested in the IGNORE section must be skipped along with its own ]]>,
    // leaving e as 'yes'. Subset errors appear without a preceding dtd bit, since the subsets are
    // read before that bit is delivered. The text declaration rows show that an external entity
    // needs an encoding and may not say standalone.
    ExternalCase cases[] = {
        {"<!DOCTYPE a SYSTEM 'a.dtd'><a>&e;</a>",
         {{"a.dtd", "<!ENTITY % p 'e'><!ENTITY %p; 'from dtd'><!ELEMENT a (#PCDATA)>"}},
         {},
         {"dtd", "start a", "pcdata from dtd", "end a", "eof"}},
        {"<!DOCTYPE a SYSTEM 'a.dtd'><a>&e;</a>",
         {{"a.dtd", "<![INCLUDE[<!ENTITY e 'yes'>]]><![IGNORE[<!ENTITY e 'no'><![INCLUDE[ x ]]>]]>"}},
         {},
         {"dtd", "start a", "pcdata yes", "end a", "eof"}},
        {"<!DOCTYPE a SYSTEM 'a.dtd'><a/>", {{"a.dtd", "<![INCLUDE[<!ELEMENT a ANY>"}}, {},
         {"error EOF in conditional section"}},
        {"<!DOCTYPE a SYSTEM 'a.dtd'><a/>", {{"a.dtd", "<![IGNORE[<!ELEMENT a ANY>"}}, {},
         {"error EOE in ignored conditional section"}},
        {"<!DOCTYPE a SYSTEM 'a.dtd'><a/>", {{"a.dtd", "<![INCLUDE[<!ELEMENT a ANY>]x"}}, {},
         {"error ]> required after ] in conditional section"}},
        {"<!DOCTYPE a SYSTEM 'a.dtd'><a/>", {{"a.dtd", "<![MAYBE[ ]]>"}}, {},
         {"error INCLUDE or IGNORE required in conditional section"}},
        {"<!DOCTYPE a [<!ENTITY e SYSTEM 'e.xml'>]><a>&e;</a>", {{"e.xml", "<?xml encoding='UTF-8'?><b>t</b>"}}, {},
         {"dtd", "start a", "start b", "pcdata t", "end b", "end a", "eof"}},
        {"<!DOCTYPE a [<!ENTITY e SYSTEM 'e.xml'>]><a>&e;</a>", {{"e.xml", "<?xml version='1.0'?>t"}}, {},
         {"dtd", "start a", "error Encoding declaration is required in text declaration"}},
        {"<!DOCTYPE a [<!ENTITY e SYSTEM 'e.xml'>]><a>&e;</a>",
         {{"e.xml", "<?xml version='1.0' encoding='UTF-8' standalone='yes'?>t"}},
         {},
         {"dtd", "start a", "error Standalone attribute not allowed except in document entity"}},
        {"<!DOCTYPE a [<!ENTITY e SYSTEM 'missing.xml'>]><a>&e;</a>", {}, {},
         {"dtd", "start a", "error Couldn't open entity e, missing.xml"}},
        // Without validation a missing external subset is only warned about.
        {"<!DOCTYPE a SYSTEM 'missing.dtd'><a/>", {}, {}, {"dtd", "empty a", "eof"}},
        {"<!DOCTYPE a SYSTEM 'missing.dtd'><a/>", {}, {{ValidateDocument, 1}},
         {"error Couldn't open dtd entity missing.dtd"}},
        {"<?xml version='1.0' standalone='yes'?><!DOCTYPE a SYSTEM 'a.dtd'><a/>", {{"a.dtd", "<!ELEMENT a EMPTY>"}}, {},
         {"dtd", "empty a", "eof"}},
        {"<!DOCTYPE a SYSTEM 'a.dtd'><a/>", {{"a.dtd", "<!ELEMENT a (%p;)>"}}, {},
         {"error Undefined parameter entity p"}},
    };
    for (auto &c : cases) {
        files = &c.entities;
        std::vector<std::string> calls;
        // A fresh vector for each row records which identifiers were asked for. The pointer must
        // be set again on each pass, because the previous vector ends with its iteration.
        opened = &calls;
        Parser p = ParserOnString(c.doc, c.flags);
        ParserSetEntityOpener(p, open_from_table);
        EXPECT_EQ(ReadAll(p), c.bits) << c.doc;
        Free(p);
        // The search looks at the document text only. The row whose external entity contains
        // standalone='yes' is therefore not caught here, which matters because that row does call
        // the opener.
        if (std::strstr(c.doc, "standalone='yes'")) {
            EXPECT_TRUE(calls.empty()) << "external subset of standalone document read";
        }
    }
    files = nullptr;
    opened = nullptr;
}

TEST(ParserExternal, SubsetsCanBeReadByTheCallerAfterTheDoctypeBit) {
    std::map<std::string, std::string> table = {{"a.dtd", "<!ENTITY e 'external'>"}};
    files = &table;
    // With ReadDoctypeSubsets off the parser stops at the doctype bit without reading either
    // subset, and the caller must run ParseDtd on each part before the content that refers to f
    // and e is read.
    Parser p = ParserOnString("<!DOCTYPE a SYSTEM 'a.dtd' [<!ENTITY f 'internal'>]><a>&f; &e;</a>",
                              {{ReadDoctypeSubsets, 0}, {JoinCharacterData, 1}});
    ParserSetEntityOpener(p, open_from_table);
    XBit b = ReadXBit(p);
    ASSERT_EQ(b->type, XBIT_dtd);
    EXPECT_EQ(FindEntityN(p->dtd, "f", 1, 0), nullptr);  // not read yet
    // The internal part goes first, the order XML prescribes: when an entity is declared twice,
    // the first declaration binds.
    EXPECT_EQ(ParseDtd(p, p->dtd->internal_part)->type, XBIT_dtd);
    EXPECT_EQ(ParseDtd(p, p->dtd->external_part)->type, XBIT_dtd);
    EXPECT_EQ(ReadAll(p), (std::vector<std::string>{"start a", "pcdata internal external", "end a", "eof"}));
    // Parsing a subset is still accepted after eof; it is an earlier error that blocks it, as the
    // second parser shows.
    EXPECT_EQ(DescribeBit(ParseDtd(p, p->dtd->internal_part)), "dtd");
    Free(p);
    Parser q = ParserOnString("<!DOCTYPE a [<!ENTITY f 'x'>]><a>&nope;</a>",
                              {{ReadDoctypeSubsets, 0}, {StrictUndefinedEntities, 1}});
    // The undefined entity nope is an error under StrictUndefinedEntities, which puts the parser
    // in its error state before ParseDtd is tried.
    ReadAll(q);
    EXPECT_EQ(DescribeBit(ParseDtd(q, q->dtd->internal_part)), "error Attempt to continue reading DTD after error");
    Free(q);
    files = nullptr;
}

TEST(ParserDeclarations, XmlAndVylDeclarationsAreRecordedOnTheEntity) {
    Parser p = ParserOnString("<?xml version='1.0' encoding='ISO-8859-1' standalone='no'?><a/>");
    // No bit has been read yet, so these fields must already be filled in from the declaration by
    // this point.
    Entity e = ParserRootEntity(p);
    EXPECT_EQ(e->ml_decl, ML_xml);
    EXPECT_STREQ(e->version_decl, "1.0");
    // The declared encoding and the encoding of the entity are separate fields; here the
    // declaration must have set both to the same value.
    EXPECT_EQ(e->encoding_decl, CE_ISO_8859_1);
    EXPECT_EQ(e->encoding, CE_ISO_8859_1);
    // Unlike the version and encoding, the standalone setting is kept on the parser and not on the
    // entity.
    EXPECT_EQ(p->standalone, SDD_no);
    Free(p);
    // This declaration closes with a plain > instead of ?>. The file name is stored alone, without
    // the DDB keyword before it or the 0 after it.
    Parser q = ParserOnString("<?VYL DDB dir/doc.ddb 0>\n<A>");
    Entity f = ParserRootEntity(q);
    EXPECT_EQ(f->ml_decl, ML_nsgml);
    EXPECT_STREQ(f->ddb_filename, "dir/doc.ddb");
    Free(q);
}

TEST(ParserDoctype, DeclarationsFeedTheDoctypeSummaries) {
    Parser p = ParserOnString(
        "<!DOCTYPE a [<!ELEMENT a (b,c?)><!ELEMENT b EMPTY><!ATTLIST a x (p|q) 'p' y ID #IMPLIED>]><a z='1'><b/></a>");
    VYL_Doctype_I *doctype = NewXMLDoctype();
    ASSERT_NE(doctype, nullptr);
    // The two models are linked in both directions, and this has to happen before the first read,
    // since the summaries are filled while the declarations are being parsed.
    DtdSetDoctype(p->dtd, doctype);
    doctype->dtd = p->dtd;
    ReadAll(p);
    VYL_ElementSummary_I *a = FindElementByName(doctype, "a");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->type, VYL_Content_element);
    // The summary is looked up by the unique name that the doctype returns for the string, not by
    // the raw characters; the 1 is the length of the name.
    VYL_AttributeSummary_I *x = FindAttrSpec(a, doctype, AttrUniqueName(doctype, "x", 1));
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->declared, VYL_Dec_nameTokenGroup);
    EXPECT_STREQ(GetAttrDefVal(x), "p");
    EXPECT_NE(FindAttrSpec(a, doctype, AttrUniqueName(doctype, "z", 1)), nullptr);  // made up on the spot
    Char *model = nullptr;
    EXPECT_EQ(ElementContent(doctype, a, &model), VYL_Content_element);
    EXPECT_STREQ(model, "(b,c?)");
    VYL_ElementSummary_I *c = FindElementByName(doctype, "c");  // named in a model only
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->type, VYL_Content_any);
    // The Free helper would be wrong here: it frees the dtd, and FreeDoctype would then free it a
    // second time. The parser goes first, while the dtd it points to still exists.
    FreeParser(p);
    FreeDoctype(doctype);  // frees the DTD model too
}

TEST(ParserDoctype, ADtdModelInstalledLaterStillKnowsThePredefinedEntities) {
    Parser p = ParserOnString("<a>&lt;&amp;</a>", {{JoinCharacterData, 1}});
    // Once p->dtd is replaced, Free(p) releases only the new model, so the original is kept here
    // and freed separately below.
    Dtd own = p->dtd;
    p->dtd = NewDtd();  // as the document file layer does with a doctype's model
    EXPECT_EQ(ReadAll(p), (std::vector<std::string>{"start a", "pcdata <&", "end a", "eof"}));
    Free(p);
    FreeDtd(own);
    // With BuiltinEntities off even lt counts as undefined, and the strict flag turns that into an
    // error.
    Parser q = ParserOnString("<a>&lt;</a>", {{BuiltinEntities, 0}, {StrictUndefinedEntities, 1}});
    EXPECT_EQ(ReadAll(q), (std::vector<std::string>{"start a", "error Undefined entity lt"}));
    Free(q);
}

TEST(ParserReport, ReportsTheEntityStackAndTheEndOfProlog) {
    ParserRun run = RunParser("<!DOCTYPE a [\n<!ENTITY e '<b>'>\n]>\n<a>&e;</a>");
    EXPECT_EQ(run.report,
              "Error: Mismatched end tag: expected </b>, got </a>\n"
              " in unnamed entity at line 4 char 10 of test.xml\n");
    // Here the offending end tag lies inside the entity, so the report must name e. Only the first
    // line is compared exactly; the rest is searched for the entity name.
    ParserRun inside = RunParser("<!DOCTYPE a [\n<!ENTITY e '</a>'>\n]>\n<a><b>&e;</b></a>");
    EXPECT_EQ(inside.report.substr(0, inside.report.find('\n') + 1),
              "Error: Mismatched end tag: expected </b>, got </a>\n");
    EXPECT_NE(inside.report.find(" in entity \"e\""), std::string::npos) << inside.report;
    std::map<std::string, std::string> table = {{"a.dtd", "<!ELEMENT a ANY>\n<!ATTLIST a b CDATA #BAD>"}};
    files = &table;
    Parser p = ParserOnString("<!DOCTYPE a SYSTEM 'a.dtd'><a/>");
    ParserSetEntityOpener(p, open_from_table);
    XBit b = ReadXBit(p);
    ASSERT_EQ(b->type, XBIT_error);
    // Zero filling the buffer and offering the stream one byte less than its size guarantees a
    // terminator for the string comparison.
    char buffer[1024] = {0};
    FILE16 *out = MakeFILE16FromString(buffer, sizeof buffer - 1, "w");
    ParserPerrorTo(out, p, b);
    Fclose(out);
    EXPECT_STREQ(buffer,
                 "Error: Expected quoted string for attribute default value, but got #\n"
                 " in unnamed entity at line 2 char 21 of a.dtd\n"
                 " in unnamed entity at line 1 char 28 of test.xml\n");
    Free(p);
    files = nullptr;
    // The DTD declares only b, so root a fails validation, and ValidityIsError makes that an error
    // instead of a warning. The report then names the end of the prolog and the document instead
    // of a line and character.
    ParserRun prolog = RunParser("<!DOCTYPE a [<!ELEMENT b ANY>]><a/>", {{ValidateDocument, 1}, {ValidityIsError, 1}});
    EXPECT_EQ(prolog.report,
              "Error: Root element name a not declared\n"
              " (detected at end of prolog of document test.xml)\n");
}

}  // namespace
