// Parts of the splitter through its lower-level operations: candidates at
// one position, the lexicon table against trie searches, the capitals
// context, statistics per document, long and non-ASCII tokens, and the
// tagged-period fix.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "tagger/splitter/splitter_test_support.h"
#include "tagger/splitter/word_counts.h"

namespace {

using namespace splitter_test;

// Expected answers for one position, counted from zero over the glued pieces. The field lexical
// belongs to lexical_candidate, and length and context belong to find_abbreviation.
struct CandidateRow {
  const char* paragraph;
  int position;
  // A positive value is a length in tokens, and find_abbreviation then reports the same length. 0
  // leaves the choice to the shape of the word and what follows it, as for "the A army" with
  // length 1. -1 rules the position out, so the shape is not tried and length is -1 too.
  int lexical;
  int length;
  // 0 in the rows without a candidate, that is, with a length of 0 or -1.
  unsigned context;
};

TEST(SplitterCandidates, AtOnePosition) {
  using S = SentenceSplitter;
  // The length leaves out the closing period: U . S . A is 5 tokens, and the sixth, the last
  // period, is not counted. Neighbouring rows differ in one detail that turns the answer: "No|. 5"
  // is a candidate, but a quote between the period and the number makes it -1.
  const std::vector<CandidateRow> rows = {
      {"He met Dr|. Smith", 2, 1, 1, S::kContextKnownWithPeriod},
      {"He met Dr Smith", 2, 1, 1, S::kContextKnownNoPeriod},
      {"the e|.|g|. rule", 1, 1, 1, S::kContextKnownWithPeriod},  // a lexicon entry gives length 1
      {"5 in|. long", 1, 1, 1, S::kContextKnownWithPeriod},
      {"was in|. time", 1, -1, -1, 0},
      {"No|.|5 here", 0, 1, 1, S::kContextKnownWithPeriod},
      {"No|. Smith", 0, -1, -1, 0},
      {"No|. 5", 0, 1, 1, S::kContextKnownWithPeriod},
      {"No|. ''|5", 0, -1, -1, 0},
      {"No|. ''|5|5", 0, -1, -1, 0},
      {"the U|.|S|.|A|. army", 1, 5, 5, S::kContextKnownWithPeriod},
      {"the A|. army", 1, 1, 1, S::kContextKnownWithPeriod},
      {"the A army", 1, 0, 1, S::kContextBeforeWord},
      {"see I|. Smith", 1, 1, 1, S::kContextKnownWithPeriod},
      {"see I|. and", 1, 0, 1, S::kContextPeriodLower},
      {"the J|. I|. Smith", 3, 1, 1, S::kContextKnownWithPeriod},
      {"the Ltd|. went", 1, 1, 1, S::kContextKnownWithPeriod},  // no vowels
      {"the LTD went", 1, 0, 1, S::kContextBeforeWord},           // capitals: not the shape
      {"the Gen|. Smith", 1, 0, 1, S::kContextPeriodCapital},
      {"the Gen|.", 1, 0, 1, S::kContextParagraphEnd},
      {"the Gen|. ( Smith", 1, 0, 1, S::kContextPeriodCapital},   // punctuation entries skipped
      {"the Gen|. 5|.", 1, 0, 1, S::kContextPeriodCapital},
      {"the Gen|. 5 more", 1, 0, 1, S::kContextPeriodLower},
      {"the Gen Smith", 1, 0, 1, S::kContextBeforeCapital},
      {"the Gen|'s", 1, 0, 1, S::kContextBeforeWord},
      {"the Gen|x", 1, 0, 0, 0},                                  // glued to a word: no short word
      {"the General|. here", 1, 0, 1, S::kContextPeriodLower},
      {"the General|. Here", 1, 0, 0, 0},
      {"the ( . or", 1, 0, 1, S::kContextPeriodLower},            // any short text before ". or"
  };
  SentenceSplitter s(make_lexicon(standard_lexicon()));
  for (const CandidateRow& r : rows) {
    TokenList list;
    // Words such as Gen, Ltd and Smith are left out of the known words on purpose, since the
    // short-word rows depend on the shape of an unknown word.
    fill(list, r.paragraph, {"the", "see", "was", "army", "went", "here", "more", "or", "long", "time", "rule"});
    // Positions refer to the paragraph set last, so this has to follow the fill and come before
    // the queries.
    s.set_paragraph(list);
    const SentenceSplitter::Candidate c = s.find_abbreviation(r.position);
    EXPECT_EQ(s.lexical_candidate(r.position), r.lexical) << r.paragraph;
    EXPECT_EQ(c.length, r.length) << r.paragraph;
    EXPECT_EQ(c.context, r.context) << r.paragraph;
  }
}

// Positions in the text: www is 1, Dr is 7, U is 10, S is 12, the period after S is 13 and "end"
// is 14.
TEST(SplitterCandidates, AttachedPeriodAndMarking) {
  SentenceSplitter s(make_lexicon(standard_lexicon()));
  TokenList list;
  fill(list, "see www|.|example|.|com and Dr|.|'s U|.|S|. end");
  s.set_paragraph(list);
  EXPECT_TRUE(s.attached_period(1));
  EXPECT_FALSE(s.attached_period(7));  // "'s" does not attach
  // The result is the position of the last token marked, 10 + 3 - 1 = 12. Tokens before it become
  // inner parts, and the last one carries the end state.
  EXPECT_EQ(s.mark_abbreviation(10, 3, true), 12);
  EXPECT_EQ(s.token(10)->abbrev_state(), AbbrevState::Inner);
  EXPECT_EQ(s.token(12)->abbrev_state(), AbbrevState::End);
  // Marking the same range again as rejected replaces the earlier states, and the returned
  // position does not depend on the verdict.
  EXPECT_EQ(s.mark_abbreviation(10, 3, false), 12);
  EXPECT_STREQ(abbreviation_value(*s.token(10)), "N");
  EXPECT_EQ(s.token(12)->abbrev_state(), AbbrevState::RejectedEnd);
  // Five tokens from 13 would reach 17, but the last token is 14.
  EXPECT_EQ(s.mark_abbreviation(13, 5, true), 14);  // stops at the paragraph end
}

// The table the splitter answers from gives what a trie search gives, for
// one-token and longer entries, letter-case variants and an entry bound to
// its letter case.
TEST(SplitterLexicon, TableAgreesWithTrieSearch) {
  // "New York" and "New" start alike but stand in different categories, so one position must give
  // length 2 in one and 1 in the other.
  std::vector<std::string> lines = standard_lexicon();
  lines.push_back("New York\tnnp-sequence");
  lines.push_back("New\tcapseqinternals");
  lines.push_back("the end\tsentence_enders");
  auto trie = make_lexicon(lines);
  static const char kCategory[] = "sure-sentence-starters";
  const std::vector<std::string> bound = {"Apple"};
  // The final argument binds the entry to its letter case: the checks at the end find "Apple" but
  // not "apple".
  trie->insert(bound, 1, [](const std::vector<std::string>& v, int i) -> std::string_view { return v[i]; }, kCategory,
               true);
  // The trie is handed over here, so the bound entry has to be inserted before this line.
  SentenceSplitter s(std::move(trie));
  // Letter-case variants, the parts of longer entries and an empty text, so that random neighbours
  // form whole entries as well as broken ones.
  const std::vector<std::string> words = {"Dr", "DR", "dr", "e", ".", "g", "New", "new", "York", "the", "The", "end",
                                          "In", "addition", "Apple", "apple", "(", "''", "of", "x", ""};
  // A fixed seed gives the same paragraphs in every run, so a failing round can be repeated.
  std::mt19937 rng(3);
  for (int round = 0; round < 300; ++round) {
    TokenList list;
    for (int k = 0; k < 12; ++k) list.emplace_back(words[rng() % words.size()].c_str(), " ", true);
    s.set_paragraph(list);
    for (int i = 0; i < s.size(); ++i) {
      for (int c = 0; c < splitter_category::kCount; ++c) {
        const auto id = static_cast<splitter_category::Id>(c);
        // The direct search must use the mode the table stands for, or the two would differ
        // without either being wrong.
        const auto mode = id == splitter_category::kAbbreviation ? SplitterLexicon::Mode::Prefix
                                                                  : SplitterLexicon::Mode::Exact;
        ASSERT_EQ(s.lexicon().length(id, i), s.lexicon_match(splitter_category::name(id), i, mode))
            << splitter_category::name(id) << " at " << i << " (" << s.token(i)->text() << ")";
      }
    }
  }
  // Agreement alone would also hold if both ways missed an entry, so a fixed paragraph checks the
  // lengths themselves.
  TokenList list;
  fill(list, "Apple apple New York");
  s.set_paragraph(list);
  EXPECT_EQ(s.lexicon().length(splitter_category::kSureSentenceStarters, 0), 1);
  EXPECT_EQ(s.lexicon().length(splitter_category::kSureSentenceStarters, 1), 0);
  EXPECT_EQ(s.lexicon().length(splitter_category::kNnpSequence, 2), 2);
  EXPECT_EQ(s.lexicon().length(splitter_category::kCapSeqInternals, 2), 1);
  EXPECT_EQ(s.lexicon_match("abbrev", 0, SplitterLexicon::Mode::Prefix), 0);
}

TEST(SplitterCapitals, ContextSparesProperNames) {
  SentenceSplitter s(make_lexicon(standard_lexicon()));
  TokenList list;
  fill(list, "IBM AND NASA AGREE");
  s.set_paragraph(list);
  // Has to be set before capitals_context runs, which passes over a token already decided to be a
  // proper name and gives it neither flag.
  s.token(2)->set_caps_decision(CapsDecision::ProperName);
  s.capitals_context(0, s.size());
  for (int i = 0; i < s.size(); ++i) {
    const bool proper = i == 2;
    EXPECT_EQ(s.token(i)->has(token_flags::kCapitalsContext), !proper) << i;
    EXPECT_EQ(s.token(i)->has(token_flags::kNoLowerContext), !proper) << i;
  }
  // With lower-case words only runs of two or more all-capitals words count.
  TokenList mixed;
  // IBM is a run of one and gets no flag; NEW YORK TIMES, positions 3 to 5, is a run of three.
  // Because the paragraph has lower-case words, the run gets the capitals context without the
  // stronger flag for text with no lower case.
  fill(mixed, "the IBM and NEW YORK TIMES men");
  s.set_paragraph(mixed);
  s.capitals_context(0, s.size());
  EXPECT_FALSE(s.token(1)->has(token_flags::kCapitalsContext));
  for (int i = 3; i <= 5; ++i) EXPECT_TRUE(s.token(i)->has(token_flags::kCapitalsContext)) << i;
  EXPECT_FALSE(s.token(3)->has(token_flags::kNoLowerContext));
}

TEST(SplitterCapitals, SequenceLength) {
  SentenceSplitter s(make_lexicon(standard_lexicon()));
  TokenList list;
  // Positions: Bank 1, of 2, America 3, The 5, Times 6, London 8 and the last "of" 9.
  fill(list, "the Bank of America and The Times of London of", {});
  s.set_paragraph(list);
  EXPECT_EQ(s.capitalised_sequence_length(1), 3);  // connector inside
  EXPECT_EQ(s.capitalised_sequence_length(0), 0);
  EXPECT_EQ(s.capitalised_sequence_length(5), 0);  // a sure sentence starter stops it
  EXPECT_EQ(s.capitalised_sequence_length(6), 3);  // a trailing connector is not counted
  // With London an ordinary word, the "of" before it no longer connects two names and becomes a
  // trailing connector, so the length falls from 3 to 1.
  s.token(8)->set_caps_decision(CapsDecision::OrdinaryWord);
  EXPECT_EQ(s.capitalised_sequence_length(6), 1);
}

// Both runs must share one splitter, or there would be nothing to drop. The first run learns from
// "an apple" that Apple is an ordinary word; the second has no such evidence and falls back to the
// default for unknown words, a proper name with ev=LL.
TEST(SplitterStatistics, DroppedByStartDocument) {
  SentenceSplitter s(make_lexicon(standard_lexicon()));
  const std::set<std::string> known = {"pie", "was", "good", "He", "ate", "an", "today"};
  auto both = run_document(s, {"Apple pie was good|.", "He ate an apple today|."}, known);
  // The whole description is compared, so an additional flag fails here too, unlike in a check for
  // single words.
  EXPECT_EQ(describe(both[0]->front()), "amb cap=w ev=SW S");
  auto alone = run_document(s, {"Apple pie was good|."}, known);
  EXPECT_EQ(describe(alone[0]->front()), "amb cap=W ev=LL S");
}

TEST(SplitterStatistics, WordCountsGrowAndClear) {
  WordCounts counts;
  for (int round = 0; round < 3; ++round) {
    // 5000 additions over 3000 words: w0 to w1999 are counted twice and w2000 to w2999 once. w10
    // comes at k = 10 and k = 3010. If clear left counts behind, w10 would show 4 in the second
    // round.
    for (int k = 0; k < 5000; ++k) counts.add("w" + std::to_string(k % 3000));
    EXPECT_EQ(counts.size(), 3000u);
    EXPECT_EQ(counts.count("W10"), 2);     // letter case folded
    EXPECT_EQ(counts.count("w2999"), 1);
    EXPECT_EQ(counts.count("w3000"), 0);
    // The empty word is a valid key. It is added after the size check because it would make the
    // size 3001.
    counts.add("");
    EXPECT_EQ(counts.count(""), 1);
    counts.clear();
    EXPECT_TRUE(counts.empty());
    EXPECT_EQ(counts.count("w10"), 0);
  }
}

// The statistics answer as one trie holding every entry would: one-word
// lower-case entries are counted apart, which must not show.
TEST(SplitterStatistics, LookupsAsOneTrie) {
  const char* const categories[] = {statistics_category::kGoodAbbr, statistics_category::kBadAbbr,
                                    statistics_category::kGoodAbbrBigram, statistics_category::kNnpSequence,
                                    statistics_category::kComSequence};
  // "the", "The" and "THE" mix lower-case entries, which are counted apart, with variants that are
  // not, so a split that loses or doubles a count shows up.
  const std::vector<std::string> words = {"the", "The", "THE", "Dr", "dr", "Smith", "of", "", "x"};
  std::mt19937 rng(11);
  for (int round = 0; round < 20; ++round) {
    DocumentStatistics stats;
    TTrie<std::string> reference(false);
    TokenList list;
    for (int k = 0; k < 40; ++k) list.emplace_back(words[rng() % words.size()].c_str(), " ", true);
    std::vector<TToken*> tokens;
    for (TToken& t : list) tokens.push_back(&t);
    auto symbol = [](const std::vector<TToken*>& v, int i) -> const char* { return v[static_cast<size_t>(i)]->text(); };
    for (int k = 0; k < 60; ++k) {
      // Starts lie between 0 and 37, so an entry of two tokens ends at 38 at the latest and stays
      // inside the 40 tokens.
      const int i = static_cast<int>(rng() % 38);
      const int n = rng() % 3 == 0 ? 2 : 1;
      const char* category = categories[rng() % 5];
      // 60 additions from a small pool repeat entries, so the counts are tested as well as the
      // presence of an entry.
      stats.add(tokens, i, n, category);
      // The reference reads its key from index 0 and so gets a slice, while the statistics take
      // the whole list and a position.
      std::vector<TToken*> part(tokens.begin() + i, tokens.begin() + i + n);
      reference.insert(part, n, symbol, std::string(category));
    }
    for (int i = 0; i < 40; ++i) {
      // Matches may come in a different order, so each is written as length, category and count. A
      // multiset also keeps a match reported twice from hiding behind its copy.
      std::multiset<std::string> have, want;
      for (const DocumentStatistics::Match& m : stats.lookup(tokens, i))
        have.insert(std::to_string(m.length) + " " + m.category + " " + std::to_string(m.count));
      std::vector<TToken*> rest(tokens.begin() + i, tokens.end());
      // Near the end fewer tokens remain than the longest key has. At position 39 one is left, and
      // a search for two would read past the vector.
      const int n = std::min<int>(static_cast<int>(rest.size()), reference.longest_key());
      for (const TTrieMatch<std::string>& m : reference.search(rest, n, symbol))
        want.insert(std::to_string(m.length) + " " + *m.value + " " + std::to_string(m.count));
      ASSERT_EQ(have, want) << "round " << round << " position " << i;
    }
    EXPECT_EQ(stats.longest(), reference.longest_key());
  }
}

TEST(SplitterTokens, LongAndNonAsciiTokens) {
  SentenceSplitter s(make_lexicon(standard_lexicon()));
  std::string huge(100000, 'x');
  huge[0] = 'X';
  const std::string url = "http://example.com/a.b?c=d&e=%20f";
  // Token positions: the long word 0, the address 2, the accented words 4 and 5, their period 6,
  // Then 7, the long word again 8, its period 9. The 50000 periods form the single token 10, which
  // does not equal ".".
  const std::string paragraph = huge + " met " + url + " and caf\xc3\xa9 \xc3\x89t\xc3\xa9|. Then " + huge + "|. " +
                                std::string(50000, '.') + " the end|.";
  auto lists = run_document(s, {paragraph, paragraph});
  TokenList& list = *lists[1];
  // The run has been through two paragraphs, so the one to be inspected is set explicitly before
  // positions are used.
  s.set_paragraph(list);
  for (int i = 0; i < s.size(); ++i) {
    if (*s.token(i) == ".") {
      EXPECT_LT(s.window_string(i).size(), 200u);  // texts enter as representatives
    }
  }
  // With the second argument true the neighbouring texts are written out in full, so the long word
  // makes the string longer than 100000 characters. This shows that the bound above comes from the
  // representatives and not from a window that misses the word.
  EXPECT_GT(s.window_string(6, true).size(), 100000u);
  EXPECT_EQ(s.token(0)->text_length(), 100000u);
  EXPECT_TRUE(s.token(0)->has(token_flags::kSentenceStart));
  EXPECT_TRUE(s.token(0)->is_ambiguous_capital());
  EXPECT_EQ(s.token(5)->case_class(), CaseClass::NotWord);  // "Été": bytes above 127 are no letters
  EXPECT_TRUE(s.token(6)->has(token_flags::kSentenceEnd));
  EXPECT_TRUE(s.token(7)->has(token_flags::kSentenceStart));
  EXPECT_TRUE(list.back().has(token_flags::kSentenceEnd));
}

// Paragraphs of many tokens built to make walks long: closing marks after
// periods, glued "No." chains, chains of single letters, long runs of
// punctuation. Each walk is bounded or answered from tables, so these run
// as fast per token as ordinary text.
TEST(SplitterTokens, LongParagraphsOfWalkingTokens) {
  SentenceSplitter s(make_lexicon(standard_lexicon()));
  std::string closing, numbers, letters, openings;
  // Three tokens per repetition, x, the period and the bracket, which gives the 30000 tokens
  // checked below.
  for (int k = 0; k < 10000; ++k) closing += "x|. ) ";
  for (int k = 0; k < 5000; ++k) numbers += "No|.|";
  numbers += "No";
  constexpr int kLetters = 5000;
  for (int k = 0; k < kLetters; ++k) letters += "a|.|";
  // Letters stand at the even positions 0 to 2 * kLetters with periods between them, and "end"
  // follows the last letter.
  letters += "a end";
  for (int k = 0; k < 8000; ++k) openings += "( ";
  openings += "A|. ( B|.";
  auto lists = run_document(s, {closing, numbers, letters, openings});
  ASSERT_EQ(lists.size(), 4u);
  EXPECT_EQ(lists[0]->size(), 30000u);
  for (auto& list : lists) {
    // Holds for the paragraphs without a final period too: one ends in "No" and another in "end".
    EXPECT_TRUE(list->front().has(token_flags::kSentenceStart));
    EXPECT_TRUE(list->back().has(token_flags::kSentenceEnd));
  }
  // A chain of more than 32 letters is no candidate; a shorter one is.
  TokenList list;
  fill(list, letters);
  s.set_paragraph(list);
  EXPECT_EQ(s.lexical_candidate(0), 0);
  // 62 positions before the last letter leaves 32 letters and the 31 periods between them, 63
  // tokens. Two positions earlier there are 33 letters, one over the limit, and the answer is 0.
  EXPECT_EQ(s.lexical_candidate(2 * kLetters - 62), 63);
  EXPECT_EQ(s.lexical_candidate(2 * kLetters - 64), 0);
}

TEST(SplitterTags, FixTaggedPeriods) {
  TokenList list;
  fill(list, "ACME CORP|. NEWS the|. end|. x");
  // One tag for each of the nine tokens, in order. The three periods, at positions 2, 5 and 7,
  // start as "*".
  const char* tags[] = {"NP", "NP", "*", "NN", "DT", "*", "NN", "*", "X"};
  int k = 0;
  for (TToken& t : list) t.set_tag(tags[k++]);
  auto it = list.begin();
  for (int i = 0; i < 3; ++i) ++it;
  it->set_bits(token_flags::kCapitalsContext);  // NEWS
  auto last = --list.end();
  // The last token is the lower-case x. Flagging it shows that the flag on the token after the
  // period decides, not the letters of that token.
  last->set_bits(token_flags::kCapitalsContext);
  // Works on the tags and flags in the list alone and needs no splitter object. The periods before
  // NEWS and x change from "*" to "A"; the one before "end", which has no flag, keeps its tag.
  SentenceSplitter::fix_tagged_periods(list);
  std::string out;
  for (const TToken& t : list) out += std::string(t.tag()) + " ";
  EXPECT_EQ(out, "NP NP A NN DT * NN A X ");
}

}  // namespace
