// The lexical system: lexicon slots, look-up order, the GUESS lexicon, and the
// construction from LEXSYST elements with every message.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "lexsys_test_support.h"
#include "tagger/lexicon/guessers.h"
#include "tagger/lexicon/lexsys.h"
#include "tagger/lexicon/lexsys_items.h"
#include "tagger/lexicon/trie_text.h"
#include "tagger/lexicon/trie_writer.h"

namespace {

// Writes the files that the tests combine into different LEXSYST elements. The same words carry
// different numbers in different files, so an answer tells which lexicon it came from: walk is 1
// in the main file and 9 in the user file.
class LexSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    main_lex = dir.write("main.lex", "walk 1\nfly 12\nthe 2\ndo 5\n");
    user_lex = dir.write("user.lex", "walk 9\nUser 8\n");
    guess_lex = dir.write("guess.lex", "fly 40\n");
    tag_lex = dir.write("tag.lex", "walk VB\nwalk NN\nrun VB\n");
    user_tag_lex = dir.write("usertag.lex", "run NN\n");
    // Both rules fit words in -ies, but the first needs fly to be 12 and the second needs it to be
    // 40. The answer, 34 or 41, shows which lexicon the guesser asked.
    suffix_rules = dir.write("suffix.rules", "12_34~y: sei 40_41~y: sei\n");
    prefix_rules = dir.write("prefix.rules", "5_6: un\n");  // prefix keys are written forwards
  }

  // <LEXSYST> with the given children.
  const VYL_Item* lexsyst(std::vector<ElementDecl> children) {
    return items.build(ElementDecl{"LEXSYST", {}, nullptr, std::move(children)});
  }
  static ElementDecl lexicon(const std::string& id, const std::string& file) {
    return ElementDecl{"LEXICON", {{"id", id}}, strdup_keep(file), {}};
  }
  static ElementDecl guess(const std::string& type, const std::string& id, const std::string& file) {
    return ElementDecl{"GUESS", {{"type", type}, {"id", id}}, strdup_keep(file), {}};
  }
  // Texts of element decls must outlive the build; keep them here.
  static const char* strdup_keep(const std::string& s) {
    // Holds pointers to the strings, not the strings themselves. When the vector grows only the
    // pointers move, so a c_str() handed out earlier stays valid; a short string stored directly
    // could move along with its characters.
    static std::vector<std::unique_ptr<std::string>> kept;
    kept.push_back(std::make_unique<std::string>(s));
    return kept.back()->c_str();
  }

  ScratchDir dir;
  ItemBuilder items;
  std::string main_lex, user_lex, guess_lex, tag_lex, user_tag_lex, suffix_rules, prefix_rules;
};

// Dereferences each value unchecked, so it is only for entries that have one, as the tag entries
// in these tests do.
std::vector<std::string> texts(const DictAmbClass::Entries& e) {
  std::vector<std::string> out;
  for (const auto& m : e) out.push_back(*m.value);
  return out;
}

TEST_F(LexSystemTest, LookupOrderUserBeforeMainAndUserTagsBeforeTags) {
  std::ostringstream err;
  LexSystem lex(lexsyst({lexicon("MAIN", main_lex), lexicon("USR_CLASS", user_lex), lexicon("TAG", tag_lex),
                         lexicon("USR_TAG", user_tag_lex)}),
                true, err);
  ASSERT_TRUE(lex.ready());
  EXPECT_EQ(err.str(), "");
  const struct {
    const char* word;
    int32_t expected;
  } classes[] = {{"walk", 9}, {"Walk", 9}, {"user", 8}, {"the", 2}, {"THE", 2}, {"unknown", -1}};
  for (const auto& c : classes) EXPECT_EQ(lex.lookup_class(c.word), c.expected) << c.word;
  // The user tags replace the others and are not merged with them: the VB from the tag lexicon
  // does not appear.
  EXPECT_EQ(texts(lex.lookup_tags("run")), (std::vector<std::string>{"NN"}));          // user tags
  // The user tag lexicon lacks walk, so the tag lexicon answers, newest entry first.
  EXPECT_EQ(texts(lex.lookup_tags("walk")), (std::vector<std::string>{"NN", "VB"}));   // tag lexicon
  // The word fly is in MAIN, but look-ups of tags do not fall back on it.
  EXPECT_TRUE(lex.lookup_tags("fly").empty());
}

