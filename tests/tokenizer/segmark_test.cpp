// End-to-end runs of the segmark program: options, doctypes, input from a
// file or standard input, compiled automata, and every failure the command
// reports (message and exit status).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "xmldoc/api/items_ddb_builder.h"

namespace {

const std::string kData = std::string(QX_SOURCE_DIR) + "/tests/tokenizer/data/";
const std::string kUsage =
    "segmark -q <QUERY> -mark <LABEL> [-attr <ATTR>] [-no_recur] [-comiple FN] resource_file "
    "[input_file]\n\n  special options: [-d <doctype>] [-u <inp_url>]  [-e <err_url>]\n";

std::string Temp(const std::string &name) {
  return testing::TempDir() + "segmark_" + std::to_string(getpid()) + "_" + name;
}

std::string ReadFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

struct Result {
  int status = -1;
  std::string out, err;
};

// Runs segmark with args; standard input from stdin_path (or /dev/null),
// standard output to stdout_path when given (else captured; an existing
// path is opened without creating it, read-only when stdout_readonly).
Result RunSegmark(const std::vector<std::string> &args, const std::string &stdin_path = "/dev/null",
                  const std::string &stdout_path = "", bool stdout_readonly = false) {
  std::string out_path = stdout_path.empty() ? Temp("out") : stdout_path;
  std::string err_path = Temp("err");
  pid_t pid = fork();
  if (pid == 0) {
    int in = open(stdin_path.c_str(), O_RDONLY);
    int out = stdout_path.empty() ? open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644)
                                  : open(out_path.c_str(), stdout_readonly ? O_RDONLY : O_WRONLY);
    int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    std::vector<char *> argv;
    argv.push_back(const_cast<char *>(SEGMARK_PATH));
    for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    execv(SEGMARK_PATH, argv.data());
    _exit(127);
  }
  Result r;
  int status = 0;
  waitpid(pid, &status, 0);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  if (stdout_path.empty()) r.out = ReadFile(out_path);
  r.err = ReadFile(err_path);
  std::remove(out_path.c_str());
  std::remove(err_path.c_str());
  return r;
}

const std::string kRules = kData + "rules.xml";
const std::string kDoc = kData + "doc.xml";

