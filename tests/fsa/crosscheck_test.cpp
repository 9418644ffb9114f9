// Cross-checks the operators and the minimiser against a naive model.
//
// Random expressions over a small alphabet are built twice: as automata with
// the operators, and as an explicit table "string -> polarity" for every
// string up to a fixed length, computed directly from the definitions
// (splits for concatenation, factorisations for repetition).  The two must
// agree on every short string.  The minimiser is checked on its own: a
// bloated but equivalent copy of each result must compact back to the very
// same automaton, and random hand-made tables must compact to an equivalent
// automaton with exactly as many states as a brute-force (table-filling)
// count of distinguishable states says.
#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "fsa/core_test_util.h"
#include "fsa/fsa.h"

namespace {

constexpr std::string_view kAlphabet = "abc";
constexpr int kMaxLen = 5;

// The model: polarity of every string over kAlphabet up to kMaxLen.  A
// string is addressed by its length and its value as a base-3 number, so
// prefixes and suffixes are found by arithmetic.
class Model {
 public:
  static const std::vector<std::string>& Strings() {
    static const std::vector<std::string> all = AllStrings(kAlphabet, kMaxLen);
    return all;
  }

  Model() : pol_(Strings().size(), 0) {}
  uint32_t operator()(const std::string& s) const { return pol_[Index(s)]; }

  static Model Literal(const std::string& w) {
    Model m;
    m.pol_[Index(w)] = 1;
    return m;
  }
  static Model AnyOf(const std::string& bytes) {
    Model m;
    for (char c : bytes) m.pol_[Index(std::string(1, c))] = 1;
    return m;
  }
  static Model Union(const Model& a, const Model& b) { return Zip(a, b, [](uint32_t x, uint32_t y) { return x | y; }); }
  static Model Intersection(const Model& a, const Model& b) {
    return Zip(a, b, [](uint32_t x, uint32_t y) { return x & y; });
  }
  static Model Complement(const Model& a) {
    Model m;
    for (size_t i = 0; i < m.pol_.size(); ++i) m.pol_[i] = a.pol_[i] == 0 ? 1 : 0;
    return m;
  }
  // Every split u|v with u accepted by a contributes v's codes in b.
  static Model Concat(const Model& a, const Model& b) {
    Model m;
    ForEachSplit([&](size_t w, size_t u, size_t v) {
      if (a.pol_[u] != 0) m.pol_[w] |= b.pol_[v];
    });
    return m;
  }
  // One or more factors; the codes are those of the last factor (an empty
  // last factor counts when a accepts the empty string).
  static Model Plus(const Model& a) {
    std::vector<char> factored(Strings().size(), 0);  // in a*
    factored[0] = 1;
    // Splits come shortest string first, so every prefix is decided before
    // the strings that extend it.
    ForEachSplit([&](size_t w, size_t u, size_t v) {
      if (u != w && factored[u] && a.pol_[v] != 0) factored[w] = 1;
    });
    Model m;
    ForEachSplit([&](size_t w, size_t u, size_t v) {
      if (factored[u]) m.pol_[w] |= a.pol_[v];
    });
    return m;
  }
  static Model Opt(const Model& a) {
    Model m = a;
    m.pol_[0] = 1;
    return m;
  }
  static Model Code(const Model& a, int code) {
    Model m;
    for (size_t i = 0; i < m.pol_.size(); ++i) m.pol_[i] = a.pol_[i] != 0 ? 1u << code : 0;
    return m;
  }

 private:
  static size_t Pow(int n) {
    size_t p = 1;
    while (n-- > 0) p *= kAlphabet.size();
    return p;
  }
  // Index of the first string of length len.
  static size_t Base(int len) { return (Pow(len) - 1) / (kAlphabet.size() - 1); }
  static size_t Index(const std::string& s) {
    size_t v = 0;
    for (char c : s) v = v * kAlphabet.size() + kAlphabet.find(c);
    return Base(static_cast<int>(s.size())) + v;
  }
  // f(w, u, v) for every string w and split w = u v, shortest w first.
  template <class F>
  static void ForEachSplit(F f) {
    for (int len = 0; len <= kMaxLen; ++len)
      for (size_t v = 0; v < Pow(len); ++v)
        for (int i = 0; i <= len; ++i) {
          size_t tail = Pow(len - i);
          f(Base(len) + v, Base(i) + v / tail, Base(len - i) + v % tail);
        }
  }
  template <class F>
  static Model Zip(const Model& a, const Model& b, F f) {
    Model m;
    for (size_t i = 0; i < m.pol_.size(); ++i) m.pol_[i] = f(a.pol_[i], b.pol_[i]);
    return m;
  }
  std::vector<uint32_t> pol_;
};

struct Built {
  FSAPtr fsa;
  Model model;
  std::string text;  // a readable form for failure messages
};

class ExpressionGenerator {
 public:
  explicit ExpressionGenerator(uint32_t seed) : rng_(seed) {}

