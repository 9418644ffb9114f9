// Maximum-entropy model files: the text form read and written back, the
// compiled form written and read back, messages and exit status of broken
// text models, and damaged compiled files.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tagger/models/me_model.h"
#include "model_test_util.h"

namespace {

using model_test::Features;
using model_test::read_file;
using model_test::scratch_path;
using model_test::write_file;

// A backslash in a quoted value takes the next character literally, so names may hold # and the
// quote itself. Node 1 has no x= pair, and no node has D=, so the links have to be worked out on
// loading: node 2 contains nodes 0 and 1, node 4 contains nodes 1 and 3.
const char* kModel =
    "KEYS= \"NN VB\\# \\\"Q\"\n"
    "Z= \"2.5 4 1\"\n"
    "Node 0 x= 3 F= \"X=a\" L= \"2 1 0.125\"\n"
    "Node 1 F= \"1:TAG=\\\"\" L= \"0.5 2 3\"\n"
    "Node 2 x= 5 F= \"X=a 1:TAG=\\\"\" L= \"1 3 0.3\"\n"
    "Node 3 x= 2 F= \"X=\\#c\" L= \"4 0.25 1e-3\"\n"
    "Node 4 x= 7 F= \"1:TAG=\\\" X=\\#c d\" L= \"3 5 7\"\n";

// The contexts cover no feature at all, the exact feature sets of nodes 0, 2 and 4, two sets that
// are no node but contain several, and an unknown name.
const std::vector<std::vector<const char*>> kContexts = {
    {}, {"X=a"}, {"X=a", "1:TAG=\""}, {"X=#c", "X=a"}, {"d", "X=#c", "1:TAG=\""}, {"X=a", "X=#c", "1:TAG=\"", "d"}, {"zz"}};

// Builds a model from a text or a compiled file, as the constructor accepts both, and discards the
// messages. The caller owns the result.
MEmodel* load(const std::string& path) {
  testing::internal::CaptureStderr();
  MEmodel* m = new MEmodel(path.c_str());
  testing::internal::GetCapturedStderr();
  return m;
}

// Every answer of the two models is identical, for every depth.
void expect_same_answers(MEmodel& a, MEmodel& b) {
  // A differing key count ends this helper at once, because the loops below index both models by
  // the keys of the first.
  ASSERT_EQ(a.key_count(), b.key_count());
  for (int k = 0; k < a.key_count(); ++k) EXPECT_STREQ(a.key(k), b.key(k));
  for (int k = 0; k < a.key_count(); ++k) {
    EXPECT_EQ(a.prior(false)[k], b.prior(false)[k]);
    EXPECT_EQ(a.prior(true)[k], b.prior(true)[k]);
  }
  for (const auto& context : kContexts) {
    // -1 leaves supersets out and 0 adds all of them. 3 is a limit on x=, which nodes 2 and 4
    // exceed with 5 and 7, so a lost or altered count can show up in the answers.
    for (int depth : {-1, 0, 3}) {
      Features f({});
      for (const char* name : context) f.add(name);
      // The two calls supply the begin and the end of one range, so both must return the same
      // address. The copy keeps the answer independent of later queries to the model.
      std::vector<float> pa(a.probabilities(f, depth), a.probabilities(f, depth) + a.key_count());
      const float* pb = b.probabilities(f, depth);
      // The count belongs to the latest query, so it is compared while both models have just
      // answered the same one.
      EXPECT_EQ(a.context_count(), b.context_count());
      for (int k = 0; k < a.key_count(); ++k) EXPECT_EQ(pa[k], pb[k]) << context.size() << " features, depth " << depth;
      std::vector<float> ra(a.probability_ratios(f, depth), a.probability_ratios(f, depth) + a.key_count());
      const float* rb = b.probability_ratios(f, depth);
      for (int k = 0; k < a.key_count(); ++k) EXPECT_EQ(ra[k], rb[k]);
    }
  }
}

// Returns the text form of a model. The file must be closed before it is read back, or buffered
// output could be absent. The write is checked with EXPECT because ASSERT cannot be used in a
// function that returns a value.
std::string text_of(MEmodel& m) {
  std::string path = scratch_path("text_of.txt");
  FILE* out = std::fopen(path.c_str(), "w");
  EXPECT_TRUE(m.write_text(out));
  std::fclose(out);
  return read_file(path);
}

TEST(MEModel, TextFormReadsBackToTheSameModel) {
  std::unique_ptr<MEmodel> original(load(write_file("names.txt", kModel)));
  ASSERT_EQ(original->key_count(), 3);
  EXPECT_STREQ(original->key(1), "VB#");
  EXPECT_STREQ(original->key(2), "\"Q");
  std::string text = text_of(*original);
  // Writing puts the backslashes back, without which the quote in the third key would end the
  // value early.
  EXPECT_EQ(text.substr(0, text.find('\n')), "KEYS= \" NN  VB\\#  \\\"Q \"");
  // 0.3 has no exact float. Nine significant digits, here 0.300000012, are enough to read the same
  // float back, which the exact comparisons below depend on.
  EXPECT_NE(text.find("Node  2  D= \"  0  1 \" A= \" \" F= \" X=a  1:TAG=\\\" \" x= 5 L= \" 1  3  0.300000012 \"\n"),
            std::string::npos)
      << text;
  // A node without supersets still carries its F=, x= and L= pairs.
  EXPECT_NE(text.find("Node  4  D= \"  1  3 \" A= \" \" F= "), std::string::npos) << text;

  // The written text carries D= lists, so this load takes the links from the file instead of
  // working them out.
  std::unique_ptr<MEmodel> again(load(write_file("written.txt", text)));
  expect_same_answers(*original, *again);
  // Writing must settle after one round: the text of the reread model is the same, byte for byte.
  EXPECT_EQ(text_of(*again), text);
}

TEST(MEModel, CompiledFileReadsBackToTheSameModel) {
  std::unique_ptr<MEmodel> original(load(write_file("names.txt", kModel)));
  std::string compiled = scratch_path("model.me");
  original->save_compiled(compiled.c_str());
  // 17 characters and their terminating zero; the explicit length keeps the zero in the
  // comparison.
  EXPECT_EQ(read_file(compiled).substr(0, 18), std::string("MEcompiled_COOKIE\0", 18));

  std::unique_ptr<MEmodel> loaded(load(compiled));
  EXPECT_TRUE(loaded->compiled());
  EXPECT_EQ(loaded->node_count(), original->node_count());
  expect_same_answers(*original, *loaded);
  // The text form also shows the links and the x= counts, so this covers more than the answers do.
  EXPECT_EQ(text_of(*loaded), text_of(*original));

  // Loading without the quiet flag says so.
  MEmodel direct;
  testing::internal::CaptureStderr();
  direct.load_compiled(compiled.c_str(), false);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Reading compiled model " + compiled + " Done\n");

  // And a compiled model written again gives the same bytes.
  std::string twice = scratch_path("model2.me");
  loaded->save_compiled(twice.c_str());
  EXPECT_EQ(read_file(twice), read_file(compiled));
}

TEST(MEModel, EmptyModelRoundTrips) {
  MEmodel empty;
  std::string compiled = scratch_path("empty.me");
  empty.save_compiled(compiled.c_str());
  std::unique_ptr<MEmodel> loaded(load(compiled));
  EXPECT_EQ(loaded->key_count(), 0);
  EXPECT_EQ(loaded->node_count(), 0);
  // With no keys there is no value to look at; the query only has to return and leave the count at
  // 0.
  loaded->probabilities(Features{"a"});
  EXPECT_EQ(loaded->context_count(), 0);
}

TEST(MEModel, TextReadingMessages) {
  std::string path = write_file("plain.txt", "KEYS= \"A\"\nZ= \"1\"\nNode 0 F= \"a\" L= \"1\"\n");
  testing::internal::CaptureStderr();
  { MEmodel m(path.c_str()); }
  // The linking step is announced because the node has no D= list.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Reading info " + path + " ...Laticising ...Done\nDone\n");

  std::string missing = scratch_path("does_not_exist.txt");
  testing::internal::CaptureStderr();
  MEmodel m(missing.c_str());
  // A missing text file is only reported and leaves an empty model, whereas load_compiled() throws
  // for a missing file.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Can't open " + missing + "\n");
  EXPECT_EQ(m.key_count(), 0);
  EXPECT_EQ(m.node_count(), 0);
}

TEST(MEModel, BrokenNodeRecordsEndTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    const char* nodes;
    const char* message;
  };
  const Case cases[] = {
      {"Node 0 F= \"a\" L= \"1 1\"\nNode 1 F= \"b\"\n", "MEmodel: Can't initialize 1\n"},
      {"Node 0 F= \"a\" L= \"1\"\n", "MEmodel: Can't initialize 0\n"},
      {"Node 0 F= \"a\" L= \"1 x\"\n", "MEmodel: Can't initialize 0\n"},
      {"Node 0 L= \"1 1\"\n", "MEmodel: No features  for 0\n"},
      {"Node 0 F= \" \" L= \"1 1\"\n", "MEmodel: No features  for 0\n"},
      {"Node 0 F= \"a\" L= \"1 2x\"\n", "MEmodel: Can't initialize 0\n"},
      {"Node 0 F= \"a\" L= \"1 1\"\nNode 1 F= \"b\" L= \"inf 1\"\n",
       "MEmodel: a weight that is not a finite number in node 1\n"},
  };
  for (const Case& c : cases) {
    std::string path = write_file("broken.txt", std::string("KEYS= \"A B\"\nZ= \"1 1\"\n") + c.nodes);
    // The constructor ends the process with status 1 on a broken record, so it runs in a child
    // process and its standard error is matched against the message.
    EXPECT_EXIT({ MEmodel m(path.c_str()); }, testing::ExitedWithCode(1), c.message) << c.nodes;
    // Without ending the process: the same message, and an empty model.
    MEmodel m;
    std::string fault;
    testing::internal::CaptureStderr();
    // Given a place for the fault text, read_text() returns false and stores the message there,
    // and the process goes on.
    EXPECT_FALSE(m.read_text(path.c_str(), &fault));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(fault, c.message);
    // In the first case node 0 was sound and only node 1 is broken, yet no node may remain: a
    // failed read leaves nothing half built.
    EXPECT_EQ(m.node_count(), 0);
    EXPECT_EQ(m.key_count(), 0);
    // An emptied model must still accept a query.
    m.probabilities(Features{"a", "b"});
  }
  std::string short_z = write_file("shortz.txt", "KEYS= \"A B\"\nZ= \"1\"\n");
  EXPECT_EXIT({ MEmodel m(short_z.c_str()); }, testing::ExitedWithCode(1), "Z= holds fewer values than keys");
}

