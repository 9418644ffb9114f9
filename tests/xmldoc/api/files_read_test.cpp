// Document files: open flags, reading by bits and by items, whitespace in
// element content, nSGML record ends, doctypes by name, offsets and
// repositioning, the standard options, files and streams, RCDATA.
#include <gtest/gtest.h>

#include <stdio.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "xmldoc/api/files_test_support.h"
#include "xmldoc/api/dtdaccess.h"
#include "xmldoc/api/items_ddb_builder.h"
#include "xmldoc/api/readddb.h"

namespace {

using files_test::CapturedErrors;
using files_test::StringOutput;

// The process id keeps test programs running at the same time apart. Within one process the name
// alone tells files apart, so each test picks its own and unlinks it at the end.
std::string TempPath(const char *name) {
  return std::string(QX_BINARY_DIR) + "/files_read_" + std::to_string(getpid()) + "_" + name;
}

// The file is closed even after a short write, because fclose stands first in the condition. Its
// result counts as well, since buffered data may fail to reach the disk only at that point.
bool WriteText(const std::string &path, const std::string &text) {
  FILE *f = fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = fwrite(text.data(), 1, text.size(), f) == text.size();
  return fclose(f) == 0 && ok;
}

// The bits of a document as a compact trace: S(name) E(name) M(name) T(text) ...
std::string BitTrace(const char *document, int flags, VYL_Doctype_I *doctype = nullptr) {
  // A null doctype lets the document supply its own. That choice also decides how the file is
  // closed at the end.
  VYL_File in = OpenString(const_cast<Char *>(document), doctype, flags);
  if (!in) return "(open failed)";
  std::string trace;
  while (VYL_Bit *b = GetNextBit(in)) {
    switch (b->type) {
      case VYL_start_bit: trace += "S(" + std::string(b->label) + ")"; break;
      case VYL_empty_bit: trace += "M(" + std::string(b->label) + ")"; break;
      case VYL_end_bit: trace += "E(" + std::string(b->label) + ")"; break;
      case VYL_text_bit:
        // Flag 1 marks a CDATA section and flag 2 a reference left unexpanded; any other text is
        // traced as T.
        trace += std::string(b->flags & 1 ? "C(" : b->flags & 2 ? "R(" : "T(") + b->value.body + ")";
        break;
      case VYL_pi_bit: trace += "P(" + std::string(b->value.body) + ")"; break;
      case VYL_comment_bit: trace += "K(" + std::string(b->value.body) + ")"; break;
      case VYL_doctype_bit: trace += "D(" + std::string(b->value.body) + ")"; break;
      case VYL_bad: trace += "BAD"; break;
      default: trace += "?"; break;
    }
    // The type is saved first because the bit may not be touched after FreeBit. A bad bit ends the
    // trace, so a failed read shows as a final BAD.
    bool bad = b->type == VYL_bad;
    FreeBit(b);
    if (bad) break;
  }
  // SFclose leaves a doctype passed in by the caller usable, while SFrelease is used when the file
  // made its own.
  if (doctype)
    SFclose(in);
  else
    SFrelease(in, 1);
  return trace;
}

TEST(FilesOpen, BadFlagCombinations) {
  CapturedErrors errors;
  // In turn: reading and writing together, neither of them, reading with a write flag, and writing
  // with a read flag.
  const int bad[] = {VYL_read | VYL_write, 0, VYL_read | VYL_write_minimal,
                     VYL_write | VYL_read_all_bits};
  for (int flags : bad) {
    errors.text();
    EXPECT_EQ(OpenString(const_cast<Char *>("<a/>"), nullptr, flags), nullptr) << flags;
    EXPECT_EQ(SFopen("/nonexistent", nullptr, flags), nullptr) << flags;
  }
  std::string text = errors.text();
  size_t count = 0;
  // Moving on by one character after each hit keeps find from returning the same message again.
  for (size_t at = 0; (at = text.find("Bad flag combination when opening file or stream\n", at)) !=
                      std::string::npos;
       at++)
    count++;
  // Four combinations, each tried with OpenString and SFopen, give 8 messages. This relies on
  // text() returning everything captured so far, not just what came since the last call.
  EXPECT_EQ(count, 2 * (sizeof bad / sizeof bad[0]));
}

TEST(FilesOpen, MissingFileIsReported) {
  CapturedErrors errors;
  // The function still exists but only reports its removal and returns null, so a caller gets a
  // message rather than a link error.
  EXPECT_EQ(SFFreopen(stdin, nullptr, VYL_read, "x"), nullptr);
  EXPECT_NE(errors.text().find("The function SFFreopen has been removed from the library\n"),
            std::string::npos);
  EXPECT_EQ(SFopen("/nonexistent/doc.xml", nullptr, VYL_read), nullptr);
  EXPECT_NE(errors.text().find("Error opening source\n"), std::string::npos) << errors.text();
}

TEST(FilesRead, BitsByFlags) {
  struct Case {
    const char *document;
    int flags;
    const char *trace;
  };
  // d may hold only e elements, which makes whitespace directly inside it ignorable; e holds text,
  // so its whitespace would count.
  const char *dtd = "<!DOCTYPE d [<!ELEMENT d (e*)><!ELEMENT e (#PCDATA)>]>";
  // The table below keeps pointers into this string, so it must live as long as the cases do.
  const std::string elementonly = std::string(dtd) + "<d> <e>x</e> <!--c--><?p q?> </d>";
  const Case cases[] = {
      // Whitespace in element-only content, comments and PIs are not returned ...
      {elementonly.c_str(), VYL_read, "S(d)S(e)T(x)E(e)E(d)"},
      // ... unless all bits are asked for (the doctype comes in the prolog).
      {elementonly.c_str(), VYL_read | VYL_read_all_bits | VYL_read_no_prolog,
       "D(d [<!ELEMENT d (e*)><!ELEMENT e (#PCDATA)>])S(d)T( )S(e)T(x)E(e)T( )K(c)P(p q)T( )E(d)"},
      // CDATA sections are text of their own, marked only with all bits.
      {"<a>1<![CDATA[<2>]]>3</a>", VYL_read, "S(a)T(1)T(<2>)T(3)E(a)"},
      {"<a>1<![CDATA[<2>]]>3</a>", VYL_read | VYL_read_all_bits, "S(a)T(1)C(<2>)T(3)E(a)"},
      {"<!DOCTYPE a [<!ENTITY e 'v'>]><a>x&e;&#65;</a>", VYL_read, "S(a)T(xvA)E(a)"},
      {"<!DOCTYPE a [<!ENTITY e 'v'>]><a>x&e;&#65;</a>", VYL_read | VYL_read_no_expand,
       "S(a)T(x)R(&e;)R(&#65;)E(a)"},
      {"<a>x&#65;y &#x42;&#67;</a>", VYL_read | VYL_read_no_expand,
       "S(a)T(x)R(&#65;)T(y )R(&#x42;)R(&#67;)E(a)"},
      {"<a><b/>t</a>", VYL_read, "S(a)M(b)T(t)E(a)"},
      {"<a/>", VYL_read, "M(a)"},
  };
  CapturedErrors errors;
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.document) + " flags " + std::to_string(c.flags));
    // Expanded references join the text around them, so "x&e;&#65;" is the single bit T(xvA). With
    // VYL_read_no_expand the same input splits into T(x), R(&e;) and R(&#65;), each reference
    // keeping its source spelling.
    EXPECT_EQ(BitTrace(c.document, c.flags), c.trace);
  }
}