  Built Make(int depth) {
    int kind = Pick(depth <= 0 ? 3 : 14);
    switch (kind) {
      case 0: {
        std::string w(1 + Pick(2), 'a');
        for (char& c : w) c = kAlphabet[Pick(kAlphabet.size())];
        return {MakeFSA(w), Model::Literal(w), w};
      }
      case 1: {
        std::string bytes;
        for (char c : kAlphabet)
          if (Pick(2)) bytes += c;
        return {MakeFSA("[" + bytes + "]"), Model::AnyOf(bytes), "[" + bytes + "]"};
      }
      case 2:
        if (Pick(2)) return {MakeDotFSA(), Model::AnyOf(std::string(kAlphabet)), "."};
        return {MakeFSA(""), Model::Literal(""), "()"};
      case 3: case 4: {
        Built a = Make(depth - 1), b = Make(depth - 1);
        return {*a.fsa || *b.fsa, Model::Union(a.model, b.model), "(" + a.text + "|" + b.text + ")"};
      }
      case 5: {
        Built a = Make(depth - 1), b = Make(depth - 1);
        return {*a.fsa && *b.fsa, Model::Intersection(a.model, b.model), "(" + a.text + "&" + b.text + ")"};
      }
      case 6: case 7: {
        Built a = Make(depth - 1), b = Make(depth - 1);
        return {*a.fsa >> *b.fsa, Model::Concat(a.model, b.model), "(" + a.text + b.text + ")"};
      }
      case 8: {
        Built a = Make(depth - 1);
        return {*a.fsa >> *a.fsa, Model::Concat(a.model, a.model), "(" + a.text + a.text + ")"};
      }
      case 9: {
        Built a = Make(depth - 1);
        return {!*a.fsa, Model::Complement(a.model), "!" + a.text};
      }
      case 10: {
        Built a = Make(depth - 1);
        return {KPlus(*a.fsa), Model::Plus(a.model), a.text + "+"};
      }
      case 11: {
        Built a = Make(depth - 1);
        return {KStar(*a.fsa), Model::Opt(Model::Plus(a.model)), a.text + "*"};
      }
      case 12: {
        Built a = Make(depth - 1);
        return {KOpt(*a.fsa), Model::Opt(a.model), a.text + "?"};
      }
      default: {
        Built a = Make(depth - 1);
        int code = static_cast<int>(Pick(5));
        return {*a.fsa % code, Model::Code(a.model, code), a.text + "{" + std::to_string(code) + "}"};
      }
    }
  }

  size_t Pick(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng_); }
  std::mt19937& rng() { return rng_; }

 private:
  std::mt19937 rng_;
};

// Brute-force minimum: states reachable from the start that can reach an
// accepting state, counted up to distinguishability by table filling.
int BruteForceMinimum(const FSA& a) {
  const int n = a.nstates();
  if (n == 0) return 1;
  std::vector<char> reach(n, 0), co(n, 0);
  reach[0] = 1;
  for (bool changed = true; changed;) {
    changed = false;
    for (int s = 0; s < n; ++s)
      for (int c = 0; c < ntrans; ++c) {
        int t = a.target(s, c);
        if (t < 0) continue;
        if (reach[s] && !reach[t]) reach[t] = changed = true;
        if ((co[t] || a.polarity(t)) && !co[s]) co[s] = changed = true;
      }
  }
  std::vector<int> live;
  for (int s = 0; s < n; ++s)
    if (reach[s] && (co[s] || a.polarity(s))) live.push_back(s);
  if (live.empty()) return 1;
  auto useful = [&](int s) { return s >= 0 && reach[s] && (co[s] || a.polarity(s)); };
  std::vector<std::vector<char>> differ(n, std::vector<char>(n, 0));
  for (int p : live)
    for (int q : live) differ[p][q] = a.polarity(p) != a.polarity(q);
  for (bool changed = true; changed;) {
    changed = false;
    for (int p : live)
      for (int q : live) {
        if (differ[p][q]) continue;
        for (int c = 0; c < ntrans && !differ[p][q]; ++c) {
          int tp = a.target(p, c), tq = a.target(q, c);
          bool lp = useful(tp), lq = useful(tq);
          if (lp != lq || (lp && differ[tp][tq])) differ[p][q] = changed = true;
        }
      }
  }
  int classes = 0;
  for (size_t i = 0; i < live.size(); ++i) {
    bool fresh = true;
    for (size_t j = 0; j < i && fresh; ++j) fresh = differ[live[i]][live[j]];
    classes += fresh;
  }
  return classes;
}

// An accepting state is reachable from s (in zero or more steps).
bool CanAccept(const FSA& a, int s) {
  if (s < 0) return false;
  std::vector<char> seen(a.nstates(), 0);
  std::vector<int> todo{s};
  seen[s] = 1;
  while (!todo.empty()) {
    int t = todo.back();
    todo.pop_back();
    if (a.polarity(t)) return true;
    for (int c = 0; c < ntrans; ++c) {
      int u = a.target(t, c);
      if (u >= 0 && !seen[u]) {
        seen[u] = 1;
        todo.push_back(u);
      }
    }
  }
  return false;
}

