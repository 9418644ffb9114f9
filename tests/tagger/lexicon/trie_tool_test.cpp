// The qxtrie tool end to end: compiling each source kind, looking keys up,
// dumping and compiling the dump again, and its failures. The built binary is
// run through its path.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tagger/lexicon/trie_text.h"

#ifndef QXTRIE_PATH
#error "QXTRIE_PATH must name the qxtrie binary"
#endif

namespace {

namespace fs = std::filesystem;

// Runs the built binary through the shell and compares its exit status, standard output and
// standard error with the expected text. Every test works in a scratch directory that the fixture
// makes before it and deletes after it. One run compiles a source, and later runs look keys up in
// the result or dump it, so their order matters. All runs share two capture files, so each result
// is copied into memory before the next run overwrites them.
struct ToolRun {
  // The exit code, or -1 when the process did not exit normally, for example when a signal ended
  // it.
  int status;
  std::string out;
  std::string err;
};

class TrieTool : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("trie_tool_test_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Without content nothing is written and only the path comes back, so an output file does not
  // exist until the tool makes it; the fs::exists checks below rely on that.
  std::string file(const std::string& name, const std::string& content = "") {
    std::string path = (dir_ / name).string();
    if (!content.empty()) std::ofstream(path, std::ios::binary) << content;
    return path;
  }

  static std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }

  // The shell splits args, so single quotes in them keep a token sequence together as one
  // argument. Paths are not quoted, so the temporary directory's path must hold no spaces.
  ToolRun run(const std::string& args) {
    std::string out = (dir_ / "stdout").string(), err = (dir_ / "stderr").string();
    std::string command = std::string(QXTRIE_PATH) + " " + args + " >" + out + " 2>" + err;
    int raw = std::system(command.c_str());
    return ToolRun{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, slurp(out), slurp(err)};
  }

  fs::path dir_;
};

TEST_F(TrieTool, CompilesAPlainLexiconAndLooksWordsUpIgnoringCase) {
  // A line without a value is reported but does not fail the compile. In a longer line only the
  // second word is the value, so "Walking 13 trailing words" stores 13.
  std::string src = file("lex.txt", "walk 12\nWalking 13 trailing words\nwalk 14\nbroken\n");
  std::string out = file("lex.trie");
  ToolRun c = run("compile --lexicon " + src + " " + out);
  EXPECT_EQ(c.status, 0);
  EXPECT_EQ(c.err, "Bad entry : broken\n");

  ToolRun l = run("lookup " + out + " WALK walking missing");
  EXPECT_EQ(l.status, 0);
  // The first column repeats the key as it was asked for, not as the lexicon spells it. Values of
  // one key come newest first, so 14 precedes 12. A missing word prints no line and leaves the
  // status 0.
  EXPECT_EQ(l.out,
            "WALK\t1\t1\t14\t\\N\n"
            "WALK\t1\t1\t12\t\\N\n"
            "walking\t1\t1\t13\t\\N\n");
}

TEST_F(TrieTool, CompilesGuesserRulesForBackwardLookUp) {
  // Keys are suffixes spelled backward: sei stands for -ies and gni for -ing. A word ending in a
  // colon sets the value for the keys after it, so orphan, which comes before any value, is
  // dropped.
  std::string src = file("suffix.rules", "orphan 12_34~y: sei 5_6: gni s\n");
  std::string out = file("suffix.trie");
  ToolRun c = run("compile --guesser " + src + " " + out);
  EXPECT_EQ(c.status, 0);
  EXPECT_EQ(c.err, "Rule key before any value, skipped: orphan\n");
  ToolRun l = run("lookup --backward " + out + " flies walking");
  // Read from its end, flies starts with s, e, i: it matches sei over 3 letters and s over 1, and
  // the longest match is printed first.
  EXPECT_EQ(l.out,
            "flies\t3\t1\t12_34~y\t\\N\n"
            "flies\t1\t1\t5_6\t\\N\n"
            "walking\t3\t1\t5_6\t\\N\n");
  ToolRun f = run("lookup --forward " + out + " gnix");
  EXPECT_EQ(f.out, "gnix\t3\t1\t5_6\t\\N\n");
}