TEST(FilesRead, StrictReading) {
  CapturedErrors errors;
  // Plain reading accepts a second root element. Strict reading returns the first one and then a
  // bad bit, and it also turns a reference to the undeclared entity u into an error instead of
  // going on.
  EXPECT_EQ(BitTrace("<a/><b/>", VYL_read), "M(a)M(b)");
  EXPECT_EQ(BitTrace("<a/><b/>", VYL_read | VYL_read_strict), "M(a)BAD");
  EXPECT_EQ(BitTrace("<a>&u;</a>", VYL_read | VYL_read_strict), "S(a)BAD");
}

TEST(FilesRead, ValidationReportsProblems) {
  CapturedErrors errors;
  // The document breaks its DTD by having an undeclared f where d requires an e, yet it is well
  // formed. Reading without VYL_read_validate must therefore stay silent.
  const char *doc = "<!DOCTYPE d [<!ELEMENT d (e)><!ELEMENT e EMPTY>]><d><f/></d>";
  BitTrace(doc, VYL_read);
  EXPECT_EQ(errors.text(), "");
  BitTrace(doc, VYL_read | VYL_read_validate);
  // The captured text was still empty after the first read, so whatever is here now came from the
  // validating one.
  EXPECT_NE(errors.text(), "");
}

TEST(FilesRead, ItemsOneByOne) {
  CapturedErrors errors;
  VYL_File in = OpenString(const_cast<Char *>("<a x='1'>t<b/>u<c>v</c></a><e/>"), nullptr, VYL_read);
  ASSERT_NE(in, nullptr);
  VYL_Item *a = GetNextItem(in);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->type, VYL_non_empty);
  EXPECT_STREQ(GetAttrSVal(a, "x"), "1");
  // Reading whole items numbers all content nodes, text included.
  int refs = 0;
  // The content of a is t, b, u and c, numbered 0 to 3 in document order.
  for (VYL_Data *d = a->data; d; d = d->next) EXPECT_EQ(d->ref, refs++);
  EXPECT_EQ(refs, 4);
  EXPECT_EQ(CurrentItemOffset(in), 0);
  FreeItem(a);
  VYL_Item *e = GetNextItem(in);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->type, VYL_empty);
  // Offsets count bytes from the start of the input: the whole first element takes 27, from its
  // 9-byte start tag to its end tag, so e begins at 27.
  EXPECT_EQ(CurrentItemOffset(in), 27);
  FreeItem(e);
  // Null means both the end of input and a stop after an error; VYLFileError tells the two apart.
  EXPECT_EQ(GetNextItem(in), nullptr);
  EXPECT_FALSE(VYLFileError(in));
  SFrelease(in, 1);
}

