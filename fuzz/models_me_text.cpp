// Fuzzes the text reader of maximum-entropy models.  A model that reads is
// queried, written in the compiled form and read back, and both must give
// the same answers.
#include "models_fuzz_util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string path = models_fuzz::write_input("text", data, size);
  MEmodel model;
  std::string fault;
  if (!model.read_text(path.c_str(), &fault)) return 0;
  IVector contexts[4];
  models_fuzz::contexts(model, contexts, 4);
  for (IVector& c : contexts) {
    model.probabilities(c);
    model.probability_ratios(c, 0);
    model.scaled_scores(c, 1);
  }
  std::string compiled = models_fuzz::scratch("text.me");
  try {
    model.save_compiled(compiled.c_str());
    MEmodel again;
    again.load_compiled(compiled.c_str(), true);
    models_fuzz::expect_same(model, again);
  } catch (const char*) {
    std::abort();  // what the writer wrote must read back
  }
  return 0;
}