TEST_F(TrieTool, CompilesASplitterLexiconOfTokenSequences) {
  std::string src = file("split.txt",
                         "# abbreviations and sequences\n"
                         "Mr\tabbreviation\n"
                         "e . g\tabbreviation\n"
                         "New York\tnnp-sequence\n"
                         "New\tcapseqinternals\n"
                         "no category\n");
  std::string out = file("split.trie");
  ToolRun c = run("compile --splitter " + src + " " + out);
  EXPECT_EQ(c.status, 0);
  EXPECT_EQ(c.err, "Bad entry : no category\n");
  ToolRun l = run("lookup --tokens " + out + " 'new york city' 'e . g .' mr");
  // Lengths count tokens here, not letters: new york city matches New York with 2 and New with 1.
  EXPECT_EQ(l.out,
            "new\\syork\\scity\t2\t1\tnnp-sequence\t\\N\n"
            "new\\syork\\scity\t1\t1\tcapseqinternals\t\\N\n"
            "e\\s.\\sg\\s.\t3\t1\tabbreviation\t\\N\n"
            "mr\t1\t1\tabbreviation\t\\N\n");
  // With --exact the letter case counts.
  ToolRun e = run("compile --splitter --exact " + src + " " + out);
  EXPECT_EQ(e.status, 0);
  EXPECT_EQ(run("lookup --tokens " + out + " 'new york'").out, "");
  EXPECT_FALSE(run("lookup --tokens " + out + " 'New York'").out.empty());
}

TEST_F(TrieTool, ADumpCompiledAgainGivesAnEquivalentFile) {
  std::string src = file("split.txt",
                         "Dr .\tabbreviation\n"
                         "Dr .\tabbreviation\n"
                         "a\\b\ttricky value\twith tab\n"
                         "@home #tag\tcat\n");
  std::string first = file("first.trie"), second = file("second.trie");
  ASSERT_EQ(run("compile --splitter --record-path " + src + " " + first).status, 0);
  ToolRun d1 = run("dump " + first);
  ASSERT_EQ(d1.status, 0);
  // Two equal source lines become one record with count 2. The key is stored in upper case, while
  // the path column keeps the source's spelling, each token after an escaped space.
  EXPECT_NE(d1.out.find("DR .\t2\t2\tabbreviation\t\\sDr\\s.\n"), std::string::npos) << d1.out;
  // Without the backslashes a key that starts with @ or # would read back as a directive or a
  // comment.
  EXPECT_NE(d1.out.find("\\@HOME \\#TAG\t2\t1\tcat\t\\s@home\\s#tag\n"), std::string::npos) << d1.out;
  EXPECT_NE(d1.out.find("A\\\\B\t1\t1\ttricky\\svalue\\twith\\stab\t\\sa\\\\b\n"), std::string::npos) << d1.out;

  std::string dump = file("first.dump", d1.out);
  ToolRun c2 = run("compile --dump " + dump + " " + second);
  ASSERT_EQ(c2.status, 0) << c2.err;
  EXPECT_EQ(run("dump " + second).out, d1.out);
  EXPECT_EQ(run("lookup --tokens " + second + " 'Dr .'").out, run("lookup --tokens " + first + " 'Dr .'").out);
}

TEST_F(TrieTool, ReportsBadFilesAndBadUsage) {
  std::string not_trie = file("plain.txt", "walk 12\n");
  ToolRun r = run("dump " + not_trie);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, not_trie + " is not a compiled trie\n");

  ToolRun m = run("lookup " + (dir_ / "missing.trie").string() + " x");
  EXPECT_EQ(m.status, 1);
  EXPECT_EQ(m.err, "Can't open compiled file : " + (dir_ / "missing.trie").string() + "\n");

  std::string lex = file("lex.txt", "walk 12\n"), out = file("lex.trie");
  ASSERT_EQ(run("compile --lexicon " + lex + " " + out).status, 0);
  std::string bytes = slurp(out);
  // Half of the file still begins as a compiled trie does, so the failure comes while reading, not
  // from the check that rejected plain.txt.
  std::string cut = file("cut.trie", bytes.substr(0, bytes.size() / 2));
  ToolRun t = run("dump " + cut);
  EXPECT_EQ(t.status, 1);
  EXPECT_EQ(t.err, "error during fread");

  for (const char* bad : {"", "compile --lexicon only-one-file", "compile a b", "lookup --sideways f x", "frobnicate"}) {
    ToolRun u = run(bad);
    EXPECT_EQ(u.status, 1) << bad;
    EXPECT_EQ(u.err.rfind("usage: qxtrie", 0), 0u) << bad;
  }
  ToolRun unwritable = run("compile --lexicon " + lex + " " + (dir_ / "no" / "such" / "dir.trie").string());
  EXPECT_EQ(unwritable.status, 1);
  EXPECT_NE(unwritable.err.find("Can't write compiled file"), std::string::npos);
}

