// Automaton text format and compiled automaton file: exact output for small
// automata, round trips, and malformed input giving a message.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "fsa/fsa_file.h"
#include "fsa/regex_parser.h"

namespace {

// Checks two readers of one automaton notation against the writer: a lenient one behind the FSA
// stream constructor and a strict one used for compiled files, which wrap the automaton between a
// line of category names and a closing count. Automata are built by hand or parsed from a regular
// expression, written to text, read back and compared state by state. Malformed text goes into
// tables that pair it with the message the reader must throw, an empty message meaning acceptance.
// Tests that touch the disk share a fixture with a directory of their own, and the state limit is
// process-wide, so the test that lowers it puts it back.
std::string Text(const FSA& fsa) {
  std::ostringstream out;
  fsa.write(out);
  return out.str();
}

// The parse happens inside the constructor, so malformed text throws from here and no automaton is
// returned.
FSAPtr Read(const std::string& text) {
  std::istringstream in(text);
  return std::make_unique<FSA>(in);
}

// The message thrown while reading, or "" when the text was accepted.
std::string ReadError(const std::string& text) {
  // A thrown const char* is the sole failure turned into a result. Any other exception type
  // escapes and fails the calling test.
  try {
    Read(text);
  } catch (const char* message) {
    return message;
  }
  return "";
}

// Compares state numbers as well as behaviour: two automata for the same language with states
// numbered differently would fail. The ASSERT lines return from this helper but not from the test
// that called it. The first one keeps the loop from indexing states that b lacks.
void ExpectSameAutomaton(const FSA& a, const FSA& b) {
  ASSERT_EQ(a.nstates(), b.nstates());
  for (int32_t s = 0; s < a.nstates(); ++s) {
    EXPECT_EQ(a.polarity(s), b.polarity(s)) << "state " << s;
    // The counter is an int because an unsigned char would wrap from 255 to 0 and never reach a
    // bound of 256.
    for (int c = 0; c < ntrans; ++c)
      ASSERT_EQ(a.target(s, static_cast<unsigned char>(c)), b.target(s, static_cast<unsigned char>(c)))
          << "state " << s << " byte " << c;
  }
  EXPECT_EQ(a.backups(), b.backups());
}

// A tokenizer-like automaton: several categories, one with a give-back.
FSAPtr RuleSet() {
  // The number in braces is the category code of the alternative before it. Code 2 needs letters,
  // a period and a blank; its give-back count of 1 returns the blank, so "etc. " is handed out as
  // "etc.".
  FSAPtr fsa = ParseRegex(
      "([A-Za-z]+('[a-z]+)?){0}|([0-9]+(,[0-9][0-9][0-9])*(\\.[0-9]+)?){1}|"
      "([A-Za-z]+\\.[ ]){2}|([.,;:!?]){3}|(http://[^ ]+){4}|([\\192-\\255][\\128-\\191]+){5}");
  fsa->backup(2, 1);
  return fsa;
}

struct WriteCase {
  const char* what;
  // A plain function pointer, called inside the test loop, so the automaton is built under the
  // trace message of its case.
  std::string (*build)();
  std::string text;
};

std::string AllBytesToOne() {
  FSA f;
  f.reset(2);
  f.addrange(0, 1, 0, 255);
  f.setpolarity(1, 1);
  return Text(f);
}
// Covers the top of both ranges: the last byte value and the highest code. Bit 31 must come out as
// 2147483648, so the polarity has to be printed unsigned.
std::string Byte255Alone() {
  FSA f;
  f.reset(2);
  f.addtrans(0, 1, 255);
  f.setpolarity(1, 1u << 31);
  return Text(f);
}
// Bytes a to f are adjacent, but d goes elsewhere, so state 0 needs three lines: 97,99 to state 1,
// 100 to state 2, then 101,102 to state 1 again. Lines follow byte order and are not grouped by
// target. Polarity 5 is bits 0 and 2, two codes on one state.
std::string RunsAndGaps() {
  FSA f;
  f.reset(3);
  f.addrange(0, 1, 'a', 'c');
  f.addtrans(0, 2, 'd');
  f.addrange(0, 1, 'e', 'f');
  f.addtrans(1, 1, 0);
  f.setpolarity(1, 5);
  f.setpolarity(2, 1);
  return Text(f);
}
// The B line has one count for each of the 32 codes, placed by code: the 1 is third (code 2) and
// the 7 is last (code 31). Automata without counts get no B line, as the other cases show.
std::string WithBackups() {
  FSA f;
  f.reset(1);
  f.backup(2, 1);
  f.backup(31, 7);
  return Text(f);
}
std::string Empty() { return Text(FSA()); }

TEST(FsaFileText, WritesOneLinePerRun) {
  const std::vector<WriteCase> cases = {
      {"every byte to one target", AllBytesToOne, "FSA 2\nN 0 0\nL 0 1 0,255\nN 1 1\n"},
      {"byte 255 alone, code 31", Byte255Alone, "FSA 2\nN 0 0\nL 0 1 255\nN 1 2147483648\n"},
      {"runs split by another target",
       RunsAndGaps,
       "FSA 3\nN 0 0\nL 0 1 97,99\nL 0 2 100\nL 0 1 101,102\nN 1 5\nL 1 1 0\nN 2 1\n"},
      {"give-back counts",
       WithBackups,
       "FSA 1\nN 0 0\nB 0 0 1 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 7 \n"},
      {"no states", Empty, "FSA 0\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string text = c.build();
    EXPECT_EQ(text, c.text);
    // Reading the text back and writing it again gives the same bytes.
    EXPECT_EQ(Text(*Read(text)), text);
  }
}

TEST(FsaFileText, RoundTripKeepsStatesCodesTransitionsAndBackups) {
  std::vector<FSAPtr> automata;
  automata.push_back(RuleSet());
  automata.push_back(ParseRegex("!(a|b)*"));                 // complete automaton, sink state
  automata.push_back(ParseRegex("[\\0-\\255]{31}"));         // every byte, top code
  automata.push_back(ParseRegex("[^\\1-\\255]"));            // empty language
  for (const FSAPtr& original : automata) {
    FSAPtr copy = Read(Text(*original));
    ExpectSameAutomaton(*original, *copy);
    EXPECT_EQ(copy->hasbackups(), original->hasbackups());
  }
}

TEST(FsaFileText, ReaderToleratesLayoutAndUnknownWords) {
  // Any white space separates words; unknown words are skipped; a signed
  // polarity word is read as its bit pattern.
  FSAPtr f = Read("comment FSA\t2 N 1 -2147483648\r\nX 9 L 0 1 97 L 0 1 120,122 trailing");
  ASSERT_EQ(f->nstates(), 2);
  // State 0 has no N line in this text and keeps polarity zero.
  EXPECT_EQ(f->polarity(0), 0u);
  EXPECT_EQ(f->polarity(1), 1u << 31);
  EXPECT_EQ(f->target(0, 'a'), 1);
  // 'y' is 121, inside the range 120,122, while 'b' (98) directly follows the single byte 97 and
  // must stay without a transition.
  EXPECT_EQ(f->target(0, 'y'), 1);
  EXPECT_EQ(f->target(0, 'b'), kNoState);
  EXPECT_FALSE(f->hasbackups());
  EXPECT_FALSE(f->mstart());
}

// Shared by the lenient and the strict table; an empty message means that the text must be
// accepted.
struct MalformedCase {
  std::string text;
  const char* message;
};

TEST(FsaFileText, MalformedTextGivesMessage) {
  // Holds 31 zeros, one short of a full B line, so that a case can supply the first count itself,
  // such as -1.
  const std::string B31 = " 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0";
  // The polarity limits are each missed by one: 4294967296 is 2^32 and -2147483649 is one below
  // the smallest signed 32-bit value. Byte 256 does the same for ranges, alone and as an upper
  // end.
  const std::vector<MalformedCase> cases = {
      {"", kFsaTextNoHeader},
      {"hello world", kFsaTextNoHeader},
      {"N 0 1\nFSA 1\n", kFsaTextNoHeader},
      {"L 0 0 1\n", kFsaTextNoHeader},
      {"FSA", kFsaTextTruncated},
      {"FSA x\n", kFsaTextBadNumber},
      {"FSA -1\n", kFsaTextBadNumber},
      {"FSA 3x\n", kFsaTextBadNumber},
      {"FSA 99999999999999999999\n", kFsaTextBadNumber},
      {"FSA 1000000\nN 0 0\n", kFsaTextBadStateCount},
      {"FSA 2\nN 2 1\n", kFsaTextBadState},
      {"FSA 2\nN -1 1\n", kFsaTextBadState},
      {"FSA 2\nL 0 5 97\n", kFsaTextBadState},
      {"FSA 2\nL 7 0 97\n", kFsaTextBadState},
      {"FSA 2\nN 0 4294967296\n", kFsaTextBadPolarity},
      {"FSA 2\nN 0 -2147483649\n", kFsaTextBadPolarity},
      {"FSA 2\nN 0 p\n", kFsaTextBadNumber},
      {"FSA 2\nL 0 1 98,97\n", kFsaTextBadRange},
      {"FSA 2\nL 0 1 256\n", kFsaTextBadRange},
      {"FSA 2\nL 0 1 0,256\n", kFsaTextBadRange},
      {"FSA 2\nL 0 1 -1\n", kFsaTextBadRange},
      {"FSA 2\nL 0 1 a\n", kFsaTextBadNumber},
      {"FSA 2\nL 0 1 97,\n", kFsaTextBadNumber},
      {"FSA 2\nL 0 1 ,97\n", kFsaTextBadNumber},
      {"FSA 2\nL 0 1 97,98,99\n", kFsaTextBadNumber},
      {"FSA 2\nL 0 1", kFsaTextTruncated},
      {"FSA 2\nN 0", kFsaTextTruncated},
      {"FSA 1\nN 0 0\nB 1 2 3\n", kFsaTextTruncated},
      {"FSA 1\nN 0 0\nB -1" + B31 + "\n", kFsaTextBadBackup},
      {"FSA 1\nN 0 0\nB 0" + B31 + " x\n", ""},  // a trailing unknown word
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("text: " + c.text);
    // ReadError returns a std::string, so this compares the characters of the message and not two
    // pointers.
    EXPECT_EQ(ReadError(c.text), c.message);
  }
}

TEST(FsaFileText, EveryTruncationReadsOrGivesMessage) {
  const std::string full = Text(*RuleSet());
  const std::set<std::string> known = {kFsaTextNoHeader,   kFsaTextTruncated, kFsaTextBadNumber,
                                       kFsaTextBadStateCount, kFsaTextBadState, kFsaTextBadRange,
                                       kFsaTextBadPolarity, kFsaTextBadBackup};
  for (size_t cut = 0; cut < full.size(); ++cut) {
    std::string error = ReadError(full.substr(0, cut));
    // No error is a legitimate outcome here: a cut between two lines, or inside a number, can
    // leave a shorter text that the lenient reader accepts.
    if (!error.empty()) {
      EXPECT_TRUE(known.count(error)) << "cut at " << cut << ": " << error;
    }
  }
  // Cutting inside the give-back line or right after a line's key word is
  // always detected.
  size_t b = full.rfind("B ");
  // Must be fatal, since adding 10 to npos would wrap around to a small offset.
  ASSERT_NE(b, std::string::npos);
  // Ten characters keep "B 0 0 1 0 ", four of the 32 counts.
  EXPECT_EQ(ReadError(full.substr(0, b + 10)), kFsaTextTruncated);
  size_t l = full.rfind("\nL ");
  // Skipping the line feed and the L leaves a key word with nothing after it.
  EXPECT_EQ(ReadError(full.substr(0, l + 2)), kFsaTextTruncated);
}

// --- Compiled automaton file ------------------------------------------------------

class FsaFileCompiled : public ::testing::Test {
 protected:
  // Process id and test name together keep tests apart when several run at once in separate
  // processes.
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("fsa_file_test_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string Path(const char* name) const { return (dir_ / name).string(); }
  // The stream is a temporary that is flushed and closed at the end of the statement, so a reader
  // may open the file right after the call. Earlier contents are replaced, and binary mode leaves
  // line ends as given.
  void WriteFile(const std::string& path, const std::string& bytes) const {
    std::ofstream(path, std::ios::binary) << bytes;
  }
  static std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // Stream buffer iterators copy raw bytes, white space included. A file that cannot be opened
    // yields an empty string.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  static std::string ReadFileError(const std::string& path) {
    try {
      ReadCompiledFSA(path);
    } catch (const char* message) {
      return message;
    }
    return "";
  }

  std::filesystem::path dir_;
};

TEST_F(FsaFileCompiled, RoundTripThroughFile) {
  FSAPtr fsa = RuleSet();
  // One name per code, in code order from 0 to 5.
  const std::vector<std::string> names = {"Word", "Number", "Abbrev", "Punct", "Url", "Utf8"};
  const std::string path = Path("rules.fsa");
  ASSERT_TRUE(WriteCompiledFSA(path, *fsa, names));
  const std::string bytes = Slurp(path);
  // A blank follows every name, the last one too.
  EXPECT_EQ(bytes.substr(0, bytes.find('\n') + 1),
            "COMPILED_FSA Word Number Abbrev Punct Url Utf8 \n");
  const std::string text = Text(*fsa);
  EXPECT_EQ(bytes.substr(bytes.find('\n') + 1, text.size()), text);
  size_t runs = 0;
  std::istringstream lines(text);
  // Adds 1 for each line starting with "L "; rfind with position 0 tests the prefix only.
  for (std::string line; std::getline(lines, line);) runs += line.rfind("L ", 0) == 0;
  // The closing line carries the number of L lines, which lets the strict reader notice a lost
  // one.
  EXPECT_EQ(bytes.substr(bytes.find('\n') + 1 + text.size()), "END " + std::to_string(runs) + "\n");

  CompiledFSA loaded = ReadCompiledFSA(path);
  EXPECT_EQ(loaded.names, names);
  ExpectSameAutomaton(*fsa, *loaded.fsa);
  ASSERT_TRUE(loaded.fsa->hasbackups());
  EXPECT_EQ(loaded.fsa->backupcount(2), 1);
}

TEST_F(FsaFileCompiled, NamesStopAtFirstEmptySlotAndAnchorsAreLost) {
  FSAPtr fsa = UsrFSA("^ab");
  ASSERT_TRUE(fsa->mstart());
  const std::string path = Path("anchored.fsa");
  // The empty second slot ends the list, so "Third" is not written although it is a valid name.
  ASSERT_TRUE(WriteCompiledFSA(path, *fsa, std::vector<std::string>{"First", "", "Third"}));
  CompiledFSA loaded = ReadCompiledFSA(path);
  EXPECT_EQ(loaded.names, std::vector<std::string>{"First"});
  EXPECT_FALSE(loaded.fsa->mstart());
  EXPECT_FALSE(loaded.fsa->hasbackups());
}

TEST_F(FsaFileCompiled, WriterRefusesNamesThatCannotBeReadBack) {
  FSAPtr fsa = ParseRegex("a");
  const std::string path = Path("kept.fsa");
  // Existing contents show whether a refused call touched the file: names have to be checked
  // before it is opened for writing.
  WriteFile(path, "previous contents");
  // The header separates names by white space, so a name containing some would come back as
  // several or none. 33 names are one more than the 32 codes.
  const std::vector<std::vector<std::string>> refused = {
      {"Two words"}, {"Tab\there"}, {"Line\nbreak"}, {"CR\r"}, {"Ok", " "},
      std::vector<std::string>(33, "Many")};
  for (const auto& names : refused) {
    EXPECT_FALSE(WriteCompiledFSA(path, *fsa, names));
    EXPECT_EQ(Slurp(path), "previous contents");
  }
  // Exactly 32 names pass, and so do repeated ones.
  EXPECT_TRUE(WriteCompiledFSA(path, *fsa, std::vector<std::string>(32, "Many")));
  // The tokenizer keeps its names in a fixed array of 32 slots.
  std::array<std::string, kMaxCategories> slots;
  slots[0] = "Word";
  slots[1] = "Number";
  EXPECT_TRUE(WriteCompiledFSA(path, *fsa, slots));
  EXPECT_EQ(ReadCompiledFSA(path).names, (std::vector<std::string>{"Word", "Number"}));
  // The writer does not create directories; it reports the failure by its return value.
  EXPECT_FALSE(WriteCompiledFSA(Path("no/such/dir/x.fsa"), *fsa, std::vector<std::string>{"A"}));
}

TEST_F(FsaFileCompiled, HeaderIsChecked) {
  const std::string automaton = "FSA 2\nN 0 0\nL 0 1 97\nN 1 1\nEND 1\n";
  struct Case {
    std::string bytes;
    std::string message;
  };
  // The key word must match in case and be followed by a blank, even when no names come after it.
  // Once the header passes, messages come from the automaton reader.
  const std::vector<Case> cases = {
      {"COMPILED_FSA\n" + automaton, kNotCompiledFsa},    // no trailing blank
      {"COMPILED_FSA", kNotCompiledFsa},
      {"compiled_fsa A \n" + automaton, kNotCompiledFsa},
      {"<?xml version=\"1.0\"?>\n<QXTOOLS/>\n", kNotCompiledFsa},
      {"", kNotCompiledFsa},
      {"COMPILED_FSA A \n", kFsaTextNoEnd},                // no automaton
      {"COMPILED_FSA A \nFSA 2\nL 0 9 97\n", kFsaTextBadState},
      {"COMPILED_FSA A \n" + automaton, ""},
      {"COMPILED_FSA \n" + automaton, ""},                // no categories
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    const std::string path = Path("case.fsa");
    WriteFile(path, c.bytes);
    EXPECT_EQ(ReadFileError(path), c.message);
  }
  // A file that cannot be opened gives the same message as one with a wrong header.
  EXPECT_EQ(ReadFileError(Path("missing.fsa")), kNotCompiledFsa);
  EXPECT_EQ(ReadFileError(dir_.string()), kNotCompiledFsa);  // a directory
}

TEST_F(FsaFileCompiled, NamesAreSplitAtWhiteSpaceAndCappedAt32) {
  std::string header = "COMPILED_FSA  A\tB  C\r\n";
  std::istringstream in(header + "FSA 1\nN 0 0\nEND 0\n");
  EXPECT_EQ(ReadCompiledFSA(in).names, (std::vector<std::string>{"A", "B", "C"}));

  std::string many = "COMPILED_FSA ";
  // Writes n0 to n39; the first 32 are kept, so the last one left is n31.
  for (int i = 0; i < 40; ++i) many += "n" + std::to_string(i) + " ";
  std::istringstream in2(many + "\nFSA 1\nN 0 0\nEND 0\n");
  CompiledFSA loaded = ReadCompiledFSA(in2);
  ASSERT_EQ(loaded.names.size(), 32u);
  EXPECT_EQ(loaded.names[31], "n31");
}

// The compiled file's automaton is read strictly: what the writer writes and
// nothing else.
TEST(FsaFileCompiledStrict, MalformedAutomatonGivesMessage) {
  // A full line of 32 zeros. The strict reader accepts it, though the writer leaves the line out
  // when no count is set.
  const std::string B = " 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0";
  // Each state's N line must come in number order, directly followed by its own L lines with
  // rising, non-overlapping bytes: 97,99 followed by 99 is refused. The END count must equal the
  // number of L lines, and nothing may follow its line feed.
  const std::vector<MalformedCase> cases = {
      {"FSA 2\nN 0 0\nL 0 1 97\nN 1 1\nEND 1\n", ""},
      {"FSA 2\nN 0 0\nL 0 1 97\nN 1 1\nB" + B + "\nEND 1\n", ""},
      {"FSA 2\nN 0 0\nL 0 1 97\nN 1 1\n", kFsaTextNoEnd},
      {"FSA 2\nN 0 0\nL 0 1 97\nN 1 1\nEND 1", kFsaTextNoEnd},  // no final line feed
      {"FSA 2\nN 0 0\nL 0 1 97\nN 1 1\nEND 2\n", kFsaTextBadEnd},
      {"FSA 2\nN 0 0\nL 0 1 97\nN 1 1\nEND 1\n\n", kFsaTextAfterEnd},
      {"FSA 2\nN 0 0\nL 0 1 97\nN 1 1\nEND 1\nN 1 1\n", kFsaTextAfterEnd},
      {"FSA 2\nN 0 0\nL 0 1 97\nEND 1\n", kFsaTextMissingStates},
      {"FSA 2\nN 1 1\nN 0 0\nL 0 1 97\nEND 1\n", kFsaTextOutOfOrder},
      {"FSA 2\nN 0 0\nN 1 1\nL 0 1 97\nEND 1\n", kFsaTextOutOfOrder},  // L after the next N
      {"FSA 2\nN 0 0\nL 0 1 98\nL 0 1 97\nN 1 1\nEND 2\n", kFsaTextOutOfOrder},
      {"FSA 2\nN 0 0\nL 0 1 97,99\nL 0 1 99\nN 1 1\nEND 2\n", kFsaTextOutOfOrder},
      {"FSA 2\nN 0 0\nN 1 1\nB 1 2\nEND 0\n", kFsaTextBadLine},
      {"FSA 2\nN 0 0\nN 1 1\nEND 0\nB" + B + "\n", kFsaTextAfterEnd},
      {"FSA 2\nN 0 0 7\nN 1 1\nEND 0\n", kFsaTextBadLine},
      {"FSA 2\nN 0 0\n\nN 1 1\nEND 0\n", kFsaTextBadLine},
      {"FSA 2\nN 0 0\nX\nN 1 1\nEND 0\n", kFsaTextBadLine},
      {"FSA 2 3\nN 0 0\nN 1 1\nEND 0\n", kFsaTextBadLine},
      {"N 0 0\nEND 0\n", kFsaTextNoHeader},
      {"FSA 2\nN 0 0\nL 0 5 97\nN 1 1\nEND 1\n", kFsaTextBadState},
      {"FSA 1000\nN 0 0\nEND 0\n", kFsaTextBadStateCount},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("text: " + c.text);
    std::string error;
    try {
      ReadCompiledAutomaton(c.text);
    } catch (const char* message) {
      error = message;
    }
    EXPECT_EQ(error, c.message);
  }
}

TEST(FsaFileCompiledStrict, EveryCutIsRefused) {
  FSAPtr with = RuleSet();
  // Without a B line the text before END has no fixed last line, so a cut after a complete line
  // can be told only by the missing END.
  FSAPtr without = ParseRegex("([a-z]+){0}|([0-9]+){1}|(\\.){2}");
  ASSERT_FALSE(without->hasbackups());
  for (const FSA* fsa : {with.get(), without.get()}) {
    std::ostringstream out;
    ASSERT_TRUE(WriteCompiledFSA(out, *fsa, std::vector<std::string>{"A", "B", "C"}));
    const std::string file = out.str();
    std::istringstream whole(file);
    ExpectSameAutomaton(*ReadCompiledFSA(whole).fsa, *fsa);
    int lineCuts = 0;
    // Stops one short of the full size, so the longest cut lacks just the final line feed and must
    // still be refused.
    for (size_t cut = 0; cut < file.size(); ++cut) {
      std::istringstream in(file.substr(0, cut));
      EXPECT_ANY_THROW(ReadCompiledFSA(in)) << "cut at " << cut;
      // Counts the cuts that leave whole lines only, the hardest to detect. The check after the
      // loop makes sure the file had enough of them to mean something.
      if (cut > 0 && file[cut - 1] == '\n') ++lineCuts;
    }
    EXPECT_GT(lineCuts, 10);
  }
}

TEST(FsaFileCompiledStrict, StateLimitBoundsTheReaders) {
  // The call returns the previous limit, which must be restored for later tests in this process.
  // The checks in between are non-fatal, so a failing one cannot skip the restore.
  const int32_t old = SetFsaStateLimit(3);
  const std::string four = "FSA 4\nN 0 0\nN 1 0\nN 2 0\nN 3 1\nEND 0\n";
  std::string strict, text;
  try {
    ReadCompiledAutomaton(four);
  } catch (const char* m) {
    strict = m;
  }
  EXPECT_EQ(strict, kFsaTooLarge);
  EXPECT_EQ(ReadError(four), kFsaTooLarge);
  SetFsaStateLimit(old);
  // The same text reads once the old limit is back, so the limit alone caused the refusal. The
  // lenient reader skips the END line as unknown words.
  EXPECT_EQ(ReadError(four), "");
}

}  // namespace
