// Token model: form classes of texts, the decision-word groups, the values
// derived from them, copies and token lists.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tagger/tokens/token_list.h"
#include "tagger/tokens/ttoken.h"

namespace {

using namespace token_flags;

// Builds tokens and lists and checks what a new token's decision word holds, how later setters
// change it and what the readers make of it. The form bits come from the text at construction;
// abbreviation state, period type and capitals decision then write their own bits into the same
// word, so tests compare either the whole word or one masked group. The value functions turn such
// bits into short strings or null. The list tests build on token copying, because append stores a
// copy, and go on to iterators, insertion, erasure and the version number.
struct FormCase {
  const char* text;
  CaseClass case_class;
  // Null when the token has no type letters, as for the empty text.
  const char* letters;  // token-type letters
  uint32_t flags;       // expected decision word of a new token
};

TEST(TTokenForm, ClassOfTexts) {
  const std::vector<FormCase> cases = {
      {"Mr.", CaseClass::Capitalised, "W", kClassValid | kWord | kCapitalisedWord},
      {"U.S.", CaseClass::Capitalised, "W", kClassValid | kWord | kCapitalisedWord},
      {"IBM", CaseClass::AllCaps, "WW", kClassValid | kWord | kCapitalisedWord | kAllCapsWord},
      {"e.g.", CaseClass::Lower, "w", kClassValid | kWord | kLowerWord},
      {"don't", CaseClass::Lower, "w", kClassValid | kWord | kLowerWord},
      {"eBay", CaseClass::MixedCase, "wW", kClassValid | kWord | kMixedCaseWord},
      {"1,000.5", CaseClass::NotWord, "N", kClassValid | kNumber},
      {"12-3", CaseClass::NotWord, "N", kClassValid | kNumber},
      {"4x4", CaseClass::NotWord, "A", kClassValid | kAlphanumeric},
      {"AT&T", CaseClass::NotWord, "M", kClassValid | kMixed},
      {",", CaseClass::NotWord, "P", kClassValid | kPunctuation},
      {"--", CaseClass::NotWord, "P", kClassValid | kPunctuation},
      {"''", CaseClass::NotWord, "P", kClassValid | kPunctuation},
      {"'", CaseClass::NotWord, "P", kClassValid | kPunctuation},
      // Bytes of UTF-8 characters are not letters of the default locale.
      {"caf\xc3\xa9", CaseClass::NotWord, "M", kClassValid | kMixed},
      {"\xc3\xa9t\xc3\xa9", CaseClass::NotWord, "M", kClassValid | kMixed},
      {"", CaseClass::NotWord, nullptr, kClassValid},
  };
  for (const FormCase& c : cases) {
    SCOPED_TRACE(c.text);
    TToken t(c.text, " ", true);
    // The whole word is compared, so a stray bit fails as surely as a missing one. IBM, for
    // example, must carry both the capitalised and the all-caps bit.
    EXPECT_EQ(t.flags(), c.flags);
    EXPECT_EQ(t.case_class(), c.case_class);
    if (c.letters) EXPECT_STREQ(token_type_letters(t), c.letters);
    else EXPECT_EQ(token_type_letters(t), nullptr);
  }
}

// Null and empty text differ: the empty text gets kClassValid and CaseClass::NotWord, while null
// leaves the decision word at 0 and does not even equal "".
TEST(TTokenForm, NullTextHasNoClass) {
  TToken t(nullptr, nullptr, true);
  EXPECT_EQ(t.flags(), 0u);
  EXPECT_EQ(t.case_class(), CaseClass::None);
  EXPECT_EQ(token_type_letters(t), nullptr);
  EXPECT_FALSE(t.text_equals(""));
}

TEST(TTokenForm, LongTextIsCopiedWhole) {
  std::string word(100000, 'a');
  word[0] = 'A';
  TToken t(word.c_str(), "\n  ", true);
  // The new content has the same length and so overwrites the string's buffer; a token that merely
  // pointed there would now begin with x.
  word.assign(word.size(), 'x');  // the token holds its own copy
  EXPECT_EQ(t.text_length(), 100000u);
  EXPECT_EQ(t.text()[0], 'A');
  EXPECT_EQ(t.case_class(), CaseClass::Capitalised);
  EXPECT_STREQ(t.white_space(), "\n  ");
  EXPECT_TRUE(t.has_white_space());
}

// The last constructor argument chooses between copying and borrowing. A borrowed text must
// outlive the token and its copies, since a copy takes over the same pointer; the static array
// ensures that here.
TEST(TTokenForm, BorrowedTextIsNotCopied) {
  static const char text[] = "word";
  TToken t(text, nullptr, false);
  EXPECT_EQ(t.text(), text);
  EXPECT_FALSE(t.has_white_space());
  TToken copy(t);
  EXPECT_EQ(copy.text(), text);
}

// The value read back is kept apart from the value written because the two can differ: state 3
// reads back as 2.
struct GroupCase {
  int value;
  uint32_t bit;
  int read_back;
};

TEST(TTokenGroups, AbbrevStateBitsAndReadOrder) {
  const std::vector<GroupCase> cases = {
      {1, kAbbrevLowerCandidate, 1}, {2, kAbbrevRejectedEnd, 2}, {3, kAbbrevRejectedInner, 2},
      {4, kAbbrevEnd, 4},            {5, kAbbrevInner, 5},
  };
  for (const GroupCase& c : cases) {
    SCOPED_TRACE(c.value);
    TToken t("Dr", nullptr, true);
    // Keeping the word as construction left it lets the check below prove that the setter adds its
    // one bit and disturbs no form bit.
    const uint32_t form = t.flags();
    t.set_abbrev_state(static_cast<AbbrevState>(c.value));
    EXPECT_EQ(t.flags(), form | c.bit);
    EXPECT_EQ(static_cast<int>(t.abbrev_state()), c.read_back);
  }
  // A rejected inner part reads back as a rejected end and has value "N".
  TToken t("Dr", nullptr, true);
  t.set_abbrev_state(AbbrevState::RejectedInner);
  EXPECT_STREQ(abbreviation_value(t), "N");
  // Writing clears bits 23 to 26 but keeps the lower-case candidate bit.
  t.set_abbrev_state(AbbrevState::LowerCandidate);
  t.set_abbrev_state(AbbrevState::End);
  // The word now holds both the candidate bit and the end bit, and the reader must prefer the end.
  // The rejected-inner bit from the first write is already gone.
  EXPECT_TRUE(t.has(kAbbrevLowerCandidate));
  EXPECT_FALSE(t.has(kAbbrevRejectedInner));
  EXPECT_EQ(t.abbrev_state(), AbbrevState::End);
  t.set_abbrev_state(AbbrevState::Inner);
  EXPECT_EQ(t.abbrev_state(), AbbrevState::Inner);
  EXPECT_FALSE(t.has(kAbbrevEnd));
}

TEST(TTokenGroups, PeriodTypeWriteClearsAddKeeps) {
  const std::vector<GroupCase> cases = {
      {1, kFullStop, 1}, {2, kAbbrevPeriod, 2}, {3, kAbbrevSentenceEnd, 3}, {4, kPlainPunctuation, 4}};
  for (const GroupCase& c : cases) {
    TToken t(".", nullptr, true);
    // A different type is written first so that the second write has something to clear; if it
    // only added, the first three cases would show two bits.
    t.set_period_type(PeriodType::Punctuation);
    t.set_period_type(static_cast<PeriodType>(c.value));
    // The mask is needed because the word also holds the form bits of the period.
    EXPECT_EQ(t.flags() & kPeriodTypeBits, c.bit);
    EXPECT_EQ(static_cast<int>(t.period_type()), c.read_back);
  }
  // Added bits accumulate; reading prefers full stop, then abbreviation period,
  // then abbreviation and end, then plain punctuation.
  TToken t(".", nullptr, true);
  // Each added type outranks those before it, so the reading moves from 4 to 3 to 2 to 1 while the
  // earlier bits stay set.
  t.add_period_type(PeriodType::Punctuation);
  t.add_period_type(PeriodType::AbbrevAndEnd);
  EXPECT_EQ(t.period_type(), PeriodType::AbbrevAndEnd);
  t.add_period_type(PeriodType::AbbrevPeriod);
  EXPECT_EQ(t.period_type(), PeriodType::AbbrevPeriod);
  EXPECT_STREQ(period_value(t), "A");
  t.add_period_type(PeriodType::FullStop);
  EXPECT_STREQ(period_value(t), ".");
  // Setting None clears all four accumulated bits at once, which adding could not do.
  t.set_period_type(PeriodType::None);
  EXPECT_EQ(period_value(t), nullptr);
}

TEST(TTokenGroups, CapsDecisionAndBoundary) {
  TToken t("Smith", nullptr, true);
  EXPECT_EQ(t.caps_decision(), CapsDecision::None);
  t.set_caps_decision(CapsDecision::ProperName);
  EXPECT_TRUE(t.has(kProperName));
  t.set_caps_decision(CapsDecision::Third);  // any value but 1 writes the ordinary-word bit
  EXPECT_FALSE(t.has(kProperName));
  EXPECT_EQ(t.caps_decision(), CapsDecision::OrdinaryWord);
  // The setter cannot produce Third, so its bit is set directly, and the ordinary-word bit left by
  // the previous write is removed to let it stand alone.
  t.set_bits(kCapsThird);
  t.clear_bits(kOrdinaryWord);
  EXPECT_EQ(t.caps_decision(), CapsDecision::Third);

  EXPECT_EQ(t.boundary_mark(), BoundaryMark::None);
  t.set_bits(kSentenceStart);
  EXPECT_EQ(t.boundary_mark(), BoundaryMark::Start);
  // The start bit is still set, so this shows that the end wins when a token carries both.
  t.set_bits(kSentenceEnd);
  EXPECT_EQ(t.boundary_mark(), BoundaryMark::End);
}

// The start value follows the ambiguous-capital bit alone. The capitalisation value needs that bit
// and a decision as well, so a decision by itself stays invisible.
TEST(TTokenValues, StartAndCapitalisation) {
  TToken t("The", nullptr, true);
  EXPECT_STREQ(start_value(t), "N");
  t.set_caps_decision(CapsDecision::OrdinaryWord);
  EXPECT_EQ(capitalisation_value(t), nullptr);  // only for ambiguous capitals
  t.set_ambiguous_capital();
  EXPECT_STREQ(start_value(t), "Y");
  EXPECT_STREQ(capitalisation_value(t), "w");
  t.set_caps_decision(CapsDecision::ProperName);
  EXPECT_STREQ(capitalisation_value(t), "W");
  t.set_ambiguous_capital(false);
  EXPECT_STREQ(start_value(t), "N");
}

// Undecided and rejected states both give "N", so code that must tell them apart has to ask
// abbrev_state instead.
TEST(TTokenValues, AbbreviationValues) {
  const std::vector<std::pair<AbbrevState, const char*>> cases = {
      {AbbrevState::None, "N"},        {AbbrevState::LowerCandidate, "a"}, {AbbrevState::RejectedEnd, "N"},
      {AbbrevState::RejectedInner, "N"}, {AbbrevState::End, "A"},         {AbbrevState::Inner, "A+"}};
  for (auto [state, value] : cases) {
    TToken t("etc", nullptr, true);
    t.set_abbrev_state(state);
    EXPECT_STREQ(abbreviation_value(t), value);
  }
}

// The rows fix the order only in part: SS before SL before SW before AC, LA before LL, and QB
// before PP. Rows with a single bit check the code's spelling, and no bits give null.
TEST(TTokenValues, EvidenceCodeTakesFirstInFixedOrder) {
  const std::vector<std::pair<uint32_t, const char*>> cases = {
      {0, nullptr},
      {evidence::kQB | evidence::kPP, "QB"},
      {evidence::kSW | evidence::kSL, "SL"},  // SL comes before SW
      {evidence::kSW | evidence::kAC, "SW"},
      {evidence::kSS | evidence::kSL, "SS"},
      {evidence::kLL | evidence::kLA, "LA"},
      {evidence::kSC, "SC"},
      {evidence::kPC, "PC"},
      {evidence::kPP, "PP"},
  };
  for (auto [bits, code] : cases) {
    if (code) EXPECT_STREQ(evidence_code(bits), code);
    else EXPECT_EQ(evidence_code(bits), nullptr);
  }
}

TEST(TTokenCopy, CopyKeepsEverythingButTheTag) {
  TToken t("Dr", "  ", true);
  t.set_tag("NNP");
  // The second call replaces the first tag rather than adding to it.
  t.set_tag("NP");
  t.set_counter(7);
  t.add_evidence(evidence::kSL);
  t.set_known();
  // Only slot 1 is filled; slot 0 must still read -1 in the copy, the value of a position never
  // set.
  t.set_position(1, 42);
  t.set_abbrev_state(AbbrevState::End);
  TToken copy(t);
  EXPECT_STREQ(t.tag(), "NP");
  EXPECT_EQ(copy.tag(), nullptr);
  EXPECT_STREQ(copy.text(), "Dr");
  // The text was taken as an owned copy, so the new token needs its own storage, unlike the
  // borrowed case.
  EXPECT_NE(copy.text(), t.text());
  EXPECT_STREQ(copy.white_space(), "  ");
  EXPECT_EQ(copy.counter(), 7);
  EXPECT_EQ(copy.evidence(), evidence::kSL);
  EXPECT_EQ(copy.flags(), t.flags());
  EXPECT_EQ(copy.position(1), 42);
  EXPECT_EQ(copy.position(0), -1);
  EXPECT_TRUE(copy == "Dr");
  EXPECT_FALSE(copy == "Dr.");
}

TEST(TokenList, SentinelAndIterators) {
  TokenList list;
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(list.begin(), list.end());
  for (const char* w : {"A", "b", "."}) {
    TToken t(w, " ", true);
    // The tag is set only to show that the stored token is a copy, which drops it.
    t.set_tag("X");
    list.append(t);
  }
  ASSERT_EQ(list.size(), 3u);
  auto first = list.begin();
  EXPECT_TRUE(*first == "A");
  EXPECT_EQ(first->tag(), nullptr);  // appended by copy
  auto before_first = first;
  // Stepping back from the first token lands on end(), and stepping back from end() gives the last
  // token, so the list is closed in a ring.
  --before_first;
  EXPECT_EQ(before_first, list.end());
  auto last = list.end();
  --last;
  EXPECT_TRUE(*last == ".");
  ++last;
  EXPECT_EQ(last, list.end());
  std::string joined;
  for (const TToken& t : list) joined += t.text();
  EXPECT_EQ(joined, "Ab.");
  // Walks backwards until the step before the first token reaches end(), adding ".bA" to the "Ab."
  // already there.
  for (auto it = --list.end(); it != list.end(); --it) joined += it->text();
  EXPECT_EQ(joined, "Ab..bA");
  list.clear();
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(list.size(), 0u);
  // A cleared list takes new tokens in its kept nodes.
  list.emplace_back("a-rather-long-word-that-does-not-fit-inline", "\n", true);
  list.emplace_back("x", nullptr, true);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_STREQ(list.front().text(), "a-rather-long-word-that-does-not-fit-inline");
  EXPECT_STREQ(list.back().text(), "x");
  // All earlier tokens had a blank in front, so null here shows that a reused node keeps no white
  // space from its former token.
  EXPECT_EQ(list.back().white_space(), nullptr);
}

TEST(TokenList, InsertAndErase) {
  TokenList list;
  list.emplace_back("b", " ", true);
  TToken front(".", nullptr, true);
  // Insertion goes before the given position and returns the new token, so inserting at begin()
  // makes a new first token.
  auto first = list.insert(list.begin(), front);
  EXPECT_EQ(first, list.begin());
  list.emplace(list.end(), "c", " ", true);
  auto it = list.begin();
  ++it;
  // The iterator stands on b, the second token, so mid goes between the period and b.
  list.emplace(it, "mid", " ", true);
  std::string joined;
  for (const TToken& t : list) joined += std::string(t.text()) + "|";
  EXPECT_EQ(joined, ".|mid|b|c|");
  auto after = list.erase(list.begin());
  EXPECT_TRUE(*after == "mid");
  EXPECT_EQ(after, list.begin());
  // Erasing returns the token that followed, which for the last one is end().
  after = list.erase(--list.end());
  EXPECT_EQ(after, list.end());
  ASSERT_EQ(list.size(), 2u);
  EXPECT_TRUE(list.back() == "b");
  auto before_first = list.begin();
  // Both ends have been erased by now, so this checks that the links around the sentinel were
  // repaired.
  EXPECT_EQ(--before_first, list.end());
}

// The saved version is taken again before each change, so every step is compared with the state
// just before it. Only a difference is required, not a rising number.
TEST(TokenList, VersionChangesWithTheSequence) {
  TokenList a, b;
  EXPECT_NE(a.id(), b.id());
  uint64_t v = a.version();
  a.emplace_back("x", nullptr, true);
  EXPECT_NE(a.version(), v);
  v = a.version();
  a.front().set_known();  // a token's decisions are not the sequence
  EXPECT_EQ(a.version(), v);
  a.clear();
  EXPECT_NE(a.version(), v);
  v = a.version();
  a.insert(a.end(), TToken("y", nullptr, true));
  EXPECT_NE(a.version(), v);
  v = a.version();
  a.erase(a.begin());
  EXPECT_NE(a.version(), v);
}

}  // namespace
