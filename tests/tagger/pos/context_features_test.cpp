// The context features of a tagging position: every string is a key of the
// model files, so whole feature lists are checked against a table of token
// sequences; then the building blocks (recasing, the ambiguity class and the
// strategy that answers it, the history features).
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "pos_test_support.h"
#include "tagger/pos/tagger_settings.h"
#include "tagger/pos/tagging_context.h"

namespace {

using pos_test::at;
using pos_test::fill;
using pos_test::texts;

using Strings = std::vector<std::string>;

// Gives each test a small lexicon with fixed class numbers, four guessing strategies and the
// terminal tags. The AC values expected below come from these: "dog" gives AC=3, and an unknown
// word without a capitalisation decision gets 21 from the AmbCap strategy.
class ContextFeatures : public ::testing::Test {
 protected:
  void SetUp() override {
    lex = pos_test::make_lexsys(dir,
                                "the 2\ndog 3\nhas 4\n. 1\nand 5\nmayor 6\nresigns 7\n$CD$ 8\n$ALPH_NUM$ 9\n"
                                "smith 10\nblue 12\n",
                                "");
    pos_test::choose_strategies(*lex, true);
    // The first list names the tags that end a sentence. HistoryFeatures depends on "." and "!"
    // being in it.
    pos_test::set_tag_lists({".", "!"}, {"NNP", "NNPS"});
  }
  // The strategies are kept in shared settings and not in the fixture, so they are cleared after
  // each test, while the lexicon they were chosen with still exists.
  void TearDown() override { tagger_settings::clear_strategies(); }

  // The lexicon's words are known, as the pipeline would mark them.
  void mark_known(TokenList& list) {
    for (TToken& t : list) {
      // A class of -1 means the lexicon has no such word. The lookup ignores case, so "The" is
      // marked as well and shows K=Y.
      if (lex->lookup_class(t.text()) != -1) t.set_known();
    }
  }

  // With left_dummy, a missing left neighbour is replaced by a period, seen as 1:X=. with 1:AC=1.
  // Without it the list gets the single feature 1:X=NULL.
  Strings observation(TokenList& list, int position, bool left_dummy = true) {
    FeatureList f;
    observation_features(at(list, position), list.end(), *lex, f, left_dummy);
    return texts(f);
  }