TEST(Segmark, TokenElementsNamedAfterCategories) {
  Result r = RunSegmark({"-q", ".*/p", kRules, kDoc});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("<p n='1'><w>It's</w> <num>12.5</num> <w>now</w><punct>.</punct></p>"),
            std::string::npos)
      << r.out;
  // Elements the query does not select are copied unchanged.
  EXPECT_NE(r.out.find("<title>Not selected, 1 2</title>"), std::string::npos);
  // A nested element that the query selects is tokenized too; others not.
  EXPECT_NE(r.out.find("<p n='3'><w>inner</w> <w>one</w></p> <w>and</w> <em>stays put</em>"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(r.err, "Parsing a regex ....Done\n");
}

TEST(Segmark, MarkAndAttr) {
  Result mark = RunSegmark({"-q", ".*/p", "-mark", "tok", kRules, kDoc});
  EXPECT_EQ(mark.status, 0);
  EXPECT_NE(mark.out.find("<p n='1'><tok>It's</tok> <tok>12.5</tok> <tok>now</tok><tok>.</tok></p>"),
            std::string::npos)
      << mark.out;
  Result attr = RunSegmark({"-q", ".*/p", "-mark", "tok", "-attr", "c", kRules, kDoc});
  EXPECT_EQ(attr.status, 0);
  EXPECT_NE(attr.out.find("<tok c='w'>It's</tok> <tok c='num'>12.5</tok>"), std::string::npos)
      << attr.out;
  Result attr_only = RunSegmark({"-q", ".*/p", "-attr", "c", kRules, kDoc});
  EXPECT_NE(attr_only.out.find("<num c='num'>12.5</num>"), std::string::npos) << attr_only.out;
}

// With -mark the categories are attribute values (with -attr) or not
// written, so names that are not XML names are fine there; -mark and -attr
// themselves are checked (see FailureTable), and so are names from a
// compiled automaton file.
TEST(Segmark, CategoriesThatAreNotNamesOnlyAsAttributeValues) {
  Result attr = RunSegmark({"-q", ".*/p", "-mark", "tok", "-attr", "c", kData + "badname.xml", kDoc});
  EXPECT_EQ(attr.status, 0) << attr.err;
  EXPECT_NE(attr.out.find("<tok c='1 &#60;bad>'>It's</tok> <tok c='q&#39;\"&#38;'>12.5</tok>"),
            std::string::npos)
      << attr.out;
  Result mark = RunSegmark({"-q", ".*/p", "-mark", "tok", kData + "badname.xml", kDoc});
  EXPECT_EQ(mark.status, 0) << mark.err;
  EXPECT_NE(mark.out.find("<tok>It's</tok> <tok>12.5</tok>"), std::string::npos) << mark.out;

  const std::string fsa = Temp("badname.fsa");
  std::ofstream(fsa) << "COMPILED_FSA w <bad> \nFSA 2\nN 0 0\nL 0 1 97\nN 1 2\nEND 1\n";
  Result compiled = RunSegmark({"-q", ".*/p", fsa, kDoc});
  EXPECT_EQ(compiled.status, 1);
  EXPECT_EQ(compiled.out, "");
  EXPECT_EQ(compiled.err,
            "Category \"<bad>\" is not an XML name and cannot name token elements (-mark and -attr put "
            "categories in an attribute instead)\n");
  EXPECT_EQ(RunSegmark({"-q", ".*/p", "-mark", "t", "-attr", "c", fsa, kDoc}).status, 0);
  std::remove(fsa.c_str());
}

// A compiled automaton file cut short at any line boundary is refused as
// damaged (or, cut inside its first line, is no compiled file at all), never
// read as a smaller automaton that tokenizes differently.
TEST(Segmark, CompiledFileCutAtAnyLineIsRefused) {
  const std::string fsa = Temp("whole.fsa");
  ASSERT_EQ(RunSegmark({"-q", ".*/p", "-compile", fsa, kRules, kDoc}).status, 0);
  const std::string whole = ReadFile(fsa);
  const std::string cut = Temp("cut.fsa");
  int cuts = 0;
  for (size_t end = 0; end < whole.size(); end = whole.find('\n', end) + 1) {
    std::ofstream(cut, std::ios::binary | std::ios::trunc) << whole.substr(0, end);
    Result r = RunSegmark({"-q", ".*/p", cut, kDoc});
    SCOPED_TRACE("cut after " + std::to_string(end) + " bytes: " + r.err);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    if (end > 0) {
      EXPECT_NE(r.err.find("cut.fsa: Malformed automaton text"), std::string::npos);
    }
    ++cuts;
  }
  EXPECT_GT(cuts, 20);
  EXPECT_EQ(RunSegmark({"-q", ".*/p", fsa, kDoc}).status, 0);
  std::remove(cut.c_str());
  std::remove(fsa.c_str());
}

TEST(Segmark, NoRecurLeavesNestedSelectedElements) {
  Result r = RunSegmark({"-no_recur", "-q", ".*/p", kRules, kDoc});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("<w>Outer</w> <w>text</w> <p n='3'>inner one</p> <w>and</w>"),
            std::string::npos)
      << r.out;
}

TEST(Segmark, CompiledAutomatonGivesTheSameOutput) {
  std::string fsa = Temp("rules.fsa");
  Result first = RunSegmark({"-q", ".*/p", "-compile", fsa, kRules, kDoc});
  EXPECT_EQ(first.status, 0);
  ASSERT_EQ(ReadFile(fsa).rfind("COMPILED_FSA w num punct \n", 0), 0u);
  Result second = RunSegmark({"-q", ".*/p", fsa, kDoc});
  EXPECT_EQ(second.status, 0) << second.err;
  EXPECT_EQ(second.out, first.out);
  EXPECT_EQ(second.err, "");  // nothing to build
  // -compile with a compiled resource file writes nothing.
  std::string other = Temp("other.fsa");
  Result third = RunSegmark({"-q", ".*/p", "-compile", other, fsa, kDoc});
  EXPECT_EQ(third.out, first.out);
  EXPECT_FALSE(std::ifstream(other).good());
  // The compiled file is written before the first element is read: even a
  // document that fails leaves it behind.
  std::remove(fsa.c_str());
  RunSegmark({"-q", ".*/p", "-compile", fsa, kRules, kData + "malformed.xml"});
  EXPECT_EQ(ReadFile(fsa).rfind("COMPILED_FSA ", 0), 0u);
  std::remove(fsa.c_str());
}