// A mismatched end tag and an element still open at the end of input behave alike: GetNextItem
// hands back an item of type VYL_bad, which the caller must free, and every later call here gives
// null.
TEST(FilesRead, BrokenItems) {
  struct Case {
    const char *document;
    const char *message;
  };
  const Case cases[] = {
      {"<a><b></a>", "Error: "},
      {"<a><b>", "Error: "},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.document);
    CapturedErrors errors;
    VYL_File in = OpenString(const_cast<Char *>(c.document), nullptr, VYL_read);
    ASSERT_NE(in, nullptr);
    VYL_Item *item = GetNextItem(in);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->type, VYL_bad);
    EXPECT_TRUE(VYLFileError(in));
    EXPECT_NE(errors.text().find(c.message), std::string::npos) << errors.text();
    FreeItem(item);
    EXPECT_EQ(GetNextItem(in), nullptr);
    SFrelease(in, 1);
  }
}

TEST(FilesRead, OffsetsBeforeAnyAreReported) {
  CapturedErrors errors;
  // Leaving the prolog unread means nothing has been returned yet, so both offsets are -1 and each
  // call reports why.
  VYL_File in = OpenString(const_cast<Char *>("<a/>"), nullptr, VYL_read | VYL_read_no_prolog);
  EXPECT_EQ(CurrentItemOffset(in), -1);
  EXPECT_EQ(CurrentBitOffset(in), -1);
  EXPECT_NE(errors.text().find("No item offset yet\n"), std::string::npos);
  EXPECT_NE(errors.text().find("No bit offset yet\n"), std::string::npos);
  SFrelease(in, 1);
}

TEST(FilesRead, SeekBackToAnItem) {
  CapturedErrors errors;
  std::string path = TempPath("seek.xml");
  // The declaration takes 21 bytes and its newline 1, then <a>1</a> takes 8 and its newline 1, so
  // b starts at offset 31.
  ASSERT_TRUE(WriteText(path, "<?xml version='1.0'?>\n<a>1</a>\n<b>2</b>\n<c>3</c>\n"));
  VYL_File in = SFopen(path.c_str(), nullptr, VYL_read);
  ASSERT_NE(in, nullptr);
  std::vector<long> offsets;
  std::vector<std::string> labels;
  while (VYL_Item *item = GetNextItem(in)) {
    offsets.push_back(CurrentItemOffset(in));
    labels.push_back(item->label);
    FreeItem(item);
  }
  ASSERT_EQ(labels.size(), 3u);
  EXPECT_EQ(offsets[1], 31);
  // The loop above has already run to the end of the file, so this also shows that seeking clears
  // the end state and that reading goes on through b and c to a fresh end.
  ASSERT_EQ(SFseek(in, offsets[1]), 0);
  EXPECT_EQ(SFtell(in), offsets[1]);
  VYL_Item *b = GetNextItem(in);
  ASSERT_NE(b, nullptr);
  EXPECT_STREQ(b->label, "b");
  EXPECT_STREQ(GetPCDataBelow(b), "2");
  FreeItem(b);
  VYL_Item *c = GetNextItem(in);
  ASSERT_NE(c, nullptr);
  EXPECT_STREQ(c->label, "c");
  FreeItem(c);
  EXPECT_EQ(GetNextItem(in), nullptr);
  EXPECT_FALSE(VYLFileError(in));
  SFrelease(in, 1);
  unlink(path.c_str());
}

TEST(FilesRead, StreamsAndFileUrls) {
  CapturedErrors errors;
  std::string path = TempPath("stream.xml");
  ASSERT_TRUE(WriteText(path, "<a>s</a>"));
  FILE *f = fopen(path.c_str(), "r");
  ASSERT_NE(f, nullptr);
  // A stream has no address of its own, so the caller supplies a name for it. SetFileURL can
  // replace it after opening.
  VYL_File in = SFFopen(f, nullptr, VYL_read, "<from a stream>");
  ASSERT_NE(in, nullptr);
  EXPECT_EQ(SetFileURL(in, "file:/somewhere/else.xml"), 0);
  EXPECT_STREQ(GetFileURL(in), "file:/somewhere/else.xml");
  VYL_Item *a = GetNextItem(in);
  ASSERT_NE(a, nullptr);
  EXPECT_STREQ(GetPCDataBelow(a), "s");
  FreeItem(a);
  SFrelease(in, 1);
  // The stream stays open: it belongs to the caller.
  EXPECT_EQ(fseek(f, 0, SEEK_SET), 0);
  fclose(f);
  unlink(path.c_str());
}

