// TokenFlags: the 32-bit decision word of a token.
//
// The low bits hold the form class of the text (as getTokenClass gives it);
// the others hold the decisions of the sentence splitter and of the tagger's
// post-processing. Single bits are set and tested directly; the groups that
// hold one value (CapsDecision, AbbrevState, PeriodType) are written by
// clearing their bits and setting the bit of the value, and read by testing
// their bits in a fixed order. The functions here work on the bare word;
// TToken offers them as members.
#pragma once

#include <cstdint>

namespace token_flags {

// Form class of the text.
inline constexpr uint32_t kClassValid = 1u << 0;
inline constexpr uint32_t kWord = 1u << 1;
inline constexpr uint32_t kLowerWord = 1u << 2;
inline constexpr uint32_t kCapitalisedWord = 1u << 3;
inline constexpr uint32_t kAllCapsWord = 1u << 4;
inline constexpr uint32_t kMixedCaseWord = 1u << 5;
inline constexpr uint32_t kNumber = 1u << 6;
inline constexpr uint32_t kAlphanumeric = 1u << 7;
inline constexpr uint32_t kPunctuation = 1u << 8;
inline constexpr uint32_t kMixed = 1u << 9;
// Capitalised-word context and sequences.
inline constexpr uint32_t kQuotedSpeech = 1u << 10;
inline constexpr uint32_t kTitleWord = 1u << 11;
inline constexpr uint32_t kQuotedSpeechSecond = 1u << 12;
inline constexpr uint32_t kNoLowerContext = 1u << 14;
inline constexpr uint32_t kCapitalsContext = 1u << 15;
// Sentence boundaries.
inline constexpr uint32_t kSentenceStart = 1u << 16;
inline constexpr uint32_t kSentenceEnd = 1u << 17;
inline constexpr uint32_t kKnownWord = 1u << 18;
// CapsDecision values 1, 2 and 3.
inline constexpr uint32_t kProperName = 1u << 19;
inline constexpr uint32_t kOrdinaryWord = 1u << 20;
inline constexpr uint32_t kCapsThird = 1u << 21;
inline constexpr uint32_t kCapsDecisionBits = kProperName | kOrdinaryWord | kCapsThird;
inline constexpr uint32_t kAmbiguousCapital = 1u << 22;
// AbbrevState values 4, 5, 2, 3 and 1.
inline constexpr uint32_t kAbbrevEnd = 1u << 23;
inline constexpr uint32_t kAbbrevInner = 1u << 24;
inline constexpr uint32_t kAbbrevRejectedEnd = 1u << 25;
inline constexpr uint32_t kAbbrevRejectedInner = 1u << 26;
inline constexpr uint32_t kAbbrevLowerCandidate = 1u << 27;
// Bits that a write of AbbrevState clears (bit 27 is not among them).
inline constexpr uint32_t kAbbrevStateWriteBits = kAbbrevEnd | kAbbrevInner | kAbbrevRejectedEnd | kAbbrevRejectedInner;
// PeriodType values 1, 4, 2 and 3.
inline constexpr uint32_t kFullStop = 1u << 28;
inline constexpr uint32_t kPlainPunctuation = 1u << 29;
inline constexpr uint32_t kAbbrevPeriod = 1u << 30;
inline constexpr uint32_t kAbbrevSentenceEnd = 1u << 31;
inline constexpr uint32_t kPeriodTypeBits = kFullStop | kPlainPunctuation | kAbbrevPeriod | kAbbrevSentenceEnd;

}  // namespace token_flags

// Proper name (attribute letter "W") or ordinary word ("w").
enum class CapsDecision : int { None = 0, ProperName = 1, OrdinaryWord = 2, Third = 3 };

// 4: ends an abbreviation; 5: inner part of a multi-token abbreviation; 2 and
// 3: the same positions of a rejected candidate; 1: lower-case candidate.
enum class AbbrevState : int {
  None = 0,
  LowerCandidate = 1,
  RejectedEnd = 2,
  RejectedInner = 3,
  End = 4,
  Inner = 5
};

// 1: full stop; 2: the period belongs to the abbreviation before it; 3: it
// ends the abbreviation and the sentence; 4: plain punctuation.
enum class PeriodType : int { None = 0, FullStop = 1, AbbrevPeriod = 2, AbbrevAndEnd = 3, Punctuation = 4 };

enum class BoundaryMark : int { None = 0, Start = 1, End = 2 };