// An empty LEXSYST is valid. The GUESS slot stays null too, because there is no MAIN for it to
// fall back on.
TEST_F(LexSystemTest, WithoutLexiconsNothingIsKnown) {
  LexSystem lex(lexsyst({}), true);
  EXPECT_TRUE(lex.ready());
  EXPECT_EQ(lex.lookup_class("walk"), -1);
  EXPECT_TRUE(lex.lookup_tags("walk").empty());
  for (int i = 0; i < kLexSlotCount; ++i) EXPECT_EQ(lex.lexicon(static_cast<LexSlot>(i)), nullptr);
}

// A later MAIN replaces the earlier one as a whole. Its only word is walk, so fly becomes unknown
// instead of being found in the first file. The same file may also fill several slots.
TEST_F(LexSystemTest, SlotsByIdAndLaterElementsReplaceEarlierOnes) {
  const std::string other = dir.write("other.lex", "walk 77\n");
  LexSystem lex(lexsyst({lexicon("MAIN", main_lex), lexicon("NNP", main_lex), lexicon("FUNCTION", user_lex),
                         lexicon("MAIN", other)}),
                true);
  EXPECT_EQ(lex.lookup_class("walk"), 77);
  EXPECT_EQ(lex.lookup_class("fly"), -1);
  ASSERT_NE(lex.lexicon(LexSlot::NNP), nullptr);
  EXPECT_EQ(lex.lexicon(LexSlot::NNP)->lookup_class("fly"), 12);
  ASSERT_NE(lex.lexicon(LexSlot::FUNCTION), nullptr);
  EXPECT_EQ(lex.lexicon(LexSlot::FUNCTION)->lookup_class("user"), 8);
  EXPECT_EQ(lex.lexicon(LexSlot::TAG), nullptr);
}

TEST_F(LexSystemTest, GuessersUseTheGuessLexiconOrElseMain) {
  // Without GUESS: fly (12 in MAIN) makes flies 34.
  LexSystem plain(lexsyst({lexicon("MAIN", main_lex), guess("SUFFIX", "suf", suffix_rules)}), true);
  // The fallback shares the lexicon object: both slots give the same pointer.
  EXPECT_EQ(plain.lexicon(LexSlot::GUESS), plain.lexicon(LexSlot::MAIN));
  std::string_view by;
  EXPECT_EQ(plain.guess_by_names("flies", &by, std::vector<std::string_view>{"suf"}), 34);
  EXPECT_EQ(by, "suf");
  // With GUESS: fly is 40 there, so the second rule answers.
  LexSystem guessed(
      lexsyst({lexicon("MAIN", main_lex), lexicon("GUESS", guess_lex), guess("SUFFIX", "suf", suffix_rules)}), true);
  EXPECT_NE(guessed.lexicon(LexSlot::GUESS), guessed.lexicon(LexSlot::MAIN));
  EXPECT_EQ(guessed.guess_by_names("flies", nullptr, std::vector<std::string_view>{"suf"}), 41);
  EXPECT_EQ(guessed.lookup_class("fly"), 12);  // look-ups still use MAIN
}

TEST_F(LexSystemTest, ElementsAtAnyDepthInDocumentOrder) {
  const std::string other = dir.write("other.lex", "walk 77\n");
  // Nesting does not affect order: the second MAIN counts as later although it lies one level
  // deeper, so it wins.
  LexSystem lex(lexsyst({ElementDecl{"GROUP", {}, nullptr, {lexicon("MAIN", main_lex), guess("PREFIX", "pre", prefix_rules)}},
                         ElementDecl{"GROUP", {}, nullptr, {ElementDecl{"DEEP", {}, nullptr, {lexicon("MAIN", other)}}}},
                         guess("ENDING", "end", suffix_rules)}),
                true);
  EXPECT_EQ(lex.lookup_class("walk"), 77);  // the deeper, later MAIN
  ASSERT_EQ(lex.guessers().size(), 2u);
  EXPECT_EQ(lex.guessers()[0]->name(), "pre");
  EXPECT_EQ(lex.guessers()[1]->name(), "end");
  // Only the kinds and the order of the guessers matter here, which is why the ENDING one can be
  // given the suffix rule file.
  EXPECT_NE(dynamic_cast<const AfixDict*>(lex.guessers()[0].get()), nullptr);
  EXPECT_NE(dynamic_cast<const EndingGuesser*>(lex.guessers()[1].get()), nullptr);
}

