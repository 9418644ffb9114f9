// A maximum-entropy model with a result cache per query kind
// (probabilities, scaled scores, probability ratios).
//
// The cache key of a query is the depth in decimal, "_FRQ" and the node key
// of the features that the model knows, so two feature lists that differ
// only in unknown features, or only in order, share an entry.  Where the
// model's feature ranks name feature sets as their node keys do, the key is
// written as the depth and the ranks, which stands for the same text.  A query whose
// key would not fit the 1024-byte key buffer is answered without the cache
// rather than under a cut-off key.
//
// Each cache keeps its entries in one ResultTable of at most kCacheBytes:
// when it is full it is emptied and fills again, so a long text does not
// make the cache grow without end.  Every answer depends on its key alone,
// so a forgotten entry, asked for again, is computed to the same values.
// Each thread that queries the model has caches of its own.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "tagger/models/me_model.h"
#include "tagger/models/result_table.h"

class MEmodelCache : public MEmodel {
 public:
  explicit MEmodelCache(const char* file);
  ~MEmodelCache() override;

  const float* probabilities(const Vector<char*>& features, int depth = -1) override;
  const float* scaled_scores(const Vector<char*>& features, int depth = -1) override;
  const float* probability_ratios(const Vector<char*>& features, int depth = -1) override;

  // The number of entries of one cache (0 probabilities, 1 scaled scores,
  // 2 probability ratios).
  // The calling thread's caches are meant.
  int cache_size(int kind) const { return static_cast<int>(cache_state().caches[kind].size()); }
  // How often one cache was emptied to stay within its budget.
  size_t cache_clearings(int kind) const { return cache_state().caches[kind].clearings(); }

  // The memory budget of each cache.
  static constexpr size_t kCacheBytes = size_t{4} << 20;

 protected:
  // A smaller budget (for tests of the emptying).
  MEmodelCache(const char* file, size_t cache_bytes);

 private:
  // The caches and the rank key buffer of one thread.
  struct CacheState {
    explicit CacheState(size_t cache_bytes)
        : caches{ResultTable(0, cache_bytes), ResultTable(0, cache_bytes), ResultTable(0, cache_bytes)} {}
    std::string rank_key;
    ResultTable caches[kQueryKinds];
  };
  CacheState& cache_state() const {
    return ThreadStates<CacheState>::of(cache_id_, [this] { return std::make_unique<CacheState>(cache_bytes_); });
  }
  const float* cached(QueryKind kind, const Vector<char*>& features, int depth);
  // The cache key of the features collected last; empty when it would not
  // fit the key buffer.
  std::string_view cache_key_of_known(QueryState& q, std::string& rank_key, int depth) const;

  size_t cache_bytes_;
  uint64_t cache_id_ = new_state_id();
};
