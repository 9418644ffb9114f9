// The trigram search over small hand-made models whose best tag sequences
// are worked out by hand in the comments.
//
// Tag set (key order):  .  A  *  ``  ''  (  )  +  DT  NN  NNP  VB  VBZ  Y  X
// Terminal tags "." and "*"; capital tag NNP.  The observation model has one
// node, on a feature that no context has, with the same weight for every
// tag, so all observation ratios are equal and the lexicon's candidate tags
// and the transitions decide.  Transitions depend on the previous tag only
// (every node has the single feature 1:TAG=t; other contexts are uniform):
//
//   after    NN    VB    VBZ   NNP   .     Y     X     DT    (sum)
//   NULL     12    6     -     -     2     1     1     -     22
//   NN       2     -     2     -     2     -     -     14    20
//   VB       16    -     2     -     2     -     -     -     20
//   VBZ      -     -     -     -     2     -     -     18    20
//   A        10    5     -     1     2     -     -     2     20
//   Y        -     -     -     -     1     9     1     -     11
//   X        -     -     -     -     1     1     9     -     11
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "pos_test_support.h"
#include "tagger/pos/trigram_pos.h"

namespace {

using pos_test::at;
using pos_test::fill;
using pos_test::tags;
using Strings = std::vector<std::string>;

const Strings kTags = {".", "A", "*", "``", "''", "(", ")", "+", "DT", "NN", "NNP", "VB", "VBZ", "Y", "X"};

std::vector<double> weights(std::initializer_list<std::pair<const char*, double>> w) {
  std::vector<double> v(kTags.size(), 0.0);
  for (const auto& [tag, value] : w) {
    for (size_t k = 0; k < kTags.size(); ++k) {
      if (kTags[k] == tag) v[k] = value;
    }
  }
  return v;
}

class TrigramSearch : public ::testing::Test {
 protected:
  void SetUp() override {
    pos_test::set_tag_lists({".", "*"}, {"NNP"});
    transition_file = dir.write(
        "t.txt", pos_test::me_text(kTags, {
                                              {"1:TAG=NULL", weights({{"NN", 12}, {"VB", 6}, {".", 2}, {"Y", 1}, {"X", 1}})},
                                              {"1:TAG=NN", weights({{"NN", 2}, {"VBZ", 2}, {".", 2}, {"DT", 14}})},
                                              {"1:TAG=VB", weights({{"NN", 16}, {"VBZ", 2}, {".", 2}})},
                                              {"1:TAG=VBZ", weights({{".", 2}, {"DT", 18}})},
                                              {"1:TAG=A", weights({{"NN", 10}, {"VB", 5}, {"NNP", 1}, {".", 2}, {"DT", 2}})},
                                              {"1:TAG=Y", weights({{".", 1}, {"Y", 9}, {"X", 1}})},
                                              {"1:TAG=X", weights({{".", 1}, {"Y", 1}, {"X", 9}})},
                                          }));
    observation_file =
        dir.write("o.txt", pos_test::me_text(kTags, {{"never=seen", std::vector<double>(kTags.size(), 1.0)}}));
    lex = pos_test::make_lexsys(dir, "time 1\nflies 2\n. 3\n",
                                ". .\n. A\n. *\n( (\ntime NN\ntime VB\nflies NN\nflies VBZ\n"
                                "blick Y\nblick X\nblork Y\nblork X\nblock X\nzorp QQ\n");
    pos_test::choose_strategies(*lex, false);
  }
  void TearDown() override { tagger_settings::clear_strategies(); }

  std::unique_ptr<TrigramPos> tagger() {
    testing::internal::CaptureStderr();  // the model loaders report their progress
    auto t = std::make_unique<TrigramPos>(transition_file.c_str(), observation_file.c_str(), *lex);
    testing::internal::GetCapturedStderr();
    return t;
  }

  Strings tag_words(const Strings& words, const std::function<void(TokenList&)>& setup = nullptr) {
    TokenList list;
    fill(list, words);
    if (setup) setup(list);
    tagger()->tag(list);
    EXPECT_EQ(list.size(), words.size()) << "the dummy tokens are removed again";
    return tags(list);
  }

