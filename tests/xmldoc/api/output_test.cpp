// The printer: the four styles, escaping of text and attribute values, quote
// choice, attributes with defaults, newline rules, PIs, comments, CDATA, the
// nSGML dialect and the header written when an output file is opened.
#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

#include "xmldoc/api/files_test_support.h"
#include "xmldoc/api/items_ddb_builder.h"
#include "xmldoc/api/readddb.h"

namespace {

using files_test::CapturedErrors;
using files_test::StringOutput;

const int kNormal = VYL_write | VYL_write_no_header;
const int kMinimal = VYL_write | VYL_write_minimal | VYL_write_no_header;
const int kPretty = VYL_write | VYL_write_pretty | VYL_write_no_header;
const int kCanonical = VYL_write | VYL_write_canonical | VYL_write_no_header;

// Reads the first element of the document (with all bits when asked) and
// prints it to a new output file of the given style.
std::string PrintFirst(const char *document, int write_flags, int read_flags = VYL_read) {
  VYL_File in = OpenString(const_cast<Char *>(document), nullptr, read_flags);
  if (!in) return "(open failed)";
  VYL_Item *item = GetNextItem(in);
  std::string text;
  if (item) {
    StringOutput out(DoctypeFromFile(in), write_flags);
    PrintItem(out.file(), item);
    text = out.Close();
    FreeItem(item);
  }
  SFrelease(in, 1);
  return text;
}

struct StyleCase {
  const char *document;
  int flags;
  const char *expected;
};

TEST(OutputStyles, ItemsInEachStyle) {
  const char *defaults =
      "<!DOCTYPE a [<!ELEMENT a (#PCDATA)><!ATTLIST a z CDATA 'zz' b CDATA #IMPLIED c CDATA "
      "#IMPLIED>]>";
  const std::string with_defaults = std::string(defaults) + "<a c='3'/>";
  const std::string quotes = "<a v='both &apos; and &quot;' w=\"it's\" x='say \"hi\"' y='a&amp;b&lt;'/>";
  const StyleCase cases[] = {
      // Empty elements.
      {"<a/>", kNormal, "<a/>\n"},
      {"<a/>", kMinimal, "<a></a>"},
      {"<a/>", kPretty, "<a></a>\n"},
      {"<a/>", kCanonical, "<a></a>"},
      {"<a></a>", kNormal, "<a></a>\n"},
      // Quotes: the apostrophe unless the value holds one; escaping when the
      // value holds the chosen quote, an ampersand or a less-than sign.
      {quotes.c_str(), kNormal,
       "<a v='both &#39; and \"' w=\"it's\" x='say \"hi\"' y='a&#38;b&#60;'/>\n"},
      {quotes.c_str(), kMinimal,
       "<a v=\"both ' and &quot;\" w=\"it's\" x=\"say &quot;hi&quot;\" y=\"a&amp;b&lt;\"></a>"},
      // Tab, newline and carriage return in values, and carriage return in
      // text, as character references (raw, a reader would change them).
      {"<a v='1&#9;2&#10;3&#13;' w=\"it's&#9;\" x='&amp;&#10;'>&#13;\t\n</a>", kNormal,
       "<a v='1&#9;2&#10;3&#13;' w=\"it's&#9;\" x='&#38;&#10;'>&#13;\t\n</a>\n"},
      {"<a v='1&#9;2&#10;3&#13;'>&#13;\t\n</a>", kMinimal, "<a v=\"1&#9;2&#10;3&#13;\">&#13;\t\n</a>"},
      // Text escaping.
      {"<a>x &lt; y &amp; \"q\" &gt;\tz</a>", kNormal, "<a>x &#60; y &#38; \"q\" >\tz</a>\n"},
      // "]]>" may not appear in character data: its ">" is escaped, also
      // when the brackets came with the text before.
      {"<a>]]&gt; ]&gt; ]]]&gt;</a>", kNormal, "<a>]]&gt; ]> ]]]&gt;</a>\n"},
      {"<a>]]<![CDATA[>]]></a>", kNormal, "<a>]]&gt;</a>\n"},
      // Only brackets directly before it make a ">" special.
      {"<a>]]x&gt; ]] &gt; ]]&amp;&gt;</a>", kNormal, "<a>]]x> ]] > ]]&#38;></a>\n"},
      {"<a>x &lt; y &amp; \"q\" &gt;\tz</a>", kMinimal, "<a>x &#60; y &#38; \"q\" >\tz</a>"},
      {"<a>x &lt; y &amp; \"q\" &gt;\tz&#13;\n</a>", kCanonical,
       "<a>x &lt; y &amp; &quot;q&quot; &gt;&#9;z&#13;&#10;</a>"},
      // All declared attributes, sorted, with their defaults (implied ones
      // without a value are left out); normal style writes what is there.
      {with_defaults.c_str(), kMinimal, "<a c=\"3\" z=\"zz\"></a>"},
      {with_defaults.c_str(), kCanonical, "<a c=\"3\" z=\"zz\"></a>"},
      {with_defaults.c_str(), kNormal, "<a c='3'/>\n"},
      // Element-only content gets its tags on lines of their own.
      {"<!DOCTYPE d [<!ELEMENT d (e*)><!ELEMENT e (#PCDATA)>]><d> <e>1</e> <e>2</e> </d>",
       kNormal, "<d>\n<e>1</e>\n<e>2</e>\n</d>\n"},
      {"<!DOCTYPE d [<!ELEMENT d (e*)><!ELEMENT e (#PCDATA)>]><d> <e>1</e> <e>2</e> </d>",
       kMinimal, "<d><e>1</e><e>2</e></d>"},
      {"<!DOCTYPE d [<!ELEMENT d (e*)><!ELEMENT e (#PCDATA)>]><d> <e>1</e> <e>2</e> </d>",
       kPretty, "<d>\n<e>1\n</e>\n<e>2\n</e>\n</d>\n"},
  };
  CapturedErrors errors;
  for (const StyleCase &c : cases) {
    SCOPED_TRACE(std::string(c.document) + " flags " + std::to_string(c.flags));
    EXPECT_EQ(PrintFirst(c.document, c.flags), c.expected);
  }
}

// The values an item holds, as text: its label, attributes in order and
// content, with every byte shown.
std::string Values(const VYL_Item *item) {
  std::string d = std::string("<") + item->label;
  for (const VYL_Attr *a = item->attr; a; a = a->next)
    d += std::string(" ") + a->name + "={" + (a->value ? a->value : "") + "}";
  d += ">";
  for (const VYL_Data *x = item->data; x; x = x->next) {
    if (x->type == VYL_item_data)
      d += Values(static_cast<const VYL_Item *>(x->first));
    else if (x->type == VYL_text_data || x->type == VYL_cdata_data)
      d += "[" + std::string(static_cast<const Char *>(x->first)) + "]";
  }
  return d + "</>";
}

// Tabs, newlines and carriage returns in attribute values and text are
// written so that reading the output gives the values that were printed.
TEST(OutputRoundTrip, WhitespaceInValuesAndTextReadsBackTheSame) {
  const char *document =
      "<a b='x&#9;y&#10;z&#13;w' c=\"it's&#9;&#13;\" d='&#13;&#10;'>"
      "one&#13;two&#13;&#10;three\tfour\nfive<e f='&#10;'>&#13;</e>]]&#13;&gt;</a>";
  const int styles[] = {kNormal, kMinimal, kPretty, kCanonical};
  CapturedErrors errors;
  VYL_File in = OpenString(const_cast<Char *>(document), nullptr, VYL_read);
  ASSERT_NE(in, nullptr);
  VYL_Item *item = GetNextItem(in);
  ASSERT_NE(item, nullptr);
  const std::string original = Values(item);
  EXPECT_EQ(original,
            "<a b={x\ty\nz\rw} c={it's\t\r} d={\r\n}>[one\rtwo\r\nthree\tfour\nfive]"
            "<e f={\n}>[\r]</>[]]\r>]</>");
  for (int style : styles) {
    SCOPED_TRACE("flags " + std::to_string(style));
    StringOutput out(DoctypeFromFile(in), style);
    PrintItem(out.file(), item);
    std::string printed = out.Close();
    EXPECT_EQ(printed.find('\r'), std::string::npos) << printed;
    VYL_File again = OpenString(const_cast<Char *>(printed.c_str()), nullptr, VYL_read);
    ASSERT_NE(again, nullptr);
    VYL_Item *read = GetNextItem(again);
    ASSERT_NE(read, nullptr) << printed;
    // Pretty style adds a newline at the end of text of its own; texts are
    // compared without it there.
    std::string values = Values(read), expected = original;
    if (style == kPretty) {
      for (std::string *v : {&values, &expected})
        for (size_t at; (at = v->find("\n]")) != std::string::npos;) v->erase(at, 1);
    }
    EXPECT_EQ(values, expected) << printed;
    FreeItem(read);
    SFrelease(again, 1);
  }
  FreeItem(item);
  SFrelease(in, 1);
}

TEST(OutputStyles, MarkupKeptWithAllBits) {
  const int all = VYL_read | VYL_read_all_bits;
  const StyleCase cases[] = {
      {"<a><!--note--><?pi data?><![CDATA[<x>&]]></a>", kNormal,
       "<a><!--note--><?pi data?><![CDATA[<x>&]]></a>\n"},
      // Comments are dropped outside normal style; CDATA is text in canonical style.
      {"<a><!--note--><?pi data?><![CDATA[<x>&]]></a>", kMinimal,
       "<a><?pi data?><![CDATA[<x>&]]></a>"},
      {"<a><!--note--><?pi data?><![CDATA[<x>&]]></a>", kPretty,
       "<a><?pi data?><![CDATA[<x>&]]>\n</a>\n"},
      {"<a><!--note--><?pi data?><![CDATA[<x>&]]></a>", kCanonical,
       "<a><?pi data?>&lt;x&gt;&amp;</a>"},
      // A PI without data gets a blank before "?>" in canonical style only.
      {"<a><?x?></a>", kCanonical, "<a><?x ?></a>"},
      {"<a><?x?></a>", kNormal, "<a><?x?></a>\n"},
      // A PI inside element-only content stands on a line of its own.
      {"<!DOCTYPE d [<!ELEMENT d (e*)><!ELEMENT e EMPTY>]><d><?p q?><e/></d>", kNormal,
       "<d>\n<?p q?>\n\n<e/>\n</d>\n"},
  };
  CapturedErrors errors;
  for (const StyleCase &c : cases) {
    SCOPED_TRACE(std::string(c.document) + " flags " + std::to_string(c.flags));
    EXPECT_EQ(PrintFirst(c.document, c.flags, all), c.expected);
  }
}

TEST(OutputStyles, BitsAndLooseMarkup) {
  CapturedErrors errors;
  VYL_File in = OpenString(const_cast<Char *>("<a><b/></a>"), nullptr, VYL_read);
  VYL_Doctype_I *doctype = DoctypeFromFile(in);
  {
    StringOutput out(doctype, kNormal);
    VYL_Bit comment = {VYL_comment_bit, 0, {nullptr}, nullptr};
    comment.value.body = const_cast<Char *>("c");
    VYL_Bit other = {VYL_eof_bit, 0, {nullptr}, nullptr};
    EXPECT_EQ(PrintStartTag(out.file(), "a"), 0);
    EXPECT_EQ(PrintText(out.file(), "1 < 2"), 0);
    EXPECT_EQ(PrintTextLiteral(out.file(), "&lit;"), 0);
    EXPECT_EQ(PrintBit(out.file(), &comment), 0);
    EXPECT_EQ(PrintBit(out.file(), &other), 0);
    EXPECT_EQ(PrintEndTag(out.file(), "a"), 0);
    EXPECT_EQ(out.Close(), "<a>1 &#60; 2&lit;<!--c--></a>\n");
    EXPECT_NE(errors.text().find("Type not handled for PrintBit: 4\n"), std::string::npos);
  }
  {
    StringOutput out(doctype, kPretty);
    VYL_Bit comment = {VYL_comment_bit, 0, {nullptr}, nullptr};
    comment.value.body = const_cast<Char *>("c");
    EXPECT_EQ(PrintBit(out.file(), &comment), 0);
    EXPECT_EQ(out.Close(), "\n");
  }
  {
    StringOutput out(doctype, kMinimal);
    VYL_Bit comment = {VYL_comment_bit, 0, {nullptr}, nullptr};
    comment.value.body = const_cast<Char *>("c");
    EXPECT_EQ(PrintBit(out.file(), &comment), 0);
    EXPECT_EQ(out.Close(), "");
  }
  // Printing to an input file is refused.
  EXPECT_EQ(PrintText(in, "x"), -1);
  EXPECT_NE(errors.text().find("Trying to write to an input file"), std::string::npos);
  SFrelease(in, 1);
}

TEST(OutputStyles, NewlineStateAndClose) {
  CapturedErrors errors;
  VYL_File in = OpenString(const_cast<Char *>("<a/>"), nullptr, VYL_read);
  VYL_Doctype_I *doctype = DoctypeFromFile(in);
  {
    StringOutput out(doctype, kNormal);
    PrintText(out.file(), "x");
    ForceNewline(out.file());
    PrintText(out.file(), "y");   // the owed newline comes first
    EXPECT_EQ(out.Close(), "x\ny\n");
  }
  {
    // A normal-style file always ends with a newline, even when empty.
    StringOutput out(doctype, kNormal);
    EXPECT_EQ(out.Close(), "\n");
  }
  {
    StringOutput out(doctype, kMinimal);
    PrintText(out.file(), "x");
    EXPECT_EQ(out.Close(), "x");
  }
  SFrelease(in, 1);
}

TEST(OutputHeader, DeclarationNamesTheEncodingAndDoctype) {
  struct Case {
    const char *document;
    const char *header;
  };
  const Case cases[] = {
      {"<a/>", "<?xml version='1.0'?>\n"},
      {"<?xml version='1.0' encoding='utf-8'?><a/>", "<?xml version='1.0' encoding='UTF-8'?>\n"},
      {"<?xml version='1.0' encoding='ISO-8859-1' standalone='yes'?><a/>",
       "<?xml version='1.0' encoding='ISO-8859-1' standalone='yes'?>\n"},
      {"<?xml version='1.0' standalone='no'?><a/>", "<?xml version='1.0' standalone='no'?>\n"},
      {"<!DOCTYPE a [<!ELEMENT a EMPTY>]><a/>",
       "<?xml version='1.0'?>\n<!DOCTYPE a [<!ELEMENT a EMPTY>]>\n"},
  };
  CapturedErrors errors;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.document);
    VYL_File in = OpenString(const_cast<Char *>(c.document), nullptr, VYL_read);
    ASSERT_NE(in, nullptr);
    StringOutput out(DoctypeFromFile(in), VYL_write | VYL_write_minimal);
    EXPECT_EQ(out.Close(), c.header);
    SFrelease(in, 1);
  }
}

