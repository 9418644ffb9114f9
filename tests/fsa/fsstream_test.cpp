// The streaming matcher: tables of (rules, text, mask) -> tokens, run over
// every source with several window sizes, plus window growth, give-back,
// anchors, FixedRSSplit, and a cross-check against a naive scanner.
#include <gtest/gtest.h>
#include <unistd.h>

#include <bit>
#include <cstdio>
#include <functional>
#include <random>
#include <sstream>

#include "fsa/core_test_util.h"
#include "fsa/fsa.h"
#include "fsa/fsstream.h"

namespace {

struct Tok {
  std::string unrec, text;
  int code;
  bool operator==(const Tok&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Tok& t) {
  return os << "{\"" << t.unrec << "\", \"" << t.text << "\", " << t.code << "}";
}

struct Scan {
  std::vector<Tok> tokens;
  std::string tail;  // unrecognised text after the last token
  bool operator==(const Scan&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Scan& s) {
  os << "[";
  for (const auto& t : s.tokens) os << t << " ";
  return os << "] tail \"" << s.tail << "\"";
}

Scan ScanAll(FSbasestream& str, const FSA& fsa, uint32_t mask) {
  Scan out;
  while (const char* tok = str.nexttoken(fsa, mask)) {
    EXPECT_EQ(std::string_view(tok, str.tokenview().size()), str.tokenview());
    out.tokens.push_back({std::string(str.unrecview()), std::string(str.tokenview()), str.getrule()});
  }
  out.tail = std::string(str.unrecview());
  EXPECT_EQ(str.getrule(), -1);
  EXPECT_EQ(str.nexttoken(fsa, mask), nullptr);  // stays at the end
  EXPECT_TRUE(str.ateof());
  return out;
}

// The same through drainqueued wherever it hands tokens out, nexttoken in
// between: the way a tokenizer loops over many short tokens.
Scan ScanDrained(FSbasestream& str, const FSA& fsa, uint32_t mask) {
  Scan out;
  auto sink = [&](std::string_view unrec, std::string_view token, int code) {
    out.tokens.push_back({std::string(unrec), std::string(token), code});
  };
  for (;;) {
    str.drainqueued(fsa, mask, sink);
    if (!str.nexttoken(fsa, mask)) break;
    sink(str.unrecview(), str.tokenview(), str.getrule());
  }
  out.tail = std::string(str.unrecview());
  return out;
}

// A temporary file holding text, as an open descriptor.
class TempFile {
 public:
  explicit TempFile(const std::string& text) : f_(std::tmpfile()) {
    std::fwrite(text.data(), 1, text.size(), f_);
    std::fflush(f_);
    ::lseek(fileno(f_), 0, SEEK_SET);
  }
  ~TempFile() { std::fclose(f_); }
  int fd() const { return fileno(f_); }

