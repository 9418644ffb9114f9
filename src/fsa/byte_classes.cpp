// Computes byte classes by hashing the table's columns, row by row, then
// checking in a second row-by-row pass that every byte agrees with the
// representative of its hash group in every state; only if some hash
// collision is found does an exact (slower) refinement run, so a collision
// never merges two bytes that some state tells apart.
#include "fsa/byte_classes.h"

#include <algorithm>
#include <map>
#include <numeric>

namespace {

void BuildMembers(ByteClasses& bc) {
  int k = 0;
  for (int c = 0; c < ntrans; ++c) k = std::max(k, bc.cls[static_cast<size_t>(c)] + 1);
  bc.members.assign(static_cast<size_t>(k), {});
  for (int c = 0; c < ntrans; ++c)
    bc.members[bc.cls[static_cast<size_t>(c)]].push_back(static_cast<uint8_t>(c));
}

// Numbers classes by their lowest byte, given any labelling of the bytes.
template <class Label>
void NumberByLowestByte(const std::array<Label, ntrans>& label, ByteClasses& bc) {
  std::map<Label, uint16_t> id;
  for (int c = 0; c < ntrans; ++c) {
    auto [it, fresh] = id.try_emplace(label[static_cast<size_t>(c)], static_cast<uint16_t>(id.size()));
    bc.cls[static_cast<size_t>(c)] = it->second;
  }
}

// Exact refinement, one state at a time.
void RefineExactly(const FSA& a, ByteClasses& bc) {
  std::array<uint32_t, ntrans> label{};
  for (int32_t s = 0; s < a.nstates(); ++s) {
    const int32_t* row = a.row(s);
    std::map<std::pair<uint32_t, int32_t>, uint32_t> split;
    for (int c = 0; c < ntrans; ++c) {
      auto key = std::make_pair(label[static_cast<size_t>(c)], row[c]);
      auto [it, fresh] = split.try_emplace(key, static_cast<uint32_t>(split.size()));
      label[static_cast<size_t>(c)] = it->second;
    }
  }
  NumberByLowestByte(label, bc);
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
  ByteClasses bc;
  NumberByLowestByte(hash, bc);
  // The lowest byte of each class represents it; check every byte against it.
  std::array<uint8_t, ntrans> rep{};
  std::array<int, ntrans> first;
  first.fill(-1);
  for (int c = 0; c < ntrans; ++c) {
    int& f = first[bc.cls[static_cast<size_t>(c)]];
    if (f < 0) f = c;
    rep[static_cast<size_t>(c)] = static_cast<uint8_t>(f);
  }
  bool exact = true;
  for (int32_t s = 0; s < n && exact; ++s) {
    const int32_t* row = a.row(s);
    for (int c = 0; c < ntrans; ++c) exact &= row[c] == row[rep[static_cast<size_t>(c)]];
  }
  if (!exact) RefineExactly(a, bc);
  BuildMembers(bc);
  return bc;
}

struct ByteClassCache {
  static ByteClasses Get(const FSA& a) {
    if (!a.classok_) Put(a, ComputeByteClasses(a));
    ByteClasses bc;
    for (int c = 0; c < ntrans; ++c) bc.cls[static_cast<size_t>(c)] = a.classes_[static_cast<size_t>(c)];
    BuildMembers(bc);
    return bc;
  }
  static void Put(const FSA& a, const ByteClasses& bc) {
    for (int c = 0; c < ntrans; ++c) a.classes_[static_cast<size_t>(c)] = static_cast<uint8_t>(bc.cls[static_cast<size_t>(c)]);
    a.classok_ = true;
  }
};

ByteClasses ClassesOf(const FSA& a) { return ByteClassCache::Get(a); }

void RememberClasses(const FSA& a, const ByteClasses& classes) { ByteClassCache::Put(a, classes); }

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
