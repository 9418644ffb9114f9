// The automaton model: state storage, building state by state, give-back
// counts, and the builders for literals, byte sets and fixed-length strings.
//
// Literals are built directly as a chain of states (the same automaton as the
// concatenation of their bytes, without running one subset construction per
// byte).
#include "fsa/fsa.h"

#include <algorithm>
#include <atomic>
#include <bit>

#include "fsa/byte_classes.h"

namespace {

std::atomic<int32_t> state_limit{kDefaultFsaStateLimit};

}  // namespace

int32_t SetFsaStateLimit(int32_t limit) {
  return state_limit.exchange(std::clamp<int32_t>(limit, 1, kMaxFsaStateLimit));
}

int32_t FsaStateLimit() { return state_limit.load(std::memory_order_relaxed); }

FSA::FSA(int n) {
  n = std::min(n, FsaStateLimit());
  if (n > 0) {
    pol_.reserve(static_cast<size_t>(n));
    next_.reserve(static_cast<size_t>(n) * ntrans);
  }
}

FSA::FSA(unsigned char c) {
  addstate(0);
  addstate(1);
  addtrans(0, 1, c);
}

void FSA::reset(int n) {
  if (n < 0) n = 0;
  if (n > FsaStateLimit()) throw kFsaTooLarge;
  pol_.assign(static_cast<size_t>(n), 0);
  next_.assign(static_cast<size_t>(n) * ntrans, kNoState);
  backups_.clear();
  dropscantables();
}

int32_t FSA::addstate(uint32_t pol) {
  if (nstates() >= FsaStateLimit()) throw kFsaTooLarge;
  pol_.push_back(pol);
  next_.resize(next_.size() + ntrans, kNoState);
  dropscantables();
  return nstates() - 1;
}

void FSA::buildscantables() const {
  const size_t n = pol_.size();
  scan_.resize(next_.size());
  for (size_t i = 0; i < next_.size(); ++i) scan_[i] = next_[i] < 0 ? -1 : next_[i] * ntrans;
  allcodes_ = 0;
  for (uint32_t p : pol_) allcodes_ |= p;

  // Batch rows over byte classes, the stride padded to a power of two so
  // that a row offset gives its state by a shift.  A live transition
  // continues the token; a dead one ends it when the state accepts (the byte
  // is then looked at again as from the row between tokens) and needs the
  // exact matcher's back-off otherwise.
  const ByteClasses classes = ClassesOf(*this);
  const int k = classes.count();
  // Row offsets count bytes, so that the scan loop adds one to the address
  // of a class column without scaling it first.
  int classbits = 0;
  while ((1 << classbits) < k) ++classbits;
  batchshift_ = classbits + 2;
  const size_t stride = size_t{1} << classbits;
  static_assert(sizeof(batch_[0]) == 4);
  for (int c = 0; c < ntrans; ++c) batchclass_[static_cast<size_t>(c)] = static_cast<uint8_t>(classes.cls[static_cast<size_t>(c)]);
  batchsync_.assign(stride, 0);
  batchpol_.assign(pol_.begin(), pol_.end());
  batchpol_.push_back(0);
  batchrules_.assign(n + 1, 0);
  for (size_t s = 0; s < n; ++s) {
    if (pol_[s] == 0) continue;
    const int code = std::countr_zero(pol_[s]);
    batchrules_[s] = static_cast<uint8_t>(code | (backupcount(code) > 0 ? kBatchRuleGives : 0));
  }
  batch_.clear();
  const uint64_t rows = static_cast<uint64_t>(n + 1) * stride;
  const bool fits = rows * 4 <= (uint64_t{UINT32_MAX} >> kBatchBits);
  const uint32_t between = static_cast<uint32_t>(n * stride * 4);
  if (fits) batch_.assign(rows, between << kBatchBits);
  auto accepts = [&](uint32_t row) -> uint32_t { return row < between && pol_[row >> batchshift_] != 0 ? kBatchAccepts : 0; };
  for (int j = 0; j < k; ++j) {
    const unsigned char c = classes.rep(j);
    bool sync = true;
    for (size_t s = 0; s < n && sync; ++s) sync = next_[s * ntrans + c] < 0;
    batchsync_[static_cast<size_t>(j)] = sync ? 1 : 0;
    if (!fits) continue;
    const int32_t first = n > 0 ? next_[c] : kNoState;
    const uint32_t startrow =
        first >= 0 ? static_cast<uint32_t>(static_cast<size_t>(first) * stride * 4) : between;
    const uint32_t startflag = first >= 0 ? kBatchStart : 0;
    for (size_t s = 0; s <= n; ++s) {
      const size_t at = s * stride + static_cast<size_t>(j);
      const int32_t t = s < n ? next_[s * ntrans + c] : kNoState;
      if (t >= 0) {
        const uint32_t row = static_cast<uint32_t>(static_cast<size_t>(t) * stride * 4);
        batch_[at] = row << kBatchBits | accepts(row);
      } else if (s == n || pol_[s] != 0) {
        batch_[at] = startrow << kBatchBits | accepts(startrow) | startflag | (s < n ? kBatchEnd : 0);
      } else {
        batch_[at] = kBatchSlow;
      }
    }
  }
  static uint64_t builds = 0;
  scanstamp_ = ++builds;
  scanok_ = true;
}