TEST(Segmark, DoctypeFromADtd) {
  // The document has no DOCTYPE; its entity comes from the DTD given with -d.
  Result r = RunSegmark({"-q", ".*/p", "-d", kData + "doc.dtd", kRules, kData + "nodoctype.xml"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("<p><w>Harbour</w> <w>Trust</w> <w>works</w><punct>.</punct></p>"),
            std::string::npos)
      << r.out;
  // ".ddb" alone is not a compiled doctype name: it is read as a DTD.
  Result ddb = RunSegmark({"-q", ".*/p", "-d", ".ddb", kRules, kDoc});
  EXPECT_NE(ddb.err.find(".ddb"), std::string::npos) << ddb.err;
}

TEST(Segmark, CompiledDoctype) {
  // A compiled doctype that knows DOC, P and w but not num or punct: those
  // tokens stay in the text.  (Queries name elements of compiled doctypes in
  // capitals.)
  DdbSpec image;
  image.doctypeName = "DOC";
  for (const char *name : {"DOC", "P", "w"}) {
    DdbElementSpec element;
    element.name = name;
    element.content = std::string(name) == "DOC" ? 5 : 0;  // element / mixed content
    image.elements.push_back(element);
  }
  std::string ddb = Temp("doc.ddb");
  ASSERT_TRUE(WriteFileBytes(ddb, BuildDdb(image)));
  std::string doc = Temp("small.xml");
  std::ofstream(doc) << "<DOC><P>It's 12.5 now.</P></DOC>\n";
  Result r = RunSegmark({"-q", ".*/P", "-d", ddb, kRules, doc});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("<P><w>It's</w> 12.5 <w>now</w>.</P>"), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("No num element is registered in the DTD\n"), std::string::npos) << r.err;
  std::remove(ddb.c_str());
  std::remove(doc.c_str());
}

TEST(Segmark, StandardInputWithUrl) {
  // The relative DTD reference is resolved against the URL given with -u.
  Result with_url =
      RunSegmark({"-q", ".*/p", "-u", kData + "entity.xml", kRules}, kData + "entity.xml");
  EXPECT_EQ(with_url.status, 0) << with_url.err;
  EXPECT_NE(with_url.out.find("<w>Harbour</w> <w>Trust</w>"), std::string::npos) << with_url.out;
  Result plain = RunSegmark({"-q", ".*/p", kRules}, kDoc);
  EXPECT_EQ(plain.status, 0);
  EXPECT_EQ(plain.out, RunSegmark({"-q", ".*/p", kRules, kDoc}).out);
}