// An equivalent automaton with every state doubled (transitions pick either
// copy), plus unreachable and dead states.
FSA Bloat(const FSA& a, std::mt19937& rng) {
  const int n = a.nstates();
  FSA b;
  b.reset(2 * n + 2);
  auto coin = [&] { return static_cast<int>(rng() % 2); };
  for (int s = 0; s < n; ++s)
    for (int copy = 0; copy < 2; ++copy) {
      int from = 2 * s + copy;
      b.setpolarity(from, a.polarity(s));
      for (int c = 0; c < ntrans; ++c) {
        int t = a.target(s, c);
        if (t >= 0) b.addtrans(from, 2 * t + coin(), c);
      }
    }
  const int unreachable = 2 * n, dead = 2 * n + 1;
  b.setpolarity(unreachable, 1);
  b.addtrans(unreachable, 0, 'a');
  b.addtrans(dead, dead, 'b');
  for (int c = 0; c < ntrans && n > 0; ++c)
    if (a.target(0, c) < 0) {  // a byte without a transition may lead nowhere useful
      b.addtrans(0, dead, c);
      break;
    }
  return b;
}

bool SameAutomaton(const FSA& x, const FSA& y) {
  if (x.nstates() != y.nstates()) return false;
  for (int s = 0; s < x.nstates(); ++s) {
    if (x.polarity(s) != y.polarity(s)) return false;
    for (int c = 0; c < ntrans; ++c)
      if (x.target(s, c) != y.target(s, c)) return false;
  }
  return true;
}

TEST(FsaCrossCheck, RandomExpressionsAgreeWithModel) {
  for (uint32_t seed = 1; seed <= 1000; ++seed) {
    ExpressionGenerator gen(seed);
    Built b = gen.Make(static_cast<int>(2 + seed % 3));
    for (const auto& w : Model::Strings()) {
      ASSERT_EQ(Accepts(*b.fsa, w), b.model(w)) << "expression " << b.text << " on \"" << w << "\" (seed " << seed << ")";
    }
    ASSERT_EQ(b.fsa->nstates(), BruteForceMinimum(*b.fsa)) << b.text;
    FSAPtr again = Compactify(Bloat(*b.fsa, gen.rng()));
    ASSERT_TRUE(SameAutomaton(*again, *b.fsa)) << b.text << " (seed " << seed << ")";
  }
}

TEST(FsaCrossCheck, RandomTablesMinimiseToBruteForceCount) {
  std::mt19937 rng(12345);
  const auto strings = AllStrings(kAlphabet, 6);
  const uint32_t pols[] = {0, 0, 1, 2, 3};
  for (int round = 0; round < 300; ++round) {
    const int n = 1 + static_cast<int>(rng() % 8);
    FSA a;
    a.reset(n);
    for (int s = 0; s < n; ++s) {
      a.setpolarity(s, pols[rng() % 5]);
      for (char c : kAlphabet)
        if (rng() % 4) a.addtrans(s, static_cast<int>(rng() % n), static_cast<unsigned char>(c));
    }
    FSAPtr m = Compactify(a);
    for (const auto& w : strings) ASSERT_EQ(Accepts(*m, w), Accepts(a, w)) << "round " << round << " \"" << w << "\"";
    ASSERT_EQ(m->nstates(), BruteForceMinimum(a)) << "round " << round;
    // Minimising a minimal automaton changes nothing.
    ASSERT_TRUE(SameAutomaton(*Compactify(*m), *m)) << "round " << round;
    // The prefix closure accepts exactly the strings that lead to a state
    // from which an accepting state can be reached.
    FSAPtr prefixes = Sub(a);
    for (const auto& w : AllStrings(kAlphabet, 3)) {
      State s = a.start();
      for (unsigned char c : w) s = s[c];
      ASSERT_EQ(Accepts(*prefixes, w), CanAccept(a, s.number()) ? 1u : 0u) << "round " << round << " \"" << w << "\"";
    }
    // Infinity: a loop among useful states exists exactly when some accepted
    // string is longer than the number of states.
    bool longer = false;
    for (const auto& w : strings)
      if (static_cast<int>(w.size()) > m->nstates() && Accepts(a, w)) longer = true;
    if (longer) {
      ASSERT_TRUE(a.is_infinite()) << "round " << round;
    }
    ASSERT_EQ(a.is_infinite(), m->is_infinite()) << "round " << round;
    if (!m->is_infinite()) {
      std::ostringstream listed, expected;
      ASSERT_TRUE(m->PrintLanguage("", listed));
      std::vector<std::string> accepted;
      for (const auto& w : strings)
        if (Accepts(a, w)) accepted.push_back(w);
      std::sort(accepted.begin(), accepted.end());
      for (const auto& w : accepted) expected << w << "\n";
      ASSERT_EQ(listed.str(), expected.str()) << "round " << round;
    }
  }
}

}  // namespace