TEST(FilesRead, WritingAFileAndReadingItBack) {
  CapturedErrors errors;
  std::string path = TempPath("written.xml");
  VYL_Item *item = GetItemFromString("<a x='1'><b>t</b></a>", nullptr);
  ASSERT_NE(item, nullptr);
  VYL_File out = SFopen(path.c_str(), item->doctype, VYL_write);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(PrintItem(out, item), 0);
  // The file must be closed before it is read back, so that all buffered output is on disk.
  EXPECT_EQ(SFclose(out), 0);
  // The doctype is reached through the item, so its pointer is taken before the item is freed.
  // FreeItem leaves the doctype itself for the caller to free.
  VYL_Doctype_I *doctype = item->doctype;
  FreeItem(item);
  FreeDoctype(doctype);
  VYL_File in = SFopen(path.c_str(), nullptr, VYL_read);
  ASSERT_NE(in, nullptr);
  VYL_Item *again = GetNextItem(in);
  ASSERT_NE(again, nullptr);
  EXPECT_STREQ(GetAttrSVal(again, "x"), "1");
  FreeItem(again);
  SFrelease(in, 1);
  unlink(path.c_str());
}

// LoadDoctype accepts two kinds of file: an XML document, whose DTD is read and whose declaration
// text is kept, and a compiled DDB file, which gives an nSGML doctype. A file that cannot be
// opened gives null.
TEST(FilesDoctype, LoadDoctypeFromADocumentOrADdbFile) {
  CapturedErrors errors;
  std::string doc = TempPath("doctype.xml");
  ASSERT_TRUE(WriteText(doc, "<!DOCTYPE d [<!ELEMENT d (e*)><!ELEMENT e EMPTY>"
                             "<!ATTLIST e k CDATA 'dflt'>]><d><e/></d>"));
  VYL_Doctype_I *d = LoadDoctype(doc.c_str());
  ASSERT_NE(d, nullptr);
  EXPECT_TRUE(d->XMLMode);
  EXPECT_NE(FindElementByName(d, "e"), nullptr);
  EXPECT_NE(d->doctypeText, nullptr);
  FreeDoctype(d);

  DdbSpec spec = SampleDdbSpec();
  std::string ddb = TempPath("sample.ddb");
  ASSERT_TRUE(WriteFileBytes(ddb, BuildDdb(spec)));
  VYL_Doctype_I *c = LoadDoctype(ddb.c_str());
  ASSERT_NE(c, nullptr);
  EXPECT_TRUE(DocumentIsNSGML(c));
  FreeDoctype(c);
  EXPECT_EQ(LoadDoctype("/nonexistent.ddb"), nullptr);
  unlink(doc.c_str());
  unlink(ddb.c_str());
}

TEST(FilesDoctype, ADtdThroughAGeneratedDocument) {
  CapturedErrors errors;
  std::string dtd = TempPath("gen.dtd");
  ASSERT_TRUE(WriteText(dtd, "<!ELEMENT x (#PCDATA)><!ATTLIST x k CDATA 'v'>"));
  // The generated document names the DTD as its external subset and declares only its own root, so
  // x and its attribute can come only from the DTD file.
  std::string text = "<!DOCTYPE foo SYSTEM '" + dtd + "'[<!ELEMENT foo ANY> ]><foo/>";
  VYL_File f = OpenString(const_cast<Char *>(text.c_str()), nullptr, VYL_read);
  ASSERT_NE(f, nullptr);
  VYL_Doctype_I *doctype = DoctypeFromFile(f);
  // The doctype was fetched first and stays valid after SFclose; the rest of the test shares it
  // and frees it at the end.
  SFclose(f);
  VYL_AttributeSummary_I *k = FindAttrSpec(FindElementByName(doctype, "x"), doctype, "k");
  ASSERT_NE(k, nullptr);
  EXPECT_STREQ(GetAttrDefVal(k), "v");
  // A document read with this doctype keeps its own declaration text (none
  // of the subsets the doctype's DTD came with) and gets the defaults of the
  // shared doctype.
  struct Case {
    // The expected text is rebuilt, not copied: external identifiers come out in double quotes
    // with a space after them, and a bare name also gets a trailing space.
    const char *document;
    const char *declaration;
  } cases[] = {
      {"<!DOCTYPE x [<!ELEMENT x ANY>]><x>t</x>", "x [<!ELEMENT x ANY>]"},
      {"<!DOCTYPE x SYSTEM 'other.dtd'><x>t</x>", "x SYSTEM \"other.dtd\" "},
      {"<!DOCTYPE x PUBLIC '-//P//x' 'p.dtd'><x>t</x>", "x PUBLIC \"-//P//x\" \"p.dtd\" "},
      {"<!DOCTYPE x><x>t</x>", "x "},
  };
  for (const Case &c : cases) {
    VYL_File in = OpenString(const_cast<Char *>(c.document), doctype, VYL_read);
    ASSERT_NE(in, nullptr) << c.document;
    // Each open replaces the text held in the shared doctype, so it has to be checked before the
    // next document is opened.
    EXPECT_STREQ(doctype->doctypeText, c.declaration) << c.document;
    VYL_Item *x = GetNextItem(in);
    ASSERT_NE(x, nullptr) << c.document;
    // No document sets k, so the value "v" must be the default from the shared doctype.
    EXPECT_STREQ(GetAttrStringVal(x, "k"), "v") << c.document;
    FreeItem(x);
    SFclose(in);
  }
  FreeDoctype(doctype);
  unlink(dtd.c_str());
}

