// Guessing strategies and guessing by guesser names.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "lexsys_test_support.h"
#include "tagger/lexicon/lexsys.h"
#include "tagger/lexicon/lexsys_items.h"

namespace {

// Builds one small lexical system for each test: a MAIN lexicon where fly is 12 and do is 5, and
// six guessers over four rule files. The expected numbers in the tests come from these rules, so
// changing a file here shifts them. Suffix and ending keys are written backwards, prefix keys
// forwards.
class GuessStrategyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LexSystemConfig config;
    config.lexicons.push_back({"MAIN", dir.write("main.lex", "fly 12\ndo 5\n")});
    // Turns a word in -ies into one in -y and asks the lexicon: flies gives fly, class 12, and the
    // rule maps 12 to 34.
    const std::string suffix = dir.write("suffix.rules", "12_34~y: sei\n");
    // A word starting with un whose rest has class 5 gets 6, so undo gives do and then 6.
    const std::string prefix = dir.write("prefix.rules", "5_6: un\n");
    const std::string endings = dir.write("endings.rules", "70: gni 71: s\n");
    const std::string dash = dir.write("dash.rules", "80: 0-0\n");
    // Two guessers share the name twin, the ENDING one first. Their order matters: a search by
    // name finds the ENDING one, while guess_by_names can go on to the PREFIX one.
    config.guessers = {{"SUFFIX", "suf", suffix}, {"PREFIX", "pre", prefix}, {"ENDING", "end", endings},
                       {"DASH", "dash", dash},    {"ENDING", "twin", endings}, {"PREFIX", "twin", prefix}};
    lex = std::make_unique<LexSystem>(config, true);
    // A fatal failure in SetUp makes the test body be skipped, so no test runs on a half-built
    // system.
    ASSERT_TRUE(lex->ready());
  }

  ScratchDir dir;
  std::unique_ptr<LexSystem> lex;
};

TEST_F(GuessStrategyTest, FirstAnswerInOrderOrTheDefault) {
  std::ostringstream err;
  // The fields are the name, the default as text and the guesser names, which may be separated by
  // spaces, tabs or newlines. Blank text is still text: Empty becomes a strategy without guessers
  // that gives its default.
  const StrategyDecl decls[] = {
      {"Known", "3", "suf pre end"},
      {"Ends", std::nullopt, "end\tsuf"},
      {"Empty", "9", " \n"},
  };
  std::vector<GuessStrategy> strategies = read_strategies(decls, *lex, err);
  EXPECT_EQ(err.str(), "");
  ASSERT_EQ(strategies.size(), 3u);
  const struct {
    const char* strategy;
    const char* word;
    int32_t expected;
    const char* answered_by;  // null: the name place stays as it was
  } cases[] = {
      {"Known", "flies", 34, "suf"},  // the suffix guesser comes first
      {"Ends", "flies", 71, "end"},   // here the ending guesser does
      {"Known", "undo", 6, "pre"},
      {"Known", "walking", 70, "end"},
      {"Known", "xyz", 3, nullptr},   // nobody answers: the default
      {"Ends", "xyz", -1, nullptr},   // no default given: -1
      {"Empty", "flies", 9, nullptr},
  };
  for (const auto& c : cases) {
    const GuessStrategy* s = find_strategy(strategies, c.strategy);
    ASSERT_NE(s, nullptr) << c.strategy;
    // Set afresh for each case, so that a guess without an answer can be seen to leave the name
    // place untouched.
    std::string_view by = "unchanged";
    EXPECT_EQ(s->guess(c.word, &by), c.expected) << c.strategy << " " << c.word;
    EXPECT_EQ(by, c.answered_by ? c.answered_by : "unchanged") << c.strategy << " " << c.word;
  }
  EXPECT_EQ(find_strategy(strategies, "missing"), nullptr);
}

