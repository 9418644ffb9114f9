// Loading the tagger's models (see model_loading.h).
#include "tagger/pos/model_loading.h"

#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include "patterns/utils.h"
#include "tagger/pos/pos_message.h"

namespace {

constexpr const char* kDirectCookie = "DIRECT_MODEL_COOKIE";
constexpr const char* kCompiledMECookie = "MEcompiled_COOKIE";

// A null name and an empty one both count as not given, so callers can pass either for an absent
// model.
bool given(const char* file) { return file && *file; }

bool opens(const char* file) {
  FILE* f = std::fopen(file, "rb");
  if (!f) return false;
  std::fclose(f);
  return true;
}

// Null equals nothing, not even another null, so a key without text makes has_keys answer false.
bool same_text(const char* a, const char* b) { return a && b && std::strcmp(a, b) == 0; }

}  // namespace

// The checks run in a fixed order: name, readability, direct-model cookie, then the compiled
// cookie that picks the loader. A file with neither cookie is read as text.
std::unique_ptr<MEmodelCache> load_tagger_model(const char* file, const char* role) {
  if (!given(file)) throw pos_message("No %s model file given\n", role);
  if (!opens(file)) throw pos_message("Can't open %s model %s\n", role, file);
  if (is_cookie_file(file, kDirectCookie)) {
    throw pos_message("%s is a direct model, not a maximum-entropy %s model\n", file, role);
  }
  std::unique_ptr<MEmodelCache> model;
  if (is_cookie_file(file, kCompiledMECookie)) {
    model = std::make_unique<MEmodelCache>(file);  // raises the loader's text when damaged
  } else {
    // The text route starts from a model built without a file and fills it with read_text, which
    // reports trouble through fault instead of raising; the text is then raised here together with
    // the file name.
    model = std::make_unique<MEmodelCache>(nullptr);
    std::string fault;
    if (!model->read_text(file, &fault)) {
      while (!fault.empty() && fault.back() == '\n') fault.pop_back();
      throw pos_message("Broken maximum-entropy model %s: %s\n", file, fault);
    }
  }
  // QXPos takes its tag count from the transition model's keys, so a model without keys would
  // leave it with no tags.
  if (model->key_count() == 0) throw pos_message("The %s model %s has no keys\n", role, file);
  return model;
}

// Null is an answer here, not a failure: it means the optional model is absent. A name that is
// given must lead to a model, or the call raises.
std::unique_ptr<CompiledDirectModel> load_direct_model(const char* file) {
  if (!given(file)) return nullptr;
  if (!is_cookie_file(file, kDirectCookie)) {
    std::cerr << "Could not open << t_model_fn\n";
    throw pos_message("%s is missing or not a compiled direct model\n", file);
  }
  return std::make_unique<CompiledDirectModel>(file, true);
}

// Order counts because a tag is an index into the keys: "NN", "VB" against "VB", "NN" gives false
// although the names agree. Comparing the counts first keeps k in range for both sides.
bool has_keys(const DirectModel& model, const HIVector& keys) {
  if (model.key_count() != keys.size()) return false;
  for (int k = 0; k < keys.size(); ++k) {
    if (!same_text(model.key(k), keys.text(k))) return false;
  }
  return true;
}

bool has_keys(const MEmodel& model, const HIVector& keys) {
  if (model.key_count() != keys.size()) return false;
  for (int k = 0; k < keys.size(); ++k) {
    if (!same_text(model.key(k), keys.text(k))) return false;
  }
  return true;
}
