// Behaviour of the automaton builders, operators, Compactify and the
// analysis operations, as tables of (construction, input, polarity).
#include <gtest/gtest.h>

#include <functional>
#include <sstream>

#include "fsa/fsa.h"
#include "fsa/core_test_util.h"

namespace {

// Checks automata through a table of small languages and through state graphs built by hand. A
// table row holds a builder, run inside the test body, and input strings with the exact polarity
// that Accepts must return, 0 meaning rejection. Polarity is a bit mask in which bit k stands for
// token code k, so a literal without a code expects 1. The later tests look past the accepted
// strings at state counts, numbering and transitions after Compactify, then at emptiness,
// infinity, reachability and the printed language.
struct LanguageCase {
  const char* name;
  std::function<FSAPtr()> build;
  std::vector<std::pair<std::string, uint32_t>> expect;  // input -> polarity
};

// GoogleTest finds this overload by argument-dependent lookup and shows the row's name in place of
// the raw bytes of the struct.
void PrintTo(const LanguageCase& c, std::ostream* os) { *os << c.name; }

// The unsigned 1 matters for k = 31, the highest code in the table: the result is 0x80000000,
// which a signed int cannot hold.
constexpr uint32_t Bit(int k) { return 1u << k; }

class FsaLanguage : public testing::TestWithParam<LanguageCase> {};

TEST_P(FsaLanguage, AcceptsWithExpectedPolarity) {
  const LanguageCase& c = GetParam();
  FSAPtr a = c.build();
  // Fatal, because the lines below dereference the pointer.
  ASSERT_TRUE(a);
  // Holds for the empty language too: "[]" must still have a start state.
  ASSERT_GT(a->nstates(), 0);
  for (const auto& [input, pol] : c.expect) EXPECT_EQ(Accepts(*a, input), pol) << "input \"" << input << "\"";
}

FSAPtr XStarY() { return *KStar(*MakeFSA("x")) >> *MakeFSA("y"); }

// Masks follow the operator. Union ors them, so codes 1 and 4 on x give 2 | 16 = 18; intersection
// ands them, so codes 3 and 4 give 8 & 16 = 0 and x is rejected. Concatenation and repetition keep
// the code of the last factor: (a{1}|b{2})+ on "ab" gives Bit(2). An added empty string has code
// 0, which is why a{3} followed by an optional b{5} gives Bit(0) on "a". Inputs holding a NUL byte
// are built with an explicit length, since a plain literal would end there.
const LanguageCase kLanguageCases[] = {
    {"EmptyList", [] { return MakeFSA("[]"); }, {{"", 0}, {"[", 0}, {"]", 0}}},
    {"ListOfCloseBracket", [] { return MakeFSA("[]]"); }, {{"]", 1}, {"]]", 0}, {"", 0}}},
    {"ListOfDash", [] { return MakeFSA("[-]"); }, {{"-", 1}, {"[", 0}}},
    {"ListBytesLiteral", [] { return MakeFSA("[a-c]"); }, {{"a", 1}, {"-", 1}, {"c", 1}, {"b", 0}}},
    {"Literal", [] { return MakeFSA("abc"); }, {{"abc", 1}, {"ab", 0}, {"abcc", 0}, {"", 0}}},
    {"EmptyLiteralIsEmptyString", [] { return MakeFSA(""); }, {{"", 1}, {"a", 0}}},
    {"Dot", [] { return MakeDotFSA(); }, {{"a", 1}, {"\xff", 1}, {std::string(1, '\0'), 0}, {"aa", 0}}},
    {"UnionKeepsBothCodes", [] { return *Word("x", 1) || *Word("x", 4); }, {{"x", Bit(1) | Bit(4)}, {"xx", 0}}},
    {"UnionOfDifferentWords", [] { return *Word("ab", 2) || *Word("abc", 0); },
     {{"ab", Bit(2)}, {"abc", Bit(0)}, {"a", 0}}},
    {"IntersectionDisjointCodes", [] { return *Word("x", 3) && *Word("x", 4); }, {{"x", 0}, {"", 0}}},
    {"IntersectionSameCode", [] { return *MakeFSA("x") && *MakeFSA("x"); }, {{"x", 1}}},
    {"IntersectionOfLanguages", [] { return *KPlus(*MakeFSA("[ab]")) && *(*MakeFSA("a") >> *KStar(*MakeFSA("b"))); },
     {{"a", 1}, {"abb", 1}, {"ba", 0}, {"aab", 0}}},
    {"ConcatKeepsSecondCode", [] { return *Word("a", 3) >> *Word("b", 5); }, {{"ab", Bit(5)}, {"a", 0}, {"b", 0}}},
    {"ConcatWithOptionalFirst", [] { return *KOpt(*Word("a", 3)) >> *Word("b", 5); },
     {{"b", Bit(5)}, {"ab", Bit(5)}, {"aab", 0}}},
    {"ConcatWithOptionalSecond", [] { return *Word("a", 3) >> *KOpt(*Word("b", 5)); },
     {{"a", Bit(0)}, {"ab", Bit(5)}}},
    {"ConcatWithItself", [] { FSAPtr a = Word("ab", 2); return *a >> *a; },
     {{"abab", Bit(2)}, {"ab", 0}, {"ababab", 0}}},
    {"PlusOfItselfConcat", [] { FSAPtr a = KPlus(*MakeFSA("[ab]")); return *a >> *a; },
     {{"a", 0}, {"ab", 1}, {"bbb", 1}}},
    {"Complement", [] { return !*MakeFSA("ab"); }, {{"", 1}, {"a", 1}, {"ab", 0}, {"abc", 1}, {"zz", 1}}},
    {"ComplementOfEmptyStringOwner", [] { return !*KStar(*MakeFSA("a")); }, {{"", 0}, {"aa", 0}, {"ab", 1}}},
    {"ComplementIsCodeZero", [] { return !*Word("a", 7); }, {{"b", Bit(0)}, {"a", 0}}},
    {"DoubleComplement", [] { return !*(!*MakeFSA("ab")); }, {{"ab", 1}, {"a", 0}, {"", 0}}},
    {"Plus", [] { return KPlus(*MakeFSA("ab")); }, {{"ab", 1}, {"abab", 1}, {"", 0}, {"aba", 0}}},
    {"PlusKeepsCodes", [] { return KPlus(*(*Word("a", 1) || *Word("b", 2))); },
     {{"a", Bit(1)}, {"ab", Bit(2)}, {"ba", Bit(1)}}},
    {"PlusOfEmptyStringOwner", [] { return KPlus(*KOpt(*MakeFSA("a"))); }, {{"", 1}, {"aaa", 1}}},
    {"Star", [] { return KStar(*MakeFSA("ab")); }, {{"", 1}, {"ab", 1}, {"abab", 1}, {"a", 0}}},
    {"PrefixOperators", [] { return *(++*MakeFSA("a")) >> *(--*MakeFSA("b")); },
     {{"a", 1}, {"abb", 1}, {"", 0}, {"b", 0}}},
    {"OptStartBecomesCodeZero", [] { return KOpt(*(*KStar(*MakeFSA("a")) % 5)); },
     {{"", Bit(0)}, {"a", Bit(5)}}},
    // The start state of x*y is re-entered on x; the option must not make x,
    // xx, ... accepted.
    {"OptOfReenteredStart", [] { return KOpt(*XStarY()); }, {{"", 1}, {"y", 1}, {"xxy", 1}, {"x", 0}, {"xx", 0}}},
    {"CodeReplacesAllBits", [] { return *(*Word("x", 1) || *Word("x", 4)) % 9; }, {{"x", Bit(9)}}},
    {"CodeThirtyOne", [] { return *MakeFSA("x") % 31; }, {{"x", Bit(31)}}},
    {"SubIsPrefixes", [] { return Sub(*MakeFSA("abc")); }, {{"", 1}, {"ab", 1}, {"abc", 1}, {"b", 0}, {"abcd", 0}}},
    {"Fseq", [] { return FSEQ(2); }, {{"ab", 1}, {std::string("\xff\0", 2), 1}, {"a", 0}, {"abc", 0}}},
    {"Nfseq", [] { return NFSEQ(2); }, {{"ab", 1}, {"abcdef", 1}, {"a", 0}}},
};

// The row name becomes part of the test name, so it must be unique in the table and use only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Fsa, FsaLanguage, testing::ValuesIn(kLanguageCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FsaCompactify, UnreachableAcceptingStateLeavesOneDeadState) {
  FSA a;
  a.addstate(0);
  a.addstate(0);
  a.addstate(1);
  a.addtrans(0, 1, 'a');
  a.addtrans(1, 1, 'b');  // state 1 never reaches 2
  FSAPtr c = Compactify(a);
  // The start state is kept although it cannot accept, so the result has a state 0 to query; state
  // 1 and the unreachable state 2 are gone.
  EXPECT_EQ(c->nstates(), 1);
  EXPECT_EQ(c->polarity(0), 0u);
  EXPECT_EQ(c->target(0, 'a'), kNoState);
}

