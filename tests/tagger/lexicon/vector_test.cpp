// Behaviour of the Vector family: index rules, editing, text I/O, the owned
// string vectors with their hash index, and sorting.
#include "tagger/lexicon/vector.h"

#include <gtest/gtest.h>
#include <strings.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

// Drives the Vector classes through tables of small cases, text files and random edits, and copies
// the results into standard vectors so that whole sequences are compared at once. A bad index or a
// refused duplicate shows in the return value, and the contents must then stay as they were. The
// string tests add ownership of the text and a hash index from text to first position, which has
// to stay right through each insert, removal, swap and clear.
DVector<int> make_ints(std::initializer_list<int> values) {
  DVector<int> v;
  for (int x : values) v.add(x);
  return v;
}

std::vector<int> contents(const DVector<int>& v) { return std::vector<int>(v.begin(), v.end()); }

std::vector<std::string> texts(const IVector& v) {
  std::vector<std::string> out;
  // A null element is shown as <null>, because building a std::string from a null pointer is
  // undefined.
  for (int i = 0; i < v.size(); ++i) out.emplace_back(v.text(i) ? v.text(i) : "<null>");
  return out;
}

std::string temp_path(const char* stem) {
  return std::string(QX_BINARY_DIR) + "/vector_test_" + stem + ".txt";
}

TEST(VectorIndex, NegativeCountsFromEndAndOutsideGivesNothing) {
  const DVector<int> v = make_ints({10, 20, 30});
  // A negative index has the size added: with three elements -1 gives 2 and -3 gives 0, while -4
  // gives -1 and is outside.
  struct Case {
    int index;
    bool present;
    int value;
  } cases[] = {{0, true, 10}, {2, true, 30},  {-1, true, 30}, {-3, true, 10},
               {3, false, 0}, {-4, false, 0}, {1000, false, 0}};
  for (const Case& c : cases) {
    const int* p = v.at(c.index);
    ASSERT_EQ(p != nullptr, c.present) << "index " << c.index;
    if (p) {
      EXPECT_EQ(*p, c.value) << "index " << c.index;
    }
    EXPECT_EQ(v.get(c.index, -7), c.present ? c.value : -7) << "index " << c.index;
  }
}

TEST(VectorEdit, InsertBeforeIndex) {
  // insert returns where the element landed, or -1 with the vector unchanged. An index equal to
  // the size appends, though at() refuses it; -1 means before the last element, 3 - 1 = 2, not at
  // the end.
  struct Case {
    int index;
    int result;
    std::vector<int> after;
  } cases[] = {
      {0, 0, {99, 1, 2, 3}},  {1, 1, {1, 99, 2, 3}}, {3, 3, {1, 2, 3, 99}},
      {-1, 2, {1, 2, 99, 3}}, {-3, 0, {99, 1, 2, 3}}, {4, -1, {1, 2, 3}},
      {-4, -1, {1, 2, 3}},
  };
  for (const Case& c : cases) {
    DVector<int> v = make_ints({1, 2, 3});
    EXPECT_EQ(v.insert(c.index, 99), c.result) << "index " << c.index;
    EXPECT_EQ(contents(v), c.after) << "index " << c.index;
  }
  DVector<int> empty;
  EXPECT_EQ(empty.insert(0, 5), 0);
  EXPECT_EQ(contents(empty), std::vector<int>{5});
}

TEST(VectorEdit, SetRemoveSwapInsideAndOutside) {
  DVector<int> v = make_ints({1, 2, 3, 4});
  EXPECT_TRUE(v.set(-1, 40));
  EXPECT_FALSE(v.set(4, 0));
  EXPECT_TRUE(v.swap(0, -2));
  EXPECT_FALSE(v.swap(0, 9));
  EXPECT_EQ(contents(v), (std::vector<int>{3, 2, 1, 40}));
  EXPECT_TRUE(v.remove(1));
  // Three elements are left, so -4, which named the first element a moment ago, is now outside.
  EXPECT_FALSE(v.remove(-4));
  EXPECT_EQ(contents(v), (std::vector<int>{3, 1, 40}));
  v.clear();
  EXPECT_EQ(v.size(), 0);
  EXPECT_EQ(v.at(0), nullptr);
  EXPECT_FALSE(v.remove(0));
}

