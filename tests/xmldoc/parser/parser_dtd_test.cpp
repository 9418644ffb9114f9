// DTD reading and validation: declaration messages, redeclarations,
// content model checks, determinism, validity problems, limits on hostile
// input, and the dumps of content models and automata.
#include <gtest/gtest.h>

#include <string>

#include "parser_harness.h"
#include "xmldoc/parser/stdio16.h"

namespace {

// A row states both outcomes, so one that expects an error also claims that no warning came, and
// the other way round.
struct DtdCase {
    const char *document;
    FlagSettings flags;
    const char *error;    // expected error message ("" for none)
    const char *warning;  // expected first warning ("" for none)
};

class DtdMessages : public ::testing::TestWithParam<DtdCase> {};

// Shared by the declaration rows and the validation rows below, which are instantiated separately
// on this fixture.
TEST_P(DtdMessages, GiveThisErrorAndWarning) {
    const DtdCase &c = GetParam();
    ParserRun run = RunParser(c.document, c.flags);
    EXPECT_EQ(run.last_error, c.error) << c.document;
    // Only the first warning is compared, so later ones go unnoticed. The test for an empty list
    // is needed because front() on an empty vector is undefined.
    EXPECT_EQ(run.warnings.empty() ? std::string() : run.warnings.front(), c.warning) << c.document;
}

// Validates and leaves validity problems as warnings, so parsing continues past them.
const FlagSettings V = {{ValidateDocument, 1}};
// The same checks, but a validity problem becomes an error. Rows using this one expect their text
// in the error column.
const FlagSettings VE = {{ValidateDocument, 1}, {ValidityIsError, 1}};

// For repeated declarations the first one wins and the second draws a warning, whether it is an
// element, attribute, entity or notation. The predefined entity lt may be declared again only in
// its standard form: '&#38;#60;' turns into the text "&#60;" when the declaration is read, and
// that stands for "<" when used, while a bare '<' is ignored with a warning. A public identifier
// alone is enough for a notation, but an entity needs a system identifier too unless
// XmlSyntaxExternalIds is off.
INSTANTIATE_TEST_SUITE_P(
    DtdDeclarations, DtdMessages,
    ::testing::Values(
        DtdCase{"<!DOCTYPE a [<!ELEMENT a (b|c,d)>]><a/>", {}, "Content particle contains both | and ,", ""},
        DtdCase{"<!DOCTYPE a [<!ELEMENT a ((b,c)|(d,e))>]><a/>", {}, "", ""},
        DtdCase{"<!DOCTYPE a [<!ELEMENT a (b;c)>]><a/>", {}, "Expected | or , or ) in content declaration, got ;", ""},
        DtdCase{"<!DOCTYPE a [<!ELEMENT a (b|#PCDATA)*>]><a/>", {}, "Misplaced #PCDATA in content declaration", ""},
        DtdCase{"<!DOCTYPE a [<!ELEMENT a (#PCDATA|b|b)*>]><a/>", {},
                "Type b appears more than once in mixed content declaration", ""},
        DtdCase{"<!DOCTYPE a [<!ELEMENT a (#PCDATA|b)>]><a/>", {}, "Malformed mixed content declaration", ""},
        DtdCase{"<!DOCTYPE a [<!ELEMENT a FOO>]><a/>", {},
                "Expected \"EMPTY\", \"ANY\", or \"(\" after name in element declaration", ""},
        DtdCase{"<!DOCTYPE a [<!ELEMENT a ANY><!ELEMENT a EMPTY>]><a/>", {}, "", "Ignoring redeclaration of element a"},
        DtdCase{"<!DOCTYPE a [<!ATTLIST a x CDATA #IMPLIED><!ELEMENT a ANY>]><a/>", {}, "", ""},
        DtdCase{"<!DOCTYPE a [<!ELEMENT a ANY><!ATTLIST a x CDATA #IMPLIED x CDATA 'y'>]><a/>", {}, "",
                "Ignoring redeclaration of attribute x"},
        DtdCase{"<!DOCTYPE a [<!ENTITY e 'one'><!ENTITY e 'two'>]><a>&e;</a>", {}, "",
                "Ignoring redefinition of entity e"},
        DtdCase{"<!DOCTYPE a [<!ENTITY % e 'one'><!ENTITY % e 'two'>]><a/>", {}, "",
                "Ignoring redefinition of parameter entity e"},
        DtdCase{"<!DOCTYPE a [<!ENTITY lt '<'>]><a/>", {}, "", "Non-standard declaration of predefined entity lt (ignored)"},
        DtdCase{"<!DOCTYPE a [<!ENTITY lt '&#38;#60;'>]><a/>", {}, "", ""},
        DtdCase{"<!DOCTYPE a [<!ENTITY % p SYSTEM 'x' NDATA n>]><a/>", {}, "NDATA not allowed for parameter entity", ""},
        DtdCase{"<!DOCTYPE a [<!ENTITY e SYSTEM 'x'NDATA n>]><a/>", {}, "Whitespace missing before NDATA", ""},
        DtdCase{"<!DOCTYPE a [<!ENTITY e PUBLIC 'a{b' 'x'>]><a/>", {}, "Illegal character { in public id", ""},
        DtdCase{"<!DOCTYPE a [<!ENTITY e PUBLIC 'ab'>]><a/>", {}, "Missing or malformed external ID", ""},
        DtdCase{"<!DOCTYPE a [<!ENTITY e FOO 'ab'>]><a/>", {}, "Missing or malformed external ID", ""},
        DtdCase{"<!DOCTYPE a [<!ENTITY e PUBLIC 'ab'>]><a/>", {{XmlSyntaxExternalIds, 0}}, "", ""},
        DtdCase{"<!DOCTYPE a [<!NOTATION n PUBLIC 'ab'>]><a/>", {}, "", ""},
        DtdCase{"<!DOCTYPE a [<!NOTATION n PUBLIC 'p'><!NOTATION n SYSTEM 's'>]><a/>", {}, "",
                "Ignoring redefinition of notation n"},
        DtdCase{"<!DOCTYPE a [<![INCLUDE[<!ELEMENT a ANY>]><a/>", {}, "Conditional section not allowed in internal subset", ""},
        DtdCase{"<!DOCTYPE a [<!FOO>]><a/>", {}, "Syntax error after < in dtd", ""},
        DtdCase{"<!DOCTYPE a [ x ]><a/>", {}, "Expected \"<\" in dtd, but got x", ""},
        DtdCase{"<!DOCTYPE a [<!ENTITY e '%p;'>]><a/>", {}, "PE ref not allowed here in internal subset", ""},
        DtdCase{"<!DOCTYPE a [<!ENTITY e 'x>]><a/>", {}, "EOE in DTD", ""},
        DtdCase{"<!DOCTYPE a [%p;]><a/>", {}, "Undefined parameter entity p", ""},
        DtdCase{"<!DOCTYPE a [<!ENTITY a:b 'x'>]><a/>", {{ProcessNamespaces, 1}}, "Entity name a:b contains colon", ""},
        DtdCase{"<!DOCTYPE a><a/><!DOCTYPE a>", {{AcceptSeveralRoots, 1}}, "", "Misplaced or repeated DOCTYPE declaration"},
        DtdCase{"<!DOCTYPE a [<!ENTITY e '&e;'>]><a>&e;</a>", {}, "Recursive reference to entity \"e\"", ""},
        DtdCase{"<!DOCTYPE a [<!ENTITY e SYSTEM 'x' NDATA n>]><a>&e;</a>", {},
                "Illegal reference to unparsed entity \"e\"", ""},
        DtdCase{"<!DOCTYPE a [<!ENTITY e SYSTEM 'x.xml'>]><a b='&e;'/>", {}, "Illegal reference to external entity",
                ""}));

// A model is not deterministic when the next element name fits two places in it. In (b|(b,c)) a
// first b could be either one, so the message says "At start of content"; in (c,(b|b)) the choice
// arises only after c. White space between children is accepted where text is not, as the rows
// with "<a> <b/> </a>" and "<a>x<b/></a>" show. Repeating an element declaration, only a warning
// in the rows above, is a validity error here.
INSTANTIATE_TEST_SUITE_P(
    DtdValidation, DtdMessages,
    ::testing::Values(
        DtdCase{"<a/>", V, "", "Document has no DTD, validating abandoned"},
        DtdCase{"<a/>", {{ValidateDocument, 1}, {QuietMissingDtd, 1}}, "", ""},
        DtdCase{"<!DOCTYPE a [<!ELEMENT a (b|(b,c))><!ELEMENT b EMPTY><!ELEMENT c EMPTY>]><a><b/></a>", VE,
                "Content model for a is not deterministic.   At start of content \nthere are multiple choices when "
                "the next element is b.",
                ""},
        DtdCase{"<!DOCTYPE a [<!ELEMENT a (b,c)><!ELEMENT b EMPTY><!ELEMENT c EMPTY>]><a><b/><c/></a>", VE, "", ""},
        DtdCase{"<!DOCTYPE a [<!ELEMENT a (c,(b|b))><!ELEMENT b EMPTY><!ELEMENT c EMPTY>]><a/>", VE,
                "Content model for a is not deterministic.   After element c\nthere are multiple choices when the "
                "next element is b.",
                ""},
        DtdCase{"<!DOCTYPE a [<!ELEMENT a ((b,c)*,d?)><!ELEMENT b EMPTY><!ELEMENT c EMPTY><!ELEMENT d EMPTY>]>"
                "<a><b/><c/><b/><c/><d/></a>",
                VE, "", ""},
        DtdCase{"<!DOCTYPE a [<!ELEMENT a (b,c)><!ELEMENT b EMPTY><!ELEMENT c EMPTY>]><a><c/></a>", VE,
                "Content model for a does not allow element c here", ""},
        DtdCase{"<!DOCTYPE a [<!ELEMENT a (b,c)><!ELEMENT b EMPTY><!ELEMENT c EMPTY>]><a><b/></a>", VE,
                "Content model for a does not allow it to end here", ""},
        DtdCase{"<!DOCTYPE a [<!ELEMENT a EMPTY>]><a>x</a>", VE, "PCDATA not allowed here", ""},
        DtdCase{"<!DOCTYPE a [<!ELEMENT a EMPTY><!ELEMENT b EMPTY>]><a><b/></a>", VE,
                "Content model for a does not allow anything here", ""},
        DtdCase{"<!DOCTYPE a [<!ELEMENT a (#PCDATA|b)*><!ELEMENT b EMPTY><!ELEMENT c EMPTY>]><a>x<b/>y<c/></a>", VE,
                "Content model for a does not allow element c here", ""},
        DtdCase{"<!DOCTYPE a [<!ELEMENT a (#PCDATA|b)*><!ELEMENT b EMPTY>]><a>x<b/>y<![CDATA[z]]></a>", VE, "", ""},
        DtdCase{"<!DOCTYPE a [<!ELEMENT a (b)><!ELEMENT b EMPTY>]><a><![CDATA[z]]><b/></a>", VE,
                "CDATA section not allowed here", ""},
        DtdCase{"<!DOCTYPE a [<!ELEMENT a ANY><!ATTLIST a n NOTATION (p|q) #IMPLIED><!NOTATION p SYSTEM 'p'>]><a/>",
                VE, "In allowed values for attribute n of element a, notation q is not defined", ""},
        DtdCase{"<!DOCTYPE a [<!ELEMENT a ANY><!ATTLIST a n NOTATION (p) #IMPLIED><!NOTATION p SYSTEM 'p'>]><a n='r'/>",
                VE, "In the attribute n of element a, notation r is undefined", ""},
        DtdCase{"<!DOCTYPE a [<!ELEMENT a ANY><!ATTLIST a t NMTOKEN 'x y'>]><a/>", VE,
                "The default value for attribute t of element a is declared as NMTOKEN but contains more than one token",
                ""},
        DtdCase{"<!DOCTYPE a [<!ELEMENT a ANY><!ATTLIST a t NMTOKENS #IMPLIED>]><a t=' '/>", VE,
                "The attribute t of element a is declared as NMTOKENS but is empty", ""},
        DtdCase{"<!DOCTYPE a [<!ELEMENT a ANY><!ATTLIST a t NMTOKEN #IMPLIED>]><a t='x!'/>", VE,
                "The attribute t of element a is declared as NMTOKEN but contains a character which is not a name "
                "character",
                ""},
        DtdCase{"<!DOCTYPE a [<!ELEMENT a ANY><!ATTLIST a e ENTITY #IMPLIED><!ENTITY t 'x'>]><a e='t'/>", VE,
                "In the attribute e of element a, entity t is not unparsed", ""},
        DtdCase{"<!DOCTYPE a [<!ELEMENT a ANY><!ATTLIST a e ENTITIES #IMPLIED><!NOTATION n SYSTEM 'n'>"
                "<!ENTITY u SYSTEM 'u' NDATA n><!ENTITY v SYSTEM 'v' NDATA n>]><a e='u v'/>",
                VE, "", ""},
        DtdCase{"<!DOCTYPE a [<!ELEMENT a (b)><!ELEMENT b EMPTY>]><a> <b/> </a>", VE, "", ""},
        DtdCase{"<!DOCTYPE a [<!ELEMENT a (b)><!ELEMENT b EMPTY>]><a>x<b/></a>", VE, "PCDATA not allowed here", ""},
        DtdCase{"<!DOCTYPE a [<!ELEMENT a EMPTY><!ELEMENT b EMPTY>]><b/>", VE, "Root element is b, should be a", ""},
        DtdCase{"<!DOCTYPE a [<!ELEMENT b EMPTY>]><b/>", VE, "Root element name a not declared", ""},
        DtdCase{"<!DOCTYPE a [<!ELEMENT a ANY>]><a><z/></a>", V, "", "Start tag for undeclared element z"},
        DtdCase{"<!DOCTYPE a [<!ELEMENT a ANY>]><a z='1'/>", V, "", "Undeclared attribute z for element a"},
        DtdCase{"<!DOCTYPE a [<!ELEMENT a ANY><!ATTLIST a r CDATA #REQUIRED>]><a/>", VE,
                "Required attribute r for element a is not present", ""},
        DtdCase{"<!DOCTYPE a [<!ELEMENT a ANY><!ATTLIST a f CDATA #FIXED 'x'>]><a f='y'/>", VE,
                "The attribute f of element a does not match the declared #FIXED value", ""},
        DtdCase{"<!DOCTYPE a [<!ELEMENT a ANY><!ATTLIST a t NMTOKEN #IMPLIED>]><a t='x y'/>", VE,
                "The attribute t of element a is declared as NMTOKEN but contains more than one token", ""},
        DtdCase{"<!DOCTYPE a [<!ELEMENT a ANY><!ATTLIST a t IDREF #IMPLIED>]><a t='1x'/>", VE,
                "The attribute t of element a is declared as IDREF but contains a token that does not start with a "
                "name character",
                ""},
        DtdCase{"<!DOCTYPE a [<!ELEMENT a ANY><!ATTLIST a t (x|y) #IMPLIED>]><a t='z'/>", VE,
                "In the attribute t of element a, z is not one of the allowed values", ""},
        DtdCase{"<!DOCTYPE a [<!ELEMENT a ANY><!ATTLIST a i ID #IMPLIED>]><a><a i='x'/><a i='x'/></a>", VE,
                "Duplicate ID attribute value x", ""},
        DtdCase{"<!DOCTYPE a [<!ELEMENT a ANY><!ATTLIST a r IDREF #IMPLIED>]><a r='q'/>", VE,
                "The ID q was referred to but never defined", ""},
        DtdCase{"<!DOCTYPE a [<!ELEMENT a ANY><!ATTLIST a i ID 'x'>]><a/>", VE,
                "ID attribute i must have declared default of #IMPLIED or #REQUIRED, not NONE", ""},
        DtdCase{"<!DOCTYPE a [<!ELEMENT a ANY><!ATTLIST a i ID #IMPLIED j ID #IMPLIED>]><a/>", VE,
                "ID attribute j declared for element a which already had one (i)", ""},
        DtdCase{"<!DOCTYPE a [<!ELEMENT a ANY><!ATTLIST a xml:space CDATA #IMPLIED>]><a/>", VE,
                "Invalid declaration of xml:space attribute", ""},
        DtdCase{"<!DOCTYPE a [<!ELEMENT a ANY><!ENTITY e SYSTEM 'x' NDATA n>]><a/>", VE,
                "In declaration of unparsed entity e, notation n is undefined", ""},
        DtdCase{"<!DOCTYPE a [<!ELEMENT a ANY><!ELEMENT a EMPTY>]><a/>", VE, "Element a declared more than once", ""},
        DtdCase{"<!DOCTYPE a [<!ELEMENT a ANY><!ATTLIST a e ENTITY #IMPLIED>]><a e='nope'/>", VE,
                "In the attribute e of element a, entity nope is undefined", ""}));

// Ten levels of entities, each made of ten references to the one below, so &e9; stands for a
// billion copies of the text of e0. The document itself stays tiny, and only a limit on the
// expanded size can stop it in time.
TEST(DtdLimits, EntityAmplificationIsStoppedWithAClearError) {
    std::string doc = "<!DOCTYPE a [<!ENTITY e0 'xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx'>";
    // Each round defines one entity from the one before it: e1 is "&e0;" ten times, e2 is "&e1;"
    // ten times, and so on.
    for (int i = 1; i <= 9; i++) {
        doc += "<!ENTITY e" + std::to_string(i) + " '";
        for (int k = 0; k < 10; k++) doc += "&e" + std::to_string(i - 1) + ";";
        doc += "'>";
    }
    doc += "]><a>&e9;</a>";
    Parser p = ParserOnString(doc);
    // A small absolute limit set on this parser, before the first read, so the test doesn't depend
    // on the default limits.
    ParserLimits(p)->max_entity_expansion_bytes = 100000;
    std::string last;
    for (;;) {
        XBit b = ReadXBit(p);
        if (b->type == XBIT_error) last = b->error_message;
        // An error ends the loop just as the end of the document does; nothing is read after it.
        if (b->type == XBIT_error || b->type == XBIT_eof) break;
    }
    // Finding the text at position 0 makes this a test of how the message starts; what follows the
    // number is left open.
    EXPECT_EQ(last.rfind("Entity expansion exceeds 100000 characters", 0), 0u) << last;
    Dtd dtd = p->dtd;
    FreeParser(p);
    FreeDtd(dtd);
}

// The last error of a whole run over doc, or "" when it read to the end.
std::string LastError(const std::string &doc) {
    Parser p = ParserOnString(doc);
    std::string last;
    for (;;) {
        XBit b = ReadXBit(p);
        if (b->type == XBIT_error) last = b->error_message;
        if (b->type == XBIT_error || b->type == XBIT_eof) break;
    }
    Dtd dtd = p->dtd;
    FreeParser(p);
    FreeDtd(dtd);
    return last;
}

TEST(DtdLimits, ExpansionBeyondTenTimesTheInputIsRefusedPastTheFloor) {
    // A small document whose one entity is referenced over and over: 50 KB
    // of replacement text 100 times is 5 MB from about 51 KB of input.
    auto doc = [](size_t text, int references) {
        // The entity is declared once and referenced many times, so input size and expanded size
        // can be chosen almost independently: the first is about text plus three bytes a
        // reference, the second is text times references.
        std::string d = "<!DOCTYPE a [<!ENTITY w '" + std::string(text, 'w') + "'>]><a>";
        for (int i = 0; i < references; i++) d += "&w;";
        return d + "</a>";
    };
    std::string refused = LastError(doc(50000, 100));
    // The number of characters after "of" is not checked, only the wording around it.
    EXPECT_EQ(refused.rfind("Entity expansion of ", 0), 0u) << refused;
    EXPECT_NE(refused.find("exceeds 10 times the input (entity \"w\"); stopped to prevent amplification"),
              std::string::npos)
        << refused;
    // Below the floor any ratio passes; past it, up to ten times the input.
    EXPECT_EQ(LastError(doc(15000, 100)), "");       // 1.5 MB expanded
    // The same 5 MB that was refused above passes here, because the input is a million bytes and
    // the ratio stays below five. Size alone is thus not the reason for refusal once the floor is
    // passed.
    EXPECT_EQ(LastError(doc(1000000, 5)), "");       // 5 MB from 1 MB
}

// Nested elements and nested content models each have a limit of their own. Both must end in a
// message, since unbounded nesting could exhaust the stack or memory.
TEST(DtdLimits, DeepNestingGivesAnErrorNotACrash) {
    std::string elements(200000 * 3, ' ');
    elements.clear();
    // Twice the permitted depth, and none of the tags is closed. The nesting error must come
    // before the end of the document is reached, or the message would be about that instead.
    for (int i = 0; i < 20000; i++) elements += "<a>";
    ParserRun run = RunParser(elements);
    EXPECT_EQ(run.last_error, "Elements nested more than 10000 deep");
    // The parentheses are balanced and the model is well formed, so depth is all there is to
    // object to: 5000 levels against a limit of 500.
    std::string model = "<!DOCTYPE a [<!ELEMENT a " + std::string(5000, '(') + "b" + std::string(5000, ')') + ">]><a/>";
    ParserRun deep = RunParser(model);
    EXPECT_EQ(deep.last_error, "Content model nested more than 500 deep");
}

// Every particle is optional, so after any element each later one may follow. For 2000 names that
// makes about 2000 * 1999 / 2, or two million, transitions from a declaration of only a few
// kilobytes.
TEST(DtdLimits, HugeContentAutomataAreRefusedNotBuilt) {
    std::string model = "(e0?";
    // The first name was written without a comma above; the others bring their own.
    for (int i = 1; i < 2000; i++) model += ",e" + std::to_string(i) + "?";
    model += ")";
    // Validation has to be on, because the size is objected to as a matter of validating and not
    // of reading the declaration.
    ParserRun run = RunParser("<!DOCTYPE a [<!ELEMENT a " + model + ">]><a/>", VE);
    EXPECT_EQ(run.last_error, "Content model for a is too large to validate");
}

// Covers both sides of the search for repeated attributes: a repeat must be found even when it is
// the last of 20001, and attribute definitions left by an earlier parser must not be taken for
// repeats in the current tag.
TEST(DtdLimits, RepeatedAttributeFoundAmongManyAndDefinitionsShareAcrossParsers) {
    std::string tag = "<a";
    for (int i = 0; i < 20000; i++) tag += " a" + std::to_string(i) + "='v'";
    // The tag is still open at this point, so the same text can be completed with the repeat here
    // and without it further down.
    ParserRun repeated = RunParser(tag + " a19999='w'/>");
    EXPECT_EQ(repeated.last_error, "Repeated attribute a19999");
    // One DTD model read by two parsers in turn: the second sees no repeats.
    Dtd shared = nullptr;
    // The first round fills the DTD with definitions for a0 to a19999. The second meets them
    // already present while reading the same tag.
    for (int round = 0; round < 2; round++) {
        Parser p = ParserOnString(tag + "/>");
        if (shared) {
            // The new parser comes with a DTD of its own, which must be freed before the pointer
            // is replaced or it would be lost.
            FreeDtd(p->dtd);
            p->dtd = shared;
        }
        XBit b = ReadXBit(p);
        // The message pointer may be null when there was no error, and a null char pointer must
        // not be streamed.
        EXPECT_EQ(b->type, XBIT_empty) << (b->error_message ? b->error_message : "");
        // Picked up before the parser is freed. FreeParser does not touch the DTD, which is what
        // lets it pass on to the next round.
        shared = p->dtd;
        FreeParser(p);
    }
    // Both rounds used this one DTD, so it is freed once, after the last parser is gone.
    FreeDtd(shared);
}

// A chain in which each entity holds a single reference to the one before. The expansion is one
// character in all, so the size limits stay out of play and only depth can be refused.
TEST(DtdLimits, EntityChainsNestAtMost64Deep) {
    std::string doc = "<!DOCTYPE a [<!ENTITY e0 'x'>";
    for (int i = 1; i <= 100; i++)
        doc += "<!ENTITY e" + std::to_string(i) + " '&e" + std::to_string(i - 1) + ";'>";
    // Resolving &e100; would open 101 entities inside one another, well past 64.
    ParserRun deep = RunParser(doc + "]><a>&e100;</a>");
    EXPECT_EQ(deep.last_error, "Entity references nested more than 64 deep");
    // The same declarations with a reference further down the chain: 51 levels are within the
    // limit. Declaring a long chain is therefore no error; only following it is.
    ParserRun fine = RunParser(doc + "]><a>&e50;</a>");
    EXPECT_EQ(fine.last_error, "");
}

TEST(DtdLimits, MessagesNeverCutAUtf8Character) {
    // 49 ASCII letters, then a two-byte character across the 50-byte limit.
    std::string name = std::string(49, 'n') + "\xc3\xa9tail";
    ParserRun run = RunParser("<a>&" + name + ";</a>", {{StrictUndefinedEntities, 1}});
    // The whole character is dropped, so the name is shown with 49 bytes, one fewer than the limit
    // permits.
    EXPECT_EQ(run.last_error, "Undefined entity " + std::string(49, 'n'));
}

// Folding changes the ASCII letters of element and attribute names, a to A and b to B, and passes
// over the bytes of the accented ones. The start and end tag are folded alike and so still match;
// the attribute value is kept as written.
TEST(DtdUtf8, CaseFoldingLeavesUtf8BytesAlone) {
    ParserRun run = RunParser("<a\xc3\xa9 b\xc3\xa0='\xc3\xa8'></a\xc3\xa9>", {{FoldCase, 1}});
    EXPECT_EQ(run.bits, (std::vector<std::string>{"start A\xc3\xa9 B\xc3\xa0=\xc3\xa8", "end A\xc3\xa9", "eof"}));
}

TEST(DtdDumps, ContentModelAndAutomatonDumps) {
    Parser p = ParserOnString("<!DOCTYPE a [<!ELEMENT a (b, c*)><!ELEMENT b EMPTY><!ELEMENT c EMPTY>]><a><b/></a>",
                              {{ValidateDocument, 1}});
    // By the time this bit is delivered, the declarations have been read and can be looked up. The
    // rest of the document is never read.
    XBit b = ReadXBit(p);
    ASSERT_EQ(b->type, XBIT_dtd);
    ElementDefinition a = FindElementN(p->dtd, "a", 1);
    ASSERT_NE(a, nullptr);
    // The stored content string has lost the space that the declaration has after the comma.
    EXPECT_STREQ(a->content, "(b,c*)");
    char buffer[512] = {0};
    // One byte fewer than the buffer holds is offered for writing. As the buffer starts out
    // zeroed, the last byte stays zero and the result is a terminated string however much is
    // written.
    FILE16 *out = MakeFILE16FromString(buffer, sizeof buffer - 1, "w");
    // Prints from the parsed particle tree, so a match with the stored string shows that the two
    // agree.
    print_cp(a->particle, out);
    // The stream is closed before its buffer is examined, so nothing can still be waiting to be
    // written.
    Fclose(out);
    EXPECT_STREQ(buffer, "(b,c*)");
    // Builds the automaton directly from the definition, without waiting for an element of that
    // type to be validated.
    FSM fsm = BuildContentFSM(a);
    ASSERT_NE(fsm, nullptr);
    char dump[512] = {0};
    out = MakeFILE16FromString(dump, sizeof dump - 1, "w");
    PrintFSM(out, fsm, 0);
    Fclose(out);
    // Node 0 is the start and accepts only b, which leads to node 1. There c leads back to node 1,
    // so it may be repeated without end, as c* requires.
    EXPECT_STREQ(dump, "0\n\tb -> 1\n1\n\tc -> 1\n");
    // The start is no place to stop, because b is required: an empty element a would not satisfy
    // (b,c*).
    EXPECT_FALSE(fsm->start_node->end_node);
    Dtd dtd = p->dtd;
    FreeParser(p);
    FreeDtd(dtd);
}

}  // namespace