TEST(FsaCompactify, DropsTransitionsIntoDeadStates) {
  FSA a;
  a.reset(3);
  a.setpolarity(1, 1);
  a.addtrans(0, 1, 'a');
  a.addtrans(0, 2, 'b');  // 2 is a dead end
  FSAPtr c = Compactify(a);
  // States 0 and 1 remain. State 2 is reachable but has no way to acceptance, so the move on b
  // must become kNoState and not point at a removed number.
  EXPECT_EQ(c->nstates(), 2);
  EXPECT_EQ(c->target(0, 'b'), kNoState);
  EXPECT_EQ(Accepts(*c, "a"), 1u);
}

TEST(FsaCompactify, NeverMergesDifferentCodes) {
  // 0 -a-> 1 (code 1), 0 -b-> 2 (code 2): same transitions, different codes.
  FSA a;
  a.reset(3);
  a.setpolarity(1, Bit(1));
  a.setpolarity(2, Bit(2));
  a.addtrans(0, 1, 'a');
  a.addtrans(0, 2, 'b');
  FSAPtr c = Compactify(a);
  // Splitting states only into accepting and non-accepting would join 1 and 2, leaving two states
  // and one code for both words. The first partition has to separate whole masks.
  EXPECT_EQ(c->nstates(), 3);
  EXPECT_EQ(Accepts(*c, "a"), Bit(1));
  EXPECT_EQ(Accepts(*c, "b"), Bit(2));
}