TEST(FilesNsgml, RecordEndsAndEmptyElements) {
  CapturedErrors errors;
  DdbSpec spec;
  // BR is declared empty, so it has no end tag in the document and the text after it belongs to
  // the surrounding P.
  spec.doctypeName = "DOC";
  spec.elements = {{"DOC", VYL_Content_mixed, false, false, {}},
                   {"P", VYL_Content_mixed, false, false, {}},
                   {"BR", VYL_Content_empty, false, false, {}}};
  std::string ddb = TempPath("nsgml.ddb");
  ASSERT_TRUE(WriteFileBytes(ddb, BuildDdb(spec)));
  // The document names its DDB file; no doctype is passed.
  std::string doc = "<?VYL DDB " + ddb + " 0>\n<DOC>\n<P>\nabc\n</P><P>x<BR>\ny\n</P>\n</DOC>\n";
  std::string path = TempPath("nsgml.sgm");
  ASSERT_TRUE(WriteText(path, doc));
  VYL_File in = SFopen(path.c_str(), nullptr, VYL_read);
  ASSERT_NE(in, nullptr);
  VYL_Doctype_I *doctype = DoctypeFromFile(in);
  ASSERT_TRUE(DocumentIsNSGML(doctype));
  VYL_Item *item = GetNextItem(in);
  ASSERT_NE(item, nullptr);
  StringOutput out(doctype, VYL_write | VYL_write_minimal | VYL_write_no_header);
  PrintItem(out.file(), item);
  // A record end right after a start tag or right before an end tag is dropped, so "\nabc\n"
  // becomes "abc". BR counts as content, so the newline after it stays, while the one after y
  // goes.
  EXPECT_EQ(out.Close(), "<DOC><P>abc</P><P>x<BR>\ny</P></DOC>");
  FreeItem(item);
  EXPECT_EQ(GetNextItem(in), nullptr);
  EXPECT_FALSE(VYLFileError(in));
  SFrelease(in, 1);
  EXPECT_EQ(errors.text(), "");
  unlink(ddb.c_str());
  unlink(path.c_str());
}

TEST(FilesNsgml, KindAndDoctypeMismatchesWarn) {
  CapturedErrors errors;
  std::string ddb = TempPath("mix.ddb");
  DdbSpec spec;
  spec.elements = {{"A", VYL_Content_mixed, false, false, {}}};
  ASSERT_TRUE(WriteFileBytes(ddb, BuildDdb(spec)));
  VYL_Doctype_I *nsgml = DoctypeFromDdb(ddb.c_str());
  ASSERT_NE(nsgml, nullptr);
  std::string path = TempPath("mix.xml");
  ASSERT_TRUE(WriteText(path, "<?xml version='1.0'?><A/>"));
  // The declaration at the start makes the file XML while the doctype passed in is nSGML. The test
  // requires only the warning and leaves open whether the file opens, hence the null check before
  // SFclose.
  VYL_File in = SFopen(path.c_str(), nsgml, VYL_read);
  EXPECT_NE(errors.text().find("You are trying to read an XML document with an nSGML\ndoctype.  "
                               "Expect a bus error.\n"),
            std::string::npos);
  if (in) SFclose(in);
  FreeDoctype(nsgml);
  unlink(ddb.c_str());
  unlink(path.c_str());
}

TEST(FilesRcdata, EntityReferencesExpanded) {
  CapturedErrors errors;
  DdbSpec spec;
  spec.elements = {{"A", VYL_Content_rcdata, false, false, {}}};
  // One entity has plain replacement text and the other is external sdata, which ParseRCData
  // reports and leaves as written.
  spec.entities = {{"amp", 0, VYL_Ent_sgmlText, 0, "&"}, {"sys", 0, VYL_Ent_sdata, 1, "x"}};
  std::string ddb = TempPath("rc.ddb");
  ASSERT_TRUE(WriteFileBytes(ddb, BuildDdb(spec)));
  VYL_Doctype_I *d = DoctypeFromDdb(ddb.c_str());
  ASSERT_NE(d, nullptr);
  // The predefined XML entities play no part here: amp is known because the DDB file declares it.
  EXPECT_STREQ(GetEntity(d, "amp"), "&");
  struct Case {
    const char *in, *out;
  };
  const Case cases[] = {
      {"a &amp; b", "a & b"}, {"&#65;&#66;", "AB"}, {"&nope; x", "&nope; x"},
      {"no refs", "no refs"}, {"& alone", "& alone"}, {"&sys;", "&sys;"},
  };
  for (const Case &c : cases) {
    Char *r = ParseRCData(d, c.in, nullptr);
    ASSERT_NE(r, nullptr) << c.in;
    EXPECT_STREQ(r, c.out);
    // The result is a new string that the caller frees with free, also when nothing in it was
    // changed.
    free(r);
  }
  std::string text = errors.text();
  EXPECT_NE(text.find("Reference to undefined entity: nope\n"), std::string::npos);
  EXPECT_NE(text.find("external sdata not implemented sys\n"), std::string::npos);
  // A name of 300 characters makes the whole call fail with null instead of being cut short.
  std::string longname = "&" + std::string(300, 'n') + ";";
  EXPECT_EQ(ParseRCData(d, longname.c_str(), nullptr), nullptr);
  FreeDoctype(d);
  unlink(ddb.c_str());
  // XML doctypes: a plain copy.
  VYL_Item *item = GetItemFromString("<a/>", nullptr);
  ASSERT_NE(item, nullptr);
  // With an XML doctype the input comes back unchanged, &amp; included, but still as a new string
  // to free.
  Char *copy = ParseRCData(item->doctype, "x &amp; y", nullptr);
  EXPECT_STREQ(copy, "x &amp; y");
  free(copy);
  VYL_Doctype_I *xd = item->doctype;
  FreeItem(item);
  FreeDoctype(xd);
}