// A declaration without an id or without text makes no strategy, while an unknown guesser name
// costs only that name and one message.
TEST_F(GuessStrategyTest, Messages) {
  struct Case {
    const char* what;
    StrategyDecl decl;
    std::string messages;
    size_t made;
    std::vector<std::string> guessers;
  } cases[] = {
      {"no id", {std::nullopt, "1", "suf"}, "Wrong specification of a guessing strategy\n", 0, {}},
      {"no text", {"S", "1", std::nullopt}, "Wrong specification of a guessing strategy\n", 0, {}},
      {"unknown names are left out", {"S", std::nullopt, "nope suf other end"},
       "LexSystem: No nope guesser specified\nLexSystem: No other guesser specified\n", 1, {"suf", "end"}},
      {"same name twice: the first guesser of that name", {"S", std::nullopt, "twin twin"}, "", 1, {"twin", "twin"}},
  };
  for (const Case& c : cases) {
    std::ostringstream err;
    std::vector<GuessStrategy> made = read_strategies(std::span<const StrategyDecl>(&c.decl, 1), *lex, err);
    EXPECT_EQ(err.str(), c.messages) << c.what;
    ASSERT_EQ(made.size(), c.made) << c.what;
    // A rejected declaration leaves the vector empty, so made[0] must not be touched.
    if (made.empty()) continue;
    std::vector<std::string> names;
    for (const GuessAmbClass* g : made[0].guessers()) names.push_back(g->name());
    EXPECT_EQ(names, c.guessers) << c.what;
    // Compares pointers, not names: a strategy refers to the guessers held by the lexical system,
    // which therefore has to outlive it. For "twin twin" both places hold the first twin, never
    // the PREFIX one.
    for (const GuessAmbClass* g : made[0].guessers()) EXPECT_EQ(g, lex->find_guesser(g->name())) << c.what;
  }
}

// An empty default counts as given and reads as 0, unlike an absent one, which gives -1. Reading
// stops at the first character that is not part of the number, so 7abc is 7. The unknown guesser x
// does not prevent the strategies from being made.
TEST_F(GuessStrategyTest, DefaultsReadAsNumbers) {
  const StrategyDecl decls[] = {{"a", "12", "x"}, {"b", "-4", "x"}, {"c", "", "x"}, {"d", "7abc", "x"}};
  std::ostringstream err;
  std::vector<GuessStrategy> made = read_strategies(decls, *lex, err);
  ASSERT_EQ(made.size(), 4u);
  EXPECT_EQ(made[0].default_class(), 12);
  EXPECT_EQ(made[1].default_class(), -4);
  EXPECT_EQ(made[2].default_class(), 0);
  EXPECT_EQ(made[3].default_class(), 7);
}

TEST_F(GuessStrategyTest, AtMost99Names) {
  std::string text;
  // The only suf stands at index 110, past the limit. It would show up among the guessers if the
  // last 99 names were kept instead of the first 99.
  for (int i = 0; i < 120; ++i) text += (i == 110 ? "suf " : "end ");
  const StrategyDecl decl{"many", std::nullopt, text};
  std::vector<GuessStrategy> made = read_strategies(std::span<const StrategyDecl>(&decl, 1), *lex);
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(made[0].guessers().size(), 99u);
  for (const GuessAmbClass* g : made[0].guessers()) EXPECT_EQ(g->name(), "end");
}

// The order of the names given decides, not the order in which the guessers were configured.
// Without any answer the result is -1, as no strategy default is involved.
TEST_F(GuessStrategyTest, GuessByNames) {
  const struct {
    const char* word;
    std::vector<std::string_view> names;
    int32_t expected;
    const char* answered_by;
  } cases[] = {
      {"flies", {"suf", "end"}, 34, "suf"},
      {"flies", {"end", "suf"}, 71, "end"},
      {"flies", {"nobody", "pre", "suf"}, 34, "suf"},  // unknown names and non-answers are passed over
      {"undo", {"twin"}, 6, "twin"},                   // the ENDING twin fails, the PREFIX twin answers
      {"walking", {"twin"}, 70, "twin"},
      {"xyz", {"suf", "pre", "end"}, -1, nullptr},
      {"a-b", {"dash"}, 80, "dash"},
      {"flies", {}, -1, nullptr},
  };
  for (const auto& c : cases) {
    std::string_view by = "unchanged";
    EXPECT_EQ(lex->guess_by_names(c.word, &by, c.names), c.expected) << c.word;
    EXPECT_EQ(by, c.answered_by ? c.answered_by : "unchanged") << c.word;
  }
  // The name list may also be a vector of strings or a C array ended by a null pointer, and the
  // place for the answering name may be null.
  const std::vector<std::string> owned = {"end", "suf"};
  EXPECT_EQ(lex->guess_by_names("flies", nullptr, owned), 71);
  const char* const list[] = {"pre", "suf", nullptr};
  EXPECT_EQ(lex->guess_by_names("flies", nullptr, list), 34);
  // The cast gives the null a pointer type, so that it is taken as a C array. A null list acts
  // like an empty one.
  EXPECT_EQ(lex->guess_by_names("flies", nullptr, static_cast<const char* const*>(nullptr)), -1);
}