TEST_F(LexSystemTest, GuesserTypes) {
  const std::string dash_rules = dir.write("dash.rules", "3: 0-0\n");
  LexSystem lex(lexsyst({lexicon("MAIN", main_lex), guess("PREFIX", "p", prefix_rules),
                         guess("SUFFIX", "s", suffix_rules), guess("DASH", "d", dash_rules),
                         guess("ENDING", "e", dash_rules)}),
                true);
  ASSERT_EQ(lex.guessers().size(), 4u);
  const struct {
    const char* name;
    const char* word;
    int32_t expected;
  } cases[] = {
      {"p", "undo", 6}, {"p", "flies", -1}, {"s", "flies", 34}, {"s", "undo", -1},
      {"d", "a-b", 3},  {"d", "ab", -1},    {"e", "x0-0", 3},   {"e", "x", -1},
  };
  for (const auto& c : cases) {
    const GuessAmbClass* g = lex.find_guesser(c.name);
    // An unknown name gives null, and the next line would dereference it.
    ASSERT_NE(g, nullptr) << c.name;
    EXPECT_EQ(g->guess(c.word), c.expected) << c.name << " " << c.word;
  }
}

// Quiet drops the progress lines but not the complaints. An incomplete item or an unknown guesser
// type is passed over and the system is still ready; only an unknown lexicon id ends the
// construction.
TEST_F(LexSystemTest, Messages) {
  const std::string missing_rules = dir.path("missing.rules");
  struct Case {
    const char* what;
    std::vector<ElementDecl> children;
    bool quiet;
    std::string messages;
    bool ready;
    size_t guessers;
  } cases[] = {
      {"progress", {lexicon("MAIN", main_lex), guess("SUFFIX", "s", suffix_rules)}, false,
       "Reading lexicon " + main_lex + "...Done\nGot  guesser " + suffix_rules + "  OK\n", true, 1},
      {"quiet", {lexicon("MAIN", main_lex), guess("SUFFIX", "s", suffix_rules)}, true, "", true, 1},
      {"lexicon without id",
       {ElementDecl{"LEXICON", {}, strdup_keep(main_lex), {}}, lexicon("MAIN", main_lex)}, true,
       "Wrongly specified lex item\n", true, 0},
      {"lexicon with empty id", {lexicon("", main_lex)}, true, "Wrongly specified lex item\n", true, 0},
      {"lexicon without file", {ElementDecl{"LEXICON", {{"id", "MAIN"}}, nullptr, {}}}, true,
       "Wrongly specified lex item\n", true, 0},
      {"unknown lexicon id ends the construction",
       {lexicon("TOKEN", main_lex), lexicon("MAIN", main_lex), guess("SUFFIX", "s", suffix_rules)}, false,
       "Reading lexicon " + main_lex + "...Done\nWrong type TOKEN for LEXICON\nUse one of : MAIN, GUESS, TOKEN\n",
       false, 0},
      {"guess without type",
       {ElementDecl{"GUESS", {{"id", "x"}}, strdup_keep(suffix_rules), {}}}, true, "Wrongly specified guess item\n",
       true, 0},
      {"guess without id", {ElementDecl{"GUESS", {{"type", "SUFFIX"}}, strdup_keep(suffix_rules), {}}}, true,
       "Wrongly specified guess item\n", true, 0},
      {"guess without file", {ElementDecl{"GUESS", {{"type", "SUFFIX"}, {"id", "x"}}, nullptr, {}}}, true,
       "Wrongly specified guess item\n", true, 0},
      {"guess with empty type", {guess("", "x", suffix_rules)}, true, "Wrongly specified guess item\n", true, 0},
      {"unknown guess type is skipped",
       {guess("INFIX", "x", suffix_rules), guess("SUFFIX", "s", suffix_rules)}, true,
       "Wrong type INFIX for GUESS\nUse one of : PREFIX, SUFFIX, DASH, ENDING\n", true, 1},
      {"rule file missing", {guess("ENDING", "e", missing_rules)}, false,
       "Cannot open trie: " + missing_rules + "\nGot  guesser " + missing_rules + "  OK\n", true, 1},
  };
  // Not const, because the children are moved out of the case; each case can be built only once.
  for (Case& c : cases) {
    std::ostringstream err;
    LexSystem lex(lexsyst(std::move(c.children)), c.quiet, err);
    EXPECT_EQ(err.str(), c.messages) << c.what;
    EXPECT_EQ(lex.ready(), c.ready) << c.what;
    EXPECT_EQ(lex.guessers().size(), c.guessers) << c.what;
  }
}