TEST(Segmark, ErrorLog) {
  std::string log = Temp("errors.log");
  Result r = RunSegmark({"-q", ".*/p", "-e", log, kRules, kData + "malformed.xml"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(ReadFile(log).find("Mismatched end tag"), std::string::npos);
  EXPECT_EQ(r.err.find("Mismatched end tag"), std::string::npos) << r.err;
  std::remove(log.c_str());
}

struct FailureRow {
  std::vector<std::string> args;
  std::string expected_err;  // the whole error output, or a part with `contains`
  bool contains;
  int status;
};

TEST(Segmark, FailureTable) {
  const FailureRow rows[] = {
      {{}, kUsage, false, 1},
      {{"-help"}, kUsage + "\n", false, 1},
      {{"-q", ".*/p", "-h", kRules, kDoc}, kUsage + "\n", false, 1},
      {{kRules, kDoc}, kUsage, false, 1},                      // no -q
      {{"-q", ".*/p"}, kUsage, false, 1},                      // no resource file
      {{"-q", ".*/p", kRules, kData + "missing.xml"}, "Can't open input stream\n", true, 1},
      {{"-q", ".*/p", kData + "missing-rules.xml", kDoc}, " No rule file found\n", true, 1},
      {{"-q", ".*/p", kData + "nofsa.xml", kDoc}, "No job element element found\n", false, 1},
      {{"-q", ".*/p", kData + "badrule.xml", kDoc},
       "Parsing a regex ....Error in regular expression:  expecting", true, 1},
      {{"-q", ".*/p", "-compile", "/nonexistent-dir/x.fsa", kRules, kDoc},
       "Can't write the compiled automaton file /nonexistent-dir/x.fsa\n", true, 1},
      {{"-q", ".*/p", kData + "damaged.fsa", kDoc}, "damaged.fsa: Malformed automaton text", true, 1},
      {{"-q"}, "Option -q needs a value\n" + kUsage, false, 1},
      {{"-q", ".*/p", "-mark"}, "Option -mark needs a value\n" + kUsage, false, 1},
      {{"-q", ".*/p", kRules, kData + "malformed.xml"}, "Mismatched end tag", true, 2},
      {{"-q", ".*/p", kRules, kData + "truncated.xml"}, "Document ends too soon", true, 2},
      // Automata past the state limit: refused, the rule named.
      {{"-q", ".*/p", "-max_states", "5000", kData + "explosive.xml", kDoc},
       "Parsing a regex ....The rule ([ab]*a[ab][ab]", true, 1},
      {{"-q", ".*/p", "-max_states", "5000", kData + "explosive.xml", kDoc},
       "[ab][ab]) of category ab needs more than 5000 automaton states (the state limit)\n", true, 1},
      {{"-q", ".*/p", "-max_states", "3", kRules, kDoc},
       "Parsing a regex ....The rule ([A-Za-z]+('[a-z]+)?) of category w needs more than 3 automaton "
       "states (the state limit)\n",
       false, 1},
      {{"-q", ".*/p", "-max_states", "1e9", kRules, kDoc},
       "-max_states needs a whole number from 1 to 16777216, not \"1e9\"\n", false, 1},
      {{"-q", ".*/p", "-max_states", "0", kRules, kDoc}, "-max_states needs a whole number", true, 1},
      {{"-q", ".*/p", "-max_states", "16777217", kRules, kDoc}, "-max_states needs a whole number", true, 1},
      // Names that would not make XML.
      {{"-q", ".*/p", kData + "badname.xml", kDoc},
       "Parsing a regex ....Done\nCategory \"1 <bad>\" is not an XML name and cannot name token "
       "elements (-mark and -attr put categories in an attribute instead)\n",
       false, 1},
      {{"-q", ".*/p", "-attr", "c", kData + "badname.xml", kDoc}, "Category \"1 <bad>\" is not", true, 1},
      {{"-q", ".*/p", "-mark", "1 <bad>", kRules, kDoc}, "-mark value \"1 <bad>\" is not an XML name\n",
       false, 1},
      {{"-q", ".*/p", "-mark", "", kRules, kDoc}, "-mark value \"\" is not an XML name\n", false, 1},
      {{"-q", ".*/p", "-mark", "t", "-attr", "a b", kRules, kDoc},
       "-attr value \"a b\" is not an XML name\n", false, 1},
      {{"-q", ".*/p", "-attr", "-x", kRules, kDoc}, "-attr value \"-x\" is not an XML name\n", false, 1},
      // A DTD named with -d must be read; the document is then read with its own.
      {{"-q", ".*/p", "-d", "/nonexistent-dir/x.dtd", kRules, kDoc},
       "Can't read the DTD /nonexistent-dir/x.dtd\n", true, 2},
  };
  for (const FailureRow &r : rows) {
    std::string line;
    for (const std::string &a : r.args) line += a + " ";
    SCOPED_TRACE(line);
    Result got = RunSegmark(r.args);
    EXPECT_EQ(got.status, r.status) << got.err;
    // Set-up errors come before any output.
    if (r.status == 1) {
      EXPECT_EQ(got.out, "");
    }
    if (r.contains)
      EXPECT_NE(got.err.find(r.expected_err), std::string::npos) << got.err;
    else
      EXPECT_EQ(got.err, r.expected_err);
  }
}

TEST(Segmark, UnrecognisedOptionsAreReportedAndSkipped) {
  Result r = RunSegmark({"-x", "-q", ".*/p", "--weird", kRules, kDoc});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "Unrecognized option: -x\nUnrecognized option: --weird\nParsing a regex ....Done\n");
  EXPECT_EQ(r.out, RunSegmark({"-q", ".*/p", kRules, kDoc}).out);
}

TEST(Segmark, MalformedDocumentKeepsWhatWasRead) {
  Result r = RunSegmark({"-q", ".*/p", kRules, kData + "malformed.xml"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.out.find("<p><w>first</w> <w>one</w><punct>.</punct></p>"), std::string::npos);
  EXPECT_EQ(r.out.find("never"), std::string::npos);
}

TEST(Segmark, WriteErrorsAreNotSuccess) {
  // Standard output that cannot be written at all.
  std::string target = Temp("readonly");
  std::ofstream(target) << "";
  Result refused = RunSegmark({"-q", ".*/p", kRules, kDoc}, "/dev/null", target, true);
  EXPECT_EQ(refused.status, 3) << refused.err;
  EXPECT_NE(refused.err.find("<stdout>"), std::string::npos) << refused.err;
  std::remove(target.c_str());

  // A closed pipe: the reader is gone before segmark writes.
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  close(fds[0]);
  std::string pipe_path = "/dev/fd/" + std::to_string(fds[1]);
  Result closed = RunSegmark({"-q", ".*/p", kRules, kDoc}, "/dev/null", pipe_path);
  close(fds[1]);
  EXPECT_EQ(closed.status, 3) << closed.err;
  EXPECT_NE(closed.err.find("<stdout>"), std::string::npos) << closed.err;
}

}  // namespace

namespace {

TEST(Segmark, WorkerThreadsDoNotChangeTheOutput) {
  // Enough paragraphs for many batches, with nested markup mixed in.
  std::string doc = "<?xml version='1.0'?>\n<doc>\n";
  for (int i = 0; i < 20000; ++i) {
    doc += "<p>Paragraph " + std::to_string(i) + ": it isn't over, 3.5 more; then &amp; now.";
    if (i % 1000 == 0) doc += " <b>bold " + std::to_string(i) + "</b>";
    doc += "</p>\n";
  }
  doc += "</doc>\n";
  std::string path = Temp("long.xml");
  std::ofstream(path) << doc;
  std::vector<std::string> outputs;
  for (const char *threads : {"0", "1", "4"}) {
    setenv("SEGMARK_THREADS", threads, 1);
    Result r = RunSegmark({"-q", ".*/p", kRules, path});
    EXPECT_EQ(r.status, 0) << threads << ": " << r.err;
    outputs.push_back(r.out);
  }
  unsetenv("SEGMARK_THREADS");
  std::remove(path.c_str());
  EXPECT_NE(outputs[0].find("<p><w>Paragraph</w> <num>19999</num><punct>:</punct> <w>it</w> "
                            "<w>isn't</w> <w>over</w>"),
            std::string::npos);
  EXPECT_NE(outputs[0].find("<b>bold 19000</b></p>"), std::string::npos);
  EXPECT_EQ(outputs[1], outputs[0]);
  EXPECT_EQ(outputs[2], outputs[0]);
}

}  // namespace

namespace {

// Documents built to hurt: each is small, and each must end with its status
// and message (and, where it is read to the end, with all of its content).
struct HostileRow {
  std::string name;
  std::string document;
  int status;
  std::string err_part;  // in the error output ("" when it must hold no error)
  std::string out_part;  // in the output
};

std::string Repeat(const std::string &piece, int times) {
  std::string s;
  for (int i = 0; i < times; ++i) s += piece;
  return s;
}

TEST(Segmark, HostileDocumentsEndWithTheirStatusAndMessage) {
  std::string dir = Temp("dir");
  ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
  std::string words;
  for (int i = 0; i < 5000; ++i) words += "word" + std::to_string(i % 50) + " ";
  std::string attrs, elements;
  for (int i = 0; i < 3000; ++i) {
    attrs += "<e a" + std::to_string(i) + "='1'/>";
    elements += "<e" + std::to_string(i) + "/>";
  }
  const HostileRow rows[] = {
      {"entity that is a directory",
       "<!DOCTYPE d [<!ENTITY x SYSTEM '" + dir + "'>]><d><p>a &x; b</p></d>", 2,
       "Couldn't open file " + dir + ": Is a directory\n", ""},
      {"one entity referenced 500 times",
       "<!DOCTYPE d [<!ENTITY e '" + words + "'>]><d><p><b/>" + Repeat("&e;", 500) + "</p></d>", 2,
       "times the input (entity \"e\"); stopped to prevent amplification", "<d>"},
      {"3000 distinct attribute names", "<d>" + attrs + "</d>", 0, "",
       "<e a1024='1'/><e a1025='1'/>"},
      {"3000 distinct element names", "<d>" + elements + "</d>", 0, "", "<e2998/><e2999/></d>"},
      {"an entity that never ends", "<!DOCTYPE d [<!ENTITY x SYSTEM '/dev/zero'>]><d><p>a &x;</p></d>",
       2, "Illegal character <0x0> in pcdata", "<d>"},
      {"one line of 3 MB, most of it an unselected text",
       "<d><p>x</p><u>" + std::string(3000000, 'a') + " " + std::string(3000000, ' ') +
           "</u><p>y</p></d>",
       0, "", "   </u><p><w>y</w></p></d>"},
  };
  for (const HostileRow &row : rows) {
    SCOPED_TRACE(row.name);
    std::string path = Temp("hostile.xml");
    std::ofstream(path) << row.document;
    Result r = RunSegmark({"-q", ".*/p", kRules, path});
    std::remove(path.c_str());
    EXPECT_EQ(r.status, row.status) << r.err.substr(0, 2000);
    if (row.err_part.empty())
      EXPECT_EQ(r.err, "Parsing a regex ....Done\n");
    else
      EXPECT_NE(r.err.find(row.err_part), std::string::npos) << r.err.substr(0, 2000);
    EXPECT_NE(r.out.find(row.out_part), std::string::npos) << r.out.substr(0, 2000);
  }
  rmdir(dir.c_str());
}

}  // namespace

namespace {

// A DTD "on the web" found through a catalog (and what it refers to next to
// it); without the catalog the document is still read, with a warning.
TEST(Segmark, ExternalDtdsComeThroughCatalogsOrAreDoneWithout) {
  std::string doc = Temp("catalogued.xml");
  std::ofstream(doc) << "<!DOCTYPE d PUBLIC \"-//QX//DTD Note 1.0//EN\" "
                        "\"http://example.invalid/note.dtd\">\n<d><p>&who; &extra;</p></d>\n";
  const char *old = std::getenv("XML_CATALOG_FILES");
  std::string saved = old ? old : "";
  setenv("XML_CATALOG_FILES", (std::string(QX_SOURCE_DIR) + "/tests/data/catalog/catalog.xml").c_str(), 1);
  Result found = RunSegmark({"-q", ".*/p", kRules, doc});
  setenv("XML_CATALOG_FILES", "", 1);  // no catalogs at all
  Result without = RunSegmark({"-q", ".*/p", kRules, doc});
  if (old)
    setenv("XML_CATALOG_FILES", saved.c_str(), 1);
  else
    unsetenv("XML_CATALOG_FILES");
  std::remove(doc.c_str());
  EXPECT_EQ(found.status, 0) << found.err;
  EXPECT_EQ(found.err, "Parsing a regex ....Done\n");
  EXPECT_NE(found.out.find("<p><w>the</w> <w>note</w> <w>DTD</w> <w>found</w> <w>next</w>"),
            std::string::npos)
      << found.out;
  EXPECT_EQ(without.status, 0) << without.err;
  EXPECT_NE(without.err.find("Warning: Couldn't open dtd entity http://example.invalid/note.dtd; the "
                             "document is read without it"),
            std::string::npos)
      << without.err;
  EXPECT_NE(without.out.find("<w>who</w>"), std::string::npos) << without.out;
}

}  // namespace
