// Content parsing: tags, attributes, character data, references, comments,
// PIs, CDATA sections, and their error messages.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "parser_harness.h"
#include "xmldoc/parser/xmlparser_internal.h"

namespace {

// One document with the parser flags to set for it and the bits expected from it. Each bit is
// written as a short text, such as "empty a x=1 y=2", and the closing "eof" is part of the list.
struct BitsCase {
    const char *document;
    FlagSettings flags;
    std::vector<std::string> bits;
};

class ParserBits : public ::testing::TestWithParam<BitsCase> {};

// The lists are compared whole, so a missing, extra or reordered bit fails the row just as a wrong
// one does.
TEST_P(ParserBits, ProducesTheseBits) {
    const BitsCase &c = GetParam();
    ParserRun run = RunParser(c.document, c.flags);
    EXPECT_EQ(run.bits, c.bits) << c.document;
}

// An entity reference splits character data: "x &amp; y &lt; z" arrives as five pcdata bits unless
// JoinCharacterData is set. Character references don't split, so "&#65;&#x42;" is the single bit
// "AB". The bytes delivered follow the document's encoding: &#233; becomes the two bytes C3 A9 in
// a UTF-8 document and the single byte E9 in an ISO-8859-1 one.
INSTANTIATE_TEST_SUITE_P(
    ParserContent, ParserBits,
    ::testing::Values(
        BitsCase{"<a>hi</a>", {}, {"start a", "pcdata hi", "end a", "eof"}},
        BitsCase{"\xef\xbb\xbf<?xml version='1.0'?><a>hi</a>", {}, {"start a", "pcdata hi", "end a", "eof"}},
        BitsCase{"<a x='1' y=\"2\"/>", {}, {"empty a x=1 y=2", "eof"}},
        BitsCase{"<a>x &amp; y &lt; z</a>", {}, {"start a", "pcdata x ", "pcdata &", "pcdata  y ", "pcdata <", "pcdata  z", "end a", "eof"}},
        BitsCase{"<a>x &amp; y</a>", {{JoinCharacterData, 1}}, {"start a", "pcdata x & y", "end a", "eof"}},
        BitsCase{"<a>&#65;&#x42;</a>", {}, {"start a", "pcdata AB", "end a", "eof"}},
        BitsCase{"<a>&#65;</a>", {{ResolveCharReferences, 0}}, {"start a", "pcdata &#65;", "end a", "eof"}},
        BitsCase{"<a>x&amp;y</a>", {{ResolveEntityReferences, 0}},
                 {"start a", "pcdata x", "pcdata &amp;", "pcdata y", "end a", "eof"}},
        BitsCase{"<!--c--><a><!-- d --><?p q r?></a>", {},
                 {"comment c", "start a", "comment  d ", "pi p|q r", "end a", "eof"}},
        BitsCase{"<!--c--><a/>", {{DeliverComments, 0}}, {"empty a", "eof"}},
        BitsCase{"<a><![CDATA[<&]]]></a>", {}, {"start a", "cdsect <&]", "end a", "eof"}},
        BitsCase{"<a>x < y</a>", {{StrictLessThan, 0}}, {"start a", "pcdata x < y", "end a", "eof"}},
        BitsCase{"<a b='x\ty\nz'/>", {}, {"empty a b=x y z", "eof"}},
        BitsCase{"<a b='x\ty'/>", {{CollapseValueWhitespace, 0}}, {"empty a b=x\ty", "eof"}},
        BitsCase{"<a b=x/>", {{QuotedValuesOnly, 0}}, {"empty a b=x", "eof"}},
        BitsCase{"<a/><b/>", {{AcceptSeveralRoots, 1}}, {"empty a", "empty b", "eof"}},
        BitsCase{"<?xml version='1.0'?><a>&#233;</a>", {}, {"start a", "pcdata \xc3\xa9", "end a", "eof"}},
        BitsCase{"<?xml version='1.0' encoding='ISO-8859-1'?><a>&#233;</a>", {},
                 {"start a", "pcdata \xe9", "end a", "eof"}},
        BitsCase{"<a>\xe2\x82\xac &#x20AC;</a>", {}, {"start a", "pcdata \xe2\x82\xac \xe2\x82\xac", "end a", "eof"}},
        BitsCase{"<\xc3\xa9l \xc3\xa0='\xc3\xa8'/>", {}, {"empty \xc3\xa9l \xc3\xa0=\xc3\xa8", "eof"}}));

// The message is matched in full. An empty one states that the document must parse without any
// error.
struct ErrorCase {
    const char *document;
    FlagSettings flags;
    const char *message;
};

class ParserErrors : public ::testing::TestWithParam<ErrorCase> {};

// Only the error text is checked here; bits delivered before the error are of no concern to these
// rows.
TEST_P(ParserErrors, GivesThisMessage) {
    const ErrorCase &c = GetParam();
    ParserRun run = RunParser(c.document, c.flags);
    EXPECT_EQ(run.last_error, c.message) << c.document;
}

// Several rows differ from a valid document of the suite above only in a flag, so a changed
// default shows up in both. &#256; is checked twice: it is a normal character in a UTF-8 document,
// but in an ISO-8859-1 document it exceeds 255 and is refused. In the unclosed CDATA and PI rows
// the "</a>" counts as section or PI text, so the complaint is about the end of the entity and not
// about the element.
INSTANTIATE_TEST_SUITE_P(
    ParserContent, ParserErrors,
    ::testing::Values(
        ErrorCase{"<a>x < y</a>", {}, "Expected name, but got <space> after <"},
        ErrorCase{"<a/><b/>", {}, "Document contains multiple elements"},
        ErrorCase{"<a><!-- x -- y --></a>", {}, "-- in comment"},
        ErrorCase{"<a><!-- x ", {}, "EOE in comment"},
        ErrorCase{"<a>", {}, "Document ends too soon"},
        ErrorCase{"<a></b>", {}, "Mismatched end tag: expected </a>, got </b>"},
        ErrorCase{"</b>", {}, "End tag </b> outside of any element"},
        ErrorCase{"<a>]]></a>", {}, "Illegal character sequence ']]>' in pcdata"},
        ErrorCase{"<a b='1' b='2'/>", {}, "Repeated attribute b"},
        ErrorCase{"<a b=1/>", {}, "Value of attribute is unquoted"},
        ErrorCase{"<a b='1'c='2'/>", {}, "Expected whitespace or tag end in start tag"},
        ErrorCase{"<a b='<'/>", {}, "Illegal character '<' in attribute value"},
        ErrorCase{"x<a/>", {}, "Character data not allowed in prolog"},
        ErrorCase{"<a/>x", {}, "Character data not allowed after body"},
        ErrorCase{"&amp;<a/>", {}, "Entity reference not allowed in prolog"},
        ErrorCase{"<![CDATA[x]]><a/>", {}, "CDATA section not allowed in prolog"},
        ErrorCase{"<a/><![CDATA[x]]>", {}, "CDATA section not allowed after body"},
        ErrorCase{"<a><![CDATA[x</a>", {}, "EOE in CDATA section"},
        ErrorCase{"<a><?p x</a>", {}, "EOE in PI"},
        ErrorCase{"<a><?p?x?></a>", {}, "Expected whitespace after PI name"},
        ErrorCase{"<a><!x></a>", {}, "Syntax error after <!"},
        ErrorCase{"<a>&#256;</a>", {{StrictCharReferences, 1}, {ResolveCharReferences, 1}},
                  ""},  // UTF-8 document: the reference is a character
        ErrorCase{"<?xml version='1.0' encoding='ISO-8859-1'?><a>&#256;</a>", {{StrictCharReferences, 1}},
                  "0x100 is not a valid 8-bit XML character"},
        ErrorCase{"<a>&#0;</a>", {{StrictCharReferences, 1}}, "0x0 is not a valid 8-bit XML character"},
        ErrorCase{"<a>&#x1G;</a>", {}, "Illegal character G in base-16 character reference"},
        ErrorCase{"<a>&nope;</a>", {{StrictUndefinedEntities, 1}}, "Undefined entity nope"},
        ErrorCase{"<a>x\x01</a>", {}, "Illegal character <0x1> in pcdata"},
        ErrorCase{"<?xml version='1.0' standalone='maybe'?><a/>", {},
                  "Expected \"yes\" or \"no\" for standalone in XML declaration"},
        ErrorCase{"<?xml encoding='UTF-8'?><a/>", {}, "XML declaration in document entity lacked version number"},
        ErrorCase{"<?xml version='1.0' encoding='9x'?><a/>", {}, "Encoding name does not begin with letter"},
        ErrorCase{"<?xml version='1.0' encoding='klingon'?><a/>", {}, "Unknown declared encoding klingon"},
        ErrorCase{"<?xml version='1.0' other='1'?><a/>", {},
                  "Expected \"version\", \"encoding\" or \"standalone\" in XML declaration"},
        ErrorCase{"<?xml version='1 0'?><a/>", {}, "Illegal character <space> in version number"},
        ErrorCase{"<?VYL DDB x.ddb 1>", {}, "Expected \"0>\" at end of VYL declaration"},
        ErrorCase{"<?VYL DTD x.ddb 0>", {}, "Expected \"DDB\" in VYL declaration"},
        ErrorCase{"<a/><?xml version='1.0'?>", {{XmlDeclarationChecks, 1}}, "Misplaced or wrong-case xml declaration"},
        ErrorCase{"<a/>", {{TrackOpenElements, 0}}, "Document ends too soon"}));

// The first &x; gives the warning and defines x, so the second finds a definition and stays
// silent. Both come out as the text "&x;", and joining puts them in one bit. With
// StrictUndefinedEntities the same situation is an error.
TEST(ParserWarnings, UndefinedEntityIsDefinedOnTheSpotAndSurvivesAsText) {
    ParserRun run = RunParser("<a>&x; &x;</a>", {{JoinCharacterData, 1}});
    EXPECT_EQ(run.bits, (std::vector<std::string>{"start a", "pcdata &x; &x;", "end a", "eof"}));
    EXPECT_EQ(run.warnings, (std::vector<std::string>{"Undefined entity x"}));
}

// The lenient side of the check: without StrictCharReferences the reference vanishes from the
// text, leaving "xy", and parsing goes on.
TEST(ParserWarnings, CharacterReferenceAbove255InLatin1DocumentIsDropped) {
    ParserRun run = RunParser("<?xml version='1.0' encoding='ISO-8859-1'?><a>x&#256;y</a>", {{JoinCharacterData, 1}});
    EXPECT_EQ(run.bits, (std::vector<std::string>{"start a", "pcdata xy", "end a", "eof"}));
    EXPECT_EQ(run.warnings, (std::vector<std::string>{"0x100 is not a valid 8-bit XML character; ignored"}));
}

// After the switch, names are folded to upper case, which is why </A> closes <a>. Attribute values
// are not folded: b='c' is reported as B=c.
TEST(ParserWarnings, UpperCaseXmlDeclarationSwitchesToCaseInsensitiveMode) {
    ParserRun run = RunParser("<?XML VERSION='1.0'?><a b='c'></A>");
    EXPECT_EQ(run.warnings,
              (std::vector<std::string>{"Found <?XML instead of <?xml; switching to case-insensitive mode"}));
    EXPECT_EQ(run.bits, (std::vector<std::string>{"start A B=c", "end A", "eof"}));
    ParserRun strict = RunParser("<?XML VERSION='1.0'?><a/>", {{XmlDeclarationChecks, 1}});
    EXPECT_EQ(strict.last_error, "Misplaced or wrong-case xml declaration");
}

// Without XmlDeclarationChecks the misplaced declaration is only warned about, and
// QuietDeclarationPlacement removes that warning as well.
TEST(ParserWarnings, MisplacedXmlDeclarationIsAPi) {
    ParserRun run = RunParser("<a/><?xml version='1.0'?>");
    EXPECT_EQ(run.warnings, (std::vector<std::string>{"Misplaced or wrong-case xml declaration; treating as PI"}));
    ParserRun quiet = RunParser("<a/><?xml version='1.0'?>", {{QuietDeclarationPlacement, 1}});
    EXPECT_TRUE(quiet.warnings.empty());
}

// At most one bit may be looked at ahead. A peek has to be followed by a read before the next
// peek.
TEST(ParserPeek, PeekThenReadGivesTheSameBitAndPeekingTwiceIsAnError) {
    Parser p = ParserOnString("<a>x</a>");
    ASSERT_NE(p, nullptr);
    XBit peeked = PeekXBit(p);
    EXPECT_EQ(DescribeBit(peeked), "start a");
    EXPECT_EQ(DescribeBit(ReadXBit(p)), "start a");
    // This peek is legal, since the read above used up the earlier one; it is the next call that
    // breaks the rule.
    PeekXBit(p);
    XBit twice = PeekXBit(p);
    EXPECT_EQ(DescribeBit(twice), "error Attempt to peek twice");
    // FreeParser leaves the DTD to the caller, and p->dtd can't be read once the parser is gone,
    // so the pointer is fetched first.
    Dtd dtd = p->dtd;
    FreeParser(p);
    FreeDtd(dtd);
}

// The position is that of the ">" which completes the wrong end tag: two spaces, "<b>" in columns
// 3 to 5 and "</c>" in columns 6 to 9 of the second line.
TEST(ParserReport, ErrorReportNamesEntityLineAndCharacter) {
    ParserRun run = RunParser("<a>\n  <b></c>\n</a>");
    EXPECT_EQ(run.report,
              "Error: Mismatched end tag: expected </b>, got </c>\n"
              " in unnamed entity at line 2 char 9 of test.xml\n");
}

TEST(ParserEncoding, SixteenBitDocumentsAreRefused) {
    // The length is given explicitly because the text contains zero bytes; built from the bare
    // literal, the string would stop after "<". The leading FF FE is the little-endian UTF-16 byte
    // order mark.
    ParserRun run = RunParser(std::string("\xff\xfe<\0a\0/\0>\0", 10));
    EXPECT_EQ(run.last_error, "Unsupported character encoding UTF-16");
}

}  // namespace

