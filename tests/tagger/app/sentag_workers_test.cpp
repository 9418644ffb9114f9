// sentag with worker threads (SENTAG_THREADS): the output of 1, 3 and 8
// workers against the one-thread run, on documents of many document
// elements with markup between them at changing depths, an element-only
// doctype, nested paragraphs, a document that ends too early and one that
// breaks in the middle.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "sentag_run.h"

namespace {

using sentag_test::Result;
using sentag_test::SentagDir;

const char* const kSentences[] = {
    "Mr. Smith sat on the mat.", "He ran home etc.", "It is 3.5 cats.",
    "The U.S.A. is big.", ". The cat sat.", "Dr. Who? He is in the U.S.A. now.",
    "The x.y ran. It 's the cat.", "Mr. X sat. The cat ran home.",
};

// count document elements, each of a few paragraphs, with comments,
// processing instructions, text and further elements between them; every
// fifth one inside a section of its own.
std::string ManyElements(int count) {
  std::ostringstream doc;
  doc << "<?xml version='1.0'?>\n<top>\n<!-- start -->\n";
  size_t s = 0;
  for (int i = 0; i < count; ++i) {
    if (i % 5 == 0) doc << "<section n='" << i << "'>";
    doc << "<doc n='" << i << "'>";
    for (int p = 0; p <= i % 4; ++p) {
      doc << "<p>";
      for (int k = 0; k <= (i + p) % 3; ++k) doc << kSentences[s++ % std::size(kSentences)] << ' ';
      doc << "</p>";
      if (p % 2) doc << "<title>Mr. Title " << p << "</title>";
    }
    if (i % 7 == 3) doc << "<p/>";  // a paragraph without tokens
    doc << "</doc>";
    if (i % 3 == 0) doc << "\n<?pi " << i << "?>";
    if (i % 4 == 1) doc << "<x a='" << i << "'>Mr. X. not selected</x>";
    if (i % 5 == 4) doc << "</section>\n";
    doc << "\n";
  }
  if (count % 5 != 0) doc << "</section>";
  doc << "<!-- end --></top>\n";
  return doc.str();
}

// The same with an element-only doctype, whose content the printer puts
// on lines of its own.
std::string ElementOnly(int count) {
  std::string doc = ManyElements(count);
  const std::string subset =
      "<!DOCTYPE top [<!ELEMENT top (section|x)*><!ELEMENT section (doc|x)*>"
      "<!ELEMENT doc (p|title)*><!ELEMENT p (#PCDATA|W|S|TITLE)*><!ELEMENT title (#PCDATA)>"
      "<!ELEMENT x (#PCDATA)><!ATTLIST x a CDATA #IMPLIED><!ATTLIST section n CDATA #IMPLIED>"
      "<!ATTLIST doc n CDATA #IMPLIED>]>\n";
  doc.insert(doc.find("<top>"), subset);
  // Element-only content holds no text: drop what stands between elements.
  std::string cleaned;
  for (size_t i = 0; i < doc.size(); ++i) {
    if (doc.compare(i, 2, "<?") == 0 && doc.compare(i, 5, "<?xml") != 0) {
      i = doc.find("?>", i) + 1;  // no processing instructions either
      continue;
    }
    cleaned += doc[i];
  }
  return cleaned;
}

// Runs sentag with SENTAG_THREADS set to threads.
Result RunWith(const SentagDir& dir, int threads, const std::vector<std::string>& args) {
  setenv("SENTAG_THREADS", std::to_string(threads).c_str(), 1);
  Result r = dir.sentag(args);
  unsetenv("SENTAG_THREADS");
  return r;
}

std::vector<std::string> SortedLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  std::sort(lines.begin(), lines.end());
  return lines;
}

struct Case {
  const char* name;
  const char* document;  // file in the scratch directory
  std::vector<std::string> options;
  int status;               // of every run
  bool reader_fails;        // messages of the reader may come before earlier elements' own
};