TEST(VectorEdit, FindFirstEqualOrByPredicate) {
  const DVector<int> v = make_ints({5, 7, 5, 12});
  EXPECT_EQ(v.find(5), 0);
  EXPECT_EQ(v.find(12), 3);
  EXPECT_EQ(v.find(6), -1);
  auto same_parity = [](const int& a, const int& b) { return a % 2 == b % 2; };
  EXPECT_EQ(v.find(100, same_parity), 3);
  EXPECT_EQ(v.find(1, same_parity), 0);
}

TEST(VectorEdit, GrowthStepNeverBelowTwenty) {
  struct Case {
    int requested, kept;
  } cases[] = {{-3, 20}, {0, 20}, {19, 20}, {20, 20}, {1000, 1000}};
  for (const Case& c : cases) {
    DVector<int> v;
    v.set_growth_step(c.requested);
    EXPECT_EQ(v.growth_step(), c.kept);
    v.add(1);
    EXPECT_GE(v.capacity(), c.kept) << "first growth takes at least one step";
  }
  EXPECT_EQ(DVector<int>(3).growth_step(), 20);
}

TEST(VectorFile, NumbersAndStringsRoundTrip) {
  const std::string path = temp_path("numbers");
  DVector<double> d;
  // 0.1 and 1.0 / 3.0 come back equal only if the text holds enough digits, up to 17 for a double,
  // because the comparison below is exact.
  for (double x : {0.1, -1e300, 3.0, 1.0 / 3.0}) d.add(x);
  ASSERT_EQ(d.save_file(path.c_str()), 4);
  DVector<double> back;
  back.add(42.0);  // loading appends
  ASSERT_EQ(back.load_file(path.c_str()), 4);
  ASSERT_EQ(back.size(), 5);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(back[i + 1], d[i]) << "element " << i;

  DVector<std::string> s;
  for (const char* x : {"a b", "", "#x"}) s.add(x);
  // Saving replaces the numbers in the file, or the load below would return more than 3. An empty
  // string takes a line of its own and comes back as an element.
  ASSERT_EQ(s.save_file(path.c_str()), 3);
  DVector<std::string> sback;
  ASSERT_EQ(sback.load_file(path.c_str()), 3);
  EXPECT_EQ(std::vector<std::string>(sback.begin(), sback.end()),
            (std::vector<std::string>{"a b", "", "#x"}));
  std::remove(path.c_str());
}

TEST(VectorFile, MalformedNumberStopsLoading) {
  FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  // For numbers a blank line is skipped, and the first line that does not parse ends the load: 4
  // is never reached, and 1 and 2 stay.
  std::fputs("1\n\n2\nthree\n4\n", f);
  std::rewind(f);
  DVector<int> v;
  EXPECT_EQ(v.load_stream(f), 2);
  EXPECT_EQ(contents(v), (std::vector<int>{1, 2}));
  std::fclose(f);
}

TEST(VectorFile, UnopenableFileIsReported) {
  const char* missing = "/nonexistent-dir/none.txt";
  DVector<int> v;
  testing::internal::CaptureStderr();
  EXPECT_EQ(v.load_file(missing), -1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), std::string("Cannot open file ") + missing + "\n");
  testing::internal::CaptureStderr();
  EXPECT_EQ(v.save_file(missing), -1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), std::string("Cannot open file ") + missing + "\n");
}

