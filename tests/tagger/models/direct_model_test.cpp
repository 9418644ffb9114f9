// Direct models: configuration keys, the job file, event counting, pruning
// with its threshold loop, normalisation, and the conversion from a
// maximum-entropy model.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tagger/models/direct_model.h"
#include "tagger/models/me_model.h"
#include "tagger/models/table_capacity.h"
#include "xmldoc/std/qx-safe.h"
#include "model_test_util.h"

namespace {

using model_test::Features;
using model_test::scratch_path;
using model_test::write_file;

// Builds a feature table from the names. The caller owns it and releases it with
// FreeHashTableAndContents.
HashStruct* table_of(std::initializer_list<const char*> names) {
  HashStruct* t = NewSizedHashStruct(16);
  for (const char* n : names) AddWordToTableXM(t, n, static_cast<int>(std::strlen(n)));
  return t;
}

// A std::string must not be built from a null pointer. Null becomes a text that none of the
// expected keys equals, so one comparison covers both outcomes.
std::string key_or_none(const char* key) { return key ? key : "(none)"; }

// A key consists of the known names in descending order, each followed by an underscore: {a, c, b}
// gives c_b_a_. If no known name is left there is no key, and the result is null.
TEST(DirectModel, ConfigurationKeys) {
  HashStruct* table = table_of({"a", "b", "c", "ab", "B"});
  struct Case {
    Features features;
    const char* key;
  };
  const Case cases[] = {
      {{"a", "c", "b"}, "c_b_a_"},
      {{"a", "b", "a"}, "b_a_"},  // a repeat counts once
      {{"b", "a"}, "b_a_"},
      {{"zz", "a", "yy"}, "a_"},  // unknown features take no part
      {{"a", "ab"}, "ab_a_"},     // a name sorts after the longer names it begins
      {{"B", "b"}, "b_B_"},       // byte order
      {{"zz"}, nullptr},
      {{}, nullptr},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(key_or_none(DirectModel::configuration_key(c.features, table, nullptr)), key_or_none(c.key));
  }
  // Without a table no feature is known, so the result is null here too.
  EXPECT_EQ(DirectModel::configuration_key(Features{"a"}, nullptr, nullptr), nullptr);
  FreeHashTableAndContents(table, 1, nullptr);
}

TEST(DirectModel, KeysThatDoNotFitTheBufferAreRefused) {
  std::string long_a(1200, 'a'), long_b(845, 'b');  // 1200 + 1 + 845 + 1 = 2047 characters
  HashStruct* table = table_of({long_a.c_str(), long_b.c_str(), "c"});
  // 2047 characters and the terminating zero take 2048 bytes.
  const char* fits = DirectModel::configuration_key(Features{long_a.c_str(), long_b.c_str()}, table, nullptr);
  ASSERT_NE(fits, nullptr);
  EXPECT_EQ(std::strlen(fits), 2047u);
  // The short name adds "c_" and brings the key to 2049 characters. The result has to be null and
  // not a shortened key, which could coincide with that of another configuration.
  EXPECT_EQ(DirectModel::configuration_key(Features{long_a.c_str(), long_b.c_str(), "c"}, table, nullptr), nullptr);
  FreeHashTableAndContents(table, 1, nullptr);
}

// Each pattern must match at least one known name of the context, but different names may satisfy
// different patterns. Once all are met the key holds every known name as usual, as the case with
// two tags shows.
TEST(DirectModel, ObligatoryPatternsSelectTheConfigurationsThatCount) {
  HashStruct* table = table_of({"1:TAG=NN", "2:TAG=DT", "X=run", "X=walk"});
  DVector<regexp*> patterns;
  patterns.add(kxregcomp("TAG="));
  patterns.add(kxregcomp("^X="));
  struct Case {
    Features features;
    const char* key;
  };
  const Case cases[] = {
      {{"X=run", "1:TAG=NN"}, "X=run_1:TAG=NN_"},
      {{"X=run", "2:TAG=DT", "1:TAG=NN"}, "X=run_2:TAG=DT_1:TAG=NN_"},
      {{"X=run"}, nullptr},              // no name holds TAG=
      {{"1:TAG=NN", "2:TAG=DT"}, nullptr},  // none starts with X=
  };
  for (const Case& c : cases) {
    EXPECT_EQ(key_or_none(DirectModel::configuration_key(c.features, table, &patterns)), key_or_none(c.key));
  }
  // The test compiled these patterns and the vector holds plain pointers, so each one is released
  // here.
  for (regexp* p : patterns) kxregfree(p);
  FreeHashTableAndContents(table, 1, nullptr);
}

// Writes the job text to job.txt, overwriting that of an earlier call, and builds a model from it.
// Standard error is captured so that the messages can be checked; a caller that does not need them
// leaves the pointer null.
std::unique_ptr<TrainingDirectModel> train(const std::string& job, std::string* messages = nullptr) {
  std::string path = write_file("job.txt", job);
  testing::internal::CaptureStderr();
  auto model = std::make_unique<TrainingDirectModel>(path.c_str());
  std::string text = testing::internal::GetCapturedStderr();
  if (messages) *messages = text;
  return model;
}

TEST(DirectModel, JobFileDefinesKeysFeaturesAndPatterns) {
  std::string messages;
  auto model = train(
      "# a job\n"
      "keys= \"NN VB\" features= \"a b\"\n"
      "keys= \"DT NN\" keys= \"XX\"\n"  // only the first keys= of a record counts
      "features= \"c\ta\"\n"
      "obligatory= \"a|c\"\n",
      &messages);
  EXPECT_EQ(messages, "NN is alredy included into key set\na is alredy included into feature set\n");
  // The repeated NN takes no second place, so DT gets index 2, and XX was not read.
  ASSERT_EQ(model->key_count(), 3);
  EXPECT_STREQ(model->key(0), "NN");
  EXPECT_STREQ(model->key(1), "VB");
  EXPECT_STREQ(model->key(2), "DT");
  EXPECT_EQ(model->features()->count, 3);
  EXPECT_EQ(model->features()->size, table_capacity(3)) << "resized to its number of names";
  // The bar belongs to the regular expression: a|c is one pattern, not two.
  EXPECT_EQ(model->obligatory().size(), 1);
}

TEST(DirectModel, JobFileFailures) {
  // The threshold is a global that outlives this test, so its value is kept here and put back at
  // the end.
  const int threshold = QXSTD_errthresh;
  QXSTD_errthresh = 100;  // as the programs set it: a bad pattern is reported, not fatal
  struct Case {
    const char* job;
    std::string message;
  };
  const Case cases[] = {
      {"features= \"a\"\n", "No keys defined\n"},
      {"keys= \"NN\"\n", "No features defined\n"},
      {"keys= \"NN\" features= \"a\"\nobligatory= \"(a\"\n", "Bad obligatory pattern: (a\n"},
  };
  for (const Case& c : cases) {
    std::string path = write_file("badjob.txt", c.job);
    testing::internal::CaptureStderr();
    // Stays empty if the constructor does not throw, which then fails the comparison with the
    // expected message.
    std::string thrown;
    try {
      TrainingDirectModel m(path.c_str());
    } catch (const char* text) {
      thrown = text;
    }
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(thrown, c.message) << c.job;
  }
  std::string thrown;
  try {
    TrainingDirectModel m(scratch_path("no_job.txt").c_str());
  } catch (const char* text) {
    thrown = text;
  }
  EXPECT_EQ(thrown, "Can't open job_file \n");
  QXSTD_errthresh = threshold;
}

// Reads the vector stored under a literal key, without building that key from features as a lookup
// does. The test uses it to see the raw counts before normalisation. Returns null if there is no
// such entry.
const float* vector_of(DirectModel& m, const char* key) {
  HashList* e = FindWordInTable(m.configurations(), key);
  return e ? static_cast<const float*>(e->val) : nullptr;
}

TEST(DirectModel, CountsPrunesAndNormalises) {
  auto model = train("keys= \"NN VB DT\"\nfeatures= \"a b c\"\n");
  model->add_event(Features{"a", "b", "a"}, "NN");
  model->add_event(Features{"b", "a"}, "NN");
  model->add_event(Features{"b", "zz", "a"}, "VB");
  model->add_event(Features{"c"}, "DT");
  model->add_event(Features{"c"}, "UNKNOWN");  // creates nothing new, counts nothing
  model->add_event(Features{"zz"}, "NN");      // no known feature: ignored
  EXPECT_EQ(model->configurations()->count, 2);
  // The first three events differ in order, in a repeat and in an unknown name, yet all count
  // under b_a_: two for NN and one for VB.
  const float* ba = vector_of(*model, "b_a_");
  ASSERT_NE(ba, nullptr);
  EXPECT_EQ(ba[0], 2.0f);
  EXPECT_EQ(ba[1], 1.0f);
  EXPECT_EQ(ba[2], 0.0f);

  testing::internal::CaptureStderr();
  // b_a_ has 3 counts and stays, c has 1 and is dropped. As one configuration survives, the
  // threshold is not lowered and nothing is printed.
  model->prune_and_normalise(2, false);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(model->configurations()->count, 1) << "c was seen once";
  EXPECT_EQ(model->configurations()->size, table_capacity(1));
  const float* v = model->lookup(Features{"a", "b"});
  ASSERT_NE(v, nullptr);
  // Each count is divided by the configuration's own total, 2 + 1 = 3.
  EXPECT_FLOAT_EQ(v[0], 2.0f / 3);
  EXPECT_FLOAT_EQ(v[1], 1.0f / 3);
  EXPECT_EQ(v[2], 0.0f);
  EXPECT_EQ(model->lookup(Features{"c"}), nullptr) << "pruned";
  EXPECT_EQ(model->lookup(Features{"a"}), nullptr) << "never seen";
  EXPECT_EQ(model->lookup(Features{"zz"}), nullptr);
}

TEST(DirectModel, ThresholdIsLoweredUntilSomeConfigurationSurvives) {
  auto model = train("keys= \"NN VB\"\nfeatures= \"a b\"\n");
  model->add_event(Features{"a"}, "NN");
  model->add_event(Features{"a"}, "VB");
  model->add_event(Features{"b"}, "NN");
  testing::internal::CaptureStderr();
  // Configuration a has 2 counts and b has 1. Thresholds 5, 4 and 3 would drop both; 2 keeps a,
  // because a total equal to the threshold is enough, and the loop stops there with b dropped.
  // Each lowered value is printed, the starting 5 is not.
  model->prune_and_normalise(5, false);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), " threshold=4 threshold=3 threshold=2");
  EXPECT_EQ(model->configurations()->count, 1);
  ASSERT_NE(model->lookup(Features{"a"}), nullptr);
  EXPECT_FLOAT_EQ(model->lookup(Features{"a"})[0], 0.5f);
}

