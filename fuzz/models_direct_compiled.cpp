// Fuzzes the loader of compiled direct models.  A file that loads is looked
// up with its own features, saved again, and the saved file must load and
// save to the same bytes.
#include <string>

#include "models_fuzz_util.h"
#include "tagger/models/direct_model.h"

namespace {

std::string bytes_of(const std::string& path) {
  std::string s;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return s;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) s.append(buffer, n);
  std::fclose(f);
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string path = models_fuzz::write_input("dm", data, size);
  std::unique_ptr<CompiledDirectModel> model;
  try {
    model = std::make_unique<CompiledDirectModel>(path.c_str(), true);
  } catch (const char*) {
    return 0;
  }
  IVector features;
  int n = 0;
  for (HashList* e = NextHashEntry(model->features(), nullptr); e && n < 6; e = NextHashEntry(model->features(), e), ++n) {
    features.add(e->word);
    model->lookup(features);
  }
  std::string first = models_fuzz::scratch("dm2"), second = models_fuzz::scratch("dm3");
  try {
    model->save(first.c_str());
    CompiledDirectModel again(first.c_str(), true);
    again.save(second.c_str());
  } catch (const char*) {
    std::abort();
  }
  if (bytes_of(first) != bytes_of(second)) std::abort();
  return 0;
}