// Numbers are whole numbers in their range: --buckets (which once took
// 2147483647 and ran out of memory, wrapped 4294967297 to 1 and read 1e9 as
// 1) and the dump's directives; a dump line with a negative length or count
// is refused like any other bad line.
TEST_F(TrieTool, NumbersAreReadStrictly) {
  std::string lex = file("lex.txt", "walk 12\n"), out = file("out.trie");
  // 4194305 is one above the bound, and the quotes in ' 12' carry the leading space through the
  // shell into the argument.
  for (const char* bad : {"2147483647", "4294967297", "1e9", "-5", "0", "4194305", "+3", "12x", "' 12'"}) {
    ToolRun r = run(std::string("compile --lexicon --buckets ") + bad + " " + lex + " " + out);
    EXPECT_EQ(r.status, 1) << bad;
    EXPECT_EQ(r.err.rfind("qxtrie: --buckets needs a whole number from 1 to 4194304, not ", 0), 0u) << r.err;
    EXPECT_FALSE(fs::exists(out)) << bad;
  }
  ToolRun ok = run("compile --lexicon --buckets 7 " + lex + " " + out);
  ASSERT_EQ(ok.status, 0) << ok.err;
  EXPECT_NE(run("dump " + out).out.find("@buckets 7\n"), std::string::npos);

  struct Header {
    std::string directive;
    std::string error;  // empty: accepted
  };
  const Header headers[] = {
      {"@buckets 1e9", "Bad dump directive : @buckets 1e9\n"},
      {"@buckets -3", "Bad dump directive : @buckets -3\n"},
      {"@buckets 0", "Bad dump directive : @buckets 0\n"},
      {"@buckets 4294967297", "Bad dump directive : @buckets 4294967297\n"},
      {"@longest -1", "Bad dump directive : @longest -1\n"},
      {"@exact 2", "Bad dump directive : @exact 2\n"},
      {"@exact", "Bad dump directive : @exact\n"},
      {"@bucket 5", "Bad dump directive : @bucket 5\n"},
      {"# a comment", ""},
  };
  for (const Header& h : headers) {
    std::string dump = file("h.dump", h.directive + "\nWALK\t1\t1\t12\t\\N\n");
    // An accepted run leaves an output file behind; if it stayed, the check that a refused header
    // writes nothing would fail.
    fs::remove(out);
    ToolRun r = run("compile --dump " + dump + " " + out);
    EXPECT_EQ(r.status, h.error.empty() ? 0 : 1) << h.directive;
    EXPECT_EQ(r.err, h.error) << h.directive;
    EXPECT_EQ(fs::exists(out), h.error.empty()) << h.directive;
  }

  std::string records = file("r.dump",
                             "@exact 0\n@longest 1\n@buckets 10\n"
                             "WALK\t1\t1\t12\t\\N\n"
                             "RUN\t-1\t1\t3\t\\N\n"
                             "JOG\t1\t-2\t4\t\\N\n"
                             "SIT\t1\t2147483648\t5\t\\N\n");
  ToolRun r = run("compile --dump " + records + " " + out);
  // A bad record costs only its own line, while a bad directive fails the whole compile.
  // 2147483648 is one above the largest signed 32-bit number.
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err,
            "Bad dump line : RUN\t-1\t1\t3\t\\N\n"
            "Bad dump line : JOG\t1\t-2\t4\t\\N\n"
            "Bad dump line : SIT\t1\t2147483648\t5\t\\N\n");
  EXPECT_EQ(run("dump " + out).out, "# compiled trie dump\n@exact 0\n@longest 1\n@buckets 10\nWALK\t1\t1\t12\t\\N\n");

  // On Linux a directory can be opened for reading and only the read fails, so without a check it
  // could pass for an empty source.
  ToolRun dir = run("compile --lexicon " + dir_.string() + " " + file("dir.trie"));
  EXPECT_EQ(dir.status, 1);
  EXPECT_EQ(dir.err, "qxtrie: cannot open " + dir_.string() + "\n");
}

}  // namespace
