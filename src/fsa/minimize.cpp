// Compactify: trimming and minimisation.
//
// 1. Trim: keep only the states that are reachable from the start and can
//    reach an accepting state; transitions into the others are dropped (the
//    scanner relies on this: a byte with a transition from the start can
//    begin a match).
// 2. Minimise with Hopcroft's partition refinement over the byte classes,
//    on the trimmed automaton completed with one sink.  The first partition
//    groups states by their whole polarity word, so states with different
//    token codes are never merged.  O(k n log n) for n states, k classes.
// 3. Renumber the blocks breadth-first from the start block (state 0 stays
//    the start), bytes in ascending order, which makes the result canonical:
//    equal languages with equal codes give identical automata.
#include <queue>
#include <unordered_map>
#include <vector>

#include "fsa/byte_classes.h"
#include "fsa/fsa.h"
#include "fsa/reach.h"

namespace {

// Numbers of the useful states of a (in ascending order); index[s] is a
// state's position in that list, or -1.
std::vector<int32_t> UsefulStates(const FSA& a, const ByteClasses& classes, std::vector<int32_t>& index) {
  const int32_t n = a.nstates();
  index.assign(static_cast<size_t>(n), -1);
  if (n == 0) return {};
  std::vector<char> reach(static_cast<size_t>(n), 0), coreach(static_cast<size_t>(n), 0);
  std::vector<std::vector<int32_t>> preds(static_cast<size_t>(n));
  std::vector<int32_t> todo{0};
  reach[0] = 1;
  while (!todo.empty()) {
    int32_t s = todo.back();
    todo.pop_back();
    const int32_t* row = a.row(s);
    int32_t last = kNoState;
    for (int k = 0; k < classes.count(); ++k) {
      int32_t t = row[classes.rep(k)];
      if (t < 0 || t == last) continue;
      last = t;
      if (preds[static_cast<size_t>(t)].empty() || preds[static_cast<size_t>(t)].back() != s)
        preds[static_cast<size_t>(t)].push_back(s);
      if (!reach[static_cast<size_t>(t)]) {
        reach[static_cast<size_t>(t)] = 1;
        todo.push_back(t);
      }
    }
  }
  for (int32_t s = 0; s < n; ++s)
    coreach[static_cast<size_t>(s)] = reach[static_cast<size_t>(s)] && a.polarity(s) != 0;
  MarkBackward(preds, coreach);
  std::vector<int32_t> useful;
  for (int32_t s = 0; s < n; ++s)
    if (reach[static_cast<size_t>(s)] && coreach[static_cast<size_t>(s)]) {
      index[static_cast<size_t>(s)] = static_cast<int32_t>(useful.size());
      useful.push_back(s);
    }
  return useful;
}

// Hopcroft's algorithm on a complete automaton given as delta[s * k + class].
// Returns the block of every state.
class Refiner {
 public:
  Refiner(int32_t n, int k, const std::vector<int32_t>& delta, const std::vector<uint32_t>& pol)
      : n_(n), k_(k), delta_(delta) {
    BuildInverse();
    InitialPartition(pol);
  }

  std::vector<int32_t> Run() {
    std::vector<int32_t> splitter;
    while (!work_.empty()) {
      int32_t b = work_.back();
      work_.pop_back();
      inwork_[static_cast<size_t>(b)] = 0;
      splitter.assign(elems_.begin() + first_[static_cast<size_t>(b)], elems_.begin() + end_[static_cast<size_t>(b)]);
      for (int c = 0; c < k_; ++c) SplitBy(splitter, c);
    }
    return block_;
  }