  // Declared before lex, so it is destroyed after it and the directory outlasts the lexicon made
  // in it.
  pos_test::ScratchDir dir;
  std::unique_ptr<LexSystem> lex;
};

TEST_F(ContextFeatures, WholeListsForTokensAndContexts) {
  // In the expected strings a bare name describes the token itself, the ending ":1" its right
  // neighbour and the prefix "1:" its left one. For "dog" in "The dog has left" that gives AC=3,
  // AC=4:1 and 1:AC=2.
  struct Case {
    const char* what;
    Strings words;
    std::function<void(TokenList&)> setup;
    int position;
    bool left_dummy;
    // Compared as a whole, so the order of the features counts as much as their texts.
    Strings expected;
  };
  auto nothing = [](TokenList&) {};
  const Case cases[] = {
      {"a known word between known words",
       {"The", "dog", "has", "left"}, nothing, 1, true,
       {"[b]", "A=N", "T=w", "S=N", "K=Y", "X=dog", "H=N", "AC=3",
        "A=N:1", "T=w:1", "S=N:1", "K=Y:1", "X=has:1", "H=N:1", "AC=4:1",
        "1:A=N", "1:T=W", "1:K=Y", "1:X=the", "1:H=N", "1:AC=2"}},
      {"the current token Has (known, no decisions)",
       {"Has", "left"}, nothing, 0, true,
       {"[b]", "A=N", "T=W", "S=N", "K=Y", "X=has", "H=N", "AC=4",
        "A=N:1", "T=w:1", "S=N:1", "K=N:1", "X=left:1", "H=N:1", "AC=21:1",
        "1:A=N", "1:T=P", "1:K=Y", "1:X=.", "1:H=N", "1:AC=1"}},
      {"the last token: X=NULL:1 only; a form of have before it: 1:V=BHD",
       {"dog", "has", "left"}, nothing, 2, true,
       {"[b]", "A=N", "T=w", "S=N", "K=N", "X=left", "H=N", "AC=21",
        "X=NULL:1",
        "1:A=N", "1:T=w", "1:K=Y", "1:X=has", "1:H=N", "1:V=BHD", "1:AC=4"}},
      {"no left neighbour without the dummy",
       {"dog"}, nothing, 0, false,
       {"[b]", "A=N", "T=w", "S=N", "K=Y", "X=dog", "H=N", "AC=3", "X=NULL:1", "1:X=NULL"}},
      {"decisions: start, capitalisation, period and evidence values",
       {"Smith", "."},
       [](TokenList& l) {
         // These settings turn S=N into S=Y and add C=W and L=SS, features that are absent for an
         // undecided token. The period type on the following token shows up as C=.:1.
         TToken& s = l.front();
         s.set_ambiguous_capital();
         s.set_caps_decision(CapsDecision::ProperName);
         s.set_evidence(evidence::kSS);
         l.back().set_period_type(PeriodType::FullStop);
       },
       0, true,
       {"[b]", "A=N", "T=W", "S=Y", "C=W", "L=SS", "K=Y", "X=smith", "H=N", "AC=10",
        "A=N:1", "T=P:1", "S=N:1", "C=.:1", "K=Y:1", "X=.:1", "H=N:1", "AC=1:1",
        "1:A=N", "1:T=P", "1:K=Y", "1:X=.", "1:H=N", "1:AC=1"}},
      {"an abbreviation with a dash: T from the letter after the last dash, H=N",
       {"Ala.-ga.", "u.s.-Led"},
       [](TokenList& l) {
         // In "Ala.-ga." the letter after the last dash is "g", hence T=w; in "u.s.-Led" it is
         // "L", hence T=W. The abbreviation state also turns off the hyphen feature that
         // "blue-ish" gets as H=-.
         l.front().set_abbrev_state(AbbrevState::End);
         l.back().set_abbrev_state(AbbrevState::End);
       },
       0, true,
       {"[b]", "A=A", "T=w", "S=N", "K=N", "X=ala.-ga.", "H=N", "AC=21",
        "A=A:1", "T=W:1", "S=N:1", "K=N:1", "X=u.s.-led:1", "H=N:1", "AC=21:1",
        "1:A=N", "1:T=P", "1:K=Y", "1:X=.", "1:H=N", "1:AC=1"}},
      {"a headline: Mayor after the dummy period, resigns as an ordinary known word",
       {"MAYOR", "RESIGNS"},
       [](TokenList& l) {
         // Capitals carry no information in such a context, so the features describe recased
         // forms. The first word follows the dummy period and keeps a capital (T=W), while the
         // known second word is lowered (T=w).
         for (TToken& t : l) t.set_bits(token_flags::kCapitalsContext);
       },
       0, true,
       {"[b]", "A=N", "T=W", "S=Y", "K=Y", "X=mayor", "H=N", "AC=6",
        "A=N:1", "T=w:1", "S=N:1", "K=Y:1", "X=resigns:1", "H=N:1", "AC=7:1",
        "1:A=N", "1:T=P", "1:K=Y", "1:X=.", "1:H=N", "1:AC=1"}},
      {"& is looked at as and, but X keeps its own text",
       {"cats", "&", "dogs"}, nothing, 1, true,
       {"[b]", "A=N", "T=w", "S=N", "K=N", "X=&", "H=N", "AC=5",
        "A=N:1", "T=w:1", "S=N:1", "K=N:1", "X=dogs:1", "H=N:1", "AC=21:1",
        "1:A=N", "1:T=w", "1:K=N", "1:X=cats", "1:H=N", "1:AC=21"}},
      {"skip-marked neighbours are stepped over; pp is physical",
       {"the", "\"", "dog", "\"", "has"},
       [](TokenList& l) {
         // With both quotation marks skipped, the neighbours of "dog" are "the" and "has", so the
         // features equal those of the same words without quotes.
         set_skip_mark(*at(l, 1));
         set_skip_mark(*at(l, 3));
       },
       2, true,
       {"[b]", "A=N", "T=w", "S=N", "K=Y", "X=dog", "H=N", "AC=3",
        "A=N:1", "T=w:1", "S=N:1", "K=Y:1", "X=has:1", "H=N:1", "AC=4:1",
        "1:A=N", "1:T=w", "1:K=Y", "1:X=the", "1:H=N", "1:AC=2"}},
      {"a line feed in the text: no X and no H",
       {"a\nb", "dog"}, nothing, 0, true,
       {"[b]", "A=N", "T=M", "S=N", "K=N", "AC=21",
        "A=N:1", "T=w:1", "S=N:1", "K=Y:1", "X=dog:1", "H=N:1", "AC=3:1",
        "1:A=N", "1:T=P", "1:K=Y", "1:X=.", "1:H=N", "1:AC=1"}},
      {"a hyphenated word: H=-",
       {"blue-ish"}, nothing, 0, true,
       {"[b]", "A=N", "T=w", "S=N", "K=N", "X=blue-ish", "H=-", "AC=21", "X=NULL:1",
        "1:A=N", "1:T=P", "1:K=Y", "1:X=.", "1:H=N", "1:AC=1"}},
  };
  for (const Case& c : cases) {
    TokenList list;
    fill(list, c.words);
    mark_known(list);
    // Runs after the known words are marked, so a case can adjust tokens that already look as they
    // would in the pipeline.
    c.setup(list);
    EXPECT_EQ(observation(list, c.position, c.left_dummy), c.expected) << c.what;
  }
}

// The arguments are the token, its left neighbour and its right neighbour, with null for a missing
// one. An empty result means that the token can be used as it stands.
TEST_F(ContextFeatures, RecasedTokens) {
  TokenList list;
  fill(list, {"MAYOR", "RESIGNS", "TODAY"});
  for (TToken& t : list) t.set_bits(token_flags::kNoLowerContext);
  TToken& mayor = *at(list, 0);
  TToken& resigns = *at(list, 1);
  TToken& today = *at(list, 2);
  // Only this token is marked as known, so "RESIGNS" and "TODAY" show the two outcomes for
  // otherwise equal flags.
  resigns.set_known();

  // Not known, after a token: capital initial, ambiguous capital.
  auto r = recased_token(&today, &resigns, nullptr);
  ASSERT_TRUE(r);
  EXPECT_STREQ(r->text(), "Today");
  EXPECT_TRUE(r->is_ambiguous_capital());
  EXPECT_FALSE(r->is_known());

  // Known: lower case, unless after "." or at the start.
  r = recased_token(&resigns, &mayor, &today);
  ASSERT_TRUE(r);
  EXPECT_STREQ(r->text(), "resigns");
  EXPECT_FALSE(r->is_ambiguous_capital());
  EXPECT_TRUE(r->is_known());
  // The same known token gets a capital once it has no left neighbour, as a word at the start
  // would.
  r = recased_token(&resigns, nullptr, &today);
  EXPECT_STREQ(r->text(), "Resigns");

  // The splitter's decision wins over the known-word bit.
  resigns.set_caps_decision(CapsDecision::ProperName);
  r = recased_token(&resigns, &mayor, &today);
  EXPECT_STREQ(r->text(), "Resigns");
  EXPECT_FALSE(r->is_ambiguous_capital());  // a proper name is not ambiguous
  today.set_caps_decision(CapsDecision::OrdinaryWord);
  // The decision works in the other direction too: TODAY is not known, yet as an ordinary word it
  // is lowered completely.
  EXPECT_STREQ(recased_token(&today, &resigns, nullptr)->text(), "today");

  // Nothing to recase: a neighbour with case information, a lower-case word.
  TokenList plain;
  fill(plain, {"MAYOR", "resigns", "&"});
  at(plain, 0)->set_bits(token_flags::kCapitalsContext);
  // The capitals flag alone is not enough. The lower-case neighbour "resigns" shows that case does
  // carry information here, so MAYOR stays as it is.
  EXPECT_FALSE(recased_token(&*at(plain, 0), nullptr, &*at(plain, 1)));
  EXPECT_FALSE(recased_token(&*at(plain, 1), &*at(plain, 0), nullptr));
  EXPECT_FALSE(recased_token(nullptr, nullptr, nullptr));
  // The sign is replaced by the word even without a capitals flag. In the feature lists this is
  // why "&" has AC=5, the class of "and".
  EXPECT_STREQ(recased_token(&*at(plain, 2), nullptr, nullptr)->text(), "and");
}

TEST_F(ContextFeatures, AmbiguityClassStrategies) {
  // The same tokens are asked twice, first with all four strategies and then with Default alone.
  // The lexicon, number and alphanumeric answers agree in both columns, since no strategy is
  // consulted for them; the guessed classes all fall back to 11.
  struct Case {
    const char* text;
    CapsDecision decision;
    int with_all_four;
    int default_only;
  };
  const Case cases[] = {
      {"dog", CapsDecision::None, 3, 3},             // the lexicon first
      {"DOG", CapsDecision::None, 3, 3},             // ignoring case
      {"1,000", CapsDecision::None, 8, 8},           // numbers: $CD$
      {"4x4", CapsDecision::None, 9, 9},             // alphanumeric: $ALPH_NUM$
      {"blick", CapsDecision::None, 21, 11},         // undecided: AmbCap
      {"Blick", CapsDecision::Third, 21, 11},
      {"Blick", CapsDecision::ProperName, 22, 11},   // proper name: Cap
      {"blue-ish", CapsDecision::OrdinaryWord, 23, 11},  // lower-case with a dash: Dash
      {"Blue-Ish", CapsDecision::OrdinaryWord, 11, 11},  // capitalised: Default
      {"blick", CapsDecision::OrdinaryWord, 11, 11},
  };
  // Round 0 sets all four strategies and round 1 only Default. The number is repeated in the
  // failure message to tell which column was compared.
  for (int round = 0; round < 2; ++round) {
    pos_test::choose_strategies(*lex, round == 0);
    for (const Case& c : cases) {
      TToken t(c.text, " ", false);
      if (c.decision == CapsDecision::Third) {
        t.set_flags(t.flags() | token_flags::kCapsThird);  // a write of the group cannot store 3
      } else if (c.decision != CapsDecision::None) {
        t.set_caps_decision(c.decision);
      }
      EXPECT_EQ(ambiguity_class_number(*lex, t), round == 0 ? c.with_all_four : c.default_only)
          << c.text << " round " << round;
    }
  }
}

TEST_F(ContextFeatures, StrategyChoiceMessages) {
  std::ostringstream ignored;
  // Leaves out AmbCap and Dash and names Default twice. Missing optional strategies give warnings
  // but the selection succeeds, and the second Default with class 3 replaces the one with class 2.
  std::vector<GuessStrategy> list =
      read_strategies(std::vector<StrategyDecl>{{"Cap", "1", "x"}, {"Default", "2", "x"}, {"Default", "3", "x"}},
                      *lex, ignored);
  std::ostringstream err;
  ASSERT_TRUE(tagger_settings::select_strategies(list, err));
  EXPECT_EQ(err.str(), "Warning: AmbCap guessing is not set\nWarning: Dash guessing is not set\n");
  EXPECT_EQ(tagger_settings::strategies().fallback->default_class(), 3);  // the later one of a name

  list = read_strategies(std::vector<StrategyDecl>{{"AmbCap", "1", "x"}}, *lex, ignored);
  std::ostringstream missing;
  // Default is the one strategy that must be present, because the others fall back on it. Without
  // it the selection reports failure.
  EXPECT_FALSE(tagger_settings::select_strategies(list, missing));
  EXPECT_EQ(missing.str(), "Default guessing is not set\n");
  // The word is not in the lexicon, so its class has to come from a strategy. The Default chosen
  // earlier in this test must no longer answer after the failed selection.
  TToken t("blick", " ", false);
  try {
    ambiguity_class_number(*lex, t);
    ADD_FAILURE() << "no Default strategy: the class cannot be answered";
  } catch (const char* message) {
    // The error is thrown as a plain C string, so the handler must catch const char*; a handler
    // for std::exception would not see it.
    EXPECT_STREQ(message, "Default guessing is not set\n");
  }
}

TEST_F(ContextFeatures, HistoryFeatures) {
  TokenList list;
  fill(list, {"the", "dog", "barks"});
  // The position decides which tags count: at position 1 the earlier tag is ignored even though
  // "NN" is passed, and at position 0 both are. A null tag gives the same NULL feature as a
  // missing token.
  struct Case {
    const char* previous;
    const char* earlier;
    int position;
    Strings expected;
  };
  const Case cases[] = {
      {"DT", "NN", 2, {"1:TAG=DT", "2:TAG=NN"}},
      {"DT", nullptr, 2, {"1:TAG=DT", "2:TAG=NULL"}},
      {nullptr, "NN", 2, {"1:TAG=NULL", "2:TAG=NN"}},
      {"DT", "NN", 1, {"1:TAG=DT", "2:TAG=NULL"}},   // no token two places back
      {"DT", "NN", 0, {"1:TAG=NULL", "2:TAG=NULL"}}, // the first token
  };
  for (const Case& c : cases) {
    FeatureList f;
    // Stands for the features that are already there. It must keep its place in front when the
    // history is added and remain when the history is taken off.
    f.add_text("[b]");
    transition_features(c.previous, c.earlier, at(list, c.position), list.end(), f);
    Strings expected = {"[b]"};
    expected.insert(expected.end(), c.expected.begin(), c.expected.end());
    EXPECT_EQ(texts(f), expected) << c.position;
    // The tagger takes them off again for the next pair.
    f.pop_back();
    f.pop_back();
    EXPECT_EQ(texts(f), Strings{"[b]"});
  }

  // Clearing depends on the position of the terminal tag. A sentence end just before the token
  // cuts off both tags, while one a step further back removes only the earlier tag, so "NN" after
  // "!" is kept.
  struct History {
    const char* previous;
    const char* earlier;
    const char* previous_after;
    const char* earlier_after;
  };
  const History histories[] = {
      {".", "NN", nullptr, nullptr},  // a terminal previous tag clears both
      {"NN", "!", "NN", nullptr},     // a terminal earlier tag clears that one
      {"NN", "DT", "NN", "DT"},
      {nullptr, ".", nullptr, nullptr},
  };
  for (const History& h : histories) {
    // The function changes the pointers it is given, so it works on copies and the table row stays
    // intact.
    const char* p = h.previous;
    const char* e = h.earlier;
    clear_terminal_history(p, e);
    EXPECT_STREQ(p ? p : "none", h.previous_after ? h.previous_after : "none");
    EXPECT_STREQ(e ? e : "none", h.earlier_after ? h.earlier_after : "none");
  }
}

TEST(FeatureListTest, ViewFollowsAddsAndRemovals) {
  FeatureList f;
  for (int i = 0; i < 100; ++i) {  // long enough to grow the buffers several times
    f.add("1:", "X", "word" + std::to_string(i), ":1");
    // The view is fetched after each addition and must be complete at once. Looking at element 0
    // again each time catches pointers that still lead to the old buffer after the texts have been
    // moved to a larger one.
    const Vector<char*>& v = f.vector();
    ASSERT_EQ(v.size(), i + 1);
    EXPECT_STREQ(v.get(0, nullptr), "1:X=word0:1");
    EXPECT_STREQ(v.get(i, nullptr), ("1:X=word" + std::to_string(i) + ":1").c_str());
  }
  f.pop_back();
  f.add_text("[b]");
  // A negative index counts from the end, so -1 is the text just added. The size is back at 100
  // after one removal and one addition.
  EXPECT_STREQ(f.vector().get(-1, nullptr), "[b]");
  EXPECT_EQ(f.vector().size(), 100);
  f.clear();
  EXPECT_EQ(f.vector().size(), 0);
}

}  // namespace