TEST(DirectModel, NoConfigurationAtAllEndsTheProcess) {
  // In this style the child process runs the test from its start up to the death statement, so the
  // model is trained there again.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto model = train("keys= \"NN VB\"\nfeatures= \"a b\"\n");
  // Without events the threshold falls from 1 to 0 and there is still nothing to keep, so the
  // process ends, with status 0. The anchors make the pattern cover all of standard error.
  EXPECT_EXIT(model->prune_and_normalise(1, false), testing::ExitedWithCode(0),
              "^ threshold=0No configuratiopns exist$");
}

TEST(DirectModel, PerKeyNormalisationLeavesUnseenKeysAtZero) {
  auto model = train("keys= \"NN VB DT\"\nfeatures= \"a b c\"\n");
  for (int i = 0; i < 3; ++i) model->add_event(Features{"a"}, "NN");
  model->add_event(Features{"b"}, "NN");
  model->add_event(Features{"b"}, "VB");
  model->add_event(Features{"c"}, "UNKNOWN");  // a configuration without any count
  testing::internal::CaptureStderr();
  // Per key, counts are divided by that key's total over all configurations. NN occurs 4 times, 3
  // with a and 1 with b; VB occurs once, with b. DT has total 0, and its values must stay 0
  // instead of becoming 0/0. Threshold 0 is needed to keep c, whose own total is 0.
  model->prune_and_normalise(0, true);
  testing::internal::GetCapturedStderr();
  struct Case {
    const char* features;
    float nn, vb, dt;
  };
  // The values of a key that occurs add up to 1 over the configurations, while those within one
  // configuration need not: b holds 1/4 and 1.
  const Case cases[] = {{"a", 3.0f / 4, 0, 0}, {"b", 1.0f / 4, 1, 0}, {"c", 0, 0, 0}};
  for (const Case& c : cases) {
    const float* v = model->lookup(Features{c.features});
    ASSERT_NE(v, nullptr) << c.features;
    EXPECT_FLOAT_EQ(v[0], c.nn) << c.features;
    EXPECT_FLOAT_EQ(v[1], c.vb) << c.features;
    EXPECT_EQ(v[2], c.dt) << c.features << ": DT never occurs";
  }

  // Without the per-key flag, a configuration without counts stays 0 too.
  auto plain = train("keys= \"NN\"\nfeatures= \"c\"\n");
  plain->add_event(Features{"c"}, "UNKNOWN");
  plain->prune_and_normalise(0, false);
  ASSERT_NE(plain->lookup(Features{"c"}), nullptr);
  // Dividing by the total of 0 would give NaN, which does not compare equal to 0.
  EXPECT_EQ(plain->lookup(Features{"c"})[0], 0.0f);
}