 private:
  void BuildInverse() {
    // Predecessors of t on class c: invstate_[invstart_[c*n+t] .. invstart_[c*n+t+1]).
    invstart_.assign(static_cast<size_t>(k_) * n_ + 1, 0);
    for (int32_t s = 0; s < n_; ++s)
      for (int c = 0; c < k_; ++c) ++invstart_[static_cast<size_t>(c) * n_ + delta_[static_cast<size_t>(s) * k_ + c] + 1];
    for (size_t i = 1; i < invstart_.size(); ++i) invstart_[i] += invstart_[i - 1];
    invstate_.assign(static_cast<size_t>(n_) * k_, 0);
    std::vector<int32_t> fill(invstart_.begin(), invstart_.end() - 1);
    for (int32_t s = 0; s < n_; ++s)
      for (int c = 0; c < k_; ++c)
        invstate_[static_cast<size_t>(fill[static_cast<size_t>(c) * n_ + delta_[static_cast<size_t>(s) * k_ + c]]++)] = s;
  }

  void InitialPartition(const std::vector<uint32_t>& pol) {
    std::unordered_map<uint32_t, int32_t> bypol;
    block_.assign(static_cast<size_t>(n_), 0);
    std::vector<int32_t> size;
    for (int32_t s = 0; s < n_; ++s) {
      auto [it, fresh] = bypol.try_emplace(pol[static_cast<size_t>(s)], static_cast<int32_t>(size.size()));
      if (fresh) size.push_back(0);
      block_[static_cast<size_t>(s)] = it->second;
      ++size[static_cast<size_t>(it->second)];
    }
    const size_t nb = size.size();
    first_.assign(nb, 0);
    for (size_t b = 1; b < nb; ++b) first_[b] = first_[b - 1] + size[b - 1];
    end_ = first_;
    elems_.assign(static_cast<size_t>(n_), 0);
    loc_.assign(static_cast<size_t>(n_), 0);
    for (int32_t s = 0; s < n_; ++s) {
      int32_t p = end_[static_cast<size_t>(block_[static_cast<size_t>(s)])]++;
      elems_[static_cast<size_t>(p)] = s;
      loc_[static_cast<size_t>(s)] = p;
    }
    marked_.assign(nb, 0);
    // Every block but the largest: splitting by the rest of the states
    // splits nothing that the others do not.
    size_t largest = 0;
    for (size_t b = 1; b < nb; ++b)
      if (size[b] > size[largest]) largest = b;
    inwork_.assign(nb, 1);
    inwork_[largest] = 0;
    for (size_t b = 0; b < nb; ++b)
      if (b != largest) work_.push_back(static_cast<int32_t>(b));
  }

  void SplitBy(const std::vector<int32_t>& splitter, int c) {
    touched_.clear();
    for (int32_t t : splitter) {
      size_t from = static_cast<size_t>(invstart_[static_cast<size_t>(c) * n_ + t]);
      size_t to = static_cast<size_t>(invstart_[static_cast<size_t>(c) * n_ + t + 1]);
      for (size_t i = from; i < to; ++i) Mark(invstate_[i]);
    }
    for (int32_t b : touched_) Split(b);
  }

  // Moves s into the marked front part of its block.  Every state has one
  // target per class, so it is marked at most once per splitter and class.
  void Mark(int32_t s) {
    int32_t b = block_[static_cast<size_t>(s)];
    if (marked_[static_cast<size_t>(b)] == 0) touched_.push_back(b);
    int32_t p = first_[static_cast<size_t>(b)] + marked_[static_cast<size_t>(b)]++;
    int32_t other = elems_[static_cast<size_t>(p)];
    int32_t ls = loc_[static_cast<size_t>(s)];
    elems_[static_cast<size_t>(p)] = s;
    loc_[static_cast<size_t>(s)] = p;
    elems_[static_cast<size_t>(ls)] = other;
    loc_[static_cast<size_t>(other)] = ls;
  }