TEST_F(GuessStrategyTest, StrategiesFromElements) {
  ItemBuilder items;
  // Five STRATEGY elements, one of them inside a GROUP. The one without an id and the one without
  // text are dropped with a message each, which leaves Known, Deep and Bad in document order.
  const VYL_Item* split = items.build(ElementDecl{
      "QXSPLIT",
      {},
      nullptr,
      {ElementDecl{"STRATEGY", {{"id", "Known"}, {"def", "5"}}, "suf\npre", {}},
       ElementDecl{"GROUP", {}, nullptr, {ElementDecl{"STRATEGY", {{"id", "Deep"}}, "end", {}}}},
       ElementDecl{"STRATEGY", {{"def", "1"}}, "suf", {}},
       ElementDecl{"STRATEGY", {{"id", "NoText"}}, nullptr, {}},
       ElementDecl{"STRATEGY", {{"id", "Bad"}}, "nope", {}}}});
  std::ostringstream err;
  std::vector<GuessStrategy> made = read_strategies(split, *lex, err);
  EXPECT_EQ(err.str(),
            "Wrong specification of a guessing strategy\n"
            "Wrong specification of a guessing strategy\n"
            "LexSystem: No nope guesser specified\n");
  ASSERT_EQ(made.size(), 3u);
  EXPECT_EQ(made[0].name(), "Known");
  EXPECT_EQ(made[0].default_class(), 5);
  EXPECT_EQ(made[0].guessers().size(), 2u);
  EXPECT_EQ(made[1].name(), "Deep");
  EXPECT_EQ(made[1].default_class(), -1);
  EXPECT_EQ(made[2].name(), "Bad");
  // Bad is kept although its only name is unknown. With no guessers and no def it answers -1 to
  // flies.
  EXPECT_TRUE(made[2].guessers().empty());
  EXPECT_EQ(made[2].guess("flies"), -1);
}

TEST_F(GuessStrategyTest, AttributesFallBackToDeclaredDefaults) {
  ItemBuilder items;
  // Declares 4 as the def of STRATEGY elements that do not write one themselves. Outer and Inner
  // take it, while the 2 written on Own wins over it.
  items.declare_default("STRATEGY", "def", "4");
  const VYL_Item* root = items.build(ElementDecl{
      "STRATEGY",
      {{"id", "Outer"}},
      "pre",
      {ElementDecl{"STRATEGY", {{"id", "Inner"}}, "suf", {}}, ElementDecl{"STRATEGY", {{"id", "Own"}, {"def", "2"}}, "end", {}}}});
  EXPECT_EQ(element_attribute(root, "def"), std::optional<std::string>("4"));
  // An attribute that is neither written nor declared gives nullopt, not an empty string.
  EXPECT_EQ(element_attribute(root, "missing"), std::nullopt);
  std::vector<GuessStrategy> made = read_strategies(root, *lex);
  // The element searched from is itself a STRATEGY and counts, first.
  ASSERT_EQ(made.size(), 3u);
  EXPECT_EQ(made[0].name(), "Outer");
  EXPECT_EQ(made[0].default_class(), 4);
  EXPECT_EQ(made[1].name(), "Inner");
  EXPECT_EQ(made[1].default_class(), 4);
  EXPECT_EQ(made[2].name(), "Own");
  EXPECT_EQ(made[2].default_class(), 2);
}

}  // namespace