TEST(FsaCompactify, MergesEquivalentSelfLoops) {
  FSA a;
  a.reset(3);
  for (int s : {1, 2}) {
    a.setpolarity(s, 1);
    // Each state loops to itself on all bytes, so the two rows differ in their target numbers.
    // Joining identical rows would miss the pair; they merge only if states count as equal until a
    // difference is found.
    a.addrange(s, s, 0, 255);
  }
  a.addtrans(0, 1, 'a');
  a.addtrans(0, 2, 'b');
  FSAPtr c = Compactify(a);
  EXPECT_EQ(c->nstates(), 2);
  EXPECT_EQ(c->target(0, 'a'), c->target(0, 'b'));
}

TEST(FsaCompactify, UnionOfEqualLiteralsHasThreeStates) {
  FSAPtr u = *MakeFSA("ab") || *MakeFSA("ab");
  // The three are the start, the state after a and the state after ab; the second copy of the
  // literal adds none.
  EXPECT_EQ(u->nstates(), 3);
}

TEST(FsaCompactify, MergesWhatASinglePassMisses) {
  // Two chains a(b|c)d built with different state numbers: only a full
  // refinement sees that the middle states agree.
  FSAPtr x = *(*MakeFSA("ab") || *MakeFSA("ac")) >> *MakeFSA("d");
  FSAPtr y = *(*MakeFSA("abd") || *MakeFSA("acd")) || *MakeFSA("abd");
  // Both automata accept just abd and acd. The four states are the start, after a, after b or c,
  // and the end; a fifth would mean that the states after b and after c were kept apart.
  EXPECT_EQ(x->nstates(), 4);
  EXPECT_EQ(y->nstates(), 4);
}

TEST(FsaCompactify, IsCanonical) {
  // Equal languages with equal codes give identical automata.
  FSAPtr x = KStar(*(*MakeFSA("a") || *MakeFSA("b")));
  // The inner part accepts strings that contain a byte other than a and b, and ! turns that round.
  // As the dot leaves out the NUL byte, the complement also takes strings with NUL in them, so the
  // intersection on the next line is needed to get back to strings of a and b.
  FSAPtr y = !*(*(*KStar(*MakeFSA("[ab]")) >> *(*MakeDotFSA() && *!*MakeFSA("[ab]"))) >> *KStar(*MakeDotFSA()));
  FSAPtr z = *y && *KStar(*MakeFSA("[ab]"));
  // Fatal, since the loop uses the state numbers of x to index z.
  ASSERT_EQ(x->nstates(), z->nstates());
  for (int32_t s = 0; s < x->nstates(); ++s) {
    EXPECT_EQ(x->polarity(s), z->polarity(s));
    for (int c = 0; c < ntrans; ++c) EXPECT_EQ(x->target(s, c), z->target(s, c)) << s << " " << c;
  }
}