// The case class of a token: -1 no class, 0 not a word, then the word kinds.
enum class CaseClass : int { None = -1, NotWord = 0, Lower = 1, Capitalised = 2, AllCaps = 3, MixedCase = 4 };

namespace token_flags {

inline CapsDecision read_caps_decision(uint32_t f) {
  if (f & kProperName) return CapsDecision::ProperName;
  if (f & kOrdinaryWord) return CapsDecision::OrdinaryWord;
  if (f & kCapsThird) return CapsDecision::Third;
  return CapsDecision::None;
}
// Value 1 sets the proper-name bit; every other value the ordinary-word bit.
inline uint32_t write_caps_decision(uint32_t f, CapsDecision v) {
  return (f & ~kCapsDecisionBits) | (v == CapsDecision::ProperName ? kProperName : kOrdinaryWord);
}

inline uint32_t abbrev_state_bit(AbbrevState v) {
  switch (v) {
    case AbbrevState::LowerCandidate: return kAbbrevLowerCandidate;
    case AbbrevState::RejectedEnd: return kAbbrevRejectedEnd;
    case AbbrevState::RejectedInner: return kAbbrevRejectedInner;
    case AbbrevState::End: return kAbbrevEnd;
    case AbbrevState::Inner: return kAbbrevInner;
    case AbbrevState::None: break;
  }
  return 0;
}
// A stored 3 reads back as 2.
inline AbbrevState read_abbrev_state(uint32_t f) {
  if (f & kAbbrevEnd) return AbbrevState::End;
  if (f & kAbbrevInner) return AbbrevState::Inner;
  if (f & (kAbbrevRejectedEnd | kAbbrevRejectedInner)) return AbbrevState::RejectedEnd;
  if (f & kAbbrevLowerCandidate) return AbbrevState::LowerCandidate;
  return AbbrevState::None;
}
inline uint32_t write_abbrev_state(uint32_t f, AbbrevState v) {
  return (f & ~kAbbrevStateWriteBits) | abbrev_state_bit(v);
}

inline uint32_t period_type_bit(PeriodType v) {
  switch (v) {
    case PeriodType::FullStop: return kFullStop;
    case PeriodType::AbbrevPeriod: return kAbbrevPeriod;
    case PeriodType::AbbrevAndEnd: return kAbbrevSentenceEnd;
    case PeriodType::Punctuation: return kPlainPunctuation;
    case PeriodType::None: break;
  }
  return 0;
}
inline PeriodType read_period_type(uint32_t f) {
  if (f & kFullStop) return PeriodType::FullStop;
  if (f & kAbbrevPeriod) return PeriodType::AbbrevPeriod;
  if (f & kAbbrevSentenceEnd) return PeriodType::AbbrevAndEnd;
  if (f & kPlainPunctuation) return PeriodType::Punctuation;
  return PeriodType::None;
}
inline uint32_t write_period_type(uint32_t f, PeriodType v) { return (f & ~kPeriodTypeBits) | period_type_bit(v); }

inline BoundaryMark read_boundary_mark(uint32_t f) {
  if (f & kSentenceEnd) return BoundaryMark::End;
  if (f & kSentenceStart) return BoundaryMark::Start;
  return BoundaryMark::None;
}

inline CaseClass read_case_class(uint32_t f) {
  if (!(f & kClassValid)) return CaseClass::None;
  if (!(f & kWord)) return CaseClass::NotWord;
  if (f & kAllCapsWord) return CaseClass::AllCaps;
  if (f & kCapitalisedWord) return CaseClass::Capitalised;
  if (f & kMixedCaseWord) return CaseClass::MixedCase;
  return CaseClass::Lower;
}

// Capitalisation tells nothing in a capitals or no-lower-case context.
inline bool uninformative_caps(uint32_t f) { return (f & (kCapitalsContext | kNoLowerContext)) != 0; }

}  // namespace token_flags

// The evidence word: bits naming the evidence a capitalisation decision was
// taken on.
namespace evidence {
inline constexpr uint32_t kQB = 1;
inline constexpr uint32_t kSS = 2;
inline constexpr uint32_t kSW = 4;
inline constexpr uint32_t kSL = 8;
inline constexpr uint32_t kAC = 16;
inline constexpr uint32_t kPC = 32;
inline constexpr uint32_t kSC = 64;
inline constexpr uint32_t kLA = 128;
inline constexpr uint32_t kLL = 256;
inline constexpr uint32_t kPP = 512;
}  // namespace evidence