TEST(OutputHeader, NormalStyleWithoutDoctypeFallsBackToMinimal) {
  CapturedErrors errors;
  StringOutput out(nullptr, VYL_write);
  ASSERT_NE(out.file(), nullptr);
  EXPECT_EQ(PrintStartTag(out.file(), "x"), 0);
  EXPECT_EQ(PrintEndTag(out.file(), "x"), 0);
  EXPECT_EQ(out.Close(), "<x></x>");
  EXPECT_NE(errors.text().find("VYL Output file needs doctype for normal or pretty output\nbut "
                               "none supplied or defaulted:  minimal output will ensue\n"),
            std::string::npos);
}

// nSGML dialect: a compiled doctype, name-token values unquoted, ">" for
// empty elements, record ends written back as newlines.
class OutputNsgml : public ::testing::Test {
 protected:
  // The doctype is loaded before the library is initialised when the test
  // runs on its own: files must cope with a doctype that has no DTD model.
  void SetUp() override {
    DdbSpec spec;
    spec.doctypeName = "DOC";
    spec.elements = {{"DOC", VYL_Content_mixed, false, false, {}},
                     {"P", VYL_Content_mixed, false, false,
                      {{"ID", VYL_Dec_cdata, VYL_defval_implied, std::nullopt, {}}}},
                     {"BR", VYL_Content_empty, false, false, {}}};
    path_ = std::string(QX_BINARY_DIR) + "/output_test_" + std::to_string(getpid()) + ".ddb";
    ASSERT_TRUE(WriteFileBytes(path_, BuildDdb(spec)));
    doctype_ = DoctypeFromDdb(path_.c_str());
    ASSERT_NE(doctype_, nullptr);
  }
  void TearDown() override {
    FreeDoctype(doctype_);
    unlink(path_.c_str());
  }
  std::string Print(const char *body, int flags) {
    std::string doc = "<?VYL DDB " + path_ + " 0>\n" + body;
    VYL_File in = OpenString(const_cast<Char *>(doc.c_str()), doctype_, VYL_read);
    if (!in) return "(open failed)";
    VYL_Item *item = GetNextItem(in);
    std::string text;
    if (item) {
      StringOutput out(doctype_, flags);
      PrintItem(out.file(), item);
      text = out.Close();
      FreeItem(item);
    }
    SFclose(in);
    return text;
  }
  std::string path_;
  VYL_Doctype_I *doctype_ = nullptr;
};