TEST(VectorStrings, IVectorOwnsCopies) {
  IVector v;
  char buffer[] = "alpha";
  v.add(buffer);
  v.insert(0, "zero");
  v.insert(-1, static_cast<const char*>(nullptr));
  buffer[0] = 'X';
  EXPECT_EQ(texts(v), (std::vector<std::string>{"zero", "<null>", "alpha"}));
  EXPECT_TRUE(v.set(1, "one"));
  EXPECT_TRUE(v.set(0, v.text(2)));  // from its own element
  EXPECT_EQ(texts(v), (std::vector<std::string>{"alpha", "one", "alpha"}));
  EXPECT_EQ(v.find("one"), 1);
  EXPECT_EQ(v.find("none"), -1);
  EXPECT_TRUE(v.remove(0));
  EXPECT_EQ(texts(v), (std::vector<std::string>{"one", "alpha"}));
  EXPECT_EQ(v.text(5), nullptr);
}

TEST(VectorStrings, IVectorReadsLines) {
  FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  // Unlike numbers, strings keep a blank line as an empty element, and a last line without a
  // newline still counts.
  std::fputs("first line\n\nlast without newline", f);
  std::rewind(f);
  IVector v;
  EXPECT_EQ(v.load_stream(f), 3);
  EXPECT_EQ(texts(v), (std::vector<std::string>{"first line", "", "last without newline"}));
  std::fclose(f);
}

TEST(VectorStrings, HIVectorRefusesDuplicatesUnlessAllowed) {
  HIVector unique;
  EXPECT_EQ(unique.add("NN"), 0);
  EXPECT_EQ(unique.add("VB"), 1);
  EXPECT_EQ(unique.add("NN"), HIVector::kDuplicate);
  EXPECT_EQ(unique.insert(0, "VB"), -2);
  EXPECT_FALSE(unique.set(0, "VB"));
  EXPECT_TRUE(unique.set(0, "NN"));  // its own text again
  EXPECT_EQ(unique.size(), 2);

  HIVector dup(HIVector::kDefaultBuckets, true);
  EXPECT_EQ(dup.add("NN"), 0);
  EXPECT_EQ(dup.add("NN"), 1);
  EXPECT_EQ(dup.find("NN"), 0);
  EXPECT_TRUE(dup.remove(0));
  // The second NN moved from index 1 to 0, and the hash index has to follow.
  EXPECT_EQ(dup.find("NN"), 0);
  // Null is refused even when duplicates are allowed, unlike in IVector.
  EXPECT_EQ(dup.insert(0, static_cast<const char*>(nullptr)), -1);
}

TEST(VectorStrings, HIVectorIndexFollowsEdits) {
  HIVector v;
  for (const char* s : {"a", "b", "c"}) v.add(s);
  v.insert(0, "z");  // z a b c
  EXPECT_EQ(v.find("a"), 1);
  v.remove(2);  // z a c
  EXPECT_EQ(v.find("b"), -1);
  EXPECT_EQ(v.find("c"), 2);
  v.swap(0, -1);  // c a z
  EXPECT_EQ(v.find("z"), 2);
  v.set(1, "y");  // c y z
  EXPECT_EQ(v.find("a"), -1);
  EXPECT_EQ(v.find("y"), 1);
  auto case_blind = [](char* const& a, char* const& b) { return strcasecmp(a, b) == 0; };
  EXPECT_EQ(v.find(const_cast<char*>("Y"), case_blind), 1);
  v.clear();
  EXPECT_EQ(v.find("c"), -1);
  // A clear that left the hash index filled would refuse this as a duplicate.
  EXPECT_EQ(v.add("c"), 0);
}