// Returns the loader's message, or an empty string if the file was accepted. On a refusal it also
// checks that the model is left without nodes and keys.
std::string thrown_by(const std::string& path) {
  MEmodel m;
  try {
    m.load_compiled(path.c_str(), true);
  } catch (const char* text) {
    EXPECT_EQ(m.node_count(), 0);
    EXPECT_EQ(m.key_count(), 0);
    return text;
  }
  return "";
}

TEST(MEModel, DamagedCompiledFilesAreRefused) {
  std::unique_ptr<MEmodel> original(load(write_file("names.txt", kModel)));
  std::string good_path = scratch_path("good.me");
  original->save_compiled(good_path.c_str());
  const std::string good = read_file(good_path);

  EXPECT_EQ(thrown_by(scratch_path("absent.me")), "Can't open compiled file : " + scratch_path("absent.me") + "\n");
  std::string foreign = write_file("foreign.me", "MEcompiled_COOKIX" + std::string(1, '\0') + good.substr(18));
  EXPECT_EQ(thrown_by(foreign), foreign + " is not a compiled trie\n");

  // The cookie takes 18 bytes and a 4-byte word follows it, so the first block starts at 22. Each
  // of the seven blocks is a little-endian length word and that many bytes; the loop hops over
  // them to the first byte behind the last.
  size_t blocks_end = 22;
  for (int block = 0; block < 7; ++block) {
    uint32_t length = 0;
    for (int i = 0; i < 4; ++i) length |= uint32_t{static_cast<unsigned char>(good[blocks_end + i])} << (8 * i);
    blocks_end += 4 + length;
  }
  // The loops below also sample what follows the blocks, so there must be something there.
  ASSERT_LT(blocks_end, good.size());

  // A normaliser or a weight that is not a finite number.
  size_t z_at = 22 + 4 + (static_cast<unsigned char>(good[22]) | static_cast<unsigned char>(good[23]) << 8);
  // The same hop leads from the second block to the third. Two bytes of the length are enough for
  // blocks as short as those of this model.
  size_t weights_at = z_at + 4 + (static_cast<unsigned char>(good[z_at]) | static_cast<unsigned char>(good[z_at + 1]) << 8);
  // Adding 4 skips the length word: these are the first float of Z and the first two weights.
  for (size_t at : {z_at + 4, weights_at + 4, weights_at + 8}) {
    for (uint32_t bits : {0x7FC00000u, 0xFF800000u}) {  // NaN, -infinity
      std::string bytes = good;
      for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((bits >> (8 * i)) & 0xFF);
      std::string path = write_file("nan.me", bytes);
      EXPECT_EQ(thrown_by(path), "Compiled model " + path + " is damaged\n") << "float at " << at;
    }
  }

  // Truncations (every one inside the blocks, a sample inside the sections)
  // are refused, never read past.
  testing::internal::CaptureStderr();
  for (size_t n = 0; n < good.size(); n += (n < blocks_end ? 1 : 29)) {
    std::string path = write_file("cut.me", good.substr(0, n));
    std::string text = thrown_by(path);
    EXPECT_TRUE(text == path + " is not a compiled trie\n" || text == "Compiled model " + path + " is damaged\n")
        << "cut at " << n << ": " << text;
  }
  // Every 32-bit word of the blocks, and a sample of the sections, set to a
  // huge or a small wrong value: refused or loaded, never a crash; a loaded
  // model answers.
  for (size_t at = 18; at + 4 <= good.size(); at += (at < blocks_end ? 4 : 52)) {
    // 0xFFFFFFF0 would wrap a 32-bit sum: with the 26 bytes before the first block's content it
    // comes to 10, which looks like a valid offset. 0x7FFFFFFF is the largest signed value.
    for (uint32_t value : {0xFFFFFFF0u, 0x7FFFFFFFu, 1u}) {
      std::string bytes = good;
      for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
      std::string path = write_file("flip.me", bytes);
      MEmodel m;
      try {
        m.load_compiled(path.c_str(), true);
        // Depth 0 brings in the supersets as well, so the query follows links in both directions
        // through whatever the loader accepted.
        m.probabilities(Features{"X=a", "d", "X=#c"}, 0);
        m.prior(true);
      } catch (const char* text) {
        // The loop starts behind the cookie, so the message about a foreign file is not expected
        // here.
        EXPECT_EQ(std::string(text), "Compiled model " + path + " is damaged\n") << "word at " << at;
      }
    }
  }
  testing::internal::GetCapturedStderr();
}

}  // namespace
