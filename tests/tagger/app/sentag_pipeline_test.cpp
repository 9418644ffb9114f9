// sentag on documents: the two passes over the paragraphs, the attributes
// written and their names, titles and nested sentences, -std_form, -nws,
// -kpos_attr, learn mode, and input and output failures.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "sentag_run.h"

namespace {

using sentag_test::kBanner;
using sentag_test::Result;
using sentag_test::SentagDir;

const std::string kHeader = "<?xml version='1.0'?>\n";

// Runs sentag on the document text (the header is added) with the
// document and paragraph queries .*/doc and .*/p after the options.
Result RunOn(const SentagDir& dir, const std::string& doc, std::vector<std::string> options,
             const std::string& resource = "resource.xml") {
  dir.write("in.xml", kHeader + doc + "\n");
  for (const char* a : {"-q", ".*/doc", "-qs", ".*/p"}) options.push_back(a);
  options.push_back(resource);
  options.push_back("in.xml");
  return dir.sentag(options);
}

// The output of a run that must succeed, without the header.
std::string Body(const Result& r) {
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.rfind(kHeader, 0), 0u) << r.out;
  return r.out.substr(std::min(r.out.size(), kHeader.size()));
}

void ExpectHas(const std::string& text, const std::string& piece) {
  EXPECT_NE(text.find(piece), std::string::npos) << "missing: " << piece << "\nin: " << text;
}

const std::string kStory =
    "<doc><p>Mr. Smith sat on the mat. He ran home etc.</p>"
    "<title>Not a paragraph. Mr. X</title><p>It is 3.5 cats.</p></doc>";

TEST(SentagPipeline, DecisionsBecomeAttributes) {
  SentagDir dir;
  const std::string out = Body(RunOn(dir, kStory, {}));
  // The abbreviation and its period; a full stop; a sentence-final
  // abbreviation period; the ambiguous capital at the start.
  EXPECT_EQ(out,
            "<doc><p><W L='LL' T='W' S='Y' N='A'>Mr</W><W T='A'>.</W> <W>Smith</W> <W>sat</W> "
            "<W>on</W> <W>the</W> <W>mat</W><W T='.'>.</W> <W>He</W> <W>ran</W> <W>home</W> "
            "<W N='A'>etc</W><W T='*'>.</W></p><title>Not a paragraph. Mr. X</title>"
            "<p><W S='Y'>It</W> <W>is</W> <W>3.5</W> <W>cats</W><W T='.'>.</W></p></doc>\n");
  // Everything outside the document elements is copied as it is.
  Result outside = RunOn(dir, "<top><x a='1'>Mr. X.</x>" + kStory + "<y/></top>", {});
  ExpectHas(Body(outside), "<top><x a='1'>Mr. X.</x><doc><p><W L='LL'");
  ExpectHas(Body(outside), "</doc><y/></top>");
  // Paragraphs without tokens give no work and no message.
  Result empty = RunOn(dir, "<doc><p> </p><p/><p><b>x</b></p></doc>", {"-sent", "S", "-tag"});
  EXPECT_EQ(Body(empty), "<doc><p> </p><p/><p><b>x</b></p></doc>\n");
  EXPECT_EQ(empty.err.find("No start"), std::string::npos) << empty.err;
}

TEST(SentagPipeline, AnnotationNamesComeFromTheOptions) {
  SentagDir dir;
  const std::string out =
      Body(RunOn(dir, kStory,
                 {"-tag", "-tok_el", "TOK", "-tok_attr", "TT", "-abbr_attr", "AB", "-start_attr", "ST",
                  "-debug_attr", "DB", "-pos_attr", "POS", "-link_attr", "LK", "-sent", "SENT"}));
  ExpectHas(out, "<SENT><TOK POS='NNP' DB='LL' TT='W' ST='Y' AB='A'>Mr</TOK><TOK POS='A' TT='A'>.</TOK>");
  ExpectHas(out, "<TOK POS='.' TT='.'>.</TOK></SENT>");
  EXPECT_EQ(out.find("LK="), std::string::npos) << "nothing writes the link attribute";
  EXPECT_EQ(out.find("<W"), std::string::npos);
  // With tagging every token has its tag.
  ExpectHas(out, "<TOK POS='DT'>the</TOK> <TOK POS='NN'>mat</TOK>");
}