TEST(FilesOptions, LibraryOptionsAreRemoved) {
  CapturedErrors errors;
  // The arguments are writable arrays because letters are removed from them in place, which string
  // literals would not allow.
  char a0[] = "prog", a1[] = "-eq", a2[] = "in.xml", a3[] = "-u", a4[] = "http://x/", a5[] = "-z";
  char *argv[] = {a0, a1, a2, a3, a4, a5, nullptr};
  int argc = 6;
  // Letters named in the third argument are taken out and the rest stay for the program. From
  // "-eq" the e is used and "-q" remains, "-u" goes together with the value after it, and the
  // unlisted "-z" is left alone.
  VYL_Common_Options *o = VYLGetoptions(&argc, argv, "deuVh", nullptr);
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(o->read_type, VYL_read | VYL_read_no_expand);
  EXPECT_EQ(o->write_type, VYL_write | VYL_write_raw_ampersand);
  EXPECT_STREQ(o->base_url, "http://x/");
  // Six arguments less "-u" and its value leave four; "-eq" only becomes shorter.
  ASSERT_EQ(argc, 4);
  EXPECT_STREQ(argv[1], "-q");
  EXPECT_STREQ(argv[2], "in.xml");
  EXPECT_STREQ(argv[3], "-z");
  free(o);

  char b1[] = "-eV";
  char *argv2[] = {a0, b1, nullptr};
  argc = 2;
  EXPECT_EQ(VYLGetoptions(&argc, argv2, "eV", nullptr), nullptr);
  EXPECT_NE(errors.text().find("Can't use -V with -e\n"), std::string::npos);

  // The variable is static so that the lambda can set it without a capture; only a lambda without
  // captures converts to a plain function pointer.
  static int usage_status = -1;
  char c1[] = "-d";
  char *argv3[] = {a0, c1, nullptr};
  argc = 2;
  // With nothing after "-d" the usage callback is called with status 2. As this one returns
  // instead of exiting, the call goes on to give null.
  EXPECT_EQ(VYLGetoptions(&argc, argv3, "d", [](int s) { usage_status = s; }), nullptr);
  EXPECT_EQ(usage_status, 2);

  char d1[] = "-x";
  char *argv4[] = {a0, d1, nullptr};
  argc = 2;
  // Here the program itself lists x, which the library does not know, so it is an error, unlike
  // the unlisted "-z" above, which was passed through.
  EXPECT_EQ(VYLGetoptions(&argc, argv4, "x", nullptr), nullptr);
  EXPECT_NE(errors.text().find("Bad option in VYLGetopt\n"), std::string::npos);
}

}  // namespace

namespace {

TEST(FilesLimits, DeepNestingIsAnErrorNotACrash) {
  CapturedErrors errors;
  DdbSpec spec;
  spec.elements = {{"D", VYL_Content_mixed, false, false, {}}};
  std::string ddb = TempPath("deep.ddb");
  ASSERT_TRUE(WriteFileBytes(ddb, BuildDdb(spec)));
  // nSGML documents are not tracked by the parser; the file bounds them.
  std::string doc = "<?VYL DDB " + ddb + " 0>\n";
  // The tags are never closed, and 20000 levels are twice the limit of 10000, so the limit is
  // reached long before the end of input.
  for (int i = 0; i < 20000; i++) doc += "<D>";
  std::string path = TempPath("deep.sgm");
  ASSERT_TRUE(WriteText(path, doc));
  VYL_File in = SFopen(path.c_str(), nullptr, VYL_read);
  ASSERT_NE(in, nullptr);
  VYL_Item *item = GetNextItem(in);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->type, VYL_bad);
  // The message has to be checked because the unclosed elements would give a bad item at the end
  // of input too.
  EXPECT_NE(errors.text().find("elements nested more than 10000 deep"), std::string::npos);
  FreeItem(item);
  EXPECT_EQ(GetNextItem(in), nullptr);
  SFrelease(in, 1);
  unlink(ddb.c_str());
  unlink(path.c_str());
}