// Compares state by state, so numbering must agree and not only the language. The word list has
// shared prefixes and a repeated abc, which gets code 1 both times (1 % 3 and 4 % 3).
TEST(FsaUnionOf, SameAutomatonAsLeftFold) {
  const char* words[] = {"ab", "abc", "b", "ca", "abc", "cab", "a"};
  // Runs from no words to all seven; with n = 0 the union of an empty list must equal "[]".
  for (size_t n = 0; n <= std::size(words); ++n) {
    FSAPtr fold = MakeFSA("[]");
    std::vector<FSAPtr> parts;
    for (size_t i = 0; i < n; ++i) {
      fold = *fold || *Word(words[i], static_cast<int>(i % 3));
      parts.push_back(Word(words[i], static_cast<int>(i % 3)));
    }
    FSAPtr balanced = UnionOf(std::move(parts));
    ASSERT_EQ(balanced->nstates(), fold->nstates()) << n;
    for (int32_t s = 0; s < fold->nstates(); ++s) {
      EXPECT_EQ(balanced->polarity(s), fold->polarity(s)) << n;
      for (int c = 0; c < ntrans; ++c) EXPECT_EQ(balanced->target(s, c), fold->target(s, c)) << n;
    }
  }
}

TEST(FsaCompactify, KeepsGiveBackCountsAndAnchors) {
  FSAPtr a = MakeFSA("ab");
  // Give-back counts and anchors are stored beside the states, so a rebuild of the state table has
  // to carry them over separately. Only mstart is set, which lets the mend check below catch a
  // flag copied to the wrong place.
  a->backup(3, 2);
  a->setmstart(true);
  FSAPtr c = Compactify(*a);
  EXPECT_EQ(c->backupcount(3), 2);
  EXPECT_TRUE(c->mstart());
  EXPECT_FALSE(c->mend());
  // Operators never pass anchors on.
  EXPECT_FALSE((*a || *MakeFSA("x"))->mstart());
}

TEST(FsaModel, BuildStateByState) {
  // An int argument does not create states: the automaton starts with none, and start() is not ok
  // until the first addstate.
  FSA a(4);
  EXPECT_EQ(a.nstates(), 0);
  EXPECT_FALSE(a.start().ok());
  EXPECT_EQ(a.addstate(), 0);
  EXPECT_EQ(a.addstate(Bit(3)), 1);
  // Both ends of the range are included, as the check on c shows.
  a.addrange(0, 1, 'a', 'c');
  a.addtrans(0, -1, 'b');  // removed again
  EXPECT_EQ(Accepts(a, "a"), Bit(3));
  EXPECT_EQ(Accepts(a, "b"), 0u);
  EXPECT_EQ(Accepts(a, "c"), Bit(3));
  State s = a(0)['a'];
  EXPECT_EQ(s.number(), 1);
  EXPECT_EQ(s, a(1));
  EXPECT_FALSE(a(1)['a'].ok());
  EXPECT_FALSE(a(7).ok());
  // Stepping from kNoState gives kNoState again, which lets Accepts run over the rest of a text
  // without testing each step.
  EXPECT_EQ(a(1)['a']['a'].number(), kNoState);  // the sink stays the sink

  EXPECT_FALSE(a.hasbackups());
  a.backup(2, 1);
  ASSERT_TRUE(a.hasbackups());
  // The first backup call yields a table with a slot for each token code, so a code that was not
  // set, such as 0, reads as 0.
  EXPECT_EQ(a.backups().size(), static_cast<size_t>(kTokenCodes));
  EXPECT_EQ(a.backupcount(2), 1);
  EXPECT_EQ(a.backupcount(0), 0);
  FSA copy(a);
  EXPECT_EQ(copy.backupcount(2), 1);
  // reset drops the old transitions and the give-back counts as well as changing the number of
  // states; the copy made above is separate.
  a.reset(2);
  EXPECT_EQ(a.nstates(), 2);
  EXPECT_FALSE(a.hasbackups());
  EXPECT_EQ(a.target(0, 'a'), kNoState);
}

