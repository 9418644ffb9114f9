// Compiled direct-model files: written by save and loaded again, messages
// of the loader, and damaged or foreign files.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "tagger/models/direct_model.h"
#include "tagger/models/hash_section.h"
#include "model_test_util.h"

namespace {

using model_test::Features;
using model_test::read_file;
using model_test::scratch_path;
using model_test::write_file;

// A trained model with many configurations, so that chains get long.
std::unique_ptr<TrainingDirectModel> trained(bool per_key) {
  std::string features;
  for (int i = 0; i < 40; ++i) features += " f" + std::to_string(i);
  std::string path = write_file("job.txt", "keys= \"NN VB DT JJ\"\nfeatures= \"" + features + "\"\n");
  auto model = std::make_unique<TrainingDirectModel>(path.c_str());
  const char* tags[] = {"NN", "VB", "DT", "JJ"};
  // Both indexes depend only on i modulo 40, so the 600 events go 15 times through the same 40
  // pairs; i = 1 gives f1 with f7. Three pairs come up in both orders, such as f5 with f35 from i
  // = 5 and i = 35, and i = 0 and i = 20 name one feature twice, which leaves 37 configurations.
  for (int i = 0; i < 600; ++i) {
    std::string a = "f" + std::to_string(i % 40), b = "f" + std::to_string((i * 7) % 40);
    model->add_event(Features{a.c_str(), b.c_str()}, tags[(i * 13) % 4]);
  }
  testing::internal::CaptureStderr();
  // Each configuration has at least 15 counts, so threshold 1 drops none of them.
  model->prune_and_normalise(1, per_key);
  testing::internal::GetCapturedStderr();
  return model;
}

TEST(DirectModel, SavedFileLoadsWithTheSameVectorsAndKeyOrder) {
  for (bool per_key : {false, true}) {
    auto model = trained(per_key);
    ASSERT_GT(model->configurations()->count, 20);
    std::string path = scratch_path("direct.dm");
    model->save(path.c_str());
    std::string bytes = read_file(path);
    // The explicit length keeps the terminating zero in the string: 19 characters and one zero
    // byte make the 20 bytes compared.
    EXPECT_EQ(bytes.substr(0, 20), std::string("DIRECT_MODEL_COOKIE\0", 20));

    testing::internal::CaptureStderr();
    CompiledDirectModel loaded(path.c_str(), false);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Reading compiled direct model " + path + "  Done\n");
    ASSERT_EQ(loaded.key_count(), model->key_count());
    for (int k = 0; k < model->key_count(); ++k) EXPECT_STREQ(loaded.key(k), model->key(k));
    EXPECT_EQ(loaded.configurations()->count, model->configurations()->count);
    EXPECT_EQ(loaded.features()->count, model->features()->count);
    // Every configuration, walked in the original's order, has its vector.
    HashList* o = NextHashEntry(model->configurations(), nullptr);
    HashList* l = NextHashEntry(loaded.configurations(), nullptr);
    // Both walks advance together and stop at whichever ends first, so the null checks after the
    // loop are what catches a table with extra or lost entries.
    for (; o && l; o = NextHashEntry(model->configurations(), o), l = NextHashEntry(loaded.configurations(), l)) {
      ASSERT_STREQ(o->word, l->word);
      const float* a = static_cast<const float*>(o->val);
      const float* b = static_cast<const float*>(l->val);
      for (int k = 0; k < model->key_count(); ++k) EXPECT_EQ(a[k], b[k]) << o->word;
    }
    EXPECT_EQ(o, nullptr);
    EXPECT_EQ(l, nullptr);
    // Look-ups agree.
    EXPECT_EQ(loaded.lookup(Features{"f3", "f21"})[1], model->lookup(Features{"f21", "f3"})[1]);
    EXPECT_EQ(loaded.lookup(Features{"zz"}), nullptr);

    // Saving the loaded model gives the same bytes.
    std::string again = scratch_path("direct2.dm");
    loaded.save(again.c_str());
    EXPECT_EQ(read_file(again), bytes);
  }
}

// Loads the file with the quiet flag and looks up a pair that trained() counted. Returns the
// loader's message, or an empty string if nothing was thrown, so an accepted file fails the
// comparisons below.
std::string thrown_by(const std::string& path) {
  try {
    CompiledDirectModel m(path.c_str(), true);
    m.lookup(Features{"f1", "f7"});
  } catch (const char* text) {
    return text;
  }
  return "";
}

TEST(DirectModel, ForeignAndDamagedFilesAreRefused) {
  auto model = trained(false);
  std::string path = scratch_path("good.dm");
  model->save(path.c_str());
  const std::string good = read_file(path);

  std::string absent = scratch_path("absent.dm");
  EXPECT_EQ(thrown_by(absent), "Can't open compiled file : " + absent + "\n");
  // The rest of the good file follows the foreign cookie, so only the first 14 bytes differ.
  std::string trie = write_file("trie.dm", std::string("COMPILED TRIE\0", 14) + good.substr(14));
  EXPECT_EQ(thrown_by(trie), trie + " is not a compiled trie\n");
  // An X stands where the cookie's zero byte belongs, so comparing the letters alone would let
  // this file through.
  std::string no_nul = write_file("nonul.dm", "DIRECT_MODEL_COOKIEX" + good.substr(20));
  EXPECT_EQ(thrown_by(no_nul), no_nul + " is not a compiled trie\n");

  testing::internal::CaptureStderr();
  // Takes each length up to 400, then every 37th, starting with the empty file; the whole file is
  // left out because n stays below its size.
  for (size_t n = 0; n < good.size(); n += (n < 400 ? 1 : 37)) {
    std::string cut = write_file("cut.dm", good.substr(0, n));
    std::string text = thrown_by(cut);
    EXPECT_TRUE(text == cut + " is not a compiled trie\n" || text == "Compiled model " + cut + " is damaged\n")
        << "cut at " << n << ": " << text;
  }
  // The length words: key count, K and V.
  for (size_t at : {size_t{20}, size_t{24}}) {
    // 3 and 5 miss the four keys by one, 0x7FFFFFFF is the largest signed 32-bit value, and
    // 0xFFFFFFFF is -1 when read as signed.
    for (uint32_t value : {0u, 1u, 3u, 5u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
      std::string bytes = good;
      for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
      std::string bad = write_file("bad.dm", bytes);
      EXPECT_EQ(thrown_by(bad), "Compiled model " + bad + " is damaged\n") << "word at " << at << " = " << value;
    }
  }
  testing::internal::GetCapturedStderr();
}

TEST(DirectModel, VectorBlockMustMatchTheConfigurations) {
  auto model = trained(false);
  std::string path = scratch_path("vblock.dm");
  model->save(path.c_str());
  std::string good = read_file(path);
  // Find V: after the feature section, which ends where its entry section ends.
  FILE* f = std::fopen(path.c_str(), "rb");
  // 28 is the 20-byte cookie plus two 4-byte words. Reading has to start exactly where the feature
  // section begins.
  std::fseek(f, 28 + 12, SEEK_SET);  // "NN VB DT JJ" with their zero bytes
  void** values = nullptr;
  HashStruct* features = ReadCompiledHash(f, nullptr, "DIRECT_MODEL_FEATURES_COOKIE", &values);
  ASSERT_NE(features, nullptr);
  // Reading has moved the file position just past the feature section, so this is the offset of V.
  long v_at = std::ftell(f);
  std::fclose(f);
  FreeHashTableAndContents(features, 1, nullptr);
  FreeCompiledHashValues(values, std::free);

  testing::internal::CaptureStderr();
  // With four keys a vector takes 16 bytes of floats. A change of 16 still describes whole
  // vectors, but one too few or too many; a change of 4 leaves part of one.
  for (int32_t delta : {-4, 4, -16, 16}) {
    std::string bytes = good;
    uint32_t v = 0;
    // The cast to unsigned char keeps a byte of 0x80 or more from being sign-extended into the
    // higher bytes.
    for (int i = 0; i < 4; ++i) v |= uint32_t{static_cast<unsigned char>(bytes[static_cast<size_t>(v_at) + i])} << (8 * i);
    // A negative delta becomes a large unsigned value and the sum wraps, so adding -4 subtracts 4.
    v += static_cast<uint32_t>(delta);
    for (int i = 0; i < 4; ++i) bytes[static_cast<size_t>(v_at) + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    std::string bad = write_file("badv.dm", bytes);
    EXPECT_EQ(thrown_by(bad), "Compiled model " + bad + " is damaged\n") << delta;
  }
  testing::internal::GetCapturedStderr();
}

}  // namespace