TEST(SentagPipeline, PretokenizedTextAndNestedPeriods) {
  SentagDir dir;
  // No tokenizer at all: the resource file has no QXTOK.
  std::string text = sentag_test::ReadFile(sentag_test::kFixtures + "resource.xml");
  text.erase(text.find("<QXTOK>"), text.find("</QXTOK>") + 8 - text.find("<QXTOK>"));
  dir.write("no_tokenizer.xml", text);
  // A period inside an element and followed there by an element is an
  // abbreviation period ("A"), whatever the splitter says; the tagger keeps
  // that tag.
  const std::string doc = "<doc><p><W>He</W> <X><W>Mr</W><W>.</W><Y/></X> <W>sat</W><W>.</W></p></doc>";
  ExpectHas(Body(RunOn(dir, doc, {"-qw", ".*/W"}, "no_tokenizer.xml")),
            "<X><W>Mr</W><W T='A'>.</W><Y/></X> <W>sat</W><W T='.'>.</W>");
  ExpectHas(Body(RunOn(dir, doc, {"-tag", "-qw", ".*/W"}, "no_tokenizer.xml")),
            "<X><W C='NNP'>Mr</W><W C='A' T='A'>.</W><Y/></X>");
  // Without -qw the same resource file cannot tokenize.
  EXPECT_EQ(RunOn(dir, doc, {}, "no_tokenizer.xml").status, 1);
}

TEST(SentagPipeline, PeriodsByTheirNeighboursWithoutTagger) {
  SentagDir dir;
  const std::string doc = "<doc><p>The x.y sat. The mattress.'s home. It is the cat.'s home.</p></doc>";
  const std::string out = Body(RunOn(dir, doc, {}));
  // A period directly before a word is plain punctuation ...
  ExpectHas(out, "<W>x</W><W T='P'>.</W><W>y</W>");
  // ... but not before "'s": the token before decides.
  ExpectHas(out, "<W>mattress</W><W T='.'>.</W><W>'s</W>");
  ExpectHas(out, "<W N='A'>cat</W><W T='A'>.</W><W>'s</W>");
  // With -nws every token counts as preceded by white space: never "P".
  const std::string nws = Body(RunOn(dir, doc, {"-nws"}));
  EXPECT_EQ(nws.find("T='P'"), std::string::npos) << nws;
  ExpectHas(nws, "<W N='A'>x</W><W T='A'>.</W><W>y</W>");
}

TEST(SentagPipeline, KnownPosAttributeGivesTags) {
  SentagDir dir;
  const std::string doc =
      "<doc><p><W>He</W> <W k='NNS'>walks</W><W>.</W></p><p><W>He</W> <W k='JJ'>walks</W><W>.</W></p>"
      "<p><W>He</W> <W>walks</W><W>.</W></p></doc>";
  // A tag of the tag set is kept ("walks" is a VBD by itself here); a name
  // that is no tag is not.
  const std::string out = Body(RunOn(dir, doc, {"-tag", "-kpos_attr", "k", "-qw", ".*/W"}));
  ExpectHas(out, "<W C='NNS' k='NNS'>walks</W>");
  ExpectHas(out, "<W C='VBD' k='JJ'>walks</W>");
  ExpectHas(out, "<W C='VBD'>walks</W>");
  // Without the option the attribute is not read.
  ExpectHas(Body(RunOn(dir, doc, {"-tag", "-qw", ".*/W"})), "<W C='VBD' k='NNS'>walks</W>");
}

TEST(SentagPipeline, TitlesAndNestedSentences) {
  SentagDir dir;
  const std::string doc =
      "<doc><p>He said \"The Big Cat\" ran.</p><p>He is \"The Big Cat\"</p>"
      "<p>\"The cat sat.\" He ran. \"Yes. No.\" It is.</p></doc>";
  const std::string out = Body(RunOn(dir, doc, {"-sent", "S", "-title", "HEAD"}));
  // A title run inside a paragraph is wrapped; one that reaches its end is not.
  ExpectHas(out,
            "<p><S><W L='SW' T='W' S='Y'>He</W> <W>said</W> <HEAD><W>\"</W><W>The</W> <W>Big</W> <W>Cat</W>"
            "<W>\"</W></HEAD> <W>ran</W><W T='.'>.</W></S></p>");
  ExpectHas(out, "<p><S><W L='SW' T='W' S='Y'>He</W> <W>is</W> <W>\"</W><W>The</W> <W>Big</W> <W>Cat</W><W>\"</W></S></p>");
  // Sentences starting inside open ones are wrapped first, the outer ones
  // around them.
  ExpectHas(out,
            "<p><S><S><S><W>\"</W><W>The</W> <W>cat</W> <W>sat</W><W T='.'>.</W></S><W>\"</W> <W>He</W> "
            "<W>ran</W><W T='.'>.</W></S> <W>\"</W><W>Yes</W><W T='.'>.</W></S> <S><W N='A'>No</W>"
            "<W T='A'>.</W><W>\"</W> <W>It</W> <W>is</W><W T='.'>.</W></S></p>");
  // Neither is wrapped without its option.
  const std::string plain = Body(RunOn(dir, doc, {}));
  EXPECT_EQ(plain.find("<S>"), std::string::npos);
  EXPECT_EQ(plain.find("<HEAD>"), std::string::npos);
  ExpectHas(plain, "<W>said</W> <W>\"</W><W>The</W>");
}

