// Fuzzes the compiled reader of maximum-entropy models.  A file that loads
// is queried (with depths, so that A lists are used), written again and read
// back; the two must give the same answers.
#include "models_fuzz_util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string path = models_fuzz::write_input("me", data, size);
  MEmodel model;
  try {
    model.load_compiled(path.c_str(), true);
  } catch (const char*) {
    return 0;
  }
  IVector contexts[4];
  models_fuzz::contexts(model, contexts, 4);
  for (IVector& c : contexts) {
    model.probabilities(c, 0);
    model.probability_ratios(c);
  }
  model.prior(true);
  std::string again_path = models_fuzz::scratch("me2");
  try {
    model.save_compiled(again_path.c_str());
    MEmodel again;
    again.load_compiled(again_path.c_str(), true);
    models_fuzz::expect_same(model, again);
  } catch (const char*) {
    std::abort();
  }
  return 0;
}