TEST(FsaModel, OneByteConstructor) {
  // The cast selects the constructor for one byte; the int argument in BuildStateByState gives an
  // automaton without states.
  FSA a(static_cast<unsigned char>('q'));
  EXPECT_EQ(a.nstates(), 2);
  EXPECT_EQ(Accepts(a, "q"), 1u);
  EXPECT_EQ(Accepts(a, "qq"), 0u);
}

TEST(FsaAnalysis, EmptinessAndInfinity) {
  struct Case {
    const char* name;
    FSAPtr a;
    // Here empty means that no string is accepted. The automaton for "" accepts one string, so it
    // is not empty.
    bool empty, infinite;
  };
  Case cases[] = {
      {"plus", KPlus(*MakeFSA("a")), false, true},
      {"finite", *MakeFSA("a") || *MakeFSA("ab"), false, false},
      {"nothing", MakeFSA("[]"), true, false},
      {"empty string", MakeFSA(""), false, false},
      {"complement", !*MakeFSA("a"), false, true},
      {"nfseq", NFSEQ(3), false, true},
  };
  for (auto& c : cases) {
    EXPECT_EQ(c.a->is_empty(), c.empty) << c.name;
    EXPECT_EQ(c.a->is_infinite(), c.infinite) << c.name;
    // infinite() gives the same answer as is_infinite() but also writes to stderr when it is true,
    // so the capture must surround this call and its text must be empty exactly for the finite
    // cases.
    testing::internal::CaptureStderr();
    EXPECT_EQ(c.a->infinite(), c.infinite) << c.name;
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.empty(), !c.infinite) << c.name;
  }
}

TEST(FsaAnalysis, CycleThatCannotAccept) {
  // A loop on a state that never reaches acceptance does not make the
  // language infinite.
  FSA a;
  a.reset(3);
  a.setpolarity(1, 1);
  a.addtrans(0, 1, 'a');
  a.addtrans(0, 2, 'b');
  a.addtrans(2, 2, 'b');
  EXPECT_FALSE(a.is_infinite());
}

TEST(FsaAnalysis, InfiniteNamesTheStates) {
  FSAPtr a = KPlus(*MakeFSA("ab"));  // 0 -a-> 1 -b-> 2(acc) -a-> 1
  testing::internal::CaptureStderr();
  EXPECT_TRUE(a->infinite());
  // Compared byte for byte. The cycle runs through states 1 and 2, yet a single line is expected,
  // naming state 1. State 0 is not on the cycle because no transition leads back to it.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "infinite in state 1because of access to state 2\n");
}

TEST(FsaAnalysis, MakeAccessIsTransitiveClosure) {
  FSAPtr a = KPlus(*MakeFSA("ab"));
  auto access = a->MakeAccess();
  ASSERT_EQ(access.size(), 3u);
  // A state is in its own list only when a path of at least one step returns to it. State 0 is
  // never re-entered, so it is missing here, while 1 and 2 reach themselves through each other.
  EXPECT_EQ(access[0], (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(access[1], (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(access[2], (std::vector<int32_t>{1, 2}));
  FSAPtr b = MakeFSA("ab");
  auto chain = b->MakeAccess();
  EXPECT_EQ(chain[0], (std::vector<int32_t>{1, 2}));
  // The end of the literal has no transitions, so its list is empty and does not hold the state
  // itself.
  EXPECT_TRUE(chain[2].empty());
}

TEST(FsaAnalysis, PrintLanguage) {
  // The words are joined out of order on purpose of the check below: output is sorted by bytes
  // with a prefix before its extensions, and the empty string shows as the bare "> ".
  FSAPtr a = *(*MakeFSA("ba") || *MakeFSA("a")) || *(*MakeFSA("") || *MakeFSA("ab"));
  std::ostringstream out;
  EXPECT_TRUE(a->PrintLanguage("> ", out));
  EXPECT_EQ(out.str(), "> \n> a\n> ab\n> ba\n");
  std::ostringstream none;
  // An infinite language is refused before anything is written, so the stream stays empty.
  EXPECT_FALSE(KPlus(*MakeFSA("a"))->PrintLanguage("", none));
  EXPECT_EQ(none.str(), "");
}

}  // namespace
