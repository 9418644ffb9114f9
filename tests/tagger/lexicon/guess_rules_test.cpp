// Guessers: rule values, rule files, and the answers of affix, dash and
// ending guessers over small lexicons.
#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>

#include "lexsys_test_support.h"
#include "tagger/lexicon/dict_amb_class.h"
#include "tagger/lexicon/guessers.h"
#include "tagger/lexicon/irs.h"

namespace {

std::unique_ptr<PlainDictAmbClass> lexicon(const char* text) {
  std::istringstream in(text);
  return std::make_unique<PlainDictAmbClass>(in);
}

TEST(GuessRules, RuleValueTexts) {
  struct Case {
    const char* text;
    int32_t base, result;
    std::optional<std::string> replacement;
  } cases[] = {
      {"12_34~y", 12, 34, "y"},
      {"5_6", 5, 6, std::nullopt},
      {"  7_8~ies", 7, 8, "ies"},
      {"7_8~", 7, 8, std::nullopt},  // nothing after '~' is no text
      {"-2_-3~a b", -2, -3, "a"},    // the text ends at a blank
      {"3", 3, -1, std::nullopt},    // no result
      {"3_x", 3, -1, std::nullopt},  // result not a number
      {"3_4y", 3, 4, std::nullopt},  // no '~': no text
      {"abc", -1, -1, std::nullopt},
      {"", -1, -1, std::nullopt},
      {"99999999999_1", 2147483647, 1, std::nullopt},  // clamped, never overflowing
  };
  for (const Case& c : cases) {
    IRS irs = IRS::parse(c.text);
    EXPECT_EQ(irs.base, c.base) << c.text;
    EXPECT_EQ(irs.result, c.result) << c.text;
    EXPECT_EQ(irs.text, c.replacement) << c.text;
  }
  EXPECT_EQ(IRS::parse("12_34~y").to_text(), "12_34~y");
  EXPECT_EQ(IRS::parse("5_6").to_text(), "5_6");
}

TEST(GuessRules, RulesWithoutTextAreNeverEqual) {
  EXPECT_EQ(IRS::parse("1_2~a"), IRS::parse("1_2~a"));
  EXPECT_FALSE(IRS::parse("1_2~a") == IRS::parse("1_2~b"));
  EXPECT_FALSE(IRS::parse("1_2~a") == IRS::parse("1_3~a"));
  EXPECT_FALSE(IRS::parse("1_2") == IRS::parse("1_2"));
  EXPECT_FALSE(IRS::parse("1_2") == IRS::parse("1_2~a"));

  // So the same key stored twice keeps one record per rule without text,
  // while rules with text merge and count.
  std::istringstream rules("1_2: un un 1_2~x: re re");
  AfixDict guesser(rules, nullptr, false);
  auto un = guesser.rules().search_prefixes("un");
  ASSERT_EQ(un.size(), 2u);
  EXPECT_EQ(un[0].count, 1);
  EXPECT_EQ(un[1].count, 1);
  auto re = guesser.rules().search_prefixes("re");
  ASSERT_EQ(re.size(), 1u);
  EXPECT_EQ(re[0].count, 2);
}

// The GUESS lexicon of the affix cases.
const char* const kBaseWords =
    "fly 12\n"
    "do 5\n"
    "cry 12\n"
    "walk 20\n"
    "Happy 30\n"
    "make 40\n";

struct GuessCase {
  const char* word;
  int32_t expected;
};

TEST(GuessRules, SuffixRules) {
  auto lex = lexicon(kBaseWords);
  // "sei" is "ies" backwards; "s" alone strips a plural; "gnik" (king) would
  // need a base that does not exist.
  std::istringstream rules(
      "12_34~y: sei\n"
      "20_21: s\n"
      "20_22: gni\n"
      "40_41~e: gni\n"
      "99_98: gnik\n");
  AfixDict guesser(rules, lex.get(), true);
  const GuessCase cases[] = {
      {"flies", 34},    // fl + y = fly, class 12
      {"Cries", 34},    // letter case of the word does not matter
      {"CRIES", 34},
      {"walks", 21},    // only "s" matches
      {"walking", 22},  // walk with the first of the two "ing" rules
      {"making", 41},   // mak + e = make (class 40): the second "ing" rule
      {"dries", -1},    // dry unknown
      {"flys", -1},     // fly has class 12, the "s" rule wants 20
      {"tied", -1},     // no rule
      {"s", -1},        // the empty base word is unknown
      {"", -1},
  };
  for (const GuessCase& c : cases) EXPECT_EQ(guesser.guess(c.word), c.expected) << c.word;
}

TEST(GuessRules, LongerSuffixDecidesFirst) {
  const char* const rules = "1_10: se 2_20: s";  // boxes: box + "es" or boxe + "s"
  struct Case {
    const char* lexicon;
    int32_t expected;
  } cases[] = {
      {"box 1\nboxe 2\n", 10},  // both qualify: the longer ending wins
      {"box 9\nboxe 2\n", 20},  // the longer one's base has another class
      {"boxe 2\n", 20},          // the longer one's base is unknown
      {"box 2\nboxe 1\n", -1},  // neither qualifies
  };
  for (const Case& c : cases) {
    auto lex = lexicon(c.lexicon);
    std::istringstream in(rules);
    AfixDict guesser(in, lex.get(), true);
    EXPECT_EQ(guesser.guess("boxes"), c.expected) << c.lexicon;
  }
}

TEST(GuessRules, PrefixRules) {
  auto lex = lexicon(kBaseWords);
  std::istringstream rules(
      "5_6: un\n"
      "12_13~f: ref\n"  // "ref" replaced by "f": refly -> fly
      "30_31: un\n");
  AfixDict guesser(rules, lex.get(), false);
  const GuessCase cases[] = {
      {"undo", 6},       // do has class 5
      {"UNDO", 6},
      {"unhappy", 31},   // Happy (30) with the second "un" rule
      {"refly", 13},
      {"redo", -1},      // no "re" rule
      {"unwalk", -1},    // walk has class 20, no "un" rule wants it
      {"un", -1},
  };
  for (const GuessCase& c : cases) EXPECT_EQ(guesser.guess(c.word), c.expected) << c.word;
}

TEST(GuessRules, KeysBeforeTheFirstValueNeverAnswer) {
  auto lex = lexicon("x -1\n");  // even a base word of class -1 does not qualify
  std::istringstream affix("a 1_2: b");
  AfixDict prefix(affix, lex.get(), false);
  EXPECT_EQ(prefix.guess("ax"), -1);
  EXPECT_EQ(prefix.guess("bx"), -1);  // x has class -1, the rule wants 1

  std::istringstream endings("gni 7: de");
  EndingGuesser ending(endings);
  EXPECT_EQ(ending.guess("walking"), -1);
  EXPECT_EQ(ending.guess("walked"), 7);
}

TEST(GuessRules, EndingGuesser) {
  std::istringstream rules("10: s 11: sse 12: gni 13: ylb 14: yl");
  EndingGuesser guesser(rules);
  const GuessCase cases[] = {
      {"cats", 10}, {"less", 11}, {"LESS", 11}, {"walking", 12},
      {"humbly", 13}, {"fly", 14}, {"ly", 14}, {"cat", -1}, {"", -1},
  };
  for (const GuessCase& c : cases) EXPECT_EQ(guesser.guess(c.word), c.expected) << c.word;
}

TEST(GuessRules, DashRulesFallBack) {
  auto lex = lexicon("well 12\nknown 5\nhigh 7\nten 3\n");
  // Keys are written backwards: "5-21" is the pair (12, 5).
  std::istringstream rules(
      "100: 5-21\n"    // (12, 5)
      "200: 5-0\n"     // (0, 5)
      "300: 0-0\n"     // (0, 0)
      "400: 3-7\n"     // (7, 3)
      "500: 1--0\n");  // (0, -1)
  DashDict guesser(rules, lex.get());
  EXPECT_EQ(DashDict::pair_key(12, 5), "12-5");
  EXPECT_EQ(DashDict::pair_key(-1, 0), "-1-0");
  const GuessCase cases[] = {
      {"well-known", 100},      // (12, 5)
      {"high-known", 200},      // (7, 5) missing -> (0, 5)
      {"well-high", 300},       // (12, 7) and (0, 7) missing -> (0, 0)
      {"high-up-to-ten", 400},  // the first and the last part: (7, 3)
      {"Well-Known", 100},      // lexicon look-ups ignore case
      {"odd-thing", 500},       // (-1, -1) missing -> (0, -1)
      {"-known", 200},          // an empty part is unknown: (-1, 5) -> (0, 5)
      {"well", -1},             // no dash
      {"", -1},
  };
  for (const GuessCase& c : cases) EXPECT_EQ(guesser.guess(c.word), c.expected) << c.word;
}

TEST(GuessRules, DashRulesNeedAWholeKeyMatch) {
  auto lex = lexicon("a 12\nb 5\n");
  // The key of (12, 5) is "12-5", searched from its end: 5, -, 2, 1. The rule
  // key "5-2" matches its first three symbols only, so it must not answer.
  std::istringstream rules("77: 5-2");
  DashDict guesser(rules, lex.get());
  EXPECT_EQ(guesser.guess("a-b"), -1);
  EXPECT_EQ(guesser.guess("x-b"), -1);  // (-1, 5), (0, 5), (0, 0) all missing
}

TEST(GuessRules, MissingRuleFilesLeaveEmptyGuessers) {
  ScratchDir dir;
  auto lex = lexicon(kBaseWords);
  const std::string missing = dir.path("nothing.rules");
  std::ostringstream err;
  AfixDict suffix(missing, lex.get(), true, err);
  DashDict dash(missing, lex.get(), err);
  EndingGuesser ending(missing, err);
  const std::string line = "Cannot open trie: " + missing + "\n";
  EXPECT_EQ(err.str(), line + line + line);
  for (const char* w : {"flies", "well-known", "walking"}) {
    EXPECT_EQ(suffix.guess(w), -1) << w;
    EXPECT_EQ(dash.guess(w), -1) << w;
    EXPECT_EQ(ending.guess(w), -1) << w;
  }
}

TEST(GuessRules, RuleFilesFromDisk) {
  ScratchDir dir;
  auto lex = lexicon(kBaseWords);
  const std::string file = dir.write("suffix.rules", "12_34~y:\n\tsei\r\n20_21:   s\n");
  std::ostringstream err;
  AfixDict guesser(file, lex.get(), true, err);
  EXPECT_EQ(err.str(), "");
  EXPECT_EQ(guesser.guess("flies"), 34);
  EXPECT_EQ(guesser.guess("walks"), 21);
}

TEST(GuessRules, WordsLongerThanAnyBufferAreGuessed) {
  const std::string stem(400, 'k');
  std::string lex_text = stem + "y 12\n";
  auto lex = lexicon(lex_text.c_str());
  std::istringstream rules("12_34~y: sei");
  AfixDict guesser(rules, lex.get(), true);
  EXPECT_EQ(guesser.guess(stem + "ies"), 34);
}

TEST(GuessRules, WrittenRulesReadBackTheSame) {
  auto lex = lexicon(kBaseWords);
  const char* const texts[] = {
      "12_34~y: sei 20_21: s 20_22: gni 40_41~e: gni",
      "1_2: un un 1_2~x: re re",  // repeated rules without text, and counted ones
      "lead 5_6: Un 7_8~Do: un",  // a key before any value; mixed letter case
      "",
  };
  const char* const probes[] = {"flies", "walking", "making", "undo", "unhappy", "redo", "leadx", "x"};
  for (const char* text : texts) {
    for (bool suffix : {true, false}) {
      std::istringstream in(text);
      AfixDict first(in, lex.get(), suffix);
      std::ostringstream written;
      first.write_rules(written);
      std::istringstream again(written.str());
      AfixDict second(again, lex.get(), suffix);
      std::ostringstream rewritten;
      second.write_rules(rewritten);
      EXPECT_EQ(rewritten.str(), written.str()) << text;
      for (const char* p : probes) EXPECT_EQ(second.guess(p), first.guess(p)) << text << " / " << p;
    }
  }
  std::istringstream in("12_34~y: sei 5_6: sei");
  AfixDict one(in, lex.get(), true);
  std::ostringstream out;
  one.write_rules(out);
  EXPECT_EQ(out.str(), "12_34~y: SEI\n5_6: SEI\n");

  std::istringstream ends("lead 10: s 10: s 11: sse");
  EndingGuesser ending(ends);
  std::ostringstream ends_out;
  ending.write_rules(ends_out);
  EXPECT_EQ(ends_out.str(), "-1: LEAD\n10: S\n10: S\n11: SSE\n");
}

}  // namespace
