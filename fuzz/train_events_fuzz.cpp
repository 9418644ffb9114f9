// Fuzzes the maximum-entropy trainer's event reader and model writer: an
// event file that reads is trained for a few iterations, and the model
// written must read back with the trainer's keys.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "tagger/models/me_model.h"
#include "tagger/train/me_events.h"
#include "tagger/train/me_trainer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string base = "/tmp/qx_fuzz_train_" + std::to_string(getpid());
  const std::string events = base + ".events", model_path = base + ".me";
  FILE* f = std::fopen(events.c_str(), "wb");
  if (!f) std::abort();
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);
  NameTable tags, features;
  EventSet set;
  try {
    set = read_events(events, tags, features, [](const std::string&) { return true; });
  } catch (const std::runtime_error&) {
    return 0;
  }
  if (set.size() == 0) return 0;
  MeTrainingOptions options;
  options.iterations = 3;
  options.threads = 2;
  options.quiet = true;
  MeTrainer trainer(set, tags, features, options);
  trainer.train(EventSet{});
  trainer.write_text_model(model_path, true);
  MEmodel model;
  std::string fault;
  if (!model.read_text(model_path.c_str(), &fault)) std::abort();  // what the writer wrote must read
  if (model.keys().size() != tags.size()) std::abort();
  return 0;
}