namespace {

// Long character data in pieces: every piece ends at a line or piece end, so
// the pieces joined are the text, and none is much longer than asked.
TEST(ParserTextPieces, LongTextComesInPiecesThatJoinToTheText) {
    std::string text;
    // Each seventh number, starting with 0, ends its line, so this stretch offers regular places
    // to cut.
    for (int i = 0; i < 60000; i++) text += "caf\xC3\xA9 " + std::to_string(i) + (i % 7 ? " " : "\n");
    text += std::string(3000000, 'x');  // a run with no place to cut but a forced one
    // Zero turns splitting off. A size of 1 does not give tiny pieces, since up to 1 MiB plus 64
    // KiB may come on top of the size asked for.
    for (long piece : {0L, 1L, 100000L}) {
        Parser p = ParserOnString("<a>" + text + "</a>");
        // The limit has to be in place before the first bit is read.
        ParserLimits(p)->text_piece = piece;
        std::string joined;
        int bits = 0;
        size_t longest = 0;
        for (;;) {
            XBit b = ReadXBit(p);
            ASSERT_NE(b->type, XBIT_error) << b->error_message;
            if (b->type == XBIT_eof) break;
            // The start and end tags of the surrounding element are skipped, so only character
            // data is joined and counted.
            if (b->type != XBIT_pcdata) continue;
            size_t n = std::strlen(b->pcdata_chars);
            joined += b->pcdata_chars;
            longest = std::max(longest, n);
            bits++;
        }
        Dtd dtd = p->dtd;
        FreeParser(p);
        FreeDtd(dtd);
        EXPECT_EQ(joined, text) << piece;
        if (piece == 0) {
            EXPECT_EQ(bits, 1);
        } else {
            // The text is about 3.7 million bytes and the longest allowed piece about 1.1 million
            // for size 1, or 1.2 million for size 100000. The quotient is 3 both times, so at
            // least four pieces must come.
            EXPECT_GT(bits, int(text.size() / ((1 << 20) + 65536 + piece)));
            // Bounds the longest piece by the same sum that the count above divides by.
            EXPECT_LE(longest, size_t(piece) + (1 << 20) + 65536);
        }
    }
}

}  // namespace

namespace {

// The text buffer's sizes never wrap: a text that would pass 2 GiB is an
// error with its message (checked with a length made up, not gigabytes).
TEST(ParserTextPieces, TextBeyondTwoGibibytesIsAnErrorNotAWrap) {
    Parser p = ParserOnString("<a>x</a>");
    int saved = p->pbufnext;
    // Pretends that 2147483632 bytes are in use. Another 100 would make 2147483732, past the
    // largest int of 2147483647, so the check has to refuse before adding or allocating.
    p->pbufnext = 0x7ffffff0;
    EXPECT_EQ(text_grow(p, 100), -1);
    // The true fill level goes back before the parser is used or freed, as the invented one does
    // not match the real buffer.
    p->pbufnext = saved;
    // text_grow only returns -1; the message itself is left in the parser's current bit.
    EXPECT_EQ(p->xbit.type, XBIT_error);
    EXPECT_STREQ(p->xbit.error_message, "Text of more than 2147483647 bytes in one piece is not supported");
    Dtd dtd = p->dtd;
    FreeParser(p);
    FreeDtd(dtd);
}

}  // namespace
