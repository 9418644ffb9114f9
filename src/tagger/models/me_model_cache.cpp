// Cached queries of a maximum-entropy model (see me_model_cache.h).
#include "tagger/models/me_model_cache.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// The process-wide cache key buffer.
char cache_key[1024];

}  // namespace

MEmodelCache::MEmodelCache(const char* file) : MEmodel(file) {}

MEmodelCache::~MEmodelCache() {
  for (Cache& c : caches_) {
    for (float* r : c.results) delete[] r;
  }
}

const float* MEmodelCache::cached(QueryKind kind, const Vector<char*>& features, int depth) {
  collect_known(features);
  int n = std::snprintf(cache_key, sizeof cache_key, "%d_FRQ%s", depth, node_key_.c_str());
  if (n < 0 || static_cast<size_t>(n) >= sizeof cache_key) {
    return answer(kind, depth);
  }
  Cache& c = caches_[kind];
  int at = c.keys.find(cache_key);
  if (at >= 0) {
    context_count_ = c.counts[at];
    return c.results[at];
  }
  const float* r = answer(kind, depth);
  float* copy = new float[static_cast<size_t>(key_count()) + 1];
  std::copy(r, r + key_count(), copy);
  c.keys.add(cache_key);
  c.results.add(copy);
  c.counts.add(context_count_);
  return copy;
}

const float* MEmodelCache::probabilities(const Vector<char*>& features, int depth) {
  return cached(kProbabilities, features, depth);
}

const float* MEmodelCache::scaled_scores(const Vector<char*>& features, int depth) {
  return cached(kScaledScores, features, depth);
}

const float* MEmodelCache::probability_ratios(const Vector<char*>& features, int depth) {
  return cached(kProbabilityRatios, features, depth);
}