TEST(SentagWorkers, OutputIsThatOfOneThread) {
  SentagDir dir;
  dir.write("many.xml", ManyElements(120));
  dir.write("element_only.xml", ElementOnly(60));
  std::string many = ManyElements(60);
  dir.write("cut.xml", many.substr(0, many.size() * 2 / 3));
  std::string broken = many;
  broken.replace(broken.find("</doc>", broken.size() / 2), 6, "</dox>");
  dir.write("broken.xml", broken);
  dir.write("nested.xml",
            "<?xml version='1.0'?>\n<top><doc><p>Mr. Smith sat <q><p>Inner Mr. X. etc.</p></q>"
            " on the mat.</p><p>He ran home etc.</p></doc>\n<doc><p>Dr. Who sat.</p></doc>"
            "<doc><p>The U.S.A. is big <p>Dr. X ran.</p> now.</p></doc></top>\n");
  dir.write("tokens.xml",
            "<?xml version='1.0'?>\n<top><doc><p><w p='NNP'>Mr</w><w>.</w> <w>Smith</w> "
            "<w>sat</w><w>.</w></p></doc>\n<doc><p><w>It</w> <w p='VBZ'>is</w> "
            "<w>3.5</w><w>.</w></p></doc>\n<doc><p><w>He</w><w>.</w><w>x</w></p></doc></top>\n");
  const std::vector<std::string> sentences = {"-sent", "S", "-title", "TITLE"};
  const Case cases[] = {
      {"plain", "many.xml", {}, 0, false},
      {"sentences and titles", "many.xml", sentences, 0, false},
      {"tagging", "many.xml", {"-tag", "-sent", "S", "-title", "TITLE"}, 0, false},
      {"std_form", "many.xml", {"-std_form", "-sent", "S"}, 0, false},
      {"tagging std_form", "many.xml", {"-tag", "-std_form"}, 0, false},
      {"no white space", "many.xml", {"-nws", "-sent", "S"}, 0, false},
      {"element-only doctype", "element_only.xml", {"-tag", "-sent", "S"}, 0, false},
      {"nested paragraphs", "nested.xml", {"-std_form", "-sent", "S"}, 0, false},
      {"nested paragraphs tagged", "nested.xml", {"-tag", "-std_form", "-sent", "S"}, 0, false},
      {"tokenized already", "tokens.xml", {"-qw", ".*/w", "-tag", "-kpos_attr", "p", "-sent", "S"}, 0,
       false},
      {"ends too early", "cut.xml", {"-tag", "-sent", "S"}, 2, true},
      {"breaks in the middle", "broken.xml", {"-sent", "S", "-title", "TITLE"}, 2, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = c.options;
    for (const char* a : {"-q", ".*/doc", "-qs", ".*/p", "resource.xml"}) args.push_back(a);
    args.push_back(c.document);
    const Result one = RunWith(dir, 0, args);
    EXPECT_EQ(one.status, c.status) << one.err;
    EXPECT_NE(one.out.find(" T='"), std::string::npos) << "no decisions written";
    for (int threads : {1, 3, 8}) {
      SCOPED_TRACE("SENTAG_THREADS=" + std::to_string(threads));
      const Result r = RunWith(dir, threads, args);
      EXPECT_EQ(r.status, one.status) << r.err;
      EXPECT_TRUE(r.out == one.out) << "output differs; one thread:\n"
                                    << one.out.substr(0, 2000) << "\nworkers:\n"
                                    << r.out.substr(0, 2000);
      if (c.reader_fails)
        EXPECT_EQ(SortedLines(r.err), SortedLines(one.err));
      else
        EXPECT_EQ(r.err, one.err);
    }
  }
}

TEST(SentagWorkers, TruncatedDocumentKeepsEverythingBeforeTheBreak) {
  SentagDir dir;
  const std::string many = ManyElements(40);
  const size_t cut = many.find("<doc n='30'>") + 20;
  dir.write("cut.xml", many.substr(0, cut));
  const std::vector<std::string> args = {"-sent", "S", "-q", ".*/doc", "-qs", ".*/p",
                                         "resource.xml", "cut.xml"};
  for (int threads : {0, 4}) {
    SCOPED_TRACE("SENTAG_THREADS=" + std::to_string(threads));
    const Result r = RunWith(dir, threads, args);
    EXPECT_EQ(r.status, 2) << r.err;
    // The 30 elements before the break are there, the one cut off is not,
    // and what was copied between them too.
    size_t elements = 0;
    for (size_t at = r.out.find("<doc n="); at != std::string::npos; at = r.out.find("<doc n=", at + 1))
      ++elements;
    EXPECT_EQ(elements, 30u);
    const size_t last_end = many.rfind("</doc>", cut) + 6;
    const std::string between = many.substr(last_end, many.find("<doc n='30'>") - last_end);
    EXPECT_NE(r.out.find("</doc>" + between), std::string::npos)
        << r.out.substr(r.out.size() > 600 ? r.out.size() - 600 : 0);
    EXPECT_EQ(r.out.find("<doc n='30'>"), std::string::npos);
  }
}

TEST(SentagWorkers, ThreadCountFromTheEnvironment) {
  SentagDir dir;
  dir.write("many.xml", ManyElements(30));
  const std::vector<std::string> args = {"-tag", "-q", ".*/doc", "-qs", ".*/p", "resource.xml",
                                         "many.xml"};
  const Result one = RunWith(dir, 0, args);
  ASSERT_EQ(one.status, 0) << one.err;
  // Values that are no count leave the default; none is refused.
  for (const char* value : {"", "x", "-2", "2x", "100"}) {
    SCOPED_TRACE(std::string("SENTAG_THREADS='") + value + "'");
    setenv("SENTAG_THREADS", value, 1);
    const Result r = dir.sentag(args);
    unsetenv("SENTAG_THREADS");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.out == one.out);
    EXPECT_EQ(r.err, one.err);
  }
  const Result unset = dir.sentag(args);
  EXPECT_TRUE(unset.out == one.out);
}

}  // namespace
