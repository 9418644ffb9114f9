// Cached queries of a maximum-entropy model (see me_model_cache.h).
#include "tagger/models/me_model_cache.h"

#include <cstdint>
#include <cstring>
#include <string_view>

namespace {

// The cache key buffer.
thread_local char cache_key[1024];  // per thread: taggers on several threads query at once

// The length of "%d_FRQ" for the depth.
size_t key_prefix_length(int depth) {
  size_t n = depth < 0 ? 2 : 1;
  for (unsigned magnitude = depth < 0 ? 0u - static_cast<unsigned>(depth) : static_cast<unsigned>(depth);
       magnitude >= 10; magnitude /= 10) {
    ++n;
  }
  return n + 4;
}

// "%d_FRQ%s" with the depth and the node key, without the cost of a
// formatted print on every query.
void format_cache_key(int depth, const std::string& node_key) {
  char digits[16];
  int n = 0;
  unsigned magnitude = depth < 0 ? 0u - static_cast<unsigned>(depth) : static_cast<unsigned>(depth);
  do {
    digits[n++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude);
  char* p = cache_key;
  if (depth < 0) *p++ = '-';
  while (n) *p++ = digits[--n];
  std::memcpy(p, "_FRQ", 4);
  p += 4;
  std::memcpy(p, node_key.data(), node_key.size());
  p[node_key.size()] = '\0';
}

}  // namespace

MEmodelCache::MEmodelCache(const char* file) : MEmodelCache(file, kCacheBytes) {}

MEmodelCache::MEmodelCache(const char* file, size_t cache_bytes) : MEmodel(file), cache_bytes_(cache_bytes) {}

MEmodelCache::~MEmodelCache() { ThreadStates<CacheState>::forget(cache_id_); }

// Where the ranks of the known features name them as their node key does
// (ranks_name_nodes), the key is the depth and the ranks as 32-bit numbers:
// the same entries under a key a fraction as long, made without touching
// the feature texts.
std::string_view MEmodelCache::cache_key_of_known(QueryState& q, std::string& rank_key, int depth) const {
  if (key_prefix_length(depth) + q.node_key_length >= sizeof cache_key) return {};
  if (!ranks_name_nodes()) {
    format_cache_key(depth, node_key_of_known(q));
    return cache_key;
  }
  rank_key.resize(sizeof(int32_t) * (q.ranks.size() + 1));
  const int32_t d = depth;
  std::memcpy(rank_key.data(), &d, sizeof d);
  if (!q.ranks.empty()) std::memcpy(rank_key.data() + sizeof d, q.ranks.data(), sizeof(int32_t) * q.ranks.size());
  return rank_key;
}

const float* MEmodelCache::cached(QueryKind kind, const Vector<char*>& features, int depth) {
  QueryState& q = state();
  collect_known(q, features);
  CacheState& cs = cache_state();
  const std::string_view key = cache_key_of_known(q, cs.rank_key, depth);
  if (key.empty()) return answer(q, kind, depth);
  ResultTable& c = cs.caches[kind];
  c.set_width(key_count());
  if (const ResultTable::Entry hit = c.find(key); hit.results) {
    q.context_count = hit.count;
    return hit.results;
  }
  const float* computed = answer(q, kind, depth);  // sets the context count
  return c.insert(key, computed, q.context_count);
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