 private:
  std::FILE* f_;
};

// The same scan over every source and several window sizes.
void ExpectScanEverywhere(const FSA& fsa, const std::string& text, uint32_t mask, const Scan& expected,
                          const std::string& label) {
  {
    FScstream s(text, &fsa);
    EXPECT_EQ(ScanAll(s, fsa, mask), expected) << label << " (memory)";
    s.reload(text);
    EXPECT_EQ(ScanDrained(s, fsa, mask), expected) << label << " (memory, drained)";
  }
  {
    // A reloaded scanner forgets everything of its previous text: a longer
    // one left half scanned (a token handed out, more queued) or one run
    // to its end.
    FScstream s(text + " ab 12 cd ef" + text, &fsa);
    s.nexttoken(fsa, mask);
    s.reload(text);
    EXPECT_EQ(s.tokenoffset(), 0u);
    EXPECT_EQ(ScanAll(s, fsa, mask), expected) << label << " (memory, reloaded mid-text)";
    s.reload(text);
    EXPECT_EQ(ScanAll(s, fsa, mask), expected) << label << " (memory, reloaded at end)";
  }
  for (size_t window : {1, 2, 3, 5, 64}) {
    std::istringstream in(text);
    FSIstream s(in, window, &fsa);
    testing::internal::CaptureStderr();  // long unrecognised runs announce buffer growth
    Scan got = ScanAll(s, fsa, mask);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(got, expected) << label << " (stream, window " << window << ")";
  }
  for (size_t window : {1, 4}) {
    TempFile file(text);
    FSistream s(file.fd(), window, &fsa);
    ASSERT_TRUE(s.IsOK());
    testing::internal::CaptureStderr();
    Scan got = ScanAll(s, fsa, mask);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(got, expected) << label << " (file, window " << window << ")";
  }
}

FSAPtr Letters() { return KPlus(*MakeFSA("[abcdefghijklmnopqrstuvwxyz]")); }
FSAPtr Digits() { return KPlus(*MakeFSA("[0123456789]")); }
FSAPtr Anchored(FSAPtr a, bool start, bool end) {
  a->setmstart(start);
  a->setmend(end);
  return a;
}
FSAPtr WithBackup(FSAPtr a, int code, int count) {
  a->backup(code, count);
  return a;
}

struct ScanCase {
  const char* name;
  std::function<FSAPtr()> rules;
  std::string text;
  uint32_t mask;
  Scan expected;
};

void PrintTo(const ScanCase& c, std::ostream* os) { *os << c.name; }

constexpr uint32_t kAll = 0xffffffffu;

const ScanCase kScanCases[] = {
    {"NoMatch", [] { return MakeFSA("ab"); }, "xyz", kAll, {{}, "xyz"}},
    {"EmptyText", [] { return MakeFSA("ab"); }, "", kAll, {{}, ""}},
    {"LongestMatchWins", [] { return *Word("ab", 1) || *Word("abc", 0); }, "abcd", kAll,
     {{{"", "abc", 0}}, "d"}},
    {"FallsBackToShorterMatch", [] { return *Word("abcd", 0) || *Word("ab", 1); }, "abcx", kAll,
     {{{"", "ab", 1}}, "cx"}},
    {"LowestCodeOnTie", [] { return *Word("x", 3) || *Word("x", 1); }, "x", kAll, {{{"", "x", 1}}, ""}},
    {"FailedCandidateRestartsAfterItsFirstByte", [] { return MakeFSA("aab"); }, "aaab", kAll,
     {{{"a", "aab", 0}}, ""}},
    {"WordsAndNumbers", [] { return *(*Letters() % 1) || *(*Digits() % 2); }, "ab 12,c", kAll,
     {{{"", "ab", 1}, {" ", "12", 2}, {",", "c", 1}}, ""}},
    {"MaskSkipsOtherCodes", [] { return *(*Letters() % 1) || *(*Digits() % 2); }, "ab 12,c", 1u << 2,
     {{{"ab ", "12", 2}}, ",c"}},
    {"MaskPrefersShorterAllowedMatch", [] { return *Word("ab", 1) || *Word("abc", 0); }, "abc", 1u << 1,
     {{{"", "ab", 1}}, "c"}},
    // A word followed by a period, giving the period back.
    {"GiveBack",
     [] { return WithBackup(*(*(*Letters() >> *MakeFSA("[.]")) % 2) || *MakeFSA("[.]"), 2, 1); }, "abc.d",
     kAll, {{{"", "abc", 2}, {"", ".", 0}}, "d"}},
    {"GiveBackBeforeMoreTokens",
     [] { return WithBackup(*(*(*Letters() >> *MakeFSA("[.]")) % 2) || *MakeFSA("[.]"), 2, 1); }, "ab.cd.e",
     kAll, {{{"", "ab", 2}, {"", ".", 0}, {"", "cd", 2}, {"", ".", 0}}, "e"}},
    // The bytes given back start a token that runs past where the first
    // scan had gone on ("bcd" over "b" + "cd"), then one that ends there.
    {"GiveBackStartsALongerToken",
     [] { return WithBackup(*(*Word("ab", 1) || *Word("bcd", 2)) || *(*MakeFSA("[cd]") % 3), 1, 1); },
     "abcd ab cd", kAll,
     {{{"", "a", 1}, {"", "bcd", 2}, {" ", "a", 1}, {"b ", "c", 3}, {"", "d", 3}}, ""}},
    {"GiveBackTokenEndsWhereTheScanWentOn",
     [] { return WithBackup(*(*Word("abc", 1) || *Word("bc", 2)) || *(*MakeFSA("[xy]") % 3), 1, 2); },
     "abcxy abc", kAll,
     {{{"", "a", 1}, {"", "bc", 2}, {"", "x", 3}, {"", "y", 3}, {" ", "a", 1}, {"", "bc", 2}}, ""}},
    {"GiveBackNeverConsumesNothing", [] { return WithBackup(*MakeFSA("ab") % 1, 1, 5); }, "abab", kAll,
     {{{"", "a", 1}, {"b", "a", 1}}, "b"}},
    {"GiveBackOfOtherCodeIgnored", [] { return WithBackup(*MakeFSA("ab") % 1, 0, 1); }, "ab", kAll,
     {{{"", "ab", 1}}, ""}},
    {"AnchoredStartMatchesFirstByteOnly", [] { return Anchored(MakeFSA("ab"), true, false); }, "abab", kAll,
     {{{"", "ab", 0}}, "ab"}},
    {"AnchoredStartElsewhereNothing", [] { return Anchored(MakeFSA("ab"), true, false); }, "xab", kAll,
     {{}, "xab"}},
    {"AnchoredStartFailedMatch", [] { return Anchored(MakeFSA("ab"), true, false); }, "aab", kAll,
     {{}, "aab"}},
    {"AnchoredEndRunsToLastByte", [] { return Anchored(MakeFSA("ab"), false, true); }, "abab", kAll,
     {{{"ab", "ab", 0}}, ""}},
    {"AnchoredEndNotAtEnd", [] { return Anchored(MakeFSA("ab"), false, true); }, "abx", kAll, {{}, "abx"}},
    {"AnchoredEndLongestOnly", [] { return Anchored(Letters(), false, true); }, "ab cd", kAll,
     {{{"ab ", "cd", 0}}, ""}},
    {"AnchoredBothEnds", [] { return Anchored(Letters(), true, true); }, "abc", kAll, {{{"", "abc", 0}}, ""}},
    {"EmptyAutomaton", [] { return std::make_unique<FSA>(); }, "abc", kAll, {{}, "abc"}},
};

class FsaScan : public testing::TestWithParam<ScanCase> {};

TEST_P(FsaScan, TokensOverEverySource) {
  const ScanCase& c = GetParam();
  FSAPtr rules = c.rules();
  ExpectScanEverywhere(*rules, c.text, c.mask, c.expected, c.name);
}

INSTANTIATE_TEST_SUITE_P(Fsa, FsaScan, testing::ValuesIn(kScanCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FsaScanWindow, LongTokenGrowsTheWindow) {
  FSAPtr a = *(*Letters() % 1) || *(*Digits() % 2);
  const std::string word(10000, 'q');
  const std::string text = "1 " + word + " 2";
  Scan expected{{{"", "1", 2}, {" ", word, 1}, {" ", "2", 2}}, ""};
  for (size_t window : {1, 16, 8192}) {
    std::istringstream in(text);
    FSIstream s(in, window, a.get());
    EXPECT_EQ(ScanAll(s, *a, kAll), expected) << "window " << window;
    EXPECT_GE(s.bufsize(), word.size()) << "window " << window;
  }
}

TEST(FsaScanWindow, LongUnrecognisedRunIsKept) {
  FSAPtr a = MakeFSA("ab");
  const std::string junk(5000, 'x');
  const std::string text = junk + "ab" + junk + "ab" + junk;
  Scan expected{{{junk, "ab", 0}, {junk, "ab", 0}}, junk};
  std::istringstream in(text);
  FSIstream s(in, 8, a.get());
  testing::internal::CaptureStderr();
  EXPECT_EQ(ScanAll(s, *a, kAll), expected);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Resizing unrec token\n"), std::string::npos);
  EXPECT_LE(s.bufsize(), 8u);  // skipped text never grows the window
  // The in-memory source has room for its whole text.
  FScstream c(text, a.get());
  testing::internal::CaptureStderr();
  EXPECT_EQ(ScanAll(c, *a, kAll), expected);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(FsaScanWindow, CandidateThatFailsAcrossRefills) {
  // The match phase runs far past the window before it dies without an
  // accepting state; nothing may be lost when it rewinds.
  FSAPtr a = *MakeFSA("a") >> *(*KStar(*MakeFSA("b")) >> *MakeFSA("c"));
  const std::string text = "a" + std::string(3000, 'b') + "d" + "abc";
  Scan expected{{{"a" + std::string(3000, 'b') + "d", "abc", 0}}, ""};
  ExpectScanEverywhere(*a, text, kAll, expected, "long failing candidate");
}

TEST(FsaScan, ChangedAutomatonIsScannedAfresh) {
  // The scanner's tables are cached in the automaton; every change must
  // drop them.  Each text ends with a byte that ends the token, so the
  // batch matcher (not only the exact one) delimits it.
  FSA a;
  a.reset(2);
  a.setpolarity(1, 1u << 1);
  a.addtrans(0, 1, 'a');
  a.addtrans(1, 1, 'a');
  auto scan = [&](const std::string& text, uint32_t mask = kAll) {
    FScstream s(text, &a);
    return ScanAll(s, a, mask);
  };
  EXPECT_EQ(scan("aab "), (Scan{{{"", "aa", 1}}, "b "}));
  a.addtrans(1, 1, 'b');
  EXPECT_EQ(scan("aab "), (Scan{{{"", "aab", 1}}, " "}));
  a.setpolarity(1, 1u << 3);
  EXPECT_EQ(scan("aab "), (Scan{{{"", "aab", 3}}, " "}));
  EXPECT_EQ(scan("aab ", 1u << 1), (Scan{{}, "aab "}));
  a.setpolarity(1, 0);
  EXPECT_EQ(scan("aab "), (Scan{{}, "aab "}));
  a.setpolarity(1, 1u << 3);
  int32_t s2 = a.addstate(1u << 4);
  a.addtrans(0, s2, 'c');
  EXPECT_EQ(scan("ca "), (Scan{{{"", "c", 4}, {"", "a", 3}}, " "}));
  a.reset(1);
  EXPECT_EQ(scan("ca "), (Scan{{}, "ca "}));

  // A change between two calls of one scan applies from the next call on.
  a.reset(2);
  a.setpolarity(1, 1u << 1);
  a.addrange(0, 1, 'a', 'z');
  a.addrange(1, 1, 'a', 'z');
  FScstream s("ab cd ef ", &a);
  ASSERT_NE(s.nexttoken(a), nullptr);
  EXPECT_EQ(s.getrule(), 1);
  a.setpolarity(1, 1u << 2);
  ASSERT_NE(s.nexttoken(a), nullptr);
  EXPECT_EQ(s.getrule(), 2);
  a.addtrans(1, 1, ' ');
  ASSERT_NE(s.nexttoken(a), nullptr);
  EXPECT_STREQ(s.gettoken(), "ef ");

  // So must a give-back count, also for tokens handed out in one go (those
  // after a token that gives nothing back).
  a.reset(3);
  a.setpolarity(1, 1u << 1);
  a.setpolarity(2, 1u << 2);
  a.addrange(0, 1, 'a', 'z');
  a.addrange(1, 1, 'a', 'z');
  a.addrange(0, 2, '0', '9');
  a.addrange(2, 2, '0', '9');
  auto drained = [&](const std::string& text) {
    FScstream d(text, &a);
    return ScanDrained(d, a, kAll);
  };
  const Scan whole{{{"", "12", 2}, {" ", "abc", 1}, {" ", "de", 1}, {" ", "34", 2}}, " "};
  EXPECT_EQ(drained("12 abc de 34 "), whole);
  a.backup(1, 1);
  EXPECT_EQ(drained("12 abc de 34 "),
            (Scan{{{"", "12", 2}, {" ", "ab", 1}, {"", "c", 1}, {" ", "d", 1}, {"", "e", 1}, {" ", "34", 2}}, " "}));
  a.backup(1, 0);
  EXPECT_EQ(drained("12 abc de 34 "), whole);
}

TEST(FsaScan, OffsetsAndNextChar) {
  FSAPtr a = Letters();
  FScstream s("  ab cd", a.get());
  ASSERT_NE(s.nextstdtoken(), nullptr);
  EXPECT_EQ(s.tokenoffset(), 2u);
  EXPECT_STREQ(s.gettoken(), "ab");
  EXPECT_STREQ(s.unrectok(), "  ");
  EXPECT_EQ(s.nextchar(), ' ');
  EXPECT_EQ(s.nextchar(), 'c');
  ASSERT_NE(s.nextstdtoken(), nullptr);
  EXPECT_STREQ(s.gettoken(), "d");
  EXPECT_EQ(s.tokenoffset(), 6u);
  EXPECT_EQ(s.nextchar(), -1);
  FScstream none("ab", nullptr);
  EXPECT_EQ(none.nextstdtoken(), nullptr);
}

TEST(FsaScan, FileSourceByPathAndSeek) {
  FSAPtr a = Letters();
  testing::internal::CaptureStderr();
  FSistream missing("/nonexistent/qx-fsa-input", 16, a.get());
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error: can't open Fsistream /nonexistent/qx-fsa-input\n");
  EXPECT_FALSE(missing.IsOK());
  EXPECT_EQ(missing.nextstdtoken(), nullptr);

  TempFile file("ab cd ef");
  FSistream s(file.fd(), 4, a.get());
  ASSERT_NE(s.nextstdtoken(), nullptr);
  ASSERT_NE(s.nextstdtoken(), nullptr);
  EXPECT_STREQ(s.gettoken(), "cd");
  s.seek(0, FSistream::beg);
  ASSERT_NE(s.nextstdtoken(), nullptr);
  EXPECT_STREQ(s.gettoken(), "ab");
  EXPECT_EQ(s.tokenoffset(), 0u);
  s.seek(-2, FSistream::end);
  ASSERT_NE(s.nextstdtoken(), nullptr);
  EXPECT_STREQ(s.gettoken(), "ef");
  EXPECT_EQ(s.tokenoffset(), 6u);
  EXPECT_EQ(s.nextstdtoken(), nullptr);
}

TEST(FsaScan, FixedRSSplit) {
  FSAPtr a = *(*Letters() % 1) || *(*Digits() % 2);
  FScstream s("ab 12 cd", a.get());
  FSTokenSet expect;
  expect.append(std::make_unique<FSToken>("number", 1u << 2));
  expect.append(std::make_unique<FSToken>("word", 1u << 1));
  expect.append(std::make_unique<FSToken>("more", kAll));
  testing::internal::CaptureStderr();
  EXPECT_EQ(s.FixedRSSplit(expect), 2);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Hit EOS while parsing token more\n");
  EXPECT_EQ(expect[0]->val, "12");
  EXPECT_EQ(expect[0]->pre_val, "ab ");
  EXPECT_EQ(expect[0]->rule, 2);
  EXPECT_EQ(expect[1]->val, "cd");
  EXPECT_EQ(expect[1]->pre_val, " ");
  EXPECT_EQ(expect[1]->rule, 1);
  EXPECT_EQ(expect[2]->rule, -1);
}

// The naive scanner: for each position try every length, longest first.
Scan NaiveScan(const FSA& a, const std::string& text, uint32_t mask) {
  Scan out;
  std::string unrec;
  size_t pos = 0;
  bool first_call = true;
  for (;;) {
    bool found = false;
    const bool call_at_start = first_call && pos == 0;
    first_call = false;
    for (size_t i = pos; i < text.size() && !found; ++i) {
      bool may_start = a.start()[static_cast<unsigned char>(text[i])].ok();
      if (a.mstart() && !(call_at_start && i == 0)) may_start = false;
      // Walk from i as far as the automaton lives; the longest accepted
      // prefix wins (with the end anchor, only one reaching the end).
      size_t best = 0;
      uint32_t codes = 0;
      State s = a.start();
      for (size_t len = 1; may_start && i + len <= text.size(); ++len) {
        s = s[static_cast<unsigned char>(text[i + len - 1])];
        if (!s.ok()) break;
        if ((s.polarity() & mask) && (!a.mend() || i + len == text.size())) {
          best = len;
          codes = s.polarity() & mask;
        }
      }
      if (best == 0) {
        unrec += text[i];
        continue;
      }
      int code = std::countr_zero(codes);
      int give = std::clamp(a.backupcount(code), 0, static_cast<int>(best) - 1);
      out.tokens.push_back({unrec, text.substr(i, best - give), code});
      unrec.clear();
      pos = i + best - give;
      found = true;
    }
    if (!found) break;
  }
  out.tail = unrec;
  return out;
}

// Candidates that die unaccepted after a long run make every byte of the
// run be looked at again, more often than a batch allows: the scan gives up
// on the batch there and must still agree with the naive scanner, with
// tokens before, among and after the runs.
TEST(FsaScanCrossCheck, ManyBackOffsAgreeWithNaiveScanner) {
  FSAPtr rules = *(*(*KPlus(*MakeFSA("a")) >> *MakeFSA("b")) % 0) || *(*MakeFSA("c") % 1);
  rules = *rules || *(*MakeFSA("ca") % 2);
  for (const std::string& run : {std::string(40, 'a'), std::string(300, 'a'), "ab" + std::string(60, 'a')}) {
    std::string text;
    for (int i = 0; i < 30; ++i) text += run + (i % 3 ? "c" : "ab c");
    ExpectScanEverywhere(*rules, text, kAll, NaiveScan(*rules, text, kAll), "run of " + std::to_string(run.size()));
  }
}

TEST(FsaScanCrossCheck, RandomRulesAgreeWithNaiveScanner) {
  std::mt19937 rng(777);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  const std::string alphabet = "abc.";
  for (int round = 0; round < 150; ++round) {
    // A few rules: words, classes with repetition, optional tails.
    FSAPtr rules = MakeFSA("[]");
    const int nrules = 1 + pick(4);
    for (int r = 0; r < nrules; ++r) {
      std::string w;
      for (int i = 0, n = 1 + pick(3); i < n; ++i) w += alphabet[pick(4)];
      FSAPtr rule = MakeFSA(w);
      if (pick(2)) rule = KPlus(*rule);
      if (pick(3) == 0) rule = *rule >> *KOpt(*MakeFSA(std::string(1, alphabet[pick(4)])));
      rules = *rules || *(*rule % pick(5));
    }
    for (int code = 0; code < 5; ++code)
      if (pick(4) == 0) rules->backup(code, pick(3));
    rules->setmstart(pick(6) == 0);
    rules->setmend(pick(6) == 0);
    // Short texts, and long ones that the batch matcher cuts in two.
    std::string text;
    for (int i = 0, n = round % 3 ? pick(30) : 64 + pick(400); i < n; ++i) text += (alphabet + "x")[pick(5)];
    const uint32_t mask = pick(3) == 0 ? static_cast<uint32_t>(rng()) & 0x1f : kAll;
    ExpectScanEverywhere(*rules, text, mask, NaiveScan(*rules, text, mask),
                         "round " + std::to_string(round) + " text \"" + text + "\"");
  }
}

}  // namespace
