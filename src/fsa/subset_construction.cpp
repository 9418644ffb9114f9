// Concatenation and repetition by subset construction.
//
// A state of a >> b is a set of operand states: a's states are numbered
// 0..na-1 and b's na..na+nb-1, so concatenating an automaton with itself
// needs no copy.  Reaching an accepting state of a adds b's start state; the
// set accepts with the OR of its b members' polarities, so only b's codes
// survive.  KPlus runs the same construction over a alone: reaching an
// accepting state adds a's start again, and a set accepts with the OR of all
// its members; KStar is the option (copy_operators.cpp) of KPlus.  Sets are
// kept sorted and found through a hash map.
#include <algorithm>
#include <unordered_map>
#include <vector>

#include "fsa/byte_classes.h"
#include "fsa/fsa.h"

namespace {

struct SetHash {
  size_t operator()(const std::vector<int32_t>& v) const {
    uint64_t h = 1469598103934665603ull;
    for (int32_t x : v) h = (h ^ static_cast<uint32_t>(x)) * 1099511628211ull;
    return static_cast<size_t>(h ^ (h >> 32));
  }
};

// b == nullptr: KPlus of a.  The result is compacted.
FSAPtr SubsetConstruction(const FSA& a, const FSA* b) {
  const int32_t na = a.nstates();
  const int32_t nb = b ? b->nstates() : 0;
  const bool self = b == nullptr;
  const ByteClasses classes =
      self ? ClassesOf(a) : CombineByteClasses(ClassesOf(a), ClassesOf(*b));

  auto result = std::make_unique<FSA>();
  std::unordered_map<std::vector<int32_t>, int32_t, SetHash> index;
  std::vector<const std::vector<int32_t>*> sets;
  std::vector<int32_t> todo;
  // Where a's accepting states lead without reading a byte.
  const int32_t restart = self ? (na > 0 ? 0 : kNoState) : (nb > 0 ? na : kNoState);

  auto polarity = [&](const std::vector<int32_t>& set) {
    uint32_t p = 0;
    for (int32_t m : set) {
      if (self) p |= a.polarity(m);
      else if (m >= na) p |= b->polarity(m - na);
    }
    return p;
  };
  auto lookup = [&](std::vector<int32_t>&& set) {
    auto [it, fresh] = index.try_emplace(std::move(set), static_cast<int32_t>(sets.size()));
    if (fresh) {
      sets.push_back(&it->first);
      result->addstate(polarity(it->first));
      todo.push_back(it->second);
    }
    return it->second;
  };

  std::vector<int32_t> start;
  if (na > 0) {
    start.push_back(0);
    if (!self && a.polarity(0) != 0 && restart >= 0) start.push_back(restart);
  }
  if (start.empty()) {
    result->addstate(0);
    return Compactify(*result);
  }
  lookup(std::move(start));

  std::vector<uint32_t> stamp(static_cast<size_t>(na + nb), 0);
  uint32_t generation = 0;
  std::vector<int32_t> next;
  while (!todo.empty()) {
    int32_t p = todo.back();
    todo.pop_back();
    const std::vector<int32_t>& from = *sets[static_cast<size_t>(p)];
    for (int k = 0; k < classes.count(); ++k) {
      unsigned char c = classes.rep(k);
      ++generation;
      next.clear();
      auto add = [&](int32_t m) {
        if (stamp[static_cast<size_t>(m)] != generation) {
          stamp[static_cast<size_t>(m)] = generation;
          next.push_back(m);
        }
      };
      for (int32_t m : from) {
        if (m < na) {
          int32_t t = a.target(m, c);
          if (t < 0) continue;
          add(t);
          if (a.polarity(t) != 0 && restart >= 0) add(restart);
        } else {
          int32_t t = b->target(m - na, c);
          if (t >= 0) add(na + t);
        }
      }
      if (next.empty()) continue;
      std::sort(next.begin(), next.end());
      int32_t q = lookup(std::vector<int32_t>(next));
      for (uint8_t byte : classes.members[static_cast<size_t>(k)]) result->addtrans(p, q, byte);
    }
  }
  return CompactifyOver(*result, classes);
}

}  // namespace

FSAPtr operator>>(const FSA& a, const FSA& b) { return SubsetConstruction(a, &b); }

FSAPtr KPlus(const FSA& a) { return SubsetConstruction(a, nullptr); }

FSAPtr KStar(const FSA& a) { return KOpt(*KPlus(a)); }

FSAPtr operator++(const FSA& a) { return KPlus(a); }

FSAPtr operator--(const FSA& a) { return KStar(a); }