TEST(FilesOutput, Utf16OutputStartsWithAByteOrderMark) {
  CapturedErrors errors;
  VYL_Item *item = GetItemFromString("<a>\xC3\xA9</a>", nullptr);
  ASSERT_NE(item, nullptr);
  char *buffer = nullptr;
  size_t size = 0;
  FILE *mem = open_memstream(&buffer, &size);
  VYL_File out = OpenStream(mem, item->doctype, VYL_write | VYL_write_minimal | VYL_write_no_header,
                            CE_UTF_16B, "<utf16>");
  ASSERT_NE(out, nullptr);
  PrintItem(out, item);
  EXPECT_EQ(SFclose(out), 0);
  // The buffer and size are certain to be up to date only once the memory stream is flushed or
  // closed. Closing it is left to the test, since SFclose does not close a stream it was handed.
  fclose(mem);
  // The mark takes 2 bytes and the 8 characters of <a>é</a> take 2 each, 18 in all. The length is
  // given because the text contains zero bytes, at which a plain C string would end.
  const std::string expected("\xFE\xFF\0<\0a\0>\0\xE9\0<\0/\0a\0>", 18);
  EXPECT_EQ(std::string(buffer, size), expected);
  free(buffer);
  VYL_Doctype_I *d = item->doctype;
  FreeItem(item);
  FreeDoctype(d);
}

TEST(FilesOutput, GzipFilesAreWrittenAndRead) {
  CapturedErrors errors;
  // The .gz ending is what makes SFopen compress; no flag asks for it.
  std::string path = TempPath("copy.xml.gz");
  VYL_Item *item = GetItemFromString("<a><b>zipped</b></a>", nullptr);
  ASSERT_NE(item, nullptr);
  VYL_File out = SFopen(path.c_str(), item->doctype, VYL_write);
  ASSERT_NE(out, nullptr);
  PrintItem(out, item);
  EXPECT_EQ(SFclose(out), 0);
  VYL_Doctype_I *d = item->doctype;
  FreeItem(item);
  FreeDoctype(d);
  // Reading the first byte directly proves that the file is compressed. Writing and reading back
  // alone would also pass if both sides ignored the ending.
  FILE *raw = fopen(path.c_str(), "rb");
  ASSERT_NE(raw, nullptr);
  EXPECT_EQ(fgetc(raw), 0x1f);  // gzip magic
  fclose(raw);
  VYL_File in = SFopen(path.c_str(), nullptr, VYL_read);
  ASSERT_NE(in, nullptr);
  VYL_Item *again = GetNextItem(in);
  ASSERT_NE(again, nullptr);
  StringOutput copy(DoctypeFromFile(in), VYL_write | VYL_write_minimal | VYL_write_no_header);
  PrintItem(copy.file(), again);
  EXPECT_EQ(copy.Close(), "<a><b>zipped</b></a>");
  FreeItem(again);
  SFrelease(in, 1);
  unlink(path.c_str());
}

TEST(FilesOutput, StartTagsNeedKnownLabelsInCompiledDoctypes) {
  CapturedErrors errors;
  DdbSpec spec;
  spec.elements = {{"A", VYL_Content_mixed, false, false, {}}};
  std::string ddb = TempPath("labels.ddb");
  ASSERT_TRUE(WriteFileBytes(ddb, BuildDdb(spec)));
  VYL_Doctype_I *d = DoctypeFromDdb(ddb.c_str());
  ASSERT_NE(d, nullptr);
  {
    StringOutput out(d, VYL_write | VYL_write_no_header);
    EXPECT_EQ(PrintStartTag(out.file(), "A"), 0);
    // A compiled doctype fixes its set of elements, so an unknown label gives -1 and writes
    // nothing. The output below holds only the tags of A, and the newline after them comes from
    // not asking for minimal style.
    EXPECT_EQ(PrintStartTag(out.file(), "NOPE"), -1);
    EXPECT_EQ(PrintEndTag(out.file(), "A"), 0);
    EXPECT_EQ(out.Close(), "<A></A>\n");
  }
  EXPECT_NE(errors.text().find("You must provide a label which is in the DTD (found NOPE)\n"),
            std::string::npos);
  // The output above was closed and its block left first, because it was using this doctype.
  FreeDoctype(d);
  unlink(ddb.c_str());
}

TEST(FilesRead, SeekWhileStreamingByQuery) {
  CapturedErrors errors;
  std::string path = TempPath("seekq.xml");
  ASSERT_TRUE(WriteText(path, "<doc><w>1</w><p><w>2</w></p></doc>"));
  VYL_File in = SFopen(path.c_str(), nullptr, VYL_read);
  ASSERT_NE(in, nullptr);
  // The query is parsed against the file's own doctype, so the file must be open first. Its
  // pattern matches w at any depth, both directly below doc and inside p.
  VYL_Query q = ParseQuery(DoctypeFromFile(in), ".*/w");
  VYL_Item *first = GetNextQueryItem(in, q, nullptr);
  ASSERT_NE(first, nullptr);
  long at = CurrentItemOffset(in);
  // The start tag <doc> takes 5 bytes, so the first w begins at offset 5.
  EXPECT_EQ(at, 5);
  FreeItem(first);
  VYL_Item *second = GetNextQueryItem(in, q, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_STREQ(GetPCDataBelow(second), "2");
  FreeItem(second);
  // Back to the first: reading goes on as if the body started there.
  ASSERT_EQ(SFseek(in, at), 0);
  // The next item is the w itself, although it lies inside doc, because reading starts at the
  // offset and not at the root.
  VYL_Item *again = GetNextItem(in);
  ASSERT_NE(again, nullptr);
  EXPECT_STREQ(GetPCDataBelow(again), "1");
  FreeItem(again);
  FreeQuery(q);
  SFrelease(in, 1);
  unlink(path.c_str());
}

}  // namespace

