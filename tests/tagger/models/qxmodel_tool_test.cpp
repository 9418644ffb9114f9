// The qxmodel tool end to end: compile, train, convert, dump and query,
// run as a program and checked against the library's own answers.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "tagger/models/direct_model.h"
#include "tagger/models/me_model.h"
#include "model_test_util.h"

namespace {

using model_test::Features;
using model_test::read_file;
using model_test::scratch_path;
using model_test::write_file;

// What one run of the tool left behind. A status of -1 means that the program could not be started
// or did not exit normally.
struct ToolRun {
  int status;
  std::string out;
  std::string err;
};

// Runs the tool through the shell, which splits the arguments at spaces, so a path among them must
// hold no space or shell character. popen hands back one stream only, so stdout comes through the
// pipe and stderr goes by way of a file.
ToolRun run(const std::string& arguments) {
  // Every run uses this one file. The shell's 2> empties it first, so no message of an earlier run
  // is left in it, but two runs must not overlap.
  std::string err_path = scratch_path("tool.err");
  std::string command = std::string(QXMODEL_PATH) + " " + arguments + " 2>" + err_path;
  FILE* p = popen(command.c_str(), "r");
  ToolRun r{-1, "", ""};
  if (!p) return r;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) r.out.append(buffer, n);
  // pclose waits for the command to end, so the stderr file is complete when it is read below. The
  // pipe has been drained before this, as a tool blocked on a full pipe would never end.
  int status = pclose(p);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.err = read_file(err_path);
  return r;
}

const char* kModel =
    "KEYS= \"A B\"\nZ= \"2 4\"\n"
    "Node 0 x= 3 F= \"a\" L= \"2 1\"\n"
    "Node 1 x= 1 F= \"b\" L= \"0.5 2\"\n"
    "Node 2 x= 5 F= \"a b\" L= \"1 3\"\n";

// Builds the text that a query should print from the library's own answers. Nine significant
// digits tell any two floats apart, so equal text means equal values and not merely close ones.
std::string expected_query(MEmodel& m, const Features& f) {
  char line[100];
  std::string s = "probabilities\n";
  const float* p = m.probabilities(f);
  for (int k = 0; k < m.key_count(); ++k) {
    std::snprintf(line, sizeof line, "%s %.9g\n", m.key(k), static_cast<double>(p[k]));
    s += line;
  }
  // Taken between the two queries, so that the count belongs to the probabilities and not to the
  // ratios asked for next, although it is printed last.
  int count = m.context_count();
  s += "probability_ratios\n";
  p = m.probability_ratios(f);
  for (int k = 0; k < m.key_count(); ++k) {
    std::snprintf(line, sizeof line, "%s %.9g\n", m.key(k), static_cast<double>(p[k]));
    s += line;
  }
  return s + "context_count " + std::to_string(count) + "\n";
}

TEST(DirectModel, QxmodelCompilesDumpsAndQueriesMaximumEntropyModels) {
  std::string text = write_file("tool_me.txt", kModel);
  std::string compiled = scratch_path("tool_me.bin");
  ToolRun c = run("compile " + text + " " + compiled);
  // Fatal on failure, since the rest of the test reads the compiled file.
  ASSERT_EQ(c.status, 0) << c.err;
  EXPECT_EQ(c.out, "");

  testing::internal::CaptureStderr();
  MEmodel model(text.c_str());
  testing::internal::GetCapturedStderr();
  // The text model and its compiled form must answer alike. The features are given in another
  // order and with the unknown zz among them, yet the answer must be the one for a and b alone.
  for (const char* source : {text.c_str(), compiled.c_str()}) {
    ToolRun q = run(std::string("query ") + source + " b zz a");
    EXPECT_EQ(q.status, 0);
    EXPECT_EQ(q.out, expected_query(model, Features{"a", "b"})) << source;
    q = run(std::string("query ") + source);
    EXPECT_EQ(q.out, expected_query(model, Features{})) << source;
  }
  ToolRun depth = run("query " + compiled + " -depth 0 a");
  // The 8 is 3 + 5, the x= counts of the two nodes whose F= holds a.
  EXPECT_NE(depth.out.find("context_count 8\n"), std::string::npos) << depth.out;

  ToolRun d1 = run("dump " + text), d2 = run("dump " + compiled);
  EXPECT_EQ(d1.status, 0);
  EXPECT_EQ(d1.out, d2.out);
  // The D= links are not in the model text: 0 and 1 are the nodes for a and b, whose features are
  // part of this node's. The features come out as b a, though the text gives a b.
  EXPECT_NE(d1.out.find("Node  2  D= \"  0  1 \" A= \" \" F= \" b  a \" x= 5 L= \" 1  3 \"\n"), std::string::npos)
      << d1.out;
}