// A token that both starts and ends a sentence is a sentence of its own:
// a one-word sentence at the end of a paragraph (a signature, "Thanks") is
// not taken into the sentence before it, and a paragraph that is one token
// or begins with a full stop is wrapped without a "No start for sent".
// The text with the attributes of its token elements left out.
std::string WithoutTokenAttributes(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    if (text.compare(i, 3, "<W ") == 0) {
      out += "<W>";
      i = text.find('>', i) + 1;
    } else {
      out += text[i++];
    }
  }
  return out;
}

TEST(SentagPipeline, OneTokenSentences) {
  SentagDir dir;
  struct Case {
    const char* paragraph;
    const char* wrapped;
  } cases[] = {
      {"He ran. Bob", "<S><W>He</W> <W>ran</W><W>.</W></S> <S><W>Bob</W></S>"},
      {"Yes", "<S><W>Yes</W></S>"},
      {". The cat.", "<S><W>.</W></S> <S><W>The</W> <W>cat</W><W>.</W></S>"},
      {"He ran. Bob ran. Yes", "<S><W>He</W> <W>ran</W><W>.</W></S> <S><W>Bob</W> <W>ran</W><W>.</W></S> <S><W>Yes</W></S>"},
  };
  for (const Case& c : cases) {
    Result r = RunOn(dir, std::string("<doc><p>") + c.paragraph + "</p></doc>", {"-sent", "S"});
    EXPECT_EQ(WithoutTokenAttributes(Body(r)), std::string("<doc><p>") + c.wrapped + "</p></doc>\n") << c.paragraph;
    EXPECT_EQ(r.err.find("No start for sent"), std::string::npos) << c.paragraph << ": " << r.err;
  }
}

TEST(SentagPipeline, StdFormMergesAbbreviationPeriods) {
  SentagDir dir;
  const std::string longword(300, 'q');
  const std::string doc = "<doc><p>Mr. Smith ran home etc.</p><p>The x.y sat. The x." + longword +
                          " sat.</p><p>He is in the U.S.A. now.</p></doc>";
  const std::string out = Body(RunOn(dir, doc, {"-std_form"}));
  // The abbreviation and its period become one token; a period that also
  // ends the sentence leaves an empty token whose value is ".".
  ExpectHas(out, "<W L='LL' T='W' S='Y' N='A'>Mr.</W> <W>Smith</W>");
  ExpectHas(out, "<W N='A'>etc.</W><W T='.'></W></p>");
  // A plain-punctuation period goes in front of the token after it, and a
  // merged text of any length is kept whole.
  ExpectHas(out, "<W>x</W><W>.y</W> <W>sat</W>");
  ExpectHas(out, "<W>x</W><W>." + longword + "</W> <W>sat</W>");
  // The inner parts of a multi-token abbreviation ("A+") join its last one.
  ExpectHas(Body(RunOn(dir, "<doc><p>He is in the U.S.A. now.</p></doc>", {})),
            "<W N='A+'>U</W><W T='P' N='A+'>.</W><W N='A+'>S</W><W T='P' N='A+'>.</W><W N='A'>A</W>"
            "<W T='A'>.</W>");
  ExpectHas(out, "<W>the</W> <W N='A'>U.S.A.</W> <W>now</W>");
  // When tagging, the tags are the values: the period of "Mr" is tagged
  // "A" and merged, the last one is tagged "." and stays.
  const std::string tagged =
      Body(RunOn(dir, "<doc><p>Mr. Smith ran home etc.</p></doc>", {"-tag", "-std_form"}));
  ExpectHas(tagged, "<W C='NNP' L='LL' T='W' S='Y' N='A'>Mr.</W> <W C='NNP'>Smith</W>");
  ExpectHas(tagged, "<W C='VBD' N='A'>etc</W><W C='.' T='*'>.</W></p>");
}