  pos_test::ScratchDir dir;
  std::string transition_file, observation_file;
  std::unique_ptr<LexSystem> lex;
};

TEST_F(TrigramSearch, BestSequenceIsNotTheGreedyOne) {
  // After the front "." (terminal, so the history reads NULL):
  //   NN NN  .6  x .1 x .1 = .0055     VB NN   .27 x .8 x .1 = .0218
  //   NN VBZ .55 x .1 x .1 = .0055     VB VBZ  .27 x .1 x .1 = .0027
  // The greedy choice NN for "time" loses.
  EXPECT_EQ(tag_words({"time", "flies"}), (Strings{"VB", "NN"}));
}

TEST_F(TrigramSearch, OneWordKeepsOnlyItsTag) {
  // Both dummies take part; the word alone: NN .55 over VB .27.
  EXPECT_EQ(tag_words({"time"}), (Strings{"NN"}));
}

TEST_F(TrigramSearch, QuotesAndBracketsTakeNoPosition) {
  // The quotes get their tags beforehand; "time" still follows the
  // front dummy, so the words are tagged as without them.
  EXPECT_EQ(tag_words({"\"", "time", "flies", ".", "''"}), (Strings{"``", "VB", "NN", ".", "''"}));
  // "(" is searched (its only tag is "("); after it every tag is equally
  // likely, and VB NN (1/15 x .8) still beats NN NN and NN VBZ (1/15 x .1).
  // The closing bracket after "." is fixed.
  EXPECT_EQ(tag_words({"(", "time", "flies", ".", ")"}), (Strings{"(", "VB", "NN", ".", ")"}));
  // Inner parts of a multi-token abbreviation get "+".
  EXPECT_EQ(tag_words({"time", "flies"}, [](TokenList& l) { l.front().set_abbrev_state(AbbrevState::Inner); }),
            (Strings{"+", "NN"}));
}

TEST_F(TrigramSearch, PreassignedTagsKeepTheirWeight) {
  // flies is VBZ: then NN VBZ (.55 x .1) beats VB VBZ (.27 x .1).
  EXPECT_EQ(tag_words({"time", "flies"}, [](TokenList& l) { l.back().set_tag("VBZ"); }), (Strings{"NN", "VBZ"}));
  // A tag outside the tag set is no preassignment.
  EXPECT_EQ(tag_words({"time", "flies"}, [](TokenList& l) { l.back().set_tag("QQ"); }), (Strings{"VB", "NN"}));
}

TEST_F(TrigramSearch, AfterAnAbbreviationPeriodOnlyCapitalTags) {
  // After "A" the transitions favour NN (10) over NNP (1), but a capitalised
  // word may take capital tags only.  After a full stop NNP has no weight.
  auto period = [](const char* tag) {
    return [tag](TokenList& l) { at(l, 1)->set_tag(tag); };
  };
  EXPECT_EQ(tag_words({"time", ".", "Time"}, period("A"))[2], "NNP");
  EXPECT_EQ(tag_words({"time", ".", "Time"}, period("."))[2], "NN");
  EXPECT_EQ(tag_words({"time", ".", "time"}, period("A"))[2], "NN");  // not capitalised
}

TEST_F(TrigramSearch, UnknownWordsGetOpenClassTagsOnly) {
  // Offered every tag, glorp would be DT after NN: .55 x .7 x 1/15 = .026
  // beats VB NN at .27 x .8 x .1 = .022.  DT is no open-class tag, so VB NN.
  EXPECT_EQ(tag_words({"time", "glorp"}), (Strings{"VB", "NN"}));
}

TEST_F(TrigramSearch, TiesGoToTheLowerTagIndex) {
  // blork is Y or X with equal weights everywhere; Y comes first in the key
  // order (so not by name).
  EXPECT_EQ(tag_words({"blork"}), (Strings{"Y"}));
}

TEST_F(TrigramSearch, NoCandidateStillGetsATag) {
  // zorp's only tag is not in the tag set: after the floor attempts every tag
  // is offered, and NN is the likeliest start.
  EXPECT_EQ(tag_words({"zorp"}), (Strings{"NN"}));

  // With no capital tag at all, the "A" rule blocks every candidate of a
  // capitalised word until it is lifted.
  pos_test::set_tag_lists({".", "*"}, {});
  EXPECT_EQ(tag_words({"time", ".", "Time"}, [](TokenList& l) { at(l, 1)->set_tag("A"); })[2], "NN");
}

TEST_F(TrigramSearch, LongParagraphIsCommittedAtPosition99) {
  // blick is Y or X and each likes to follow itself; Y and X stay exactly
  // symmetric, so both survive every position and nothing narrows.  The
  // last word, block, can only be X.  Without a commit the whole chain
  // would be X; committed at position 99 (word 99, after the front dummy at
  // position 0) the first segment ends in a tie, which Y wins.
  Strings words(150, "blick");
  words.push_back("block");
  const Strings result = tag_words(words);
  for (size_t i = 0; i < result.size(); ++i) {
    EXPECT_EQ(result[i], i < 99 ? "Y" : "X") << "word " << i + 1;
  }
}

TEST_F(TrigramSearch, ParagraphOfAnyLength) {
  Strings words(5000, "blick");
  words.push_back("block");
  const Strings result = tag_words(words);
  ASSERT_EQ(result.size(), words.size());
  for (const std::string& t : result) ASSERT_TRUE(t == "X" || t == "Y") << t;
  EXPECT_EQ(result.back(), "X");

  // The tables are clean for the next call.
  EXPECT_EQ(tag_words({"time", "flies"}), (Strings{"VB", "NN"}));
}

// Records the history features that the search asks the transitions with.
class RecordingPos : public TrigramPos {
 public:
  RecordingPos(const char* t, const char* o, const LexSystem& lex) : QXPos(t, o, lex), TrigramPos(t, o, lex) {}
  const float* transition_vector(const Vector<char*>& features, const TToken& token) override {
    const int n = features.size();
    asked.push_back(std::string(token.text()) + " " + features.get(n - 2, nullptr) + " " +
                    features.get(n - 1, nullptr));
    return TrigramPos::transition_vector(features, token);
  }
  Strings asked;
};

TEST_F(TrigramSearch, HistoryNamesOfTheSearch) {
  // The search remembers transition weights per context; with the words
  // known to the transition model (weight 1, so nothing else changes) every
  // position has a context of its own and is asked for.
  std::string model = pos_test::me_text(kTags, {}), nodes;
  std::ifstream in(transition_file);
  std::stringstream all;
  all << in.rdbuf();
  const std::string with_words = dir.write(
      "tw.txt", all.str() + pos_test::me_text(kTags, {{"X=.", std::vector<double>(kTags.size(), 1.0)},
                                                      {"X=time", std::vector<double>(kTags.size(), 1.0)},
                                                      {"X=flies", std::vector<double>(kTags.size(), 1.0)}})
                                .substr(model.size()));
  testing::internal::CaptureStderr();
  RecordingPos pos(with_words.c_str(), observation_file.c_str(), *lex);
  testing::internal::GetCapturedStderr();
  TokenList list;
  fill(list, {"time", "flies"});
  pos.tag(list);
  // The front dummy starts with no history; after its terminal tag the
  // history is cleared, and an earlier tag that is missing after a
  // lower-case word reads as CC.  Pairs go two-back tag outer, previous tag
  // inner, each list in its order of discovery.
  EXPECT_EQ(pos.asked, (Strings{". 1:TAG=NULL 2:TAG=NULL", "time 1:TAG=NULL 2:TAG=NULL",
                                "flies 1:TAG=NN 2:TAG=CC", "flies 1:TAG=VB 2:TAG=CC",
                                ". 1:TAG=NN 2:TAG=NN", ". 1:TAG=VBZ 2:TAG=NN", ". 1:TAG=NN 2:TAG=VB",
                                ". 1:TAG=VBZ 2:TAG=VB"}));

  pos.asked.clear();
  fill(list, {"Time", "flies"});
  pos.tag(list);
  // After a capitalised word: no CC.
  EXPECT_NE(std::find(pos.asked.begin(), pos.asked.end(), "flies 1:TAG=NN 2:TAG=NULL"), pos.asked.end());
  EXPECT_EQ(tags(list), (Strings{"VB", "NN"}));
}

TEST_F(TrigramSearch, FloorValues) {
  const float v[] = {0.0f, 0.5f, 0.25f, 0.0f};
  EXPECT_FLOAT_EQ(TrigramPos::floor_value(v, 4), 0.25f / 30);
  const float big[] = {0.0f, 3.0f};
  EXPECT_FLOAT_EQ(TrigramPos::floor_value(big, 2), 1.0f / 20);  // at most 1
  const float zeros[] = {0.0f, 0.0f};
  EXPECT_FLOAT_EQ(TrigramPos::floor_value(zeros, 2), 1.0f / 30);
  std::vector<float> out;
  const float* filled = TrigramPos::floor_fill(v, 4, out);
  EXPECT_EQ(std::vector<float>(filled, filled + 4), (std::vector<float>{0.25f / 30, 0.5f, 0.25f, 0.25f / 30}));
}

}  // namespace

namespace {

TEST_F(TrigramSearch, RememberedWeightsGiveTheSameTags) {
  // One tagger for everything (its memos fill up) and one that forgets its
  // contexts before every list against a fresh tagger for each list.
  const std::vector<Strings> lists = {{"time", "flies"},         {"\"", "time", "flies", ".", "''"},
                                      {"Time", "flies", "time"}, {"zorp", "time", ".", "Time"},
                                      {"blick", "blick", "block"}, {"time", "flies"}};
  auto shared = tagger();
  auto forgetful = tagger();
  forgetful->set_memory_limits(0, 0);
  for (int round = 0; round < 2; ++round) {
    for (const Strings& words : lists) {
      TokenList once, again, anew;
      fill(once, words);
      fill(again, words);
      fill(anew, words);
      tagger()->tag(once);
      shared->tag(again);
      forgetful->tag(anew);
      EXPECT_EQ(tags(again), tags(once)) << words[0] << " round " << round;
      EXPECT_EQ(tags(anew), tags(once)) << words[0] << " round " << round << " after forgetting";
    }
  }
  EXPECT_EQ(shared->forgettings(), 0u);
  EXPECT_EQ(forgetful->forgettings(), 2 * lists.size() - 1);
}

}  // namespace
