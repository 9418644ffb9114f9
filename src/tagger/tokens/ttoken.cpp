// TToken construction and copy, the tag, and the attribute values derived
// from the decision word.
#include "tagger/tokens/ttoken.h"

#include <cstring>

#include "patterns/utils.h"

// The most derived class constructs the virtual bases, so GToken and GTokenWS are named here; the
// same arguments handed to GTokenWSLnAssoc do not reach them. Without these two entries they would
// be default-constructed and the token would have neither text nor white space.
TToken::TToken(const char* text, const char* white_space, bool owns_text)
    : GToken(text, owns_text), GTokenWS(text, white_space, owns_text),
      GTokenWSLnAssoc<VYL_Item*>(text, white_space, owns_text) {
  flags_ = static_cast<uint32_t>(getTokenClass(text));
}

// Names every virtual base, because one left out would be default-constructed: without
// GTokenLn(other), for instance, the copy's positions would all be -1. tag_ is not listed and so
// starts null.
TToken::TToken(const TToken& other)
    : GToken(other), GTokenLn(other), GTokenWS(other), GTokenWSLn(other), GTokenAssoc<VYL_Item*>(other),
      GTokenLnAssoc<VYL_Item*>(other), GTokenWSAssoc<VYL_Item*>(other), GTokenWSLnAssoc<VYL_Item*>(other),
      counter_(other.counter_), evidence_(other.evidence_), flags_(other.flags_) {}

TToken::~TToken() = default;

void TToken::set_tag(const char* tag) {
  if (!tag) {
    tag_.reset();
    return;
  }
  const std::size_t n = std::strlen(tag);
  // The copy is complete before tag_ lets go of its old block, so tag may point into the current
  // tag, and a failed allocation leaves that tag in place.
  auto copy = std::make_unique<char[]>(n + 1);
  std::memcpy(copy.get(), tag, n + 1);
  tag_ = std::move(copy);
}

const char* abbreviation_value(const TToken& t) {
  switch (t.abbrev_state()) {
    case AbbrevState::End: return "A";
    case AbbrevState::Inner: return "A+";
    case AbbrevState::LowerCandidate: return "a";
    // Covers no state and both rejected states.
    default: return "N";
  }
}

const char* period_value(const TToken& t) {
  switch (t.period_type()) {
    case PeriodType::FullStop: return ".";
    case PeriodType::AbbrevPeriod: return "A";
    case PeriodType::AbbrevAndEnd: return "*";
    case PeriodType::Punctuation: return "P";
    case PeriodType::None: break;
  }
  return nullptr;
}

const char* start_value(const TToken& t) { return t.is_ambiguous_capital() ? "Y" : "N"; }

const char* capitalisation_value(const TToken& t) {
  // Without the ambiguous-capital bit a stored decision is not reported.
  if (!t.is_ambiguous_capital()) return nullptr;
  switch (t.caps_decision()) {
    case CapsDecision::ProperName: return "W";
    case CapsDecision::OrdinaryWord: return "w";
    default: return nullptr;
  }
}

const char* token_type_letters(uint32_t f) {
  using namespace token_flags;
  // Only NotWord goes on to the bit tests below: flags 65 (kClassValid and kNumber) give "N",
  // while 64 (kNumber alone) has no valid class and gives null.
  switch (read_case_class(f)) {
    case CaseClass::None: return nullptr;
    case CaseClass::Lower: return "w";
    case CaseClass::Capitalised: return "W";
    case CaseClass::AllCaps: return "WW";
    case CaseClass::MixedCase: return "wW";
    case CaseClass::NotWord: break;
  }
  if (f & kNumber) return "N";
  if (f & kAlphanumeric) return "A";
  if (f & kPunctuation) return "P";
  if (f & kMixed) return "M";
  return nullptr;
}

const char* token_type_letters(const TToken& t) { return token_type_letters(t.flags()); }

const char* evidence_code(uint32_t e) {
  static constexpr struct {
    uint32_t bit;
    const char* code;
  } kOrder[] = {
      {evidence::kQB, "QB"}, {evidence::kSS, "SS"}, {evidence::kSL, "SL"}, {evidence::kSW, "SW"},
      {evidence::kAC, "AC"}, {evidence::kPC, "PC"}, {evidence::kSC, "SC"}, {evidence::kLA, "LA"},
      {evidence::kLL, "LL"}, {evidence::kPP, "PP"},
  };
  // Table order decides, not bit value: SL (8) stands before SW (4), so evidence 12 gives "SL".
  for (const auto& entry : kOrder)
    if (e & entry.bit) return entry.code;
  return nullptr;
}

const char* evidence_code(const TToken& t) { return evidence_code(t.evidence()); }
