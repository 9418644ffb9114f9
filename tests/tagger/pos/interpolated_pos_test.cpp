// The interpolated and capital-aware taggers: the interpolation weights of a
// context count, the word models and when they are used, the proper-name
// weighting, and the refusal of models that do not fit together.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "pos_test_support.h"
#include "tagger/pos/interpolated_pos.h"

namespace {

using Strings = std::vector<std::string>;

// Runs the interpolated trigram tagger on tiny hand-written models whose numbers can be worked out
// on paper. The fixture writes six model files and a lexicon into a scratch directory, and build
// loads a chosen set of them into a tagger. The tests then ask for one vector at a time,
// transition, word model or capital weighting, and compare it tag by tag with a blend computed
// from the raw model output. The last two tests cover constructors that must throw and a whole
// sentence going through tag. Each vector is indexed by the order of the tags here, so the models
// must list them in this same order.
const Strings kTags = {"DT", "NN", "NNP", "VB", "."};
// Position of NNP in kTags, the one capital tag SetUp declares; it must move if the list is
// reordered.
constexpr int kNNP = 2;

// Lets a feature list be written inline as string literals, added in the given order. An empty
// pair of braces gives a list without features.
struct Features : IVector {
  Features(std::initializer_list<const char*> names) {
    for (const char* n : names) add(n);
  }
};

class InterpolatedPos : public ::testing::Test {
 protected:
  void SetUp() override {
    // The tag lists live in tagger_settings and not in the fixture, so they are set again before
    // each test builds its tagger.
    pos_test::set_tag_lists({"."}, {"NNP"});
    // The trigram context "1:TAG=NN 2:TAG=DT" was seen 30 times; the known
    // features 1:TAG=VB and 2:TAG=DT together are no node but a temporary
    // one, count 0.
    trigram = dir.write("t.txt", pos_test::me_text(kTags, {{"1:TAG=NN 2:TAG=DT", {1, 2, 3, 4, 5}, 30},
                                                           {"1:TAG=NN", {2, 1, 1, 1, 1}, 40},
                                                           {"2:TAG=DT", {1, 1, 2, 1, 1}, 50},
                                                           {"1:TAG=VB 2:TAG=VB", {1, 1, 1, 2, 1}, 5}}));
    // Observation ratios: X=dog and X=. are known features.
    observation = dir.write("o.txt", pos_test::me_text(kTags, {{"X=dog", {1, 4, 1, 2, 1}}, {"X=.", {1, 1, 1, 1, 6}}}));
    // Counts become shares per context: after NN, VB 3 of 4 gives 0.75 and NN 1 of 4 gives 0.25;
    // after VB the single DT event gives 1.
    bigram = pos_test::direct_model(dir, "bi", kTags, {"1:TAG=NN", "1:TAG=VB"},
                                    {{{"1:TAG=NN"}, "VB", 3}, {{"1:TAG=NN"}, "NN", 1}, {{"1:TAG=VB"}, "DT", 1}});
    // The feature "[b]" is the whole context here, so a feature list must carry it to reach these
    // shares: NN 2/4, DT 1/4, VB 1/4.
    unigram = pos_test::direct_model(dir, "uni", kTags, {"[b]"},
                                     {{{"[b]"}, "NN", 2}, {{"[b]"}, "DT", 1}, {{"[b]"}, "VB", 1}});
    // One event per context makes each vector a single 1 among zeros. X=dr gives NN here but NNP
    // in the capitalised-word model, so a result shows which of the two was used.
    words = pos_test::direct_model(dir, "wrd", kTags, {"X=dog", "X=.", "X=dr"},
                                   {{{"X=dog"}, "VB"}, {{"X=."}, "DT"}, {{"X=dr"}, "NN"}});
    capitals = pos_test::direct_model(dir, "acap", kTags, {"X=dog", "X=dr"}, {{{"X=dog"}, "NNP"}, {{"X=dr"}, "NNP"}});
    lex = pos_test::make_lexsys(dir, "dog 1\n", ". .\ndog NN\ndog VB\nthe DT\n");
  }

