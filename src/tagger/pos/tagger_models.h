// The loaded models of a tagger, held jointly by every tagger built over
// them.  The models answer queries from several threads at once (each
// thread works in its own query state), so the taggers of several workers
// share one set; the taggers themselves stay one per thread.
#pragma once

#include <memory>

#include "tagger/models/direct_model.h"
#include "tagger/models/me_model_cache.h"

struct TaggerModels {
  std::shared_ptr<MEmodelCache> transition;
  std::shared_ptr<MEmodelCache> observation;
  // The direct models; null where absent.
  std::shared_ptr<CompiledDirectModel> bigram;
  std::shared_ptr<CompiledDirectModel> unigram;
  std::shared_ptr<CompiledDirectModel> word;
  std::shared_ptr<CompiledDirectModel> capital_word;
};
