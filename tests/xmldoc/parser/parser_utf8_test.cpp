// UTF-8 documents: malformed sequences, characters XML forbids and
// non-ASCII name characters are errors in every place a character is read;
// documents declared ISO-8859-1 keep the 8-bit behaviour (every byte from
// 0x80 up is a character and a name character).
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "parser_harness.h"

namespace {

// External entities come from this table (system identifier to text).
const std::map<std::string, std::string> *entity_files = nullptr;

InputSource OpenFromTable(Entity e, void *) {
    auto it = entity_files->find(e->systemid ? e->systemid : "");
    if (it == entity_files->end()) return nullptr;
    FILE16 *f = MakeFILE16FromString(const_cast<char *>(it->second.data()), (long)it->second.size(), "r");
    return NewInputSource(e, f);
}

// The bits of `document` read with external entities from `files`.
std::vector<std::string> ReadWithEntities(const std::string &document,
                                          const std::map<std::string, std::string> &files) {
    entity_files = &files;
    Parser p = ParserOnString(document);
    ParserSetEntityOpener(p, OpenFromTable);
    std::vector<std::string> bits;
    for (;;) {
        XBit b = ReadXBit(p);
        bits.push_back(DescribeBit(b));
        if (b->type == XBIT_error || b->type == XBIT_eof) break;
    }
    Dtd dtd = p->dtd;
    FreeParser(p);
    FreeDtd(dtd);
    entity_files = nullptr;
    return bits;
}

// Places a character is read, with the document around it and the words
// that end the messages for that place.
struct Place {
    const char *before, *after, *where;
};
const Place TextPlaces[] = {
    {"<a>x", "y</a>", "in pcdata"},
    {"<a b='x", "y'/>", "in attribute value"},
    {"<a b=\"", "\"/>", "in attribute value"},
    {"<!--x", "y--><a/>", "in comment"},
    {"<a><?p x", "y?></a>", "in PI"},
    {"<a><![CDATA[x", "y]]></a>", "in CDATA section"},
    // The internal subset is checked as it is first read, quoted strings
    // included.
    {"<!DOCTYPE a [<!ENTITY e '", "'>]><a/>", "in DTD"},
    {"<!DOCTYPE a [<!ENTITY e SYSTEM '", "'>]><a/>", "in DTD"},
};
// Places in an external DTD subset ("a.dtd").
const Place DtdPlaces[] = {
    {"<!ENTITY e '", "'>", "in entity declaration"},
    {"<!ENTITY e SYSTEM '", "'>", "for system identifier"},
    {"<!--", "-->", "in comment"},
    {"<?p ", "?>", "in PI"},
    {"<![IGNORE[", "]]>", "in ignored conditional section"},
};

// Byte sequences and the message they give in a UTF-8 document ("%s"
// stands for the place), or "" when they are characters XML allows.
struct SequenceCase {
    const char *bytes;
    const char *message;
};
const SequenceCase Sequences[] = {
    // Malformed UTF-8.
    {"\xc0\xaf", "Malformed UTF-8 sequence <0xc0><0xaf> (overlong form) %s"},
    {"\xc1\xbf", "Malformed UTF-8 sequence <0xc1><0xbf> (overlong form) %s"},
    {"\xe0\x80\xaf", "Malformed UTF-8 sequence <0xe0><0x80><0xaf> (overlong form) %s"},
    {"\xf0\x8f\xbf\xbf", "Malformed UTF-8 sequence <0xf0><0x8f><0xbf><0xbf> (overlong form) %s"},
    {"\xed\xa0\x80", "Malformed UTF-8 sequence <0xed><0xa0><0x80> (encoded surrogate) %s"},
    {"\xed\xbf\xbf", "Malformed UTF-8 sequence <0xed><0xbf><0xbf> (encoded surrogate) %s"},
    {"\xf4\x90\x80\x80", "Malformed UTF-8 sequence <0xf4><0x90><0x80><0x80> (code point above U+10FFFF) %s"},
    {"\xf7\xbf\xbf\xbf", "Malformed UTF-8 sequence <0xf7><0xbf><0xbf><0xbf> (code point above U+10FFFF) %s"},
    {"\xe2\x82", "Malformed UTF-8 sequence <0xe2><0x82> (truncated sequence) %s"},
    {"\xc3", "Malformed UTF-8 sequence <0xc3> (truncated sequence) %s"},
    {"\xf0\x9f\x98", "Malformed UTF-8 sequence <0xf0><0x9f><0x98> (truncated sequence) %s"},
    {"\x80", "Malformed UTF-8 sequence <0x80> (stray continuation byte) %s"},
    {"\xc3\xa9\xa9", "Malformed UTF-8 sequence <0xa9> (stray continuation byte) %s"},
    {"\xfe", "Malformed UTF-8 sequence <0xfe> (byte not used in UTF-8) %s"},
    {"\xf8\x88\x80\x80\x80", "Malformed UTF-8 sequence <0xf8> (byte not used in UTF-8) %s"},
    // Well-formed, but not XML characters.
    {"\xef\xbf\xbe", "Illegal character <0xfffe> %s"},
    {"\xef\xbf\xbf", "Illegal character <0xffff> %s"},
    // XML characters: the first and last of each length, and around the gaps.
    {"\xc2\x80", ""},
    {"\xdf\xbf", ""},
    {"\xe0\xa0\x80", ""},
    {"\xed\x9f\xbf", ""},
    {"\xee\x80\x80", ""},
    {"\xef\xbf\xbd", ""},
    {"\xef\xb7\x90", ""},
    {"\xf0\x90\x80\x80", ""},
    {"\xf4\x8f\xbf\xbf", ""},
    {"\xe2\x82\xac\xc3\xa9", ""},
};

std::string Format(const char *message, const char *where) {
    std::string m = message;
    size_t at = m.find("%s");
    if (at != std::string::npos) m.replace(at, 2, where);
    return m;
}

TEST(ParserUtf8, EverySequenceGivesItsMessageInEveryPlace) {
    for (const Place &place : TextPlaces)
        for (const SequenceCase &c : Sequences) {
            std::string document = std::string(place.before) + c.bytes + place.after;
            ParserRun run = RunParser(document);
            EXPECT_EQ(run.last_error, Format(c.message, place.where)) << document;
        }
}

// Character data is checked sixteen bytes at a time: the result must not
// depend on where a sequence falls in a block, nor on what surrounds it.
TEST(ParserUtf8, CharacterDataChecksDoNotDependOnThePosition) {
    const std::string two = "\xc3\xa9";  // U+00E9, a two-byte character
    for (int k = 0; k < 36; k++)
        for (const SequenceCase &c : Sequences)
            for (const std::string &around : {std::string("x"), two})
                for (int tail : {0, 3, 20})
                    for (const char *end : {"</a>", "&amp;</a>", "]</a>"}) {
                        std::string text;
                        for (int j = 0; j < k; j++) text += around;
                        text += c.bytes;
                        for (int j = 0; j < tail; j++) text += around;
                        std::string document = "<a>" + text + end;
                        ParserRun run = RunParser(document, {{JoinCharacterData, 1}});
                        EXPECT_EQ(run.last_error, Format(c.message, "in pcdata")) << document;
                        if (!*c.message) {
                            std::string joined = text + (end[0] == '&' ? "&" : end[0] == ']' ? "]" : "");
                            EXPECT_EQ(run.bits[1], "pcdata " + joined) << document;
                        }
                    }
}

TEST(ParserUtf8, EverySequenceGivesItsMessageInAnExternalDtd) {
    for (const Place &place : DtdPlaces)
        for (const SequenceCase &c : Sequences) {
            std::map<std::string, std::string> files = {{"a.dtd", std::string(place.before) + c.bytes + place.after}};
            std::vector<std::string> bits = ReadWithEntities("<!DOCTYPE a SYSTEM 'a.dtd'><a/>", files);
            std::string expected = *c.message ? "error " + Format(c.message, place.where) : "dtd";
            EXPECT_EQ(bits.front(), expected) << files["a.dtd"];
        }
}

// Each external entity is checked in its own encoding; an internal entity
// in the encoding of the entity that declares it.
TEST(ParserUtf8, EachEntityIsCheckedInItsOwnEncoding) {
    const std::string latin1 = "<?xml version='1.0' encoding='ISO-8859-1'?>";
    std::map<std::string, std::string> files = {
        {"l.ent", latin1 + "\xe9\xff"},
        {"u.ent", "\xe9\xff"},
        {"l.dtd", latin1 + "<!ENTITY i '<b\xd7>\xff</b\xd7>'>"},
    };
    EXPECT_EQ(ReadWithEntities("<!DOCTYPE a [<!ENTITY l SYSTEM 'l.ent'>]><a>&l;</a>", files),
              (std::vector<std::string>{"dtd", "start a", "pcdata \xe9\xff", "end a", "eof"}));
    EXPECT_EQ(ReadWithEntities("<!DOCTYPE a [<!ENTITY u SYSTEM 'u.ent'>]><a>&u;</a>", files).back(),
              "error Malformed UTF-8 sequence <0xe9> (truncated sequence) in pcdata");
    EXPECT_EQ(ReadWithEntities("<!DOCTYPE a SYSTEM 'l.dtd'><a>&i;</a>", files),
              (std::vector<std::string>{"dtd", "start a", "start b\xd7", "pcdata \xff", "end b\xd7", "end a",
                                        "eof"}));
    EXPECT_EQ(ReadWithEntities(latin1 + "<!DOCTYPE a [<!ENTITY u SYSTEM 'u.ent'>]><a>&u;</a>", files).back(),
              "error Malformed UTF-8 sequence <0xe9> (truncated sequence) in pcdata");
}

TEST(ParserUtf8, DeclaredUtf8IsCheckedAsUndeclaredIs) {
    ParserRun run = RunParser("<?xml version='1.0' encoding='UTF-8'?><a>\xed\xa0\x80</a>");
    EXPECT_EQ(run.last_error, "Malformed UTF-8 sequence <0xed><0xa0><0x80> (encoded surrogate) in pcdata");
    ParserRun bom = RunParser("\xef\xbb\xbf<a>\xef\xbf\xbf</a>");
    EXPECT_EQ(bom.last_error, "Illegal character <0xffff> in pcdata");
}

// Valid text passes through byte for byte.
TEST(ParserUtf8, WellFormedCharactersPassUnchanged) {
    ParserRun run = RunParser("<a b='\xc2\x80\xf4\x8f\xbf\xbf'>\xef\xbf\xbd\xf0\x90\x80\x80<!--\xe2\x82\xac--></a>");
    EXPECT_EQ(run.bits, (std::vector<std::string>{"start a b=\xc2\x80\xf4\x8f\xbf\xbf",
                                                  "pcdata \xef\xbf\xbd\xf0\x90\x80\x80", "comment \xe2\x82\xac",
                                                  "end a", "eof"}));
}

// Names: the fifth edition's classes for characters from U+0080 up; a
// character that is not a name character ends the name, and what follows
// gives the message an ASCII character would.
struct NameCase {
    const char *bytes;
    const char *shown;  // as messages print the character
    bool starts, continues;
};
const NameCase Names[] = {
    {"^", "^", false, false},
    {"\xc3\x80", "", true, true},                    // U+00C0
    {"\xc3\x97", "<0xd7>", false, false},            // U+00D7, multiplication sign
    {"\xc3\xb7", "<0xf7>", false, false},            // U+00F7, division sign
    {"\xc2\xb7", "<0xb7>", false, true},             // U+00B7, middle dot
    {"\xcc\x80", "<0x300>", false, true},            // U+0300, combining grave accent
    {"\xcd\xbe", "<0x37e>", false, false},           // U+037E, Greek question mark
    {"\xe2\x80\x80", "<0x2000>", false, false},      // U+2000, en quad
    {"\xe2\x80\x8c", "", true, true},                // U+200C, zero width non-joiner
    {"\xe2\x80\xbf", "<0x203f>", false, true},       // U+203F, undertie
    {"\xe3\x82\x9a", "", true, true},                // U+309A
    {"\xef\xb7\x90", "<0xfdd0>", false, false},      // U+FDD0
    {"\xef\xbf\xbe", "<0xfffe>", false, false},      // U+FFFE
    {"\xf0\x90\x80\x80", "", true, true},            // U+10000
    {"\xf3\xb0\x80\x80", "<0xf0000>", false, false}, // U+F0000
};

TEST(ParserUtf8, NamesFollowTheXmlNameClasses) {
    for (const NameCase &c : Names) {
        std::string shown = c.shown;
        std::string element = std::string("<") + c.bytes + "/>";
        EXPECT_EQ(RunParser(element).last_error, c.starts ? "" : "Expected name, but got " + shown + " after <")
            << element;
        std::string inside = std::string("<a") + c.bytes + "/>";
        EXPECT_EQ(RunParser(inside).last_error, c.continues ? "" : "Expected name, but got " + shown + " in start tag")
            << inside;
        std::string attribute = std::string("<a ") + c.bytes + "='1'/>";
        EXPECT_EQ(RunParser(attribute).last_error, c.starts ? "" : "Expected name, but got " + shown + " in start tag")
            << attribute;
        std::string attribute_inside = std::string("<a b") + c.bytes + "='1'/>";
        EXPECT_EQ(RunParser(attribute_inside).last_error,
                  c.continues ? "" : "Expected = after attribute name, but got " + shown)
            << attribute_inside;
        std::string pi = std::string("<?") + c.bytes + " x?><a/>";
        EXPECT_EQ(RunParser(pi).last_error, c.starts ? "" : "Expected name, but got " + shown + " after <?") << pi;
        std::string end = std::string("<a") + c.bytes + "></a" + c.bytes + ">";
        if (c.continues) {
            EXPECT_EQ(RunParser(end).last_error, "") << end;
        }
    }
}

TEST(ParserUtf8, MalformedSequencesInNames) {
    EXPECT_EQ(RunParser("<\xc0\xaf/>").last_error, "Malformed UTF-8 sequence <0xc0><0xaf> (overlong form) after <");
    EXPECT_EQ(RunParser("<a\xed\xa0\x80/>").last_error,
              "Malformed UTF-8 sequence <0xed><0xa0><0x80> (encoded surrogate) in name");
    EXPECT_EQ(RunParser("<a b\x80='1'/>").last_error,
              "Malformed UTF-8 sequence <0x80> (stray continuation byte) in name");
    EXPECT_EQ(RunParser("<a>&e\xc3;</a>").last_error, "Malformed UTF-8 sequence <0xc3> (truncated sequence) in name");
}

// A name character reached through a character reference in an entity is
// checked when the entity's text is read as markup.
TEST(ParserUtf8, NamesFromCharacterReferencesAreChecked) {
    ParserRun good = RunParser("<!DOCTYPE a [<!ENTITY e '<b&#xc0;/>'>]><a>&e;</a>");
    EXPECT_EQ(good.last_error, "");
    ParserRun bad = RunParser("<!DOCTYPE a [<!ENTITY e '<&#x300;/>'>]><a>&e;</a>");
    EXPECT_EQ(bad.last_error, "Expected name, but got <0x300> after <");
}

TEST(ParserUtf8, ErrorGivesThePositionAfterTheSequence) {
    ParserRun run = RunParser("<a>\n\xc3\xa9t\xc3\xa9 \xef\xbf\xbe</a>");
    EXPECT_EQ(run.report,
              "Error: Illegal character <0xfffe> in pcdata\n"
              " in unnamed entity at line 2 char 10 of test.xml\n");
}

// ISO-8859-1 documents: every byte from 0x80 up is a character, also in
// names, and passes through unchanged.
TEST(ParserUtf8, Latin1DocumentsKeepTheEightBitBehaviour) {
    const std::string decl = "<?xml version='1.0' encoding='ISO-8859-1'?>";
    const char *const bytes[] = {"\xc0\xaf", "\xed\xa0\x80", "\xef\xbf\xbe", "\x80", "\xfe", "\xc3", "\xd7\xf7"};
    for (const char *b : bytes) {
        std::string doc = decl + "<a" + b + " b" + b + "='" + b + "'>" + b + "<!--" + b + "--><?p " + b +
                          "?><![CDATA[" + b + "]]></a" + b + ">";
        ParserRun run = RunParser(doc);
        std::string n = std::string("a") + b, v = b;
        EXPECT_EQ(run.bits, (std::vector<std::string>{"start " + n + " b" + v + "=" + v, "pcdata " + v,
                                                      "comment " + v, "pi p|" + v, "cdsect " + v, "end " + n, "eof"}))
            << doc;
    }
}

// Validation applies the same name classes to values of name-valued types.
TEST(ParserUtf8, ValidationAppliesTheNameClassesToTokenValues) {
    const std::string dtd =
        "<!DOCTYPE a [<!ELEMENT a EMPTY><!ATTLIST a n NMTOKEN #IMPLIED t NMTOKENS #IMPLIED i ID #IMPLIED>]>";
    const FlagSettings validate = {{ValidateDocument, 1}};
    EXPECT_TRUE(RunParser(dtd + "<a n='\xc2\xb7\xc3\xa9' t='\xc3\xa9 x\xcc\x80' i='\xc3\xa9'/>", validate)
                    .warnings.empty());
    EXPECT_EQ(RunParser(dtd + "<a n='x\xc3\x97'/>", validate).warnings,
              (std::vector<std::string>{"The attribute n of element a is declared as NMTOKEN but contains a "
                                        "character which is not a name character"}));
    EXPECT_EQ(RunParser(dtd + "<a i='\xcc\x80x'/>", validate).warnings,
              (std::vector<std::string>{"The attribute i of element a is declared as ID but contains a token that "
                                        "does not start with a name character"}));
}

// nSGML documents (a VYL declaration first) keep the 8-bit behaviour.
TEST(ParserUtf8, NsgmlDocumentsKeepTheEightBitBehaviour) {
    ParserRun run = RunParser("<?VYL DDB x.ddb 0>\n<a\xd7 b='\xff'>\xe9\xed\xa0\x80</a\xd7>");
    EXPECT_EQ(run.last_error, "");
    EXPECT_EQ(run.bits, (std::vector<std::string>{"start a\xd7 b=\xff", "pcdata \xe9\xed\xa0\x80", "end a\xd7",
                                                  "eof"}));
}

}  // namespace
