// Cached queries of a maximum-entropy model (see me_model_cache.h).
#include "tagger/models/me_model_cache.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// The process-wide cache key buffer.
char cache_key[1024];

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

MEmodelCache::MEmodelCache(const char* file) : MEmodel(file) {}

MEmodelCache::~MEmodelCache() {
  for (Cache& c : caches_) {
    for (float* r : c.results) delete[] r;
  }
}

const float* MEmodelCache::cached(QueryKind kind, const Vector<char*>& features, int depth) {
  Cache& c = caches_[kind];
  list_text_.assign(reinterpret_cast<const char*>(&depth), sizeof depth);
  const int n = features.size();
  for (int i = 0; i < n; ++i) {
    const char* name = features.get(i, nullptr);
    if (name) list_text_ += name;
    list_text_ += '\0';
  }
  auto memo = c.memo.find(list_text_);
  if (memo != c.memo.end()) {
    context_count_ = c.counts[memo->second];
    return c.results[memo->second];
  }

  collect_known(features);
  if (!format_cache_key(depth, node_key_)) {
    return answer(kind, depth);
  }
  int at = c.keys.find(cache_key);
  if (at >= 0) {
    if (c.memo.size() < kMemoLimit) c.memo.emplace(list_text_, at);
    context_count_ = c.counts[at];
    return c.results[at];
  }
  const float* r = answer(kind, depth);
  float* copy = new float[static_cast<size_t>(key_count()) + 1];
  std::copy(r, r + key_count(), copy);
  c.keys.add(cache_key);
  c.results.add(copy);
  c.counts.add(context_count_);
  if (c.memo.size() < kMemoLimit) c.memo.emplace(list_text_, c.keys.size() - 1);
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
