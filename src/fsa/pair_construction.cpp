// Union and intersection by pair construction.
//
// A state of the result is a pair (state of a, state of b).  For union either
// side may be dead (the pair lives while one side does) and the polarity is
// the OR of both; for intersection both sides must live and the polarity is
// the AND.  Pairs are found through a hash map keyed by the two numbers, and
// the exploration works per byte class of the two operands, so the cost is
// proportional to the pairs reached, not to their square.  UnionOf joins
// many automata pairwise, level by level.
#include <unordered_map>
#include <vector>

#include "fsa/byte_classes.h"
#include "fsa/fsa.h"

namespace {

enum class PairMode { kUnion, kIntersection };

// The pair automaton, compacted over the combined classes of the operands.
FSAPtr PairConstruction(const FSA& a, const FSA& b, PairMode mode) {
  const ByteClasses classes = CombineByteClasses(ClassesOf(a), ClassesOf(b));
  const bool both = mode == PairMode::kIntersection;
  auto result = std::make_unique<FSA>(a.nstates() + b.nstates() + 1);
  std::unordered_map<uint64_t, int32_t> index;
  index.reserve(static_cast<size_t>(a.nstates() + b.nstates()) + 1);
  std::vector<std::pair<int32_t, int32_t>> pairs;
  std::vector<int32_t> todo;

  auto key = [](int32_t x, int32_t y) {
    return (static_cast<uint64_t>(static_cast<uint32_t>(x)) << 32) | static_cast<uint32_t>(y);
  };
  auto polarity = [&](int32_t x, int32_t y) {
    uint32_t px = x >= 0 ? a.polarity(x) : 0, py = y >= 0 ? b.polarity(y) : 0;
    return both ? (px & py) : (px | py);
  };
  auto lookup = [&](int32_t x, int32_t y) {
    auto [it, fresh] = index.try_emplace(key(x, y), static_cast<int32_t>(pairs.size()));
    if (fresh) {
      pairs.emplace_back(x, y);
      result->addstate(polarity(x, y));
      todo.push_back(it->second);
    }
    return it->second;
  };

  int32_t a0 = a.nstates() > 0 ? 0 : kNoState;
  int32_t b0 = b.nstates() > 0 ? 0 : kNoState;
  if (both ? (a0 < 0 || b0 < 0) : (a0 < 0 && b0 < 0)) {
    result->addstate(0);
    return result;  // already the compact empty language
  }
  lookup(a0, b0);
  while (!todo.empty()) {
    int32_t p = todo.back();
    todo.pop_back();
    auto [x, y] = pairs[static_cast<size_t>(p)];
    for (int k = 0; k < classes.count(); ++k) {
      unsigned char c = classes.rep(k);
      int32_t tx = x >= 0 ? a.target(x, c) : kNoState;
      int32_t ty = y >= 0 ? b.target(y, c) : kNoState;
      if (both ? (tx < 0 || ty < 0) : (tx < 0 && ty < 0)) continue;
      int32_t q = lookup(tx, ty);
      for (uint8_t m : classes.members[static_cast<size_t>(k)]) result->addtrans(p, q, m);
    }
  }
  return CompactifyOver(*result, classes);
}

}  // namespace

FSAPtr operator||(const FSA& a, const FSA& b) { return PairConstruction(a, b, PairMode::kUnion); }

FSAPtr UnionOf(std::vector<FSAPtr> parts) {
  if (parts.empty()) return MakeFSA("[]");
  while (parts.size() > 1) {
    std::vector<FSAPtr> next;
    next.reserve(parts.size() / 2 + 1);
    for (size_t i = 0; i + 1 < parts.size(); i += 2) next.push_back(*parts[i] || *parts[i + 1]);
    if (parts.size() % 2) next.push_back(std::move(parts.back()));
    parts = std::move(next);
  }
  // A single part is compacted like every operator result.
  return Compactify(*parts.front());
}

FSAPtr operator&&(const FSA& a, const FSA& b) {
  return PairConstruction(a, b, PairMode::kIntersection);
}