// Random edits checked against a plain list and a linear search.
TEST(VectorStrings, HIVectorAgreesWithLinearSearch) {
  std::mt19937 rng(7);
  for (bool allow : {false, true}) {
    HIVector v(97, allow);
    std::vector<std::string> model;
    for (int step = 0; step < 3000; ++step) {
      std::string word(1, static_cast<char>('a' + rng() % 12));
      int n = static_cast<int>(model.size());
      // pos may equal n, which is valid for insert only; the other edits take pos % n. They are
      // skipped while the vector is empty, so n is never 0 there.
      int pos = n ? static_cast<int>(rng() % (n + 1)) : 0;
      int op = static_cast<int>(rng() % 5);
      if (op <= 1) {
        bool present = std::find(model.begin(), model.end(), word) != model.end();
        int r = v.insert(pos, word.c_str());
        if (present && !allow) {
          ASSERT_EQ(r, -2);
        } else {
          ASSERT_EQ(r, pos);
          model.insert(model.begin() + pos, word);
        }
      } else if (op == 2 && n) {
        ASSERT_TRUE(v.remove(pos % n));
        model.erase(model.begin() + pos % n);
      } else if (op == 3 && n) {
        int i = pos % n, j = static_cast<int>(rng() % n);
        ASSERT_TRUE(v.swap(i, j));
        std::swap(model[i], model[j]);
      } else if (op == 4 && n) {
        int i = pos % n;
        auto it = std::find(model.begin(), model.end(), word);
        // Without duplicates the first occurrence is the only one, so a hit at i itself is the
        // text being replaced and set must accept it.
        bool elsewhere = it != model.end() && it - model.begin() != i;
        ASSERT_EQ(v.set(i, word.c_str()), allow || !elsewhere);
        if (allow || !elsewhere) model[i] = word;
      }
      // Inserts are drawn twice as often as removals, so where duplicates are allowed the vector
      // would tend to keep growing without these clears.
      if (rng() % 60 == 0) {
        v.clear();
        model.clear();
      }
      // All twelve words are looked up after each step, absent ones too, so a stale index entry
      // shows at the edit that caused it.
      for (char c = 'a'; c < 'a' + 12; ++c) {
        std::string w(1, c);
        auto it = std::find(model.begin(), model.end(), w);
        int expected = it == model.end() ? -1 : static_cast<int>(it - model.begin());
        ASSERT_EQ(v.find(w.c_str()), expected) << "step " << step << " word " << w;
      }
    }
  }
}

TEST(VectorSort, DefaultDescendingAndComparatorAndRanges) {
  struct Case {
    // Both bounds belong to the range: -4 to -1 sorts indexes 2 to 5, turning 4 1 5 9 into 1 4 5
    // 9. A first bound after the last, or a bound past the end, returns false and moves nothing.
    int first, last;
    bool ascending, ok;
    std::vector<int> after;
  } cases[] = {
      {0, -1, false, true, {9, 5, 4, 3, 1, 1}}, {0, -1, true, true, {1, 1, 3, 4, 5, 9}},
      {1, 3, false, true, {3, 4, 1, 1, 5, 9}},  {-4, -1, true, true, {3, 1, 1, 4, 5, 9}},
      {2, 2, false, true, {3, 1, 4, 1, 5, 9}},  {3, 1, false, false, {3, 1, 4, 1, 5, 9}},
      {0, 6, false, false, {3, 1, 4, 1, 5, 9}},
  };
  auto ascending = [](const int& a, const int& b) { return a - b; };
  for (const Case& c : cases) {
    SDVector<int> v;
    for (int x : {3, 1, 4, 1, 5, 9}) v.add(x);
    // The plus turns the lambda into a function pointer; without it the conditional has no common
    // type with nullptr. Null selects the default descending order.
    EXPECT_EQ(v.sort(c.first, c.last, c.ascending ? +ascending : nullptr), c.ok);
    EXPECT_EQ(std::vector<int>(v.begin(), v.end()), c.after) << c.first << ".." << c.last;
  }
}

TEST(VectorSort, StringsDescendingByBytes) {
  SDVector<const char*> v;
  for (const char* s : {"b", "a_", "\xc3\xa9", "B", "a", "z"}) v.add(s);
  EXPECT_TRUE(v.sort());
  std::vector<std::string> got(v.begin(), v.end());
  // Bytes compare as unsigned: 0xc3 is 195 and comes before z, 122, where a signed char would make
  // it negative and put it last. a_ precedes a, its own prefix.
  EXPECT_EQ(got, (std::vector<std::string>{"\xc3\xa9", "z", "b", "a_", "a", "B"}));
  EXPECT_EQ(v.find("a_"), 3);  // content equality, not pointer equality
  SDVector<const char*> none;
  EXPECT_TRUE(none.sort());
}

}  // namespace
