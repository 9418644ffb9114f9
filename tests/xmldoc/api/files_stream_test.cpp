// Streaming a document through GetNextQueryItem: everything that is not
// selected is copied to the output, every selected element comes back
// whole, and printing the selected elements in their place reproduces the
// document.  Read and write failures reach the caller.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "xmldoc/api/files_test_support.h"

namespace {

using files_test::CapturedErrors;
using files_test::CopyThrough;

// Documents already in the printer's normal form, so that a copy is
// byte-for-byte identical.
const std::vector<std::string> kNormalForm = {
    "<?xml version='1.0'?>\n<doc><p>Hello <w>big</w> world.</p>\n<p>Second <w a='1'>para</w>.</p></doc>\n",
    "<?xml version='1.0' encoding='UTF-8'?>\n<doc><p>caf\xC3\xA9 \xE2\x80\x94 na\xC3\xAFve <w>\xE6\x97\xA5\xE6\x9C\xAC</w></p></doc>\n",
    "<?xml version='1.0'?>\n<doc><w/><p><br/>x<w/></p><p/></doc>\n",
    "<?xml version='1.0'?>\n<doc a='x&#38;y' b=\"it's\" c='&#60;&#39;\"'><p>a &#60; b &#38; c > d</p></doc>\n",
    "<?xml version='1.0'?>\n<doc>\n  <p>\n    <w>one</w>\n    <w>two</w>\n  </p>\n</doc>\n",
    "<?xml version='1.0'?>\n<!DOCTYPE doc [<!ELEMENT doc (p*)><!ELEMENT p (#PCDATA|w)*><!ELEMENT w (#PCDATA)>]>\n"
    "<doc>\n<p>x <w>y</w></p>\n<p>z</p>\n</doc>\n",
    "<?xml version='1.0' standalone='yes'?>\n<a>1</a><b/><a><a><a>deep</a></a></a>\n",
    "<?xml version='1.0' encoding='ISO-8859-1'?>\n<doc><w>\xE9t\xE9</w></doc>\n",
};

const char *const kQueries[] = {nullptr, "nothing", ".*/w", ".*/p", "doc", ".*", ".*/a"};

TEST(FilesStream, PrintingSelectedItemsInPlaceReproducesTheDocument) {
  CapturedErrors errors;
  for (const std::string &doc : kNormalForm) {
    for (const char *q : kQueries) {
      SCOPED_TRACE(doc + " query " + (q ? q : "(none)"));
      files_test::CopyResult r = CopyThrough(doc, q);
      EXPECT_FALSE(r.error);
      EXPECT_EQ(r.output, doc);
    }
  }
  EXPECT_EQ(errors.text(), "");
}

TEST(FilesStream, LongTextsAreCopiedInPiecesAndSelectedOnesReadWhole) {
  // Megabytes of text, with and without line ends, outside and inside the
  // selected element: the copy is the document, the selected text one node.
  std::string lines, run(3000000, 'r');
  for (int i = 0; i < 200000; ++i) lines += "line " + std::to_string(i) + "\n";
  std::string doc = "<?xml version='1.0'?>\n<d><u>" + lines + run + "</u><p>" + run + lines +
                    "</p>" + run + "</d>\n";
  CapturedErrors errors;
  files_test::CopyResult r = CopyThrough(doc, ".*/p");
  EXPECT_FALSE(r.error);
  EXPECT_EQ(r.items, 1);
  EXPECT_TRUE(r.output == doc) << "the copy differs from the document";
  EXPECT_TRUE(r.selected == "<p>" + run + lines + "</p>");
  EXPECT_EQ(errors.text(), "");
}

TEST(FilesStream, AnExternalSubsetThatCannotBeReadIsNeededOnlyToValidate) {
  const std::string doc = "<!DOCTYPE doc SYSTEM \"no-such-file.dtd\"><doc><p>x</p></doc>";
  {
    CapturedErrors errors;
    int before = QXSTD_error_count();
    files_test::CopyResult r = CopyThrough(doc, ".*/p");
    EXPECT_FALSE(r.error);
    EXPECT_EQ(r.items, 1);
    EXPECT_NE(r.output.find("<doc><p>x</p></doc>"), std::string::npos) << r.output;
    EXPECT_NE(errors.text().find("Warning: Couldn't open dtd entity "), std::string::npos) << errors.text();
    EXPECT_NE(errors.text().find("no-such-file.dtd; the document is read without it"), std::string::npos)
        << errors.text();
    EXPECT_EQ(QXSTD_error_count(), before);  // the failed open is not an error of the run
  }
  CapturedErrors errors;
  files_test::CopyResult validated = CopyThrough(doc, ".*/p", VYL_read | VYL_read_validate);
  EXPECT_TRUE(validated.error);
  EXPECT_NE(errors.text().find("Error: Couldn't open dtd entity "), std::string::npos) << errors.text();
}

TEST(FilesStream, ReferencesCopiedThroughUnexpanded) {
  // Reading without expansion and writing ampersands unchanged copies
  // entity and character references as they are written.
  const std::string doc =
      "<?xml version='1.0'?>\n<!DOCTYPE doc [<!ENTITY ent 'E'>]>\n"
      "<doc a='x&amp;y'>&ent; and &#65; <w>&ent;</w></doc>\n";
  CapturedErrors errors;
  for (const char *q : {static_cast<const char *>(nullptr), ".*/w", "doc"}) {
    files_test::CopyResult r = CopyThrough(doc, q, VYL_read | VYL_read_no_expand,
                                           VYL_write | VYL_write_raw_ampersand);
    EXPECT_FALSE(r.error);
    EXPECT_EQ(r.output, doc) << (q ? q : "(none)");
  }
  // Expanded, the same document reads as plain text.
  files_test::CopyResult expanded = CopyThrough(doc, nullptr);
  EXPECT_NE(expanded.output.find("<doc a='x&#38;y'>E and A <w>E</w></doc>"), std::string::npos)
      << expanded.output;
}

struct Selection {
  const char *document;
  const char *query;
  const char *selected;  // the selected items, printed in minimal style
  int count;
};

TEST(FilesStream, ReturnsTheElementsTheQuerySelects) {
  const Selection cases[] = {
      {"<doc><p><w>a</w><w>b</w></p><w>c</w></doc>", ".*/w", "<w>a</w><w>b</w><w>c</w>", 3},
      {"<doc><p><w>a</w></p><w>c</w></doc>", "doc/w", "<w>c</w>", 1},
      {"<doc><p><w>a</w></p><w>c</w></doc>", "doc/p/w", "<w>a</w>", 1},
      // Positions count element siblings only, text does not count.
      {"<doc>t<w>0</w>t<w>1</w>t<w>2</w></doc>", "doc/w[1]", "<w>1</w>", 1},
      {"<doc><p><w>0</w></p><p><w>0</w><w>1</w></p></doc>", "doc/p[1]/w[1]", "<w>1</w>", 1},
      {"<doc><w pos='NN'>a</w><w pos='VB'>b</w><w pos='NN'>c</w></doc>", "doc/w[2 pos=NN]",
       "<w pos=\"NN\">c</w>", 1},
      // A selected element is returned whole; nothing inside it is selected again.
      {"<doc><w><w>in</w></w></doc>", ".*/w", "<w><w>in</w></w>", 1},
      {"<doc><w/><w></w></doc>", ".*/w", "<w></w><w></w>", 2},
      {"<doc>text only</doc>", ".*/w", "", 0},
  };
  CapturedErrors errors;
  for (const Selection &c : cases) {
    SCOPED_TRACE(std::string(c.document) + " query " + c.query);
    files_test::CopyResult r = CopyThrough(c.document, c.query);
    EXPECT_FALSE(r.error);
    EXPECT_EQ(r.selected, c.selected);
    EXPECT_EQ(r.items, c.count);
  }
}

TEST(FilesStream, ACopyWithoutSelectionEqualsACopyWithSelection) {
  // Documents not in normal form: the printer normalises quotes, references
  // and the declaration, but selecting must not change a single byte.
  const char *docs[] = {
      "<?xml version=\"1.0\"?><doc x=\"1\"><p>a&amp;b&lt;c&gt;</p><w\n y = \"2\" >q</w ></doc>",
      "<doc><![CDATA[<raw>]]><w>&#65;&#x42;</w><!-- c --><?pi x?></doc>",
      "<doc>\r\n<w>crlf</w>\r\n</doc>",
  };
  CapturedErrors errors;
  for (const char *d : docs) {
    SCOPED_TRACE(d);
    files_test::CopyResult plain = CopyThrough(d, nullptr);
    for (const char *q : {".*/w", ".*/p", "doc"}) {
      files_test::CopyResult r = CopyThrough(d, q);
      EXPECT_FALSE(r.error);
      EXPECT_EQ(r.output, plain.output) << q;
    }
  }
}

TEST(FilesStream, NormalisationsOfTheCopy) {
  struct Case {
    const char *in, *out;
  };
  const Case cases[] = {
      {"<?xml version=\"1.0\"?><doc x=\"1\">a&amp;b&lt;c&gt;</doc>",
       "<?xml version='1.0'?>\n<doc x='1'>a&#38;b&#60;c></doc>\n"},
      {"<doc><w\n y = \"2\" >q</w ></doc>", "<?xml version='1.0'?>\n<doc><w y='2'>q</w></doc>\n"},
      {"<doc>\r\n<w>crlf</w>\r\n</doc>", "<?xml version='1.0'?>\n<doc>\n<w>crlf</w>\n</doc>\n"},
      // Comments and PIs are not part of what is read; CDATA becomes text.
      {"<doc><![CDATA[<raw>]]><!-- c --><?pi x?>&#65;&#x42;</doc>",
       "<?xml version='1.0'?>\n<doc>&#60;raw>AB</doc>\n"},
      {"<!DOCTYPE doc [<!ELEMENT doc ANY>]><doc/>",
       "<?xml version='1.0'?>\n<!DOCTYPE doc [<!ELEMENT doc ANY>]>\n<doc/>\n"},
      {"<!DOCTYPE doc><doc/>", "<?xml version='1.0'?>\n<!DOCTYPE doc >\n<doc/>\n"},
  };
  CapturedErrors errors;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.in);
    files_test::CopyResult r = CopyThrough(c.in, ".*/w");
    EXPECT_EQ(r.output, c.out);
  }
}