TEST(DirectModel, EventsFailingTheObligatoryPatternsAreNotCounted) {
  auto model = train("keys= \"NN\"\nfeatures= \"1:TAG=DT X=a\"\nobligatory= \"TAG\"\n");
  // X=a is a known feature, but no name in this context matches TAG, so there is no key and no
  // entry is made.
  model->add_event(Features{"X=a"}, "NN");
  EXPECT_EQ(model->configurations()->count, 0);
  model->add_event(Features{"X=a", "1:TAG=DT"}, "NN");
  model->prune_and_normalise(1, false);
  EXPECT_NE(model->lookup(Features{"1:TAG=DT", "X=a"}), nullptr);
  EXPECT_EQ(model->lookup(Features{"X=a"}), nullptr);
}

TEST(DirectModel, DerivedFromAMaximumEntropyModel) {
  std::string path = write_file("me_for_direct.txt",
                                "KEYS= \"A B\"\nZ= \"2 4\"\n"
                                "Node 0 F= \"a\" L= \"2 1\"\n"
                                "Node 1 F= \"b\" L= \"0.5 2\"\n"
                                "Node 2 F= \"a b\" L= \"1 3\"\n");
  testing::internal::CaptureStderr();
  MEmodel me(path.c_str());
  testing::internal::GetCapturedStderr();
  // The flag chooses what is stored for each node of the source model: its probabilities, or its
  // probability ratios.
  for (bool ratios : {false, true}) {
    DirectModel direct(me, ratios);
    ASSERT_EQ(direct.key_count(), 2);
    EXPECT_STREQ(direct.key(1), "B");
    EXPECT_EQ(direct.configurations()->count, 3);
    EXPECT_EQ(direct.features()->count, 2);
    for (const Features& f : {Features{"a"}, Features{"b"}, Features{"b", "a"}}) {
      const float* v = direct.lookup(f);
      ASSERT_NE(v, nullptr);
      const float* want = ratios ? me.probability_ratios(f) : me.probabilities(f);
      // The stored values must be identical to the computed ones, not merely close.
      EXPECT_EQ(v[0], want[0]);
      EXPECT_EQ(v[1], want[1]);
    }
    EXPECT_EQ(direct.lookup(Features{"zz"}), nullptr);
  }
  // {a, b}: (1*2*0.5/2, 3*1*2/4) normalised.
  DirectModel direct(me, false);
  // The raw scores are 0.5 and 1.5, so the first becomes 0.5 / 2 = 0.25.
  EXPECT_FLOAT_EQ(direct.lookup(Features{"a", "b"})[0], 0.5f / 2.0f);

  MEmodel empty;
  std::string thrown;
  try {
    // A source model without keys is refused with the same text as a job file without keys.
    DirectModel d(empty, false);
  } catch (const char* text) {
    thrown = text;
  }
  EXPECT_EQ(thrown, "No keys defined\n");
}

}  // namespace