TEST(SentagPipeline, LearnModeWritesTrainingEventsOnly) {
  SentagDir dir;
  const std::string doc =
      "<doc><p><w p='DT'>The</w> <w p='NN'>cat</w> <w>sat</w><w p='.'>.</w></p>"
      "<p><w p='PRP'>It</w> <w p=\"''\">'s</w></p></doc>";
  Result r = RunOn(dir, doc, {"-learn", "-kpos_attr", "p", "-qw", ".*/w"});
  EXPECT_EQ(r.status, 0) << r.err;
  // One line per token with a tag (the untagged "sat" is skipped); the
  // history of the first token of a paragraph is empty.
  EXPECT_EQ(r.out,
            "<S A='DT'><f>DT</f> <f>[b]</f> <f>A=N</f> <f>T=W</f> <f>S=Y</f> <f>K=Y</f> <f>X=the</f> "
            "<f>H=N</f> <f>AC=1</f> <f>A=N:1</f> <f>T=w:1</f> <f>S=N:1</f> <f>K=Y:1</f> <f>X=cat:1</f> "
            "<f>H=N:1</f> <f>AC=2:1</f> <f>1:A=N</f> <f>1:T=P</f> <f>1:K=Y</f> <f>1:X=.</f> <f>1:H=N</f> "
            "<f>1:AC=7</f> <f>1:TAG=NULL</f> <f>2:TAG=NULL</f> </S>\n"
            "<S A='NN'><f>NN</f> <f>[b]</f> <f>A=N</f> <f>T=w</f> <f>S=N</f> <f>K=Y</f> <f>X=cat</f> "
            "<f>H=N</f> <f>AC=2</f> <f>A=N:1</f> <f>T=w:1</f> <f>S=N:1</f> <f>K=Y:1</f> <f>X=sat:1</f> "
            "<f>H=N:1</f> <f>AC=3:1</f> <f>1:A=N</f> <f>1:T=W</f> <f>1:K=Y</f> <f>1:X=the</f> <f>1:H=N</f> "
            "<f>1:AC=1</f> <f>1:TAG=DT</f> <f>2:TAG=NULL</f> </S>\n"
            "<S A='.'><f>.</f> <f>[b]</f> <f>A=N</f> <f>T=P</f> <f>S=N</f> <f>C=.</f> <f>K=N</f> <f>X=.</f> "
            "<f>H=N</f> <f>AC=7</f> <f>X=NULL:1</f> <f>1:A=N</f> <f>1:T=w</f> <f>1:K=Y</f> <f>1:X=sat</f> "
            "<f>1:H=N</f> <f>1:AC=3</f> <f>1:TAG=NULL</f> <f>2:TAG=NN</f> </S>\n"
            "<S A='PRP'><f>PRP</f> <f>[b]</f> <f>A=N</f> <f>T=W</f> <f>S=Y</f> <f>K=Y</f> <f>X=it</f> "
            "<f>H=N</f> <f>AC=5</f> <f>A=N:1</f> <f>T=w:1</f> <f>S=N:1</f> <f>K=N:1</f> <f>X='s:1</f> "
            "<f>H=N:1</f> <f>AC=7:1</f> <f>1:A=N</f> <f>1:T=P</f> <f>1:K=Y</f> <f>1:X=.</f> <f>1:H=N</f> "
            "<f>1:AC=7</f> <f>1:TAG=NULL</f> <f>2:TAG=NULL</f> </S>\n"
            "<S A=\"''\"><f>''</f> <f>[b]</f> <f>A=N</f> <f>T=w</f> <f>S=N</f> <f>K=N</f> <f>X='s</f> "
            "<f>H=N</f> <f>AC=7</f> <f>X=NULL:1</f> <f>1:A=N</f> <f>1:T=W</f> <f>1:K=Y</f> <f>1:X=it</f> "
            "<f>1:H=N</f> <f>1:AC=5</f> <f>1:TAG=PRP</f> <f>2:TAG=NULL</f> </S>\n");
  // Without the attribute to learn from nothing is read or written.
  Result refused = RunOn(dir, doc, {"-learn", "-qw", ".*/w"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.out, "");
  EXPECT_EQ(refused.err, kBanner + "Specify attribute with POS in -kpos_attr\n");
}

TEST(SentagPipeline, WithoutDocumentQueryTheDocumentIsCopied) {
  SentagDir dir;
  const std::string doc = "<doc><p>Mr. Smith sat.</p></doc>";
  dir.write("in.xml", kHeader + doc + "\n");
  Result r = dir.sentag({"-qs", ".*/p", "resource.xml", "in.xml"});
  EXPECT_EQ(Body(r), doc + "\n");
}

TEST(SentagPipeline, InputAndOutputFailures) {
  SentagDir dir;
  // An input that cannot be opened.
  Result missing = dir.sentag({"-q", ".*/doc", "-qs", ".*/p", "resource.xml", "nowhere.xml"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.out, "");
  EXPECT_NE(missing.err.find("Can't open input stream\n"), std::string::npos) << missing.err;
  // A document that ends too early: everything before the break is written.
  dir.write("cut.xml", kHeader + "<top><doc><p>Mr. Smith sat.</p></doc><doc><p>The cat");
  Result cut = dir.sentag({"-q", ".*/doc", "-qs", ".*/p", "resource.xml", "cut.xml"});
  EXPECT_EQ(cut.status, 2) << cut.err;
  EXPECT_EQ(cut.out, kHeader + "<top><doc><p><W L='LL' T='W' S='Y' N='A'>Mr</W><W T='A'>.</W> "
                               "<W>Smith</W> <W>sat</W><W T='.'>.</W></p></doc>\n");
  // An output that cannot be written: standard output read-only, and a
  // pipe whose reader is gone.
  dir.write("in.xml", kHeader + kStory + "\n");
  const std::string readonly = dir.write("readonly.out", "");
  Result refused = dir.sentag({"-q", ".*/doc", "-qs", ".*/p", "resource.xml", "in.xml"}, "/dev/null",
                              dir.path(readonly), true);
  EXPECT_EQ(refused.status, 3) << refused.err;
  EXPECT_NE(refused.err.find("<stdout>"), std::string::npos) << refused.err;
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  close(fds[0]);
  Result closed = dir.sentag({"-q", ".*/doc", "-qs", ".*/p", "resource.xml", "in.xml"}, "/dev/null",
                             "/dev/fd/" + std::to_string(fds[1]));
  EXPECT_EQ(closed.status, 3) << closed.err;
  // Training events that cannot be written.
  dir.write("tagged.xml", kHeader + "<doc><p><w p='DT'>The</w> <w p='NN'>cat</w></p></doc>\n");
  Result learn_refused = dir.sentag({"-learn", "-kpos_attr", "p", "-qw", ".*/w", "-q", ".*/doc", "-qs",
                                     ".*/p", "resource.xml", "tagged.xml"},
                                    "/dev/null", dir.path(readonly), true);
  close(fds[1]);
  EXPECT_EQ(learn_refused.status, 3) << learn_refused.err;
  EXPECT_NE(learn_refused.err.find("<stdout>"), std::string::npos) << learn_refused.err;
  // A query that does not compile.
  Result bad = dir.sentag({"-q", ".*/doc", "-qs", ".*/p", "-qw", ".*/W/#[0", "resource.xml", "in.xml"});
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.err.find("Can't use the query .*/W/#[0\n"), std::string::npos) << bad.err;
}

TEST(SentagPipeline, StandardInputDoctypeAndErrorLog) {
  SentagDir dir;
  dir.write("doc.dtd", "<!ELEMENT doc (p)*><!ELEMENT p (#PCDATA|W)*><!ELEMENT W (#PCDATA)>"
                       "<!ATTLIST W T CDATA #IMPLIED S CDATA #IMPLIED N CDATA #IMPLIED L CDATA #IMPLIED>");
  dir.write("in.xml", kHeader + "<doc><p>Mr. Smith sat.</p></doc>\n");
  Result from_stdin = dir.sentag({"-q", ".*/doc", "-qs", ".*/p", "-u", "named.xml", "-d", "doc.dtd",
                                  "resource.xml"},
                                 dir.path("in.xml"));
  ExpectHas(Body(from_stdin), "<W T='A'>.</W> <W>Smith</W>");
  // Library errors go to the log given by -e, the run's own messages stay.
  dir.write("bad.xml", kHeader + "<doc><p>Mr. Smith</q></doc>\n");
  Result logged = dir.sentag({"-e", "log.txt", "-q", ".*/doc", "-qs", ".*/p", "-u", "named.xml",
                              "resource.xml"},
                             dir.path("bad.xml"));
  EXPECT_EQ(logged.status, 2);
  const std::string log = sentag_test::ReadFile(dir.path("log.txt"));
  EXPECT_NE(log.find("named.xml"), std::string::npos) << log;
  EXPECT_EQ(logged.err.find("named.xml"), std::string::npos) << logged.err;
}

}  // namespace