// What was loaded before the unknown id remains usable although ready() is false: walk is 1 from
// the first MAIN, not 55 from the last.
TEST_F(LexSystemTest, UnknownIdLeavesLaterLexiconsUnread) {
  const std::string later = dir.write("later.lex", "walk 55\n");
  std::ostringstream err;
  LexSystem lex(lexsyst({lexicon("MAIN", main_lex), lexicon("BOGUS", user_lex), lexicon("MAIN", later)}), true, err);
  EXPECT_FALSE(lex.ready());
  EXPECT_EQ(lex.lookup_class("walk"), 1);       // the first MAIN stays
  EXPECT_EQ(lex.lexicon(LexSlot::GUESS), nullptr);  // the GUESS fallback was not reached
}

// The constructor lets the message of the loader pass through, so no system comes into being and
// ready() cannot be asked.
TEST_F(LexSystemTest, UnreadableLexiconThrowsOutOfTheConstruction) {
  const std::string missing = dir.path("missing.lex");
  std::ostringstream err;
  try {
    LexSystem lex(lexsyst({lexicon("MAIN", main_lex), lexicon("TAG", missing)}), false, err);
    ADD_FAILURE() << "no message";
  } catch (const char* message) {
    EXPECT_EQ(std::string(message), "Can't open compiled file : " + missing + "\n");
  }
  // The first lexicon is finished and the second only begun: its line has no Done, which shows at
  // which file the construction stopped.
  EXPECT_EQ(err.str(), "Reading lexicon " + main_lex + "...Done\nReading lexicon " + missing + "...");
}

// The element says nothing about the format; the content of the file decides. The guesser works on
// a compiled MAIN as well: it finds fly as 12 there and gives 34.
TEST_F(LexSystemTest, CompiledLexiconsAreChosenByTheirCookie) {
  TTrie<std::string> source(false);
  std::istringstream in("Walk 31\nfly 12\n");
  std::ostringstream err;
  trie_text::read_plain_lexicon(in, source, err);
  const std::string compiled = dir.path("main.trie");
  TTrieWriter<std::string>().write(source, compiled);
  LexSystem lex(lexsyst({lexicon("MAIN", compiled), guess("SUFFIX", "s", suffix_rules)}), true);
  EXPECT_NE(dynamic_cast<const CompiledDictAmbClass*>(lex.lexicon(LexSlot::MAIN)), nullptr);
  EXPECT_EQ(lex.lookup_class("walk"), 31);
  EXPECT_EQ(lex.guess_by_names("flies", nullptr, std::vector<std::string_view>{"s"}), 34);
}

// The same system can be built from a plain configuration without a document. With no GUESS
// lexicon named, the prefix guesser uses MAIN: undo leads to do, class 5, and so to 6.
TEST_F(LexSystemTest, ConfigurationWithoutElements) {
  LexSystemConfig config;
  config.lexicons.push_back({"MAIN", main_lex});
  config.guessers.push_back({"PREFIX", "p", prefix_rules});
  LexSystem lex(config, true);
  EXPECT_TRUE(lex.ready());
  EXPECT_EQ(lex.find_guesser("p")->guess("undo"), 6);
}

}  // namespace
