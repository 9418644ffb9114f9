// A maximum-entropy model with a result cache per query kind
// (probabilities, scaled scores, probability ratios).
//
// The cache key of a query is the depth in decimal, "_FRQ" and the node key
// of the features that the model knows, so two feature lists that differ
// only in unknown features, or only in order, share an entry.  Caches never
// shrink.  A query whose key would not fit the 1024-byte key buffer is
// answered without the cache rather than under a cut-off key.
//
// In front of each cache sits a memo from the feature list exactly as given
// (its texts in order, with the depth) to the cache entry, so that a list
// asked for again, as the tagger does for every history pair of a
// position, costs one hash of its bytes instead of a table look-up per
// feature, a sort and a key.  The memo stops growing at kMemoLimit lists;
// beyond that, queries take the ordinary path.
#pragma once

#include <string>
#include <unordered_map>

#include "tagger/models/me_model.h"

class MEmodelCache : public MEmodel {
 public:
  explicit MEmodelCache(const char* file);
  ~MEmodelCache() override;

  const float* probabilities(const Vector<char*>& features, int depth = -1) override;
  const float* scaled_scores(const Vector<char*>& features, int depth = -1) override;
  const float* probability_ratios(const Vector<char*>& features, int depth = -1) override;

  // The number of entries of one cache (0 probabilities, 1 scaled scores,
  // 2 probability ratios).
  int cache_size(int kind) const { return caches_[kind].keys.size(); }

 private:
  static constexpr int kGrowthStep = 1000;
  static constexpr size_t kKeyBuffer = 1024;
  static constexpr size_t kMemoLimit = 1000000;

  struct Cache {
    Cache() : keys(HIVector::kDefaultBuckets, false, kGrowthStep), results(kGrowthStep), counts(kGrowthStep) {}
    HIVector keys;
    DVector<float*> results;  // owned copies
    DVector<int> counts;
    std::unordered_map<std::string, int> memo;  // feature list as given -> entry
  };

  const float* cached(QueryKind kind, const Vector<char*>& features, int depth);

  Cache caches_[kQueryKinds];
  std::string list_text_;
};
