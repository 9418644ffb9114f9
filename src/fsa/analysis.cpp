// Questions about an automaton: reachability sets, emptiness, infinity, and
// listing a finite language.
//
// is_infinite looks for a cycle among the useful states (reachable from the
// start and able to reach an accepting state): the language is infinite
// exactly when such a cycle exists.
#include <algorithm>
#include <iostream>
#include <vector>

#include "fsa/fsa.h"
#include "fsa/reach.h"

namespace {

std::vector<std::vector<int32_t>> Successors(const FSA& a) {
  std::vector<std::vector<int32_t>> succ(static_cast<size_t>(a.nstates()));
  for (int32_t s = 0; s < a.nstates(); ++s) {
    auto& out = succ[static_cast<size_t>(s)];
    for (int c = 0; c < ntrans; ++c) {
      int32_t t = a.target(s, static_cast<unsigned char>(c));
      if (t >= 0) out.push_back(t);
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
  }
  return succ;
}

// Marks the states reachable from s in one or more steps.
void Reach(const std::vector<std::vector<int32_t>>& succ, int32_t s, std::vector<char>& seen) {
  std::vector<int32_t> todo(succ[static_cast<size_t>(s)].begin(), succ[static_cast<size_t>(s)].end());
  for (int32_t t : todo) seen[static_cast<size_t>(t)] = 1;
  while (!todo.empty()) {
    int32_t t = todo.back();
    todo.pop_back();
    for (int32_t u : succ[static_cast<size_t>(t)])
      if (!seen[static_cast<size_t>(u)]) {
        seen[static_cast<size_t>(u)] = 1;
        todo.push_back(u);
      }
  }
}

// Useful states: reachable from the start and able to reach acceptance.
std::vector<char> Useful(const FSA& a, const std::vector<std::vector<int32_t>>& succ) {
  const size_t n = static_cast<size_t>(a.nstates());
  std::vector<char> reach(n, 0), co(n, 0);
  if (n == 0) return co;
  Reach(succ, 0, reach);
  reach[0] = 1;
  std::vector<std::vector<int32_t>> preds(n);
  for (size_t s = 0; s < n; ++s)
    for (int32_t t : succ[s]) preds[static_cast<size_t>(t)].push_back(static_cast<int32_t>(s));
  for (size_t s = 0; s < n; ++s) co[s] = a.polarity(static_cast<int32_t>(s)) != 0;
  MarkBackward(preds, co);
  for (size_t s = 0; s < n; ++s) co[s] = co[s] && reach[s];
  return co;
}

void Enumerate(const FSA& a, int32_t s, std::string& prefix, std::ostream& out) {
  if (a.polarity(s) != 0) out << prefix << '\n';
  for (int c = 0; c < ntrans; ++c) {
    int32_t t = a.target(s, static_cast<unsigned char>(c));
    if (t < 0) continue;
    prefix.push_back(static_cast<char>(c));
    Enumerate(a, t, prefix, out);
    prefix.pop_back();
  }
}

}  // namespace

std::vector<std::vector<int32_t>> FSA::MakeAccess() const {
  const auto succ = Successors(*this);
  std::vector<std::vector<int32_t>> access(static_cast<size_t>(nstates()));
  std::vector<char> seen;
  for (int32_t s = 0; s < nstates(); ++s) {
    seen.assign(static_cast<size_t>(nstates()), 0);
    Reach(succ, s, seen);
    for (int32_t t = 0; t < nstates(); ++t)
      if (seen[static_cast<size_t>(t)]) access[static_cast<size_t>(s)].push_back(t);
  }
  return access;
}

bool FSA::is_empty() const {
  return std::none_of(pol_.begin(), pol_.end(), [](uint32_t p) { return p != 0; });
}

bool FSA::is_infinite() const {
  const auto succ = Successors(*this);
  const std::vector<char> useful = Useful(*this, succ);
  // Iterative depth-first search for a back edge among useful states.
  const size_t n = useful.size();
  std::vector<char> colour(n, 0);  // 0 new, 1 on the stack, 2 done
  std::vector<std::pair<int32_t, size_t>> stack;
  for (size_t root = 0; root < n; ++root) {
    if (!useful[root] || colour[root]) continue;
    stack.emplace_back(static_cast<int32_t>(root), 0);
    colour[root] = 1;
    while (!stack.empty()) {
      auto& [s, i] = stack.back();
      const auto& out = succ[static_cast<size_t>(s)];
      if (i == out.size()) {
        colour[static_cast<size_t>(s)] = 2;
        stack.pop_back();
        continue;
      }
      int32_t t = out[i++];
      if (!useful[static_cast<size_t>(t)]) continue;
      if (colour[static_cast<size_t>(t)] == 1) return true;
      if (colour[static_cast<size_t>(t)] == 0) {
        colour[static_cast<size_t>(t)] = 1;
        stack.emplace_back(t, 0);
      }
    }
  }
  return false;
}

bool FSA::infinite() const {
  const auto access = MakeAccess();
  for (int32_t i = 0; i < nstates(); ++i) {
    const auto& reach = access[static_cast<size_t>(i)];
    if (!std::binary_search(reach.begin(), reach.end(), i)) continue;
    for (int32_t j : reach)
      if (polarity(j) != 0) {
        std::cerr << "infinite in state " << i << "because of access to state " << j << "\n";
        return true;
      }
  }
  return false;
}

bool FSA::PrintLanguage(const std::string& prefix, std::ostream& out) const {
  if (nstates() == 0 || is_infinite()) return false;
  // Only useful states can lead to output, and they form no cycle; dead
  // cycles elsewhere must not be walked, so walk the trimmed automaton.
  FSAPtr trimmed = Compactify(*this);
  std::string p = prefix;
  Enumerate(*trimmed, 0, p, out);
  return true;
}
