// Cached queries of a maximum-entropy model (see me_model_cache.h).
#include "tagger/models/me_model_cache.h"

#include <cstring>
#include <string_view>

namespace {

// The cache key buffer.
thread_local char cache_key[1024];  // per thread: taggers on several threads query at once

// "%d_FRQ%s" with the depth and the node key, without the cost of a
// formatted print on every query; false when it does not fit.
bool format_cache_key(int depth, const std::string& node_key) {
  char digits[16];
  int n = 0;
  unsigned magnitude = depth < 0 ? 0u - static_cast<unsigned>(depth) : static_cast<unsigned>(depth);
  do {
    digits[n++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude);
  size_t length = (depth < 0 ? 1 : 0) + static_cast<size_t>(n) + 4 + node_key.size();
  if (length >= sizeof cache_key) return false;
  char* p = cache_key;
  if (depth < 0) *p++ = '-';
  while (n) *p++ = digits[--n];
  std::memcpy(p, "_FRQ", 4);
  p += 4;
  std::memcpy(p, node_key.data(), node_key.size());
  p[node_key.size()] = '\0';
  return true;
}

}  // namespace

MEmodelCache::MEmodelCache(const char* file) : MEmodelCache(file, kCacheBytes) {}

MEmodelCache::MEmodelCache(const char* file, size_t cache_bytes)
    : MEmodel(file),
      caches_{ResultTable(0, cache_bytes), ResultTable(0, cache_bytes), ResultTable(0, cache_bytes)} {}

MEmodelCache::~MEmodelCache() = default;

const float* MEmodelCache::cached(QueryKind kind, const Vector<char*>& features, int depth) {
  collect_known(features);
  if (!format_cache_key(depth, node_key_)) {
    return answer(kind, depth);
  }
  ResultTable& c = caches_[kind];
  c.set_width(key_count());
  const std::string_view key(cache_key);
  if (const ResultTable::Entry hit = c.find(key); hit.results) {
    context_count_ = hit.count;
    return hit.results;
  }
  const float* computed = answer(kind, depth);  // sets the context count
  return c.insert(key, computed, context_count_);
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
