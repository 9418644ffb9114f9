// TToken: one word of a paragraph as the splitter and the tagger see it.
//
// Besides the parts of GTokenWSLnAssoc (text, preceding white space, three
// position numbers, the document element the token came from) a TToken holds
// a spare counter, the evidence word of its capitalisation decision, its tag
// and the decision word TokenFlags. A new token's decision word is the form
// class of its text. A copy takes everything but the tag.
#pragma once

#include <cstdint>
#include <memory>

#include "tagger/tokens/gtoken.h"
#include "tagger/tokens/token_flags.h"

struct VYL_Item;

class TToken : public virtual GTokenWSLnAssoc<VYL_Item*> {
 public:
  TToken(const char* text, const char* white_space, bool owns_text);
  TToken(const TToken& other);
  TToken& operator=(const TToken&) = delete;
  ~TToken() override;

  // The element the token was read from (null until set).
  VYL_Item* item() const { return assoc(); }
  void set_item(VYL_Item* item) { set_assoc(item); }

  int32_t counter() const { return counter_; }
  void set_counter(int32_t c) { counter_ = c; }

  // Evidence word (bits of the evidence namespace).
  uint32_t evidence() const { return evidence_; }
  void add_evidence(uint32_t bits) { evidence_ |= bits; }
  void set_evidence(uint32_t bits) { evidence_ = bits; }

  // The tag, or null until set; set_tag copies (null clears).
  const char* tag() const { return tag_.get(); }
  void set_tag(const char* tag);

  uint32_t flags() const { return flags_; }
  void set_flags(uint32_t f) { flags_ = f; }
  bool has(uint32_t bits) const { return (flags_ & bits) != 0; }
  void set_bits(uint32_t bits) { flags_ |= bits; }
  void clear_bits(uint32_t bits) { flags_ &= ~bits; }

  // Groups of the decision word.
  CapsDecision caps_decision() const { return token_flags::read_caps_decision(flags_); }
  void set_caps_decision(CapsDecision v) { flags_ = token_flags::write_caps_decision(flags_, v); }
  AbbrevState abbrev_state() const { return token_flags::read_abbrev_state(flags_); }
  void set_abbrev_state(AbbrevState v) { flags_ = token_flags::write_abbrev_state(flags_, v); }
  PeriodType period_type() const { return token_flags::read_period_type(flags_); }
  void set_period_type(PeriodType v) { flags_ = token_flags::write_period_type(flags_, v); }
  // Sets the bit of v without clearing the other period bits.
  void add_period_type(PeriodType v) { flags_ |= token_flags::period_type_bit(v); }
  BoundaryMark boundary_mark() const { return token_flags::read_boundary_mark(flags_); }
  CaseClass case_class() const { return token_flags::read_case_class(flags_); }

  // Single bits.
  bool is_number() const { return has(token_flags::kNumber); }
  bool is_alphanumeric() const { return has(token_flags::kAlphanumeric); }
  bool is_punctuation() const { return has(token_flags::kPunctuation); }
  bool is_mixed() const { return has(token_flags::kMixed); }
  bool is_word() const { return has(token_flags::kWord); }
  bool is_known() const { return has(token_flags::kKnownWord); }
  void set_known() { set_bits(token_flags::kKnownWord); }
  bool is_ambiguous_capital() const { return has(token_flags::kAmbiguousCapital); }
  void set_ambiguous_capital(bool on = true) {
    on ? set_bits(token_flags::kAmbiguousCapital) : clear_bits(token_flags::kAmbiguousCapital);
  }
  bool uninformative_caps() const { return token_flags::uninformative_caps(flags_); }
  // Capitalised, all-capitals or mixed-case word.
  bool is_capital_word() const {
    CaseClass c = case_class();
    return c == CaseClass::Capitalised || c == CaseClass::AllCaps || c == CaseClass::MixedCase;
  }

 private:
  int32_t counter_ = 0;
  uint32_t evidence_ = 0;
  std::unique_ptr<char[]> tag_;
  uint32_t flags_ = 0;
};

// Attribute values derived from a token; each is a constant string or null.

// "A" (AbbrevState 4), "A+" (5), "a" (1), else "N".
const char* abbreviation_value(const TToken& t);
// ".", "A", "*", "P" by PeriodType; null for none.
const char* period_value(const TToken& t);
// "Y" when the ambiguous-capital bit is set, else "N".
const char* start_value(const TToken& t);
// With the ambiguous-capital bit only: "W" (proper name), "w" (ordinary word).
const char* capitalisation_value(const TToken& t);
// "w", "W", "WW", "wW" by case class; "N", "A", "P", "M" for non-words; null
// for a token without class.
const char* token_type_letters(const TToken& t);
const char* token_type_letters(uint32_t flags);
// The first evidence bit set, in the order QB SS SL SW AC PC SC LA LL PP.
const char* evidence_code(const TToken& t);
const char* evidence_code(uint32_t evidence);
