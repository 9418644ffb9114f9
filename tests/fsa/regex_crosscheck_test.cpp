// Cross-check of the parser and the automaton operators against a naive
// matcher: random expressions over a small alphabet are printed as rule
// text, parsed into an automaton, and compared with a direct recursive
// evaluation of the expression tree on every short string.
//
// Codes appear only on top-level branches, as in a tokenizer rule set, so the
// reference polarity is simply the OR of the codes of the matching branches.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "fsa/core_test_util.h"
#include "fsa/regex_parser.h"

namespace {

struct Node {
  enum Kind { Char, Class, NotClass, Dot, Concat, Or, And, Not, Star, Plus, Opt } kind;
  std::string chars;  // Char, Class, NotClass
  std::unique_ptr<Node> a, b;
};
using NodePtr = std::unique_ptr<Node>;

class Generator {
 public:
  explicit Generator(unsigned seed) : rng_(seed) {}

  NodePtr Make(int depth) {
    int pick = depth <= 0 ? Below(4) : Below(11);
    auto n = std::make_unique<Node>();
    n->kind = static_cast<Node::Kind>(pick);
    switch (n->kind) {
      case Node::Char: n->chars = std::string(1, "abc"[Below(3)]); break;
      case Node::Class:
      case Node::NotClass: n->chars = Below(2) ? "ab" : "a-b"; break;
      case Node::Dot: break;
      case Node::Concat:
      case Node::Or:
      case Node::And:
        n->a = Make(depth - 1);
        n->b = Make(depth - 1);
        break;
      default: n->a = Make(depth - 1); break;
    }
    return n;
  }

 private:
  int Below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
  std::mt19937 rng_;
};

// Rule text, fully parenthesised.
std::string Print(const Node& n) {
  switch (n.kind) {
    case Node::Char: return n.chars;
    case Node::Class: return "[" + n.chars + "]";
    case Node::NotClass: return "[^" + n.chars + "]";
    case Node::Dot: return ".";
    case Node::Concat: return "(" + Print(*n.a) + Print(*n.b) + ")";
    case Node::Or: return "(" + Print(*n.a) + "|" + Print(*n.b) + ")";
    case Node::And: return "(" + Print(*n.a) + "&" + Print(*n.b) + ")";
    case Node::Not: return "!(" + Print(*n.a) + ")";
    case Node::Star: return "(" + Print(*n.a) + ")*";
    case Node::Plus: return "(" + Print(*n.a) + ")+";
    case Node::Opt: return "(" + Print(*n.a) + ")?";
  }
  return "";
}

// Does node n match s[i, j)?  Memoised per string.
class Reference {
 public:
  explicit Reference(const std::string& s) : s_(s) {}

  bool Match(const Node& n, size_t i, size_t j) {
    auto key = std::make_tuple(&n, i, j);
    if (auto it = memo_.find(key); it != memo_.end()) return it->second;
    bool r = Compute(n, i, j);
    memo_[key] = r;
    return r;
  }

 private:
  bool Compute(const Node& n, size_t i, size_t j) {
    switch (n.kind) {
      case Node::Char: return j == i + 1 && s_[i] == n.chars[0];
      case Node::Class: return j == i + 1 && (s_[i] == 'a' || s_[i] == 'b');
      case Node::NotClass: return j == i + 1 && s_[i] != 'a' && s_[i] != 'b';
      case Node::Dot: return j == i + 1;
      case Node::Concat:
        for (size_t k = i; k <= j; ++k)
          if (Match(*n.a, i, k) && Match(*n.b, k, j)) return true;
        return false;
      case Node::Or: return Match(*n.a, i, j) || Match(*n.b, i, j);
      case Node::And: return Match(*n.a, i, j) && Match(*n.b, i, j);
      case Node::Not: return !Match(*n.a, i, j);
      case Node::Opt: return i == j || Match(*n.a, i, j);
      case Node::Star:
        if (i == j) return true;
        [[fallthrough]];
      case Node::Plus:
        if (i == j) return Match(*n.a, i, j);
        // A first non-empty piece, then the end or more pieces (for a
        // non-empty rest, one-or-more and zero-or-more agree).
        for (size_t k = i + 1; k <= j; ++k)
          if (Match(*n.a, i, k) && (k == j || Match(n, k, j))) return true;
        return false;
    }
    return false;
  }

  const std::string& s_;
  std::map<std::tuple<const Node*, size_t, size_t>, bool> memo_;
};

TEST(FsaRegexCrossCheck, RandomExpressionsAgreeWithNaiveMatcher) {
  const std::vector<std::string> inputs = AllStrings("abc", 4);
  Generator gen(20240611);
  for (int round = 0; round < 150; ++round) {
    // One to three top-level branches, each with its own code.
    std::vector<NodePtr> branches;
    std::vector<int> codes;
    std::string text;
    int nbranches = 1 + round % 3;
    for (int k = 0; k < nbranches; ++k) {
      branches.push_back(gen.Make(1 + round % 4));
      codes.push_back((round * 7 + k * 5) % 32);
      if (k) text += "|";
      text += "(" + Print(*branches.back()) + "){" + std::to_string(codes.back()) + "}";
    }
    SCOPED_TRACE("expression: " + text);
    FSAPtr fsa;
    try {
      fsa = ParseRegex(text);
    } catch (const char* message) {
      FAIL() << "threw " << message;
    }
    for (const std::string& input : inputs) {
      Reference ref(input);
      uint32_t expected = 0;
      for (int k = 0; k < nbranches; ++k)
        if (ref.Match(*branches[static_cast<size_t>(k)], 0, input.size())) expected |= 1u << codes[static_cast<size_t>(k)];
      ASSERT_EQ(Accepts(*fsa, input), expected) << "input \"" << input << "\"";
    }
  }
}

}  // namespace