  // Loads a tagger while keeping the loaders' progress out of the test output. The tagger is given
  // the fixture's lexical system, which must exist before this is called.
  std::unique_ptr<InterpolatedTrigramPosEnhansedForNNP> build(const TaggerModelFiles& files) {
    testing::internal::CaptureStderr();
    auto t = std::make_unique<InterpolatedTrigramPosEnhansedForNNP>(files, *lex);
    testing::internal::GetCapturedStderr();
    return t;
  }
  // The order is positional: transition, observation, bigram, unigram, words, capitalised words.
  // An empty name in a place means that model is not used.
  TaggerModelFiles all_files() const { return {trigram, observation, bigram, unigram, words, capitals}; }

  // The tagger returns a bare pointer without a length. Copying one float per tag keeps a result
  // comparable after later calls to the tagger.
  static std::vector<float> copy(const float* v) { return std::vector<float>(v, v + kTags.size()); }

  // Declared first and so destroyed last: the lexical system is gone before the directory with its
  // files is removed.
  pos_test::ScratchDir dir;
  std::string trigram, observation, bigram, unigram, words, capitals;
  std::unique_ptr<LexSystem> lex;
};

// The value of lambda_of is the share given to the two direct models together, and the three
// points fit 30 / (30 + count). That share is split 0.8 to the bigram and 0.2 to the unigram
// vector.
TEST_F(InterpolatedPos, TransitionWeightsByContextCount) {
  EXPECT_FLOAT_EQ(InterpolatedTrigramPos::lambda_of(0), 1.0f);
  EXPECT_FLOAT_EQ(InterpolatedTrigramPos::lambda_of(30), 0.5f);
  EXPECT_FLOAT_EQ(InterpolatedTrigramPos::lambda_of(-1), 30.0f / 31);  // an unset count counts as 1

  auto tagger = build(all_files());
  TToken word("dog", " ", false);
  // P2 and P1 as the direct models hold them: (VB 3, NN 1) and (NN 2, DT 1, VB 1).
  const std::vector<float> p2 = {0, 0.25f, 0, 0.75f, 0}, p1 = {0.25f, 0.5f, 0, 0.25f, 0};

  // X=dog is a feature of none of the transition models, so it must leave the mix unchanged.
  const Features seen = {"[b]", "1:TAG=NN", "2:TAG=DT", "X=dog"};
  // context_count takes no argument and reports on the context last passed to probabilities, so
  // this call has to come before the check of the count.
  const std::vector<float> p3 = copy(tagger->transition_model().probabilities(seen));
  ASSERT_EQ(tagger->transition_model().context_count(), 30);
  std::vector<float> mixed = copy(tagger->transition_vector(seen, word));
  for (size_t t = 0; t < kTags.size(); ++t) {
    // At count 30 the direct share is 0.5, split into 0.4 and 0.1. For VB that adds 0.4 * 0.75 +
    // 0.1 * 0.25 = 0.325 to half of the trigram value.
    EXPECT_FLOAT_EQ(mixed[t], 0.5f * p3[t] + 0.4f * p2[t] + 0.1f * p1[t]) << kTags[t];
  }

  // Never seen (count 0): 0.8 of the bigram vector and 0.2 of the unigram one.
  const Features temporary = {"[b]", "1:TAG=VB", "2:TAG=DT"};
  tagger->transition_model().probabilities(temporary);
  ASSERT_EQ(tagger->transition_model().context_count(), 0);
  mixed = copy(tagger->transition_vector(temporary, word));
  const std::vector<float> p2_vb = {1, 0, 0, 0, 0};  // after VB the bigram model saw DT only
  for (size_t t = 0; t < kTags.size(); ++t) {
    // With a direct share of 1 the trigram value drops out: DT gets 0.8 * 1 + 0.2 * 0.25 = 0.85,
    // NN 0.1 and VB 0.05.
    EXPECT_FLOAT_EQ(mixed[t], 0.8f * p2_vb[t] + 0.2f * p1[t]) << kTags[t];
  }
}

TEST_F(InterpolatedPos, WithoutDirectModelsTheTrigramModelAlone) {
  auto tagger = build({trigram, observation, "", "", "", ""});
  TToken word("dog", " ", false);
  // A context seen 30 times, one seen 50 times and one that matches no node: the count must not
  // matter when there is nothing to mix in.
  for (const Features& f : {Features{"[b]", "1:TAG=NN", "2:TAG=DT"}, Features{"[b]", "2:TAG=DT"}, Features{"[b]"}}) {
    const std::vector<float> p3 = copy(tagger->transition_model().probabilities(f));
    const std::vector<float> mixed = copy(tagger->transition_vector(f, word));
    for (size_t t = 0; t < kTags.size(); ++t) EXPECT_FLOAT_EQ(mixed[t], p3[t]);
  }
}

TEST_F(InterpolatedPos, WordModelsAndWhenTheyAreUsed) {
  auto tagger = build(all_files());
  // The word model takes nearly all the weight, but the small remainder of the ratio keeps a tag
  // it never saw above zero. For "dog", VB gets 0.9995 + 0.0005 * ratio and NN just 0.0005 *
  // ratio.
  constexpr float kD = 0.9995f, kR = 1.0f - 0.9995f;
  struct Case {
    const char* text;
    // Given apart from the text because no feature extraction runs here: "Dog" is still looked up
    // as X=dog.
    const char* feature;
    std::function<void(TToken&)> setup;
    std::vector<float> direct;  // empty: the ratio alone
    const char* why;
  };
  auto none = [](TToken&) {};
  // The word model does know X=. and X=dr, so a bare ratio in those rows comes from the kind of
  // token and not from a missing context. Only "cat" tests the missing context.
  const Case cases[] = {
      {"dog", "X=dog", none, {0, 0, 0, 1, 0}, "an ordinary word: the word model"},
      {".", "X=.", none, {}, "a period never uses the word models"},
      {"Dog", "X=dog", [](TToken& t) { t.set_ambiguous_capital(); }, {0, 0, 1, 0, 0},
       "an ambiguous capital: the capitalised-word model"},
      {"Dr", "X=dr", [](TToken& t) { t.set_abbrev_state(AbbrevState::End); }, {}, "the end of an abbreviation"},
      {"Dr", "X=dr", [](TToken& t) { t.set_abbrev_state(AbbrevState::Inner); }, {}, "inside an abbreviation"},
      {"Dr", "X=dr",
       [](TToken& t) {
         // An abbreviation state alone switches the word model off; together with an ambiguous
         // capital the capitalised-word model still applies.
         t.set_abbrev_state(AbbrevState::End);
         t.set_ambiguous_capital();
       },
       {0, 0, 1, 0, 0}, "an abbreviation that is an ambiguous capital"},
      {"cat", "X=cat", none, {}, "a context the word model does not know"},
  };
  for (const Case& c : cases) {
    TToken token(c.text, " ", false);
    c.setup(token);
    const Features f = {"[b]", c.feature};
    const std::vector<float> r = copy(tagger->observation_model().probability_ratios(f));
    const std::vector<float> got = copy(tagger->model_observation_vector(f, token));
    for (size_t t = 0; t < kTags.size(); ++t) {
      const float expected = c.direct.empty() ? r[t] : c.direct[t] * kD + r[t] * kR;
      EXPECT_FLOAT_EQ(got[t], expected) << c.why << ", " << kTags[t];
    }
  }

  // An unknown all-capitals word in text with case information: the first
  // capital tag only; known, or in a capitals context, it is an ordinary word.
  TToken ibm("IBM", " ", false);
  // "[b]" is known to neither the observation model nor the word models, so the single 1 at NNP
  // comes from the spelling of the token.
  EXPECT_EQ(copy(tagger->model_observation_vector(Features{"[b]"}, ibm)), (std::vector<float>{0, 0, 1, 0, 0}));
  ibm.set_known();
  // Checks only that the shortcut is off, not which values replace it.
  EXPECT_NE(copy(tagger->model_observation_vector(Features{"[b]"}, ibm)), (std::vector<float>{0, 0, 1, 0, 0}));
  // A fresh token, since the first one is already marked as known and would not show the effect of
  // the capitals context.
  TToken headline("IBM", " ", false);
  headline.set_bits(token_flags::kCapitalsContext);
  EXPECT_NE(copy(tagger->model_observation_vector(Features{"[b]"}, headline)), (std::vector<float>{0, 0, 1, 0, 0}));
}

TEST_F(InterpolatedPos, ProperNameDecisionsWeightTheCapitalTags) {
  // No word models, so that the observation weight at the end of this test is the plain ratio
  // times the capital weight.
  auto tagger = build({trigram, observation, "", "", "", ""});
  // These sum to 1.5, and the expected results are plain products: the weighting does not
  // normalise.
  const std::vector<float> v = {0.2f, 0.4f, 0.1f, 0.3f, 0.5f};
  struct Case {
    CapsDecision decision;
    uint32_t evidence;
    bool ambiguous;
    // Factor for the capital tags; the other tags get 1 minus it. For a proper name NNP becomes
    // 0.1 * 0.999 = 0.0999 and NN 0.4 * 0.001 = 0.0004. At 0.5 everything is halved, so the
    // ranking of the tags stays as it was.
    float capital_weight;  // 0: unchanged
    const char* why;
  };
  const Case cases[] = {
      {CapsDecision::ProperName, evidence::kSS, true, 0.999f, "a proper name"},
      {CapsDecision::OrdinaryWord, evidence::kSS, true, 1.0f - 0.999f, "an ordinary word"},
      {CapsDecision::ProperName, evidence::kAC, true, 0.5f, "on the ambiguity class only"},
      {CapsDecision::OrdinaryWord, evidence::kAC, true, 0.5f, "on the ambiguity class only"},
      {CapsDecision::ProperName, 0, true, 0, "no evidence"},
      {CapsDecision::ProperName, evidence::kSS, false, 0, "not an ambiguous capital: no decision value"},
  };
  for (const Case& c : cases) {
    TToken token("Smith", " ", false);
    token.set_caps_decision(c.decision);
    token.set_evidence(c.evidence);
    if (c.ambiguous) token.set_ambiguous_capital();
    const std::vector<float> got = copy(tagger->adjust_capitals(Features{}, token, v.data()));
    for (size_t t = 0; t < kTags.size(); ++t) {
      const float w = c.capital_weight == 0 ? 1.0f : (t == kNNP ? c.capital_weight : 1.0f - c.capital_weight);
      EXPECT_FLOAT_EQ(got[t], v[t] * w) << c.why << ", " << kTags[t];
    }
  }

  // Without any weight on the capital tags they get a floor first:
  // floor_value / 100 = (0.1 / 20) / 100 for one zero.
  const std::vector<float> no_capital = {0.2f, 0.4f, 0.0f, 0.1f, 0.5f};
  // No decision or evidence is set, so the floor is the only change: NNP rises from 0 to 0.00005
  // and NN keeps its 0.4.
  TToken undecided("Smith", " ", false);
  undecided.set_ambiguous_capital();
  const std::vector<float> got = copy(tagger->adjust_capitals(Features{}, undecided, no_capital.data()));
  EXPECT_FLOAT_EQ(got[kNNP], 0.1f / 20 / 100);
  EXPECT_FLOAT_EQ(got[1], 0.4f);

  // Through the observation weight of an ambiguous capital.
  TToken name("Smith", " ", false);
  name.set_ambiguous_capital();
  name.set_caps_decision(CapsDecision::ProperName);
  name.set_evidence(evidence::kSL);
  // The ratio follows from the features and not from the text "Smith", so a known feature gives
  // values that differ between tags.
  const Features f = {"[b]", "X=dog"};
  const std::vector<float> r = copy(tagger->observation_model().probability_ratios(f));
  const std::vector<float> o = copy(tagger->observation_vector(f, name));
  EXPECT_FLOAT_EQ(o[kNNP], r[kNNP] * 0.999f);
  EXPECT_FLOAT_EQ(o[1], r[1] * (1.0f - 0.999f));
}

TEST_F(InterpolatedPos, ModelsThatDoNotFitAreRefused) {
  // The same five tags with NNP and VB swapped. Vectors are combined by position, so a different
  // order is refused just like a different set.
  const std::string other_keys =
      dir.write("other.txt", pos_test::me_text({"DT", "NN", "VB", "NNP", "."}, {{"a", {1, 1, 1, 1, 1}}}));
  const std::string fewer_keys = dir.write("fewer.txt", pos_test::me_text({"DT", "NN"}, {{"a", {1, 1}}}));
  // The node has features but no weights; the expected message names it by its number, 0.
  const std::string broken = dir.write("broken.txt", "KEYS= \"DT NN\"\nZ= \"1 1\"\nNode 0 F= \"a\"\n");
  const std::string empty = dir.write("empty.txt", "");
  const std::string other_direct = pos_test::direct_model(dir, "otherdm", {"DT", "NN"}, {"[b]"}, {{{"[b]"}, "NN"}});
  // The explicit length keeps the zero bytes, which would otherwise end the string. The file
  // begins with the cookie and stops soon after, so it is reported as damaged and not as something
  // other than a direct model.
  const std::string damaged = dir.write("damaged.dm", std::string("DIRECT_MODEL_COOKIE\0\x05\0\0\0", 24));
  // Only a path: nothing is ever written there.
  const std::string missing = dir.file("missing.txt");
  struct Case {
    TaggerModelFiles files;
    // Must not be empty, because its last character selects an exact or a prefix comparison.
    std::string thrown;  // a text that does not end with a line feed: how the text begins
    std::string err;     // what the error stream receives besides the loaders' progress
  };
  // The unfit direct model moves through the last four places, bigram, unigram, words and
  // capitalised words, so each of them is shown to be checked.
  const Case cases[] = {
      {{trigram, other_keys, "", "", "", ""},
       "The models " + trigram + " and " + other_keys + " do not have the same tags\n",
       "Incompatible t and O models\n"},
      {{trigram, fewer_keys, "", "", "", ""},
       "The models " + trigram + " and " + fewer_keys + " do not have the same tags\n",
       "Incompatible t and O models\n"},
      {{missing, observation, "", "", "", ""}, "Can't open transition model " + missing + "\n", ""},
      {{trigram, "", "", "", "", ""}, "No observation model file given\n", ""},
      {{bigram, observation, "", "", "", ""},
       bigram + " is a direct model, not a maximum-entropy transition model\n", ""},
      {{trigram, broken, "", "", "", ""},
       "Broken maximum-entropy model " + broken + ": MEmodel: Can't initialize 0\n", ""},
      {{empty, observation, "", "", "", ""}, "Broken maximum-entropy model " + empty + ": ", ""},
      {{trigram, observation, observation, "", "", ""},
       observation + " is missing or not a compiled direct model\n", "Could not open << t_model_fn\n"},
      {{trigram, observation, "", "", missing, ""},
       missing + " is missing or not a compiled direct model\n", "Could not open << t_model_fn\n"},
      {{trigram, observation, "", other_direct, "", ""},
       "The direct model " + other_direct + " does not have the tags of the transition model " + trigram + "\n", ""},
      {{trigram, observation, "", "", "", damaged}, "Compiled model " + damaged + " is damaged\n", ""},
  };
  for (const Case& c : cases) {
    // Does not go through build, which discards the error text that is compared below.
    testing::internal::CaptureStderr();
    // Stays in place if the constructor succeeds, and then fails the comparison with a readable
    // text.
    std::string thrown = "(nothing thrown)";
    try {
      InterpolatedTrigramPosEnhansedForNNP tagger(c.files, *lex);
    } catch (const char* message) {
      // The constructor reports failure by throwing a C string; it is copied here so that it can
      // be compared after the handler.
      thrown = message;
    }
    const std::string err = testing::internal::GetCapturedStderr();
    if (c.thrown.back() == '\n') {
      EXPECT_EQ(thrown, c.thrown);
    } else {
      EXPECT_EQ(thrown.substr(0, c.thrown.size()), c.thrown) << thrown;
    }
    if (!c.err.empty()) {
      // A substring search, because the loaders write their progress to the same stream.
      EXPECT_NE(err.find(c.err), std::string::npos) << err;
    }
  }
}

TEST_F(InterpolatedPos, TagsWithEveryModelInPlace) {
  auto tagger = build(all_files());
  // Strategies are shared settings that need the lexical system, so they are chosen before tagging
  // and cleared at the end of the test for the tests that follow.
  pos_test::choose_strategies(*lex, false);
  TokenList list;
  pos_test::fill(list, {"The", "dog", "."});
  tagger->tag(list);
  // The lexicon allows both NN and VB for "dog", so it only has to receive some tag. "The" and "."
  // have one lexicon tag each and are checked exactly.
  for (const TToken& t : list) EXPECT_NE(t.tag(), nullptr) << t.text();
  EXPECT_STREQ(list.front().tag(), "DT");
  EXPECT_STREQ(list.back().tag(), ".");
  tagger_settings::clear_strategies();
}

}  // namespace
