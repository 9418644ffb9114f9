// Window strings and the boundary patterns: the first matching pattern for
// written-out windows, the representative texts against the tokens' own
// texts, and the word-shape loops against their expressions.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tagger/splitter/boundary_patterns.h"
#include "tagger/splitter/splitter_test_support.h"
#include "tagger/splitter/word_shapes.h"
#include "xmldoc/std/regexp.h"

namespace {

using namespace splitter_test;

// Feeds window strings to first_match_uncached, which answers with a pattern number or 0, and
// checks what result_of makes of such numbers. Some windows are literals; others come from a
// SentenceSplitter, which is given a token list through set_paragraph and then asked for the
// window at an index. Decisions set on the listed tokens show up in the window's flag letters. The
// two randomised tests compare two ways of getting one answer, so they need no expected values,
// and fixed seeds make them repeatable.
TEST(BoundaryPatterns, AllCompile) {
  for (int k = 1; k <= BoundaryPatterns::kPatternCount + 1; ++k) {
    // The loop runs one past kPatternCount, so the text at that extra number has to compile too. A
    // null result is reported with its number and the loop goes on, hence the guard before the
    // free.
    regexp* r = kxregcomp(BoundaryPatterns::pattern_text(k));
    EXPECT_NE(r, nullptr) << k;
    if (r) kxregfree(r);
  }
}

// In a window, <@ @> encloses the mark, <<_ ___>> fills a place without a token, and a blank
// before an entry stands for white space before that token. That blank can decide: the rows for 17
// and 18 that begin with two empty places differ only in the one before <<AA WA_>>. A 0 means that
// no pattern matched.
TEST(BoundaryPatterns, FirstMatchOfWindows) {
  struct Row {
    const char* window;
    int pattern;
  };
  const std::vector<Row> rows = {
      {"<<_ ___>> <<AA wT_>><<0- eT_>><@.@> <<AA WT_>> <<AA wT_>>", 1},
      {" <<AA wTK>> <<AA wT_>><@.@> <<AA WTK>> <<AA wT_>>", 2},
      {" <<AA wTK>> <<AA wa_>><@.@><<_ ___>><<_ ___>>", 3},
      {" <<AA wTK>> <<AA wT_>><@?@> <<? ET_>> <<AA WTK>> <<AA wT_>>", 2},
      {" <<AA wTK>> <<AA wT_>><@?@><<! ET_>><<AA WTK>> <<AA wT_>>", 4},
      {" <<AA wTK>> <<x NA_>> <@.@> <<AA WTK>> <<AA wT_>>", 6},
      {" <<AA wTK>> <<x NT_>><@.@><<x NT_>> <<AA wT_>>", 7},
      {" <<AA wTK>> <<AA WA_>><@.@> <<x NT_>><<. pT_>>", 8},
      {" <<AA wTK>> <<AA wa_>><@.@> <<AA WTc>> <<AA wT_>>", 9},
      {" <<AA wTK>> <<AA wa_>><@.@> <<( sT_>> <<AA WTS>> <<AA wT_>>", 9},
      {" <<AA wTK>> <<AA WA_>><@.@><<_ ___>><<_ ___>>", 10},
      {" <<AA wTK>> <<AA WA_>><@.@> <<AA WTc>> <<AA wT_>>", 11},
      {" <<AA wTK>> <<AA WA_>><@.@> <<I WTc>> <<AA wT_>>", 12},
      {" <<AA wTK>> <<AA WA_>><@.@> <<I WTK>> <<AA wT_>>", 12},
      {" <<AA wTK>> <<AA WA_>><@.@><<? ET_>> <<AA wT_>> <<AA wT_>>", 13},
      {" <<AA wTK>> <<AA Wa_>><@.@> <<AA wTK>> <<AA wT_>>", 14},
      {" <<AA wTK>> <<AA WA_>><@.@> <<, pT_>> <<AA wT_>>", 15},
      {" <<AA wTK>> <<AA WA_>><@.@> <<x NT_>> <<AA wT_>>", 16},
      {" <<AA wTK>> <<AA WA_>><@.@> <<AA WA_>> <<AA WTK>>", 17},
      {"<<_ ___>><<_ ___>> <<AA WA_>><@.@> <<AA WA_>> <<AA WTK>>", 17},
      {"<<_ ___>><<_ ___>><<AA WA_>><@.@> <<AA WA_>> <<AA WTK>>", 18},
      {" <<, pT_>> <<AA WA_>><@.@> <<AA WA_>> <<AA WTK>>", 20},  // a comma before: not 17
      {" <<AA wTK>> <<AA WA_>><@.@> <<0- pT_>> <<AA wT_>>", 19},
      {" <<AA wTK>> <<AA WA_>><@.@> <<AA WTK>> <<AA wT_>>", 20},
      {" <<AA wTK>> <<AA wT_>><@.@><<AA wTK>> <<AA wT_>>", 0},
  };
  for (const Row& r : rows) EXPECT_EQ(BoundaryPatterns::first_match_uncached(r.window), r.pattern) << r.window;
}

// Match number 0 and PeriodType::None are different things: pattern 8 matches and still yields
// None. Numbers can share a result, as 13 and 20 do.
TEST(BoundaryPatterns, ResultsOfPatterns) {
  EXPECT_EQ(BoundaryPatterns::result_of(1), PeriodType::FullStop);
  EXPECT_EQ(BoundaryPatterns::result_of(7), PeriodType::Punctuation);
  EXPECT_EQ(BoundaryPatterns::result_of(8), PeriodType::None);
  EXPECT_EQ(BoundaryPatterns::result_of(10), PeriodType::AbbrevAndEnd);
  EXPECT_EQ(BoundaryPatterns::result_of(13), PeriodType::AbbrevPeriod);
  EXPECT_EQ(BoundaryPatterns::result_of(20), PeriodType::AbbrevPeriod);
}

TEST(BoundaryPatterns, WindowOfAMark) {
  SentenceSplitter s(make_lexicon(standard_lexicon()));
  TokenList list;
  // "the" is a sure sentence starter too: the lexicon ignores letter case.
  fill(list, "He met the Dr|. `` Smith and", {"met"});
  s.set_paragraph(list);
  // He is index 0 and the window for index 4 starts at index 2, so this decision must not show in
  // either expected string.
  list.front().set_caps_decision(CapsDecision::ProperName);
  auto it = list.begin();
  for (int k = 0; k < 3; ++k) ++it;
  // Three steps from index 0 lead to Dr. Its state is set after set_paragraph and must still
  // appear as the A of WA_, so the window follows the tokens in the list.
  it->set_abbrev_state(AbbrevState::End);
  // The opening quote does not use up one of the two places after the mark: both words behind it
  // still appear.
  EXPECT_EQ(s.window_string(4), " <<AA wTS>> <<AA WA_>><@.@> <<AA sT_>> <<AA WT_>> <<AA wT_>>");
  EXPECT_EQ(s.window_string(4, true), " <<the wTS>> <<Dr WA_>><@.@> <<`` sT_>> <<Smith WT_>> <<and wT_>>");
  TokenList start;
  fill(start, "Mr|.", {});
  s.set_paragraph(start);
  // No state was set for Mr, so its letter is T and not A.
  EXPECT_EQ(s.window_string(1, true), "<<_ ___>> <<Mr WT_>><@.@><<_ ___>><<_ ___>>");
}

// Random paragraphs whose texts hold none of the window's own marks: the
// patterns find the same for the representative texts as for the texts.
TEST(BoundaryPatterns, RepresentativeTextsDecideAsTheTexts) {
  const std::vector<std::string> texts = {".", "!", "?", ")", "(", ",", "I", "a", "x", "_", "``", "''", "\"",
                                          "Dr", "Mr", "the", "The", "IBM", "e.g.", "5", "3.5", "4x4", "AT&T",
                                          "a,b", "[", "]", "^^", "New York", "a, b", "caf\xc3\xa9", "-", "--", " "};
  // The standard fixes the output of mt19937 for a given seed, and taking remainders avoids the
  // library's distributions, so each run checks the same paragraphs.
  std::mt19937 rng(12345);
  SentenceSplitter s(make_lexicon(standard_lexicon()));
  int checked = 0, matched = 0;
  for (int round = 0; round < 3000; ++round) {
    TokenList list;
    const int n = 3 + static_cast<int>(rng() % 6);
    for (int k = 0; k < n; ++k) {
      // The middle token is drawn from the first three texts, so every paragraph holds a sentence
      // mark. Those three entries must stay at the front of the list.
      const std::string& text = k == n / 2 ? texts[rng() % 3] : texts[rng() % texts.size()];
      TToken t(text.c_str(), rng() % 3 ? " " : nullptr, true);
      if (rng() % 4 == 0) t.set_known();
      t.set_abbrev_state(static_cast<AbbrevState>(rng() % 6));
      if (rng() % 3 == 0) t.set_caps_decision(rng() % 2 ? CapsDecision::ProperName : CapsDecision::OrdinaryWord);
      list.append(t);
    }
    s.set_paragraph(list);
    for (int i = 0; i < s.size(); ++i) {
      if (!(*s.token(i) == ".") && !(*s.token(i) == "!") && !(*s.token(i) == "?")) continue;
      const std::string own = s.window_string(i, true);
      const int expected = BoundaryPatterns::first_match_uncached(own.c_str());
      // The windows differ only in their texts, so a mismatch means a pattern looks at a text that
      // its representative does not stand for.
      ASSERT_EQ(BoundaryPatterns::first_match_uncached(s.window_string(i).c_str()), expected) << own;
      ++checked;
      matched += expected != 0;
    }
  }
  // With at least one mark in each of the 3000 rounds this floor is easily met; it guards against
  // a loop that silently checks nothing.
  EXPECT_GT(checked, 1000);
  EXPECT_GT(matched, 100);  // the table above reaches the patterns, not only misses
}

TEST(WordShapes, LoopsAgreeWithExpressions) {
  WordShapes shapes;
  std::vector<std::string> words = {"", "U.S.", "U.S", "e.g.", "a.b.c", "a.", "a..b", ".a.b", "A.b.", "Mr", "mr",
                                    "Dr", "St", "Ltd", "ETC", "etc", "Bcd", "BCD", "Bcdy", "Ab", "DrX", "x",
                                    "[.^", "_._", "a.[", "MMx", "Mx1", "\xc3\xa9", "bc\xc3", "hmm"};
  std::mt19937 rng(7);
  // The characters [ ^ _ and ` lie between Z and a in ASCII, where a careless letter range would
  // take them in, and \xc3 is a byte outside ASCII.
  const std::string alphabet = "aeiyAEBcdZz[_`.^xXMrt1\xc3";
  for (int k = 0; k < 20000; ++k) {
    std::string w;
    // The length is drawn once, from 0 to 5, so empty words occur as well.
    for (int n = static_cast<int>(rng() % 6); n > 0; --n) w += alphabet[rng() % alphabet.size()];
    words.push_back(w);
  }
  for (const std::string& w : words)
    for (int shape = 0; shape < WordShapes::kCount; ++shape)
      ASSERT_EQ(WordShapes::matches(static_cast<WordShapes::Shape>(shape), w),
                shapes.matches_compiled(static_cast<WordShapes::Shape>(shape), w.c_str()))
          << WordShapes::expression(static_cast<WordShapes::Shape>(shape)) << " on \"" << w << "\"";
}

}  // namespace