TEST(DirectModel, QxmodelTrainsFromLearnModeEvents) {
  std::string job = write_file("tool_job.txt", "keys= \"NN VB D'T\"\nfeatures= \"1:TAG=DT X=run X=the NN\"\n");
  // Three events share X=run and 1:TAG=DT, in either order, two tagged NN and one VB. The blank
  // fifth line passes without a message, while the seventh is reported and does not make the run
  // fail.
  std::string events = write_file("tool_events.txt",
                                  "<S A='NN'><f>NN</f> <f>1:TAG=DT</f> <f>X=run</f> </S>\n"
                                  "<S A='VB'><f>VB</f> <f>X=run</f> <f>1:TAG=DT</f> </S>\n"
                                  "<S A='NN'><f>NN</f> <f>X=run</f> <f>1:TAG=DT</f> </S>\n"
                                  "<S A=\"D'T\"><f>D'T</f> <f>X=the</f> </S>\n"
                                  "\n"
                                  "<S A='NN'><f>NN</f> <f>NN</f> </S>\n"
                                  "not an event\n");
  std::string out = scratch_path("tool_direct.dm");
  ToolRun t = run("train " + job + " " + events + " " + out);
  ASSERT_EQ(t.status, 0) << t.err;
  EXPECT_EQ(t.err, "qxmodel: line 7 of " + events + " is not a training event\n");

  CompiledDirectModel model(out.c_str(), true);
  const float* v = model.lookup(Features{"X=run", "1:TAG=DT"});
  ASSERT_NE(v, nullptr);
  // The values follow the order of keys=, so NN is 0, VB is 1 and D'T is 2. Two of the three
  // events are NN, which gives 2/3.
  EXPECT_FLOAT_EQ(v[0], 2.0f / 3);
  EXPECT_FLOAT_EQ(v[1], 1.0f / 3);
  ASSERT_NE(model.lookup(Features{"X=the"}), nullptr);
  EXPECT_FLOAT_EQ(model.lookup(Features{"X=the"})[2], 1.0f);
  // The repeated tag is not a feature, but a second <f>NN</f> is.
  ASSERT_NE(model.lookup(Features{"NN"}), nullptr);

  // The unknown zz is passed over as long as known features remain; alone, as in the next query,
  // it leaves nothing to look up.
  ToolRun q = run("query " + out + " 1:TAG=DT X=run zz");
  EXPECT_EQ(q.out, "lookup\nNN 0.666666687\nVB 0.333333343\nD'T 0\n");
  q = run("query " + out + " zz");
  EXPECT_EQ(q.out, "lookup none\n");

  ToolRun d = run("dump " + out);
  EXPECT_EQ(d.out.substr(0, d.out.find('\n')), "KEYS NN VB D'T");
  EXPECT_NE(d.out.find("\nFEATURE X=run\n"), std::string::npos) << d.out;
  EXPECT_NE(d.out.find("\nCONFIG X=run_1:TAG=DT_ 0.666666687 0.333333343 0\n"), std::string::npos) << d.out;

  // No context occurs five times, and the expected notes show the threshold coming down to 4 and
  // then 3. This run writes over the model file, so it has to follow the query and the dump that
  // read it.
  ToolRun high = run("train " + job + " " + events + " " + out + " -threshold 5 -per-key");
  EXPECT_EQ(high.status, 0);
  EXPECT_EQ(high.err, "qxmodel: line 7 of " + events + " is not a training event\n threshold=4 threshold=3");
}

