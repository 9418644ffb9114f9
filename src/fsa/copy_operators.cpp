// Operators that work on a copy of their operand: complement, re-marking with
// a token code, the prefix closure and the option.
//
// The complement completes the automaton with one extra state that loops on
// every byte, then swaps accepting and non-accepting states; its accepting
// states carry code 0.  The prefix closure accepts in every state from which
// an accepting state can still be reached.  The option makes the start state
// accept, through a fresh start state when transitions lead back to the old one.
#include <vector>

#include "fsa/fsa.h"
#include "fsa/reach.h"

namespace {

FSA UnanchoredCopy(const FSA& a) {
  FSA f(a);
  f.setmstart(false);
  f.setmend(false);
  return f;
}

}  // namespace

FSAPtr operator!(const FSA& a) {
  FSA f = UnanchoredCopy(a);
  const int32_t n = f.nstates();
  const int32_t rest = f.addstate(1);
  f.addrange(rest, rest, 0, 255);
  for (int32_t s = 0; s < n; ++s) {
    f.setpolarity(s, f.polarity(s) == 0 ? 1 : 0);
    for (int c = 0; c < ntrans; ++c)
      if (f.target(s, static_cast<unsigned char>(c)) < 0) f.addtrans(s, rest, static_cast<unsigned char>(c));
  }
  return Compactify(f);
}

FSAPtr operator%(const FSA& a, int code) {
  FSA f = UnanchoredCopy(a);
  // Codes outside 0..31 cannot be represented; such a request marks nothing.
  const uint32_t bit = code >= 0 && code < kTokenCodes ? 1u << code : 0u;
  for (int32_t s = 0; s < f.nstates(); ++s)
    if (f.polarity(s) != 0) f.setpolarity(s, bit);
  return Compactify(f);
}

FSAPtr Sub(const FSA& a) {
  FSA f = UnanchoredCopy(a);
  // Walk backwards from the accepting states.
  const int32_t n = f.nstates();
  std::vector<std::vector<int32_t>> preds(static_cast<size_t>(n));
  for (int32_t s = 0; s < n; ++s)
    for (int c = 0; c < ntrans; ++c) {
      int32_t t = f.target(s, static_cast<unsigned char>(c));
      if (t >= 0 && (preds[static_cast<size_t>(t)].empty() || preds[static_cast<size_t>(t)].back() != s))
        preds[static_cast<size_t>(t)].push_back(s);
    }
  std::vector<char> live(static_cast<size_t>(n), 0);
  for (int32_t s = 0; s < n; ++s) live[static_cast<size_t>(s)] = f.polarity(s) != 0;
  MarkBackward(preds, live);
  for (int32_t s = 0; s < n; ++s) f.setpolarity(s, live[static_cast<size_t>(s)] ? 1 : 0);
  return Compactify(f);
}

FSAPtr KOpt(const FSA& a) {
  FSA f = UnanchoredCopy(a);
  if (f.nstates() == 0) {
    f.addstate(1);
    return Compactify(f);
  }
  // Marking the start state accepting is only right when no transition leads
  // back to it; otherwise a fresh start state takes over its transitions.
  bool reentered = false;
  for (int32_t s = 0; s < f.nstates() && !reentered; ++s)
    for (int c = 0; c < ntrans && !reentered; ++c)
      reentered = f.target(s, static_cast<unsigned char>(c)) == 0;
  if (!reentered) {
    f.setpolarity(0, 1);
    return Compactify(f);
  }
  // Swap roles: the old start becomes a new last state, the new state 0 is a
  // copy of its transitions that accepts the empty string.
  const int32_t n = f.nstates();
  FSA g(n + 1);
  g.reset(n + 1);
  auto renum = [n](int32_t s) { return s == 0 ? n : s; };
  for (int32_t s = 0; s < n; ++s) {
    g.setpolarity(renum(s), f.polarity(s));
    for (int c = 0; c < ntrans; ++c) {
      int32_t t = f.target(s, static_cast<unsigned char>(c));
      if (t >= 0) g.addtrans(renum(s), renum(t), static_cast<unsigned char>(c));
    }
  }
  g.setpolarity(0, 1);
  for (int c = 0; c < ntrans; ++c) {
    int32_t t = f.target(0, static_cast<unsigned char>(c));
    if (t >= 0) g.addtrans(0, renum(t), static_cast<unsigned char>(c));
  }
  for (int code = 0; code < kTokenCodes && f.hasbackups(); ++code) g.backup(code, f.backupcount(code));
  return Compactify(g);
}
