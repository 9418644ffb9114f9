// Computes byte classes by hashing the table's columns and then checking that
// columns with equal hashes are really equal, so a collision never merges two
// bytes that some state tells apart.
#include "fsa/byte_classes.h"

#include <algorithm>
#include <numeric>

namespace {

bool SameColumn(const FSA& a, int b, int c) {
  const int32_t n = a.nstates();
  for (int32_t s = 0; s < n; ++s)
    if (a.target(s, static_cast<unsigned char>(b)) != a.target(s, static_cast<unsigned char>(c)))
      return false;
  return true;
}

void BuildMembers(ByteClasses& bc) {
  int k = 0;
  for (int c = 0; c < ntrans; ++c) k = std::max(k, bc.cls[static_cast<size_t>(c)] + 1);
  bc.members.assign(static_cast<size_t>(k), {});
  for (int c = 0; c < ntrans; ++c)
    bc.members[bc.cls[static_cast<size_t>(c)]].push_back(static_cast<uint8_t>(c));
}

}  // namespace

ByteClasses ComputeByteClasses(const FSA& a) {
  std::array<uint64_t, ntrans> hash{};
  const int32_t n = a.nstates();
  for (int32_t s = 0; s < n; ++s) {
    const int32_t* row = a.row(s);
    for (int c = 0; c < ntrans; ++c) {
      uint64_t h = hash[static_cast<size_t>(c)] ^ static_cast<uint32_t>(row[c] + 3);
      hash[static_cast<size_t>(c)] = h * 0x9E3779B97F4A7C15ull + (h >> 29);
    }
  }
  std::array<int, ntrans> order;
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](int x, int y) { return hash[x] < hash[y]; });

  // Class numbers in order of each class's lowest byte, so results do not
  // depend on hash values.
  ByteClasses bc;
  std::vector<int> reps;  // lowest byte of each class found so far
  std::array<int, ntrans> assigned;
  assigned.fill(-1);
  for (int c = 0; c < ntrans; ++c) {
    if (assigned[static_cast<size_t>(c)] >= 0) continue;
    int id = static_cast<int>(reps.size());
    reps.push_back(c);
    assigned[static_cast<size_t>(c)] = id;
    // Later bytes with the same hash and the same column join this class.
    auto range = std::equal_range(order.begin(), order.end(), c, [&](int x, int y) {
      return hash[static_cast<size_t>(x)] < hash[static_cast<size_t>(y)];
    });
    for (auto it = range.first; it != range.second; ++it)
      if (*it > c && assigned[static_cast<size_t>(*it)] < 0 && SameColumn(a, c, *it))
        assigned[static_cast<size_t>(*it)] = id;
  }
  for (int c = 0; c < ntrans; ++c) bc.cls[static_cast<size_t>(c)] = static_cast<uint16_t>(assigned[static_cast<size_t>(c)]);
  BuildMembers(bc);
  return bc;
}

ByteClasses CombineByteClasses(const ByteClasses& x, const ByteClasses& y) {
  ByteClasses bc;
  std::vector<int> id(static_cast<size_t>(x.count()) * static_cast<size_t>(y.count()), -1);
  int next = 0;
  for (int c = 0; c < ntrans; ++c) {
    int& slot = id[static_cast<size_t>(x.cls[static_cast<size_t>(c)]) * static_cast<size_t>(y.count()) +
                   y.cls[static_cast<size_t>(c)]];
    if (slot < 0) slot = next++;
    bc.cls[static_cast<size_t>(c)] = static_cast<uint16_t>(slot);
  }
  BuildMembers(bc);
  return bc;
}