TEST(DirectModel, QxmodelConvertsAndReportsFailures) {
  std::string text = write_file("tool_conv.txt", kModel);
  std::string out = scratch_path("tool_conv.dm");
  ASSERT_EQ(run("convert " + text + " " + out + " -ratios").status, 0);
  testing::internal::CaptureStderr();
  MEmodel me(text.c_str());
  testing::internal::GetCapturedStderr();
  CompiledDirectModel direct(out.c_str(), true);
  // Compared exactly, not within a tolerance: with -ratios the converted model must hold the very
  // float that the source model computes for key B.
  EXPECT_EQ(direct.lookup(Features{"a"})[1], me.probability_ratios(Features{"a"})[1]);

  // The message is a piece to be found somewhere in stderr, not the whole of it. Status 2 goes
  // with a wrong command line, 1 with a file that can't be used.
  struct Case {
    std::string arguments;
    int status;
    std::string message;
  };
  std::string broken = write_file("tool_broken.txt", "KEYS= \"A\"\nZ= \"1\"\nNode 0 F= \"a\"\n");
  // The length is given because the text holds a zero byte, where a plain C string would end: 19
  // letters, the zero and one more byte make 21.
  std::string foreign = write_file("tool_foreign.bin", std::string("DIRECT_MODEL_COOKIE\0\7", 21));
  const Case cases[] = {
      {"", 2, "usage: qxmodel"},
      {"frobnicate a b", 2, "usage: qxmodel"},
      {"compile " + scratch_path("none.txt") + " " + out, 1, "qxmodel: cannot open"},
      {"compile " + broken + " " + scratch_path("never.bin"), 1, "MEmodel: Can't initialize 0\n"},
      {"dump " + foreign, 1, "Compiled model " + foreign + " is damaged\n"},
      {"train " + scratch_path("nojob.txt") + " x y", 1, "Can't open job_file \n"},
  };
  for (const Case& c : cases) {
    ToolRun r = run(c.arguments);
    EXPECT_EQ(r.status, c.status) << c.arguments;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.arguments << ": " << r.err;
  }
  // read_file returns an empty string for a missing file as well as for an empty one, so either
  // passes here.
  EXPECT_EQ(read_file(scratch_path("never.bin")), "") << "nothing written for a broken model";
}