void FSA::addrange(int32_t from, int32_t to, unsigned char lo, unsigned char hi) {
  for (int c = lo; c <= hi; ++c) addtrans(from, to, static_cast<unsigned char>(c));
}

void FSA::backup(int code, int32_t count) {
  if (code < 0 || code >= kTokenCodes) return;
  if (backups_.empty()) backups_.assign(kTokenCodes, 0);
  backups_[static_cast<size_t>(code)] = count;
  scanok_ = false;  // batchrules() tells which codes give back
}

FSAPtr MakeFSA(std::string_view text) {
  if (!text.empty() && text.front() == '[') {
    // A byte list: every byte between the brackets, none of them special.
    std::bitset<ntrans> chars;
    for (size_t i = 1; i + 1 < text.size(); ++i) chars.set(static_cast<unsigned char>(text[i]));
    return MakeCharSetFSA(chars);
  }
  auto f = std::make_unique<FSA>(static_cast<int>(std::min<size_t>(text.size() + 1, 1u << 20)));
  // A literal: one state per byte, the last one accepting.
  f->addstate(text.empty() ? 1 : 0);
  for (size_t i = 0; i < text.size(); ++i) {
    int32_t s = f->addstate(i + 1 == text.size() ? 1 : 0);
    f->addtrans(s - 1, s, static_cast<unsigned char>(text[i]));
  }
  return f;
}

FSAPtr MakeDotFSA() {
  std::bitset<ntrans> chars;
  chars.set();
  chars.reset(0);
  return MakeCharSetFSA(chars);
}

FSAPtr MakeCharSetFSA(const std::bitset<ntrans>& chars) {
  auto f = std::make_unique<FSA>(2);
  f->addstate(0);
  f->addstate(1);
  for (int c = 0; c < ntrans; ++c)
    if (chars[static_cast<size_t>(c)]) f->addtrans(0, 1, static_cast<unsigned char>(c));
  if (chars.none()) return Compactify(*f);  // the empty language: one dead state
  return f;
}

FSAPtr FSEQ(int n) {
  if (n < 0) n = 0;
  auto f = std::make_unique<FSA>(n + 1);
  for (int i = 0; i <= n; ++i) f->addstate(i == n ? 1 : 0);
  for (int i = 0; i < n; ++i) f->addrange(i, i + 1, 0, 255);
  return f;
}

FSAPtr NFSEQ(int n) {
  FSAPtr f = FSEQ(n);
  f->addrange(f->nstates() - 1, f->nstates() - 1, 0, 255);
  return f;
}