TEST(FilesStream, AParseErrorIsNotTheEndOfTheDocument) {
  const char *broken[] = {
      "<doc><w>a</w><p>unclosed</doc>",
      "<doc><w>a</w>",
      "<doc><w>a</w></doc><",
      "<doc>&undefined;<w x='1' x='2'/></doc>",
  };
  for (const char *d : broken) {
    SCOPED_TRACE(d);
    CapturedErrors errors;
    files_test::CopyResult r = CopyThrough(d, ".*/p");
    EXPECT_TRUE(r.error);
    EXPECT_NE(errors.text().find("Error"), std::string::npos) << errors.text();
  }
  CapturedErrors errors;
  files_test::CopyResult fine = CopyThrough("<doc><w>a</w></doc>", ".*/p");
  EXPECT_FALSE(fine.error);
}

TEST(FilesStream, AnErrorInsideASelectedElementGivesABadItem) {
  CapturedErrors errors;
  VYL_File in = OpenString(const_cast<Char *>("<doc><w>a<x></w></doc>"), nullptr, VYL_read);
  ASSERT_NE(in, nullptr);
  VYL_Query q = ParseQuery(DoctypeFromFile(in), ".*/w");
  VYL_Item *item = GetNextQueryItem(in, q, nullptr);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->type, VYL_bad);
  EXPECT_TRUE(VYLFileError(in));
  FreeItem(item);
  // After the error the document ends.
  EXPECT_EQ(GetNextQueryItem(in, q, nullptr), nullptr);
  FreeQuery(q);
  SFrelease(in, 1);
}