namespace {

// Runs in a child process: standard input comes from a file, standard
// output goes to another; exits 0 when the copy worked.
void CopyStandardFiles(const std::string &in, const std::string &out) {
  // The streams are redirected before StdFiles wraps them. Each exit code names its stage: 2 for
  // redirection, 3 for StdFiles and 4 for closing.
  if (!freopen(in.c_str(), "r", stdin) || !freopen(out.c_str(), "w", stdout)) exit(2);
  VYLInit(100);
  VYLInitNames(VYL_use_strings);
  if (!StdFiles(VYL_write)) exit(3);
  while (VYL_Item *item = GetNextItem(sgstdin)) {
    PrintItem(sgstdout, item);
    FreeItem(item);
  }
  PrintText(sgstderr, "");
  // The doctype is fetched while sgstdin is still open, and freed only after the files that use it
  // are closed.
  VYL_Doctype_I *doctype = DoctypeFromFile(sgstdin);
  // The single | makes all three closes run even if an earlier one fails, which || would not do.
  int r = SFclose(sgstdin) | SFclose(sgstdout) | SFclose(sgstderr);
  FreeDoctype(doctype);
  exit(r == 0 ? 0 : 4);
}

TEST(FilesStandard, StandardInputToStandardOutput) {
  std::string in = TempPath("stdin.xml"), out = TempPath("stdout.xml");
  ASSERT_TRUE(WriteText(in, "<a x=\"1\">std &amp; in</a>"));
  EXPECT_EXIT(CopyStandardFiles(in, out), ::testing::ExitedWithCode(0), "");
  FILE *f = fopen(out.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  char buf[256];
  size_t n = fread(buf, 1, sizeof buf, f);
  fclose(f);
  // The copy is equal in content but not in bytes: a declaration is added, the attribute gets
  // single quotes, the ampersand is written as a character reference and a newline ends the
  // output.
  EXPECT_EQ(std::string(buf, n), "<?xml version='1.0'?>\n<a x='1'>std &#38; in</a>\n");
  unlink(in.c_str());
  unlink(out.c_str());
}

}  // namespace

namespace {

TEST(FilesOpen, UrlWithBaseAndPresetEncoding) {
  CapturedErrors errors;
  // The bare name is needed on its own here, to be resolved against the base, so TempPath with its
  // full path will not do.
  std::string name = "files_read_" + std::to_string(getpid()) + "_base.xml";
  // The byte E9 standing alone is not valid UTF-8 and the document declares no encoding, so it can
  // be read only because the caller presets ISO-8859-1.
  ASSERT_TRUE(WriteText(std::string(QX_BINARY_DIR) + "/" + name, "<a>\xE9</a>"));
  // The final slash makes the base a directory; without it the last path segment would be replaced
  // by the file name.
  std::string base = std::string("file:") + QX_BINARY_DIR + "/";
  VYL_File in = OpenURL(name.c_str(), nullptr, VYL_read, CE_ISO_8859_1, base.c_str());
  ASSERT_NE(in, nullptr);
  VYL_Doctype_I *doctype = DoctypeFromFile(in);
  EXPECT_EQ(doctype->docEncoding, CE_ISO_8859_1);
  VYL_Item *a = GetNextItem(in);
  ASSERT_NE(a, nullptr);
  {
    // Written as UTF-8, the Latin-1 text is converted.
    char *buffer = nullptr;
    size_t size = 0;
    FILE *mem = open_memstream(&buffer, &size);
    VYL_File out = OpenStream(mem, doctype, VYL_write | VYL_write_minimal, CE_UTF_8, "<utf8>");
    PrintItem(out, a);
    EXPECT_EQ(SFclose(out), 0);
    fclose(mem);
    // The single byte E9 becomes the pair C3 A9, and the declaration names the encoding of the
    // output, not that of the document.
    EXPECT_EQ(std::string(buffer, size), "<?xml version='1.0' encoding='UTF-8'?>\n<a>\xC3\xA9</a>");
    free(buffer);
  }
  {
    StringOutput out(doctype, VYL_write | VYL_write_minimal);
    PrintItem(out.file(), a);
    // No encoding is given here, so the output follows the document's own and the byte E9 comes
    // back unchanged.
    EXPECT_EQ(out.Close(), "<?xml version='1.0' encoding='ISO-8859-1'?>\n<a>\xE9</a>");
  }
  FreeItem(a);
  SFrelease(in, 1);
  unlink((std::string(QX_BINARY_DIR) + "/" + name).c_str());
}

}  // namespace