// A file that holds no text model (not a model at all, or one without its
// keys, normalisers or nodes, or with numbers that are not finite) is
// refused by every command, and compile writes nothing.
TEST(DirectModel, QxmodelRefusesFilesThatAreNoModel) {
  struct Case {
    std::string what;
    std::string file;  // path
    std::string message;
  };
  const std::string dir = scratch_path("tool_dir");
  std::filesystem::create_directories(dir);
  // Each entry writes its file while the table is built. The binary one has KEYS without the
  // equals sign, so it holds no such record, and its first byte stands in a literal of its own
  // because the E of ELF would be read as a hex digit. The weight 1e39 is a proper number but
  // beyond the range of a float, about 3.4e38, and so counts as infinite.
  const Case cases[] = {
      {"passwd", write_file("tool_passwd", "root:x:0:0:root:/root:/bin/bash\n"), "MEmodel: no KEYS= record in "},
      {"empty", write_file("tool_empty", ""), "MEmodel: no KEYS= record in "},
      {"binary", write_file("tool_random", std::string("\x7f" "ELF\0\1\2\xff\xfe KEYS \x80", 16)),
       "MEmodel: no KEYS= record in "},
      {"directory", dir, "MEmodel: can't read "},
      {"no Z", write_file("tool_noz", "KEYS= \"A B\"\nNode 0 F= \"a\" L= \"1 1\"\n"), "MEmodel: no Z= record in "},
      {"no keys", write_file("tool_nokeys", "KEYS= \" \"\nZ= \" \"\nNode 0 F= \"a\" L= \"1\"\n"),
       "MEmodel: KEYS= lists no key in "},
      {"no node", write_file("tool_nonode", "KEYS= \"A\"\nZ= \"1\"\n"), "MEmodel: no Node record in "},
      {"twice", write_file("tool_twice", "KEYS= \"A B A\"\nZ= \"1 1 1\"\nNode 0 F= \"a\" L= \"1 1 1\"\n"),
       "MEmodel: key A is listed twice in "},
      {"nan weight", write_file("tool_nan", "KEYS= \"A B\"\nZ= \"1 1\"\nNode 0 F= \"a\" L= \"1 nan\"\n"),
       "MEmodel: a weight that is not a finite number in node 0\n"},
      {"inf weight", write_file("tool_inf", "KEYS= \"A B\"\nZ= \"1 1\"\nNode 0 F= \"a\" L= \"1e39 1\"\n"),
       "MEmodel: a weight that is not a finite number in node 0\n"},
      {"inf Z", write_file("tool_infz", "KEYS= \"A B\"\nZ= \"1 -inf\"\nNode 0 F= \"a\" L= \"1 1\"\n"),
       "MEmodel: Z= value -inf is not a finite number in "},
      {"word Z", write_file("tool_wordz", "KEYS= \"A B\"\nZ= \"1 two\"\nNode 0 F= \"a\" L= \"1 1\"\n"),
       "MEmodel: Z= value two is not a finite number in "},
      {"nan DefVal",
       write_file("tool_defval", "DefVal= NaN\nKEYS= \"A\"\nZ= \"1\"\nNode 0 F= \"a\" L= \"1\"\n"),
       "MEmodel: DefVal= is not a finite number in "},
      {"bad x", write_file("tool_badx", "KEYS= \"A\"\nZ= \"1\"\nNode 0 x= 3x F= \"a\" L= \"1\"\n"),
       "MEmodel: x= is not a count in node 0\n"},
  };
  const std::string out = scratch_path("tool_never.me");
  // A file left by an earlier pass would make the check for its absence fail.
  std::remove(out.c_str());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const std::string& command : {"query " + c.file + " X=run", "dump " + c.file,
                                       "compile " + c.file + " " + out, "convert " + c.file + " " + out}) {
      ToolRun r = run(command);
      EXPECT_EQ(r.status, 1) << command;
      // The refusal must come before any output, so that a reader of stdout never gets part of an
      // answer.
      EXPECT_EQ(r.out, "") << command;
      EXPECT_NE(r.err.find(c.message), std::string::npos) << command << ": " << r.err;
    }
    EXPECT_FALSE(std::filesystem::exists(out));
  }
  // Numbers on the command line are whole numbers in their range.
  std::string model = write_file("tool_ok.txt", kModel);
  // Status 2 marks these as errors of the command line, as the model itself is good. -2 lies below
  // the lowest depth, 1e3 is not written as a whole number and 99999999999 does not fit in 32
  // bits, while -1 is accepted.
  EXPECT_EQ(run("query " + model + " -depth -2 a").status, 2);
  EXPECT_EQ(run("query " + model + " -depth 1e3 a").status, 2);
  EXPECT_EQ(run("query " + model + " -depth 99999999999 a").status, 2);
  EXPECT_EQ(run("query " + model + " -depth -1 a").status, 0);
  // A missing job file gives status 1, so the 2 shows that the threshold is refused before the
  // files matter.
  EXPECT_EQ(run("train x y z -threshold -1").status, 2);
}

}  // namespace
