// Lexicons: plain files, compiled files written by the trie writer, and the
// messages of both loaders.
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "lexsys_test_support.h"
#include "tagger/lexicon/dict_amb_class.h"
#include "tagger/lexicon/trie_text.h"
#include "tagger/lexicon/trie_writer.h"

namespace {

// Shared by the plain, rewritten and compiled tests, so that one table of answers can hold for
// each way of loading.
const char* const kLexicon =
    "The 7\n"
    "walk 3\n"
    "walk 4\n"        // a later line adds a value that wins
    "Run\t5   extra\n"  // only the first two words count
    "$CD$ 11\n"
    "tags NN:VB\n";

struct ClassCase {
  const char* word;
  int32_t expected;
};

// The expected class of each word under kLexicon; -1 means the word is absent, which differs from
// the 0 of a value that is no number.
const ClassCase kClassCases[] = {
    {"The", 7}, {"the", 7}, {"THE", 7},  // letter case is ignored
    {"walk", 4}, {"WALK", 4},            // the later line wins
    {"run", 5},  {"$CD$", 11},
    {"tags", 0},                          // a value that is not a number reads as 0
    {"walks", -1}, {"wal", -1}, {"", -1},  // only whole words match
};

void expect_classes(const DictAmbClass& lex, const char* what) {
  for (const ClassCase& c : kClassCases)
    EXPECT_EQ(lex.lookup_class(c.word), c.expected) << what << ": " << c.word;
}

std::vector<std::string> entry_texts(const DictAmbClass::Entries& entries) {
  std::vector<std::string> out;
  for (const auto& e : entries) out.push_back(e.value ? *e.value : "<none>");
  return out;
}

TEST(LexDict, PlainLookupsIgnoreCaseAndLaterLinesWin) {
  std::istringstream in(kLexicon);
  std::ostringstream err;
  PlainDictAmbClass lex(in, err);
  expect_classes(lex, "plain");
  EXPECT_EQ(err.str(), "");
  // Entries come newest first, so the first one agrees with the class 4 that lookup_class gives.
  EXPECT_EQ(entry_texts(lex.lookup_entries("Walk")), (std::vector<std::string>{"4", "3"}));
  // The entries keep the value as text, even though lookup_class reads the same record as 0.
  EXPECT_EQ(entry_texts(lex.lookup_entries("tags")), (std::vector<std::string>{"NN:VB"}));
  EXPECT_TRUE(lex.lookup_entries("nothing").empty());
}

// Class numbers are remembered by word text: more words than the memory
// has room for (so that words share places), words about as long as the
// longest remembered one, words apart only in letter case, and absent words
// must all keep the answers that the lexicon's own records give, however
// often and in whatever order they are asked for.
TEST(LexDict, RepeatedLookupsKeepTheRecordsAnswers) {
  std::string text;
  std::vector<std::string> words;
  for (int i = 0; i < 9000; ++i) {
    // 7919 and 100003 have no common factor and i stays below 100003, so the 9000 numbers are all
    // different and no word overwrites another. For example, i = 13 gives 102947 % 100003 = 2944,
    // hence w2944.
    std::string w = "w" + std::to_string(i * 7919 % 100003);
    if (i % 3 == 0) w += std::string(static_cast<size_t>(20 + i % 10), 'x');  // 20 .. 29 more bytes
    words.push_back(w);
    text += w + " " + std::to_string(i % 50) + "\n";
  }
  std::istringstream in(text);
  PlainDictAmbClass lex(in);
  // The reference answer: it goes through the entries instead of lookup_class and takes the first
  // one with a value, which is the newest. std::stoi would throw on text that is no number, but
  // the values here are 0 to 49.
  auto from_records = [&lex](const std::string& w) {
    for (const auto& e : lex.lookup_entries(w))
      if (e.value) return static_cast<int32_t>(std::stoi(*e.value));
    return int32_t{-1};
  };
  std::vector<std::string> asked;
  // Takes every second word and asks for it in three spellings: 4500 words make 13500 look-ups a
  // round.
  for (size_t i = 0; i < words.size(); i += 2) {
    asked.push_back(words[i]);
    std::string upper = words[i];
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    asked.push_back(upper);
    // No stored word contains a y, so this one is surely absent, though it differs from a known
    // word by just one byte.
    asked.push_back(words[i] + "y");  // absent
  }
  for (int round = 0; round < 3; ++round) {
    for (size_t i = 0; i < asked.size(); ++i) {
      // Round 1 runs backwards, so words that share a place meet in the opposite order. Round 2
      // repeats round 0 on whatever the first two left remembered.
      const std::string& w = asked[round == 1 ? asked.size() - 1 - i : i];
      ASSERT_EQ(lex.lookup_class(w), from_records(w)) << "round " << round << ": " << w;
    }
  }
}

TEST(LexDict, WrittenLexiconReadsBackTheSame) {
  // The added line repeats an older value. It raises the count of the 3 to 2 but does not move it
  // ahead of the 4, so walk is still 4.
  std::istringstream in(std::string(kLexicon) + "walk 3\n");
  PlainDictAmbClass lex(in);
  std::ostringstream written;
  lex.write_plain(written);
  std::istringstream again(written.str());
  PlainDictAmbClass second(again);
  expect_classes(second, "written");
  EXPECT_EQ(entry_texts(second.lookup_entries("walk")), entry_texts(lex.lookup_entries("walk")));
  // The count has to survive the writing too; the entry texts alone would not show its loss.
  EXPECT_EQ(second.lookup_entries("walk")[1].count, 2);
  std::ostringstream rewritten;
  second.write_plain(rewritten);
  // Writing what was read back gives the same text, so a further round trip changes nothing.
  EXPECT_EQ(rewritten.str(), written.str());
  std::istringstream small("b 2\na 1\na 0\n");
  std::ostringstream small_out;
  PlainDictAmbClass(small).write_plain(small_out);
  // Words come out sorted and in capitals, and older values stand before newer ones. A 1 must
  // precede A 0: on reading, the later line wins, so the other order would turn the class of a
  // from 0 into 1.
  EXPECT_EQ(small_out.str(), "A 1\nA 0\nB 2\n");
}

// Equal word and value share one record, so the three lines give two: 3 seen once and, behind it,
// 2 seen twice.
TEST(LexDict, SameLineTwiceIsOneRecordCountedTwice) {
  std::istringstream in("dog 2\ndog 2\ndog 3\n");
  PlainDictAmbClass lex(in);
  DictAmbClass::Entries e = lex.lookup_entries("dog");
  ASSERT_EQ(e.size(), 2u);
  EXPECT_EQ(*e[0].value, "3");
  EXPECT_EQ(e[0].count, 1);
  EXPECT_EQ(*e[1].value, "2");
  EXPECT_EQ(e[1].count, 2);
}

TEST(LexDict, LinesWithoutTwoWordsAreReportedAndSkipped) {
  std::istringstream in("good 1\nlonely\n\n   \t\nalso 2\n");
  std::ostringstream err;
  PlainDictAmbClass lex(in, err);
  // Each bad line is reported with its original text, blanks included, and reading goes on with
  // the next line.
  EXPECT_EQ(err.str(), "Bad entry : lonely\nBad entry : \nBad entry :    \t\n");
  EXPECT_EQ(lex.lookup_class("good"), 1);
  EXPECT_EQ(lex.lookup_class("also"), 2);
  EXPECT_EQ(lex.lookup_class("lonely"), -1);
}

TEST(LexDict, LongLinesAreReadWhole) {
  // If such a line were read in pieces, the number would end up with the tail of the word and the
  // 600-byte word would not be found.
  const std::string word(600, 'x');
  std::istringstream in(word + " 9\nshort 1\n");
  std::ostringstream err;
  PlainDictAmbClass lex(in, err);
  EXPECT_EQ(lex.lookup_class(word), 9);
  EXPECT_EQ(lex.lookup_class("short"), 1);
  EXPECT_EQ(err.str(), "");
}

TEST(LexDict, CompiledLexiconAnswersLikeItsSource) {
  ScratchDir dir;
  TTrie<std::string> source(false);
  std::istringstream in(kLexicon);
  std::ostringstream err;
  trie_text::read_plain_lexicon(in, source, err);
  const std::string file = dir.path("lexicon.trie");
  // Makes the compiled file from the same text: it is read into a trie in memory first and then
  // written out.
  TTrieWriter<std::string>().write(source, file);

  std::unique_ptr<DictAmbClass> lex = load_lexicon(file, err);
  // Equal answers alone would not prove which loader ran; the type shows that load_lexicon
  // recognised the file as compiled.
  ASSERT_NE(dynamic_cast<CompiledDictAmbClass*>(lex.get()), nullptr);
  expect_classes(*lex, "compiled");
  EXPECT_EQ(entry_texts(lex->lookup_entries("WALK")), (std::vector<std::string>{"4", "3"}));
}

TEST(LexDict, FilesWithoutTheCookieAreReadAsPlainLexicons) {
  ScratchDir dir;
  const std::string file = dir.write("plain.lex", kLexicon);
  std::unique_ptr<DictAmbClass> lex = load_lexicon(file);
  ASSERT_NE(dynamic_cast<PlainDictAmbClass*>(lex.get()), nullptr);
  expect_classes(*lex, "plain file");
  // A plain file that happens to start with the cookie text but no NUL is still plain.
  const std::string almost = dir.write("almost.lex", "COMPILED TRIE 5\nx 1\n");
  std::unique_ptr<DictAmbClass> other = load_lexicon(almost);
  ASSERT_NE(dynamic_cast<PlainDictAmbClass*>(other.get()), nullptr);
  // The line is an ordinary entry here: COMPILED is the word, TRIE its value, and the 5 is ignored
  // as a third word.
  EXPECT_EQ(entry_texts(other->lookup_entries("compiled")), (std::vector<std::string>{"TRIE"}));
  EXPECT_EQ(other->lookup_class("x"), 1);
}

// The loaders throw a plain C string, not an exception class, so callers need a handler for const
// char*. A missing file gives the same message whichever loader is used, while a plain file given
// to the compiled loader has its own.
TEST(LexDict, LoaderMessages) {
  ScratchDir dir;
  const std::string missing = dir.path("missing.lex");
  const std::string plain = dir.write("plain.lex", "a 1\n");
  struct Case {
    const char* what;
    std::function<void()> load;
    std::string message;
  } cases[] = {
      {"missing, chosen by cookie", [&] { load_lexicon(missing); }, "Can't open compiled file : " + missing + "\n"},
      {"missing plain", [&] { PlainDictAmbClass lex(missing); }, "Can't open compiled file : " + missing + "\n"},
      {"missing compiled", [&] { CompiledDictAmbClass lex(missing); }, "Can't open compiled file : " + missing + "\n"},
      {"plain as compiled", [&] { CompiledDictAmbClass lex(plain); }, plain + " is not a compiled trie\n"},
  };
  for (const Case& c : cases) {
    try {
      c.load();
      ADD_FAILURE() << c.what << ": no message";
    } catch (const char* message) {
      EXPECT_EQ(std::string(message), c.message) << c.what;
    }
  }
}

TEST(LexDictDeathTest, TruncatedCompiledLexiconEndsTheProgram) {
  ScratchDir dir;
  // The length 15 is given because the literal holds NULs: 13 characters of text and two NULs.
  // Without it the string would end at the first NUL and the file would be taken as plain.
  const std::string cut = dir.write("cut.trie", std::string("COMPILED TRIE\0\0", 15) + "\x01\x00");
  // A file cut short ends the process with code 1 instead of throwing, so the load has to run in a
  // death test, which also matches the text on standard error.
  EXPECT_EXIT(load_lexicon(cut), ::testing::ExitedWithCode(1), "error during fread");
}

}  // namespace