  void Split(int32_t b) {
    const int32_t f = first_[static_cast<size_t>(b)], e = end_[static_cast<size_t>(b)];
    const int32_t m = marked_[static_cast<size_t>(b)];
    marked_[static_cast<size_t>(b)] = 0;
    if (m == e - f) return;
    // The smaller part becomes the new block and joins the work list; the
    // larger keeps b (and stays listed if b was).
    const int32_t z = static_cast<int32_t>(first_.size());
    if (m <= e - f - m) {
      first_.push_back(f);
      end_.push_back(f + m);
      first_[static_cast<size_t>(b)] = f + m;
    } else {
      first_.push_back(f + m);
      end_.push_back(e);
      end_[static_cast<size_t>(b)] = f + m;
    }
    marked_.push_back(0);
    inwork_.push_back(1);
    work_.push_back(z);
    for (int32_t i = first_[static_cast<size_t>(z)]; i < end_[static_cast<size_t>(z)]; ++i)
      block_[static_cast<size_t>(elems_[static_cast<size_t>(i)])] = z;
  }

  const int32_t n_;
  const int k_;
  const std::vector<int32_t>& delta_;
  std::vector<int32_t> invstart_, invstate_;
  std::vector<int32_t> block_, elems_, loc_;
  std::vector<int32_t> first_, end_, marked_;
  std::vector<char> inwork_;
  std::vector<int32_t> work_, touched_;
};

// The empty language: one non-accepting state.
FSAPtr EmptyAutomaton() {
  auto f = std::make_unique<FSA>(1);
  f->addstate(0);
  return f;
}

void CopyExtras(const FSA& from, FSA& to) {
  for (int code = 0; code < kTokenCodes && from.hasbackups(); ++code) to.backup(code, from.backupcount(code));
  to.setmstart(from.mstart());
  to.setmend(from.mend());
}

}  // namespace

FSAPtr Compactify(const FSA& a) { return CompactifyOver(a, ClassesOf(a)); }

FSAPtr CompactifyOver(const FSA& a, const ByteClasses& classes) {
  std::vector<int32_t> index;
  const std::vector<int32_t> useful = UsefulStates(a, classes, index);
  if (useful.empty() || useful.front() != 0) {
    FSAPtr f = EmptyAutomaton();
    CopyExtras(a, *f);
    return f;
  }
  const int k = classes.count();
  const int32_t m = static_cast<int32_t>(useful.size());
  const int32_t sink = m;
  std::vector<int32_t> delta(static_cast<size_t>(m + 1) * k, sink);
  std::vector<uint32_t> pol(static_cast<size_t>(m + 1), 0);
  for (int32_t i = 0; i < m; ++i) {
    pol[static_cast<size_t>(i)] = a.polarity(useful[static_cast<size_t>(i)]);
    for (int c = 0; c < k; ++c) {
      int32_t t = a.target(useful[static_cast<size_t>(i)], classes.rep(c));
      if (t >= 0 && index[static_cast<size_t>(t)] >= 0) delta[static_cast<size_t>(i) * k + c] = index[static_cast<size_t>(t)];
    }
  }
  const std::vector<int32_t> block = Refiner(m + 1, k, delta, pol).Run();

  // Breadth-first numbering of the blocks from the start's block.
  const int32_t sinkblock = block[static_cast<size_t>(sink)];
  std::unordered_map<int32_t, int32_t> newnum;
  std::vector<int32_t> rep;  // a useful state of each new state
  auto number = [&](int32_t i) {
    auto [it, fresh] = newnum.try_emplace(block[static_cast<size_t>(i)], static_cast<int32_t>(rep.size()));
    if (fresh) rep.push_back(i);
    return it->second;
  };
  number(0);
  auto f = std::make_unique<FSA>(m);
  for (size_t q = 0; q < rep.size(); ++q) {
    int32_t i = rep[q];
    int32_t s = f->addstate(pol[static_cast<size_t>(i)]);
    for (int c = 0; c < k; ++c) {
      int32_t t = delta[static_cast<size_t>(i) * k + c];
      if (block[static_cast<size_t>(t)] == sinkblock) continue;
      int32_t target = number(t);
      for (uint8_t byte : classes.members[static_cast<size_t>(c)]) f->addtrans(s, target, byte);
    }
  }
  CopyExtras(a, *f);
  RememberClasses(*f, classes);
  return f;
}