TEST(FilesStream, AFailedWriteEndsTheCopyWithOneMessage) {
  CapturedErrors errors;
  // Output is buffered: the text is larger than the buffer, so the write
  // fails while the document is being copied.
  const std::string doc = "<doc><p>" + std::string(100000, 'x') + "</p><w>y</w><p>z</p></doc>";
  VYL_File in = OpenString(const_cast<Char *>(doc.c_str()), nullptr, VYL_read);
  ASSERT_NE(in, nullptr);
  VYL_Doctype_I *doctype = DoctypeFromFile(in);
  char small[64];
  VYL_File out = OpenStringN(small, sizeof small, doctype, VYL_write);
  ASSERT_NE(out, nullptr);
  VYL_Query q = ParseQuery(doctype, ".*/w");
  VYL_Item *item = GetNextQueryItem(in, q, out);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->type, VYL_bad);
  FreeItem(item);
  EXPECT_EQ(PrintText(out, "more"), -1);
  EXPECT_EQ(SFclose(out), -1);
  std::string messages = errors.text();
  size_t first = messages.find("Error: write to <string> failed");
  EXPECT_NE(first, std::string::npos) << messages;
  EXPECT_EQ(messages.find("write to", first + 20), std::string::npos) << messages;
  FreeQuery(q);
  SFrelease(in, 1);
}

}  // namespace
