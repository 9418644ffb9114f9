// Whole documents through TokenizeDocument.  Writing tokens straight as
// bytes (in this thread or by workers) must give exactly what rewriting
// every selected element with tokenize_item and printing it gives: each
// document is run every way and the outputs compared byte for byte.
#include "tokenizer/document_tokenizer.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "patterns/document_io.h"
#include "patterns/patterns_test_support.h"
#include "xmldoc/api/sgmloutput.h"

namespace {

using patterns_test::InitLibrary;

std::string Temp(const std::string &name) {
  return testing::TempDir() + "doctok_" + std::to_string(getpid()) + "_" + name;
}

void WriteFile(const std::string &path, const std::string &text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Words, numbers, punctuation, and three closing brackets (a category
// whose name needs quoting as an attribute value).
const char *kRules =
    "<R><FSA>"
    "<REX name='w' bo='0'>([A-Za-z\\128-\\255]+)</REX>"
    "<REX name='num' bo='0'>([0-9]+)</REX>"
    "<REX name='punct' bo='0'>([.,;:!?&amp;&lt;])</REX>"
    "<REX name=\"it's\" bo='0'>(\\]\\]\\])</REX>"
    "</FSA></R>";

// The rules' tokenizer (built once).
FSA_Tokenizer &Tokenizer() {
  static FSA_Tokenizer *tokenizer = [] {
    InitLibrary();
    std::string path = Temp("rules.xml");
    WriteFile(path, kRules);
    VYL_Doctype_I *doctype = nullptr;
    VYL_Item *fsa = GetInitItemAndDoctype(path.c_str(), ".*/FSA", nullptr, &doctype);
    testing::internal::CaptureStderr();
    auto *t = new FSA_Tokenizer(fsa);
    testing::internal::GetCapturedStderr();
    FreeItem(fsa);
    FreeDoctype(doctype);
    std::remove(path.c_str());
    return t;
  }();
  return *tokenizer;
}

struct Options {
  const char *query = ".*/p";
  const char *markup = nullptr;
  const char *attr = nullptr;
  bool recur = true;
  bool late_prolog = false;  // the prolog (and its DTD) is read with the first item
  int read_flags = 0;        // beside VYL_read: comments kept as nodes, references kept
};

struct Outcome {
  std::string out, err;
  TokenizeEnd end = TokenizeEnd::complete;
};

// Writes into a growing string that holds at most `room` bytes (room < 0:
// no limit); a write beyond that takes what fits, and then fails.
struct Sink {
  std::string bytes;
  long room = -1;
};
ssize_t SinkWrite(void *cookie, const char *buf, size_t size) {
  Sink *s = static_cast<Sink *>(cookie);
  size_t take = size;
  if (s->room >= 0) take = std::min(size, size_t(s->room) - s->bytes.size());
  if (take == 0 && size > 0) {
    errno = ENOSPC;
    return -1;
  }
  s->bytes.append(buf, take);
  return ssize_t(take);
}

// Tokenizes the document text as segmark does: doctype from the document,
// output to a stream that fails after `room` bytes.
Outcome TokenizeWith(const std::string &document, const Options &o, int workers, long room = -1) {
  FSA_Tokenizer &tokenizer = Tokenizer();
  std::string path = Temp("doc.xml");
  WriteFile(path, document);
  Outcome r;
  Sink sink;
  sink.room = room;
  cookie_io_functions_t io = {nullptr, SinkWrite, nullptr, nullptr};
  FILE *stream = fopencookie(&sink, "w", io);
  setvbuf(stream, nullptr, _IONBF, 0);
  testing::internal::CaptureStderr();
  int flags = VYL_read | o.read_flags;
  VYL_File in = o.late_prolog ? OpenString(const_cast<Char *>(document.c_str()), nullptr,
                                           flags | VYL_read_no_prolog)
                              : SFopen(path.c_str(), nullptr, flags);
  VYL_Doctype_I *doctype = in ? DoctypeFromFile(in) : nullptr;
  VYL_File out = OpenStream(stream, doctype, VYL_write, CE_unknown, "<out>");
  VYL_Query query = ParseQuery(doctype, o.query);
  if (in && out && query) {
    TokenizeSettings settings;
    settings.doctype = doctype;
    settings.recursion = o.recur ? query : nullptr;
    settings.markup = o.markup;
    settings.attr = o.attr;
    settings.workers = workers;
    r.end = TokenizeDocument(in, out, query, tokenizer, settings);
  }
  if (query) FreeQuery(query);
  if (in) SFclose(in);
  if (out) SFclose(out);
  std::fclose(stream);
  if (doctype) FreeDoctype(doctype);
  r.err = testing::internal::GetCapturedStderr();
  r.out = sink.bytes;
  std::remove(path.c_str());
  return r;
}

// The run through tokenize_item, checked against the direct runs.
Outcome CheckAllWays(const std::string &document, const Options &o = {}, long room = -1) {
  Outcome reference = TokenizeWith(document, o, -1, room);
  for (int workers : {0, 3}) {
    SCOPED_TRACE("workers " + std::to_string(workers));
    Outcome direct = TokenizeWith(document, o, workers, room);
    EXPECT_EQ(direct.out, reference.out);
    EXPECT_EQ(direct.err, reference.err);
    EXPECT_EQ(int(direct.end), int(reference.end));
  }
  return reference;
}

TEST(TokenizeDocument, DirectOutputIsThePrintersOutput) {
  const char *kHead = "<?xml version='1.0'?>\n";
  struct Row {
    const char *name;
    std::string document;
    Options options;
    const char *expected;  // in the output
  } rows[] = {
      {"words and punctuation",
       std::string(kHead) + "<doc><p n='1'>Hello, world!</p>\n<p>caf\xc3\xa9 42.</p></doc>",
       {},
       "<p n='1'><w>Hello</w><punct>,</punct> <w>world</w><punct>!</punct></p>"},
      {"escaped text and tokens",
       std::string(kHead) + "<doc><p>a &amp; b &lt; c > d ]]&gt; e]]</p><p>]]&gt;</p></doc>",
       {},
       "<punct>&#38;</punct>"},
      {"carriage returns in text and white space in attribute values",
       std::string(kHead) + "<doc><p n='a&#9;b&#10;c&#13;'>one&#13;two &#13;</p></doc>",
       {},
       "<p n='a&#9;b&#10;c&#13;'><w>one</w>&#13;<w>two</w> &#13;</p>"},
      {"brackets between text and tokens",
       std::string(kHead) + "<doc><p>]]y&gt; ]]]]&gt; %]]&gt;%] ]]</p><p>]]</p></doc>",
       {},
       "<p>]]<w>y</w>> <it's>]]]</it's>]> %]]&gt;%] ]]</p>"},
      {"newlines at the end of texts",
       std::string(kHead) + "<doc>\n<p>one\n</p>\n<p>\ntwo\n\n</p>\n</doc>\n",
       {},
       "<w>two</w>"},
      {"empty and blank elements",
       std::string(kHead) + "<doc><p/><p></p><p> </p><q>not selected</q></doc>",
       {},
       "<p/><p></p><p> </p><q>not selected</q>"},
      {"nested selected elements",
       std::string(kHead) + "<doc><p>a <p>b c</p> d</p><p>e <i>f</i></p></doc>",
       {},
       "<p><w>b</w> <w>c</w></p>"},
      {"nested elements without recursion",
       std::string(kHead) + "<doc><p>a <p>b c</p> d</p></doc>",
       {".*/p", nullptr, nullptr, false},
       "<p>b c</p>"},
      {"comments, instructions and CDATA between texts",
       std::string(kHead) +
           "<doc><!-- c --><p>a<!-- x -->b<?pi y?>c<![CDATA[d <e>]]></p><p>f g</p></doc>",
       {},
       "<p><w>ab</w><w>c</w><w>d</w> <punct>&#60;</punct><w>e</w>></p>"},
      {"comments, instructions and CDATA kept as nodes",
       std::string(kHead) +
           "<doc><p>a<!-- x -->b<?pi y?>c<![CDATA[d <e>]]>f &amp; g</p><p>h</p></doc>",
       {".*/p", nullptr, nullptr, true, false, VYL_read_all_bits},
       "<p><w>a</w><!-- x --><w>b</w><?pi y?><w>c</w><![CDATA[d <e>]]><w>f</w> "
       "<punct>&#38;</punct> <w>g</w></p>"},
      // A "]]" that ends a text (as text or in a token, in a tokenized
      // element or in one printed as it is) closes with a '>' that follows
      // past a comment or an instruction when text was written last, and
      // past a CDATA section always.
      {"brackets carried past comments and instructions",
       std::string(kHead) + "<doc><p>a]]<!--c-->&gt;b]<?pi?>]&gt; c]]]<!--d-->&gt;</p></doc>",
       {".*/p", nullptr, nullptr, true, false, VYL_read_all_bits},
       "<p><w>a</w>]]<!--c-->&gt;<w>b</w>]<?pi?>]&gt; <w>c</w><it's>]]]</it's><!--d-->></p>"},
      {"brackets carried past CDATA sections",
       std::string(kHead) +
           "<doc><p>x]]<![CDATA[y]]>&gt;<i>q]]</i><![CDATA[z]]>&gt;]]]<![CDATA[]]>&gt;</p>"
           "<p><i>r]]</i><![CDATA[]]>&gt; ]<![CDATA[]]>]&gt;</p></doc>",
       {".*/p", nullptr, nullptr, true, false, VYL_read_all_bits},
       "<p><w>x</w>]]<![CDATA[y]]>&gt;<i>q]]</i><![CDATA[z]]>&gt;<it's>]]]</it's><![CDATA[]]>&gt;"
       "</p><p><i>r]]</i><![CDATA[]]>&gt; ]<![CDATA[]]>]&gt;</p>"},
      {"references kept as they are written",
       std::string(kHead) + "<doc><p>x]]&#38;>y &amp; z]]]&#62;&#62;</p></doc>",
       {".*/p", nullptr, nullptr, true, false, VYL_read_no_expand},
       "<p><w>x</w>]]&#38;&gt;<w>y</w> &amp; <w>z</w><it's>]]]</it's>&#62;&#62;</p>"},
      {"mixed content, nested and not",
       std::string(kHead) +
           "<doc><p>one <hi>two <p>three</p></hi> <p>four <hi>five</hi></p>.</p><p><hi/>six</p>"
           "</doc>",
       {},
       "<p><w>one</w> <hi>two <p>three</p></hi> <p><w>four</w> <hi>five</hi></p>"
       "<punct>.</punct></p><p><hi/><w>six</w></p>"},
      {"one name and the category in an attribute",
       std::string(kHead) + "<doc><p>it is ]]] 3</p></doc>",
       {".*/p", "tok", "type", true},
       "<tok type=\"it's\">]]]</tok>"},
      {"an element-only token element ends on a line of its own",
       std::string(kHead) +
           "<!DOCTYPE doc [<!ELEMENT doc (p)*><!ELEMENT p (#PCDATA|w|num|punct)*>"
           "<!ELEMENT w (#PCDATA)><!ELEMENT num (w)*><!ELEMENT punct (#PCDATA)>"
           "<!ATTLIST p n CDATA 'x'>]>\n"
           "<doc><p>seven 7.</p><p>and <w>kept</w></p></doc>",
       {},
       "<w>seven</w> <num>7\n</num><punct>.</punct>"},
      {"text kept in element-only content, beside child elements and comments",
       std::string(kHead) +
           "<!DOCTYPE doc [<!ELEMENT doc (p)*><!ELEMENT p (w|hi)*><!ELEMENT hi (#PCDATA)>]>\n"
           "<doc><p>one <!-- c --><hi>two</hi> 3]]</p></doc>",
       {".*/p", nullptr, nullptr, true, false, VYL_read_all_bits},
       "\n<w>one</w> <!-- c -->\n<hi>two</hi> \n<num>3</num>]]\n</p>"},
      {"declarations read with the first element",
       std::string(kHead) +
           "<!DOCTYPE doc [<!ELEMENT doc (p)*><!ELEMENT p (#PCDATA|num)*>"
           "<!ELEMENT num (w)*>]>\n<doc><p>seven 7.</p></doc>",
       {".*/p", nullptr, nullptr, true, true},
       "<w>seven</w> <num>7\n</num><punct>.</punct>"},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    Outcome r = CheckAllWays(row.document, row.options);
    EXPECT_EQ(int(r.end), int(TokenizeEnd::complete)) << r.err;
    EXPECT_NE(r.out.find(row.expected), std::string::npos) << r.out;
  }
}

// Several batches, with elements of every kind mixed in, stay in order.
std::string LongDocument() {
  std::string doc = "<?xml version='1.0'?>\n<doc>\n";
  const char *sentences[] = {"The cat sat on the mat, 3 times.", "Is it ]]] or ]]&gt; or &amp;?",
                             "caf\xc3\xa9 na\xc3\xafve r\xc3\xa9sum\xc3\xa9!"};
  for (int i = 0; i < 12000; ++i) {
    doc += "<p n='" + std::to_string(i) + "'>";
    for (int k = 0; k < 4; ++k) doc += std::string(sentences[(i + k) % 3]) + " ";
    if (i % 97 == 0) doc += "<i>nested " + std::to_string(i) + "</i> tail";
    if (i % 131 == 0) doc += "<!-- note -->";
    doc += "</p>\n";
    if (i % 500 == 0) doc += "<note>kept as it is</note>\n";
  }
  return doc + "</doc>\n";
}

TEST(TokenizeDocument, LongDocumentsKeepTheirOrder) {
  std::string doc = LongDocument();
  ASSERT_GT(doc.size(), 1400000u);  // several batches
  Outcome r = CheckAllWays(doc);
  EXPECT_EQ(int(r.end), int(TokenizeEnd::complete)) << r.err;
  EXPECT_NE(r.out.find("<p n='11997'><w>The</w>"), std::string::npos);
  EXPECT_NE(r.out.find("<i>nested 11931</i> <w>tail</w>"), std::string::npos);
}

TEST(TokenizeDocument, FailuresKeepWhatCameBefore) {
  // The input breaks off: what was read is written, and the end tells.
  std::string doc = LongDocument();
  std::string truncated = doc.substr(0, doc.size() / 2);
  Outcome broken = CheckAllWays(truncated);
  EXPECT_EQ(int(broken.end), int(TokenizeEnd::input_failed));
  EXPECT_GT(broken.out.size(), truncated.size());

  // The output fails part way: reported once, and what was written is the
  // start of the whole output (how much depends on the way of writing).
  Outcome whole = TokenizeWith(doc, {}, -1);
  for (int workers : {-1, 0, 3}) {
    SCOPED_TRACE("workers " + std::to_string(workers));
    Outcome failed = TokenizeWith(doc, {}, workers, 1000000);
    EXPECT_EQ(int(failed.end), int(TokenizeEnd::output_failed));
    EXPECT_EQ(whole.out.compare(0, failed.out.size(), failed.out), 0);
    const std::string message = "Error: write to <out> failed: ";
    size_t at = failed.err.find(message);
    EXPECT_NE(at, std::string::npos) << failed.err;
    EXPECT_EQ(failed.err.find(message, at + 1), std::string::npos) << failed.err;
  }
}

TEST(TokenizeDocument, WorkersFromTheEnvironment) {
  struct Row {
    const char *value;
    int expected;  // -1: the machine's default
  } rows[] = {{"0", 0}, {"5", 5}, {"1000", 64}, {"many", -1}, {"-2", -1}, {"", -1}};
  unsetenv("SEGMARK_THREADS");
  int fallback = DefaultTokenizeWorkers();
  EXPECT_GE(fallback, 0);
  EXPECT_LE(fallback, 8);
  for (const Row &row : rows) {
    SCOPED_TRACE(row.value);
    setenv("SEGMARK_THREADS", row.value, 1);
    EXPECT_EQ(DefaultTokenizeWorkers(), row.expected < 0 ? fallback : row.expected);
  }
  unsetenv("SEGMARK_THREADS");
}

}  // namespace