TEST_F(OutputNsgml, Dialect) {
  CapturedErrors errors;
  const StyleCase cases[] = {
      {"<DOC><P ID=x1>a<BR>b</P></DOC>", kNormal, "<DOC><P ID=x1>a<BR>b</P></DOC>\n"},
      {"<DOC><P ID='two words'>&</P></DOC>", kNormal, "<DOC><P ID='two words'>&</P></DOC>\n"},
      {"<DOC><P ID=\"it's\">x</P></DOC>", kMinimal, "<DOC><P ID=\"it's\">x</P></DOC>"},
      // Record ends: a newline after a start tag and one before an end tag
      // are markup; normal style writes them back where the text needs them.
      {"<DOC>\n<P>\nabc\n</P>\n</DOC>", kNormal, "<DOC><P>abc</P></DOC>\n"},
      {"<DOC><P>\n\nabc\n\n</P></DOC>", kNormal, "<DOC><P>\n\nabc\n\n</P></DOC>\n"},
      {"<DOC><P>\n\nabc\n\n</P></DOC>", kMinimal, "<DOC><P>\nabc\n</P></DOC>"},
      // Pretty style starts the text of an element on a new line.
      {"<DOC><P>abc</P></DOC>", kPretty, "<DOC><P>\nabc\n</P>\n</DOC>\n"},
  };
  for (const StyleCase &c : cases) {
    SCOPED_TRACE(c.document);
    EXPECT_EQ(Print(c.document, c.flags), c.expected);
  }
  EXPECT_EQ(errors.text(), "");
}

TEST_F(OutputNsgml, HeaderNamesTheDdbFile) {
  CapturedErrors errors;
  StringOutput out(doctype_, VYL_write | VYL_write_minimal);
  EXPECT_EQ(out.Close(), "<?VYL DDB " + path_ + " 0>\n");
}

}  // namespace
