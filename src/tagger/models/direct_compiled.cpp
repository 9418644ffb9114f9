// CompiledDirectModel: loads a compiled direct model (the layout is in
// direct_model.cpp).
//
// The file is outside input: the key block must hold exactly key-count
// names, the vector block exactly configurations x key count x 4 bytes, and
// no length is believed beyond the bytes the file still holds.  The key
// names and all vectors each stay in one block that the model points into.
#include <cstring>

#include "tagger/models/direct_model.h"
#include "tagger/models/hash_section.h"
#include "tagger/models/model_io.h"

namespace {

constexpr char kCookie[] = "DIRECT_MODEL_COOKIE";
constexpr size_t kCookieBytes = sizeof kCookie;  // 20

}  // namespace

CompiledDirectModel::CompiledDirectModel(const char* path, bool quiet) {
  owns_key_names_ = false;
  owns_vectors_ = false;
  if (!quiet) std::fprintf(stderr, "Reading compiled direct model %s", path ? path : "");
  FILE* in = path ? std::fopen(path, "rb") : nullptr;
  if (!in) throw model_message("Can't open compiled file : %s\n", path);

  const char* failure = nullptr;
  char cookie[kCookieBytes];
  if (std::fread(cookie, 1, kCookieBytes, in) != kCookieBytes || std::memcmp(cookie, kCookie, kCookieBytes) != 0) {
    failure = model_message("%s is not a compiled trie\n", path);
  }
  if (!failure) {
    try {
      ModelInput input(in);
      const int32_t key_count = input.i32();
      if (key_count < 0 || static_cast<uint64_t>(key_count) > input.remaining()) throw ModelFileDamaged{};
      const size_t keys = static_cast<size_t>(key_count);
      const std::string names = input.block();
      key_block_ = std::make_unique<char[]>(names.size() + 1);
      std::memcpy(key_block_.get(), names.data(), names.size());
      keys_ = static_cast<char**>(std::calloc(keys + 1, sizeof(char*)));
      if (!keys_) throw ModelFileDamaged{};
      size_t at = 0;
      for (size_t k = 0; k < keys; ++k) {
        const void* nul = at < names.size() ? std::memchr(names.data() + at, '\0', names.size() - at) : nullptr;
        if (!nul) throw ModelFileDamaged{};
        keys_[k] = key_block_.get() + at;
        at = static_cast<size_t>(static_cast<const char*>(nul) - names.data()) + 1;
      }
      if (at != names.size()) throw ModelFileDamaged{};
      key_count_ = key_count;

      features_ = ReadCompiledHash(in, nullptr, "DIRECT_MODEL_FEATURES_COOKIE", &feature_values_);
      if (!features_) throw ModelFileDamaged{};
      const std::string vectors = input.block();
      configurations_ = ReadCompiledHash(in, nullptr, "DIRECT_MODEL_CONFIG_COOKIE", &configuration_values_);
      if (!configurations_) throw ModelFileDamaged{};
      if (vectors.size() != static_cast<size_t>(configurations_->count) * keys * 4) throw ModelFileDamaged{};

      const size_t floats = vectors.size() / 4;
      vector_block_ = std::make_unique<float[]>(floats + 1);
      const auto* bytes = reinterpret_cast<const unsigned char*>(vectors.data());
      for (size_t i = 0; i < floats; ++i) vector_block_[i] = load_f32(bytes + 4 * i);
      for (HashList* e = NextHashEntry(features_, nullptr); e; e = NextHashEntry(features_, e)) e->val = nullptr;
      size_t i = 0;
      for (HashList* e = NextHashEntry(configurations_, nullptr); e; e = NextHashEntry(configurations_, e), ++i) {
        e->val = vector_block_.get() + i * keys;
      }
    } catch (const ModelFileDamaged&) {
      failure = model_message("Compiled model %s is damaged\n", path);
    }
  }
  std::fclose(in);
  if (failure) {
    release();  // the destructor does not run for an object whose constructor raises
    throw failure;
  }
  if (!quiet) std::fputs("  Done\n", stderr);
}

CompiledDirectModel::~CompiledDirectModel() { release(); }

void CompiledDirectModel::release() {
  if (configurations_) FreeHashTableAndContents(configurations_, 1, nullptr);
  if (features_) FreeHashTableAndContents(features_, 1, nullptr);
  configurations_ = features_ = nullptr;
  FreeCompiledHashValues(feature_values_, std::free);
  FreeCompiledHashValues(configuration_values_, std::free);
  feature_values_ = configuration_values_ = nullptr;
  std::free(keys_);
  keys_ = nullptr;
  key_count_ = 0;
}
