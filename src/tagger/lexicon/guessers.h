// The unknown-word guessers.
//
//   AfixDict       prefix or suffix rules (IRS values). For each matching rule,
//                  longest affix first, the word's affix is cut off and the
//                  rule's replacement text put in its place; when the lexicon
//                  gives that base word the rule's base class, the answer is
//                  the rule's result class. "flies" with the suffix rule
//                  "12_34~y:" on the key "sei" becomes "fly"; class 12 for
//                  "fly" gives 34.
//   DashDict       hyphenated words: the classes c1 of the part before the
//                  first '-' and c2 of the part after the last '-' (-1 when
//                  the lexicon does not know a part) form the key "c1-c2";
//                  the keys (c1, c2), (0, c2) and (0, 0) are tried in turn and
//                  the first one stored as a whole rule key answers. The rules
//                  are searched from the end, so a rule file writes each key
//                  backwards ("5-21" for the classes 12 and 5).
//   EndingGuesser  word endings (class values): the longest stored ending of
//                  the word answers.
//
// An AfixDict without a lexicon (none was loaded) never answers; a DashDict
// without one takes both parts as unknown (-1).
#pragma once

#include <cstdint>
#include <iostream>
#include <string>
#include <string_view>

#include "tagger/lexicon/affix_guesser.h"
#include "tagger/lexicon/dict_amb_class.h"
#include "tagger/lexicon/guess_amb_class.h"
#include "tagger/lexicon/irs.h"

class AfixDict : public GuessAmbClass, public AffixGuesser<IRS> {
 public:
  AfixDict(const std::string& rule_file, const DictAmbClass* lexicon, bool suffix, std::ostream& err = std::cerr);
  // Rules read from a stream (no file), into a rule trie of that many buckets.
  AfixDict(std::istream& rules, const DictAmbClass* lexicon, bool suffix, int buckets = TTrie<IRS>::kDefaultBuckets);

  int32_t guess(std::string_view word) const override;

 protected:
  IRS read_value(const std::string& text) const override { return IRS::parse(text); }
  IRS default_value() const override { return IRS{}; }
  std::string value_text(const IRS& value) const override { return value.to_text(); }

 private:
  const DictAmbClass* lexicon_;
};

// The rule side of the guessers whose values are class numbers (read as atoi
// reads them; -1 before the first value word).
class ClassAffixGuesser : public AffixGuesser<int> {
 protected:
  using AffixGuesser<int>::AffixGuesser;

  int read_value(const std::string& text) const override { return parse_class_number(text); }
  int default_value() const override { return -1; }
  std::string value_text(const int& value) const override { return std::to_string(value); }
};

class DashDict : public GuessAmbClass, public ClassAffixGuesser {
 public:
  DashDict(const std::string& rule_file, const DictAmbClass* lexicon, std::ostream& err = std::cerr);
  DashDict(std::istream& rules, const DictAmbClass* lexicon, int buckets = TTrie<int>::kDefaultBuckets);

  int32_t guess(std::string_view word) const override;

  // The rule key of a pair of classes: the two numbers joined by '-'.
  static std::string pair_key(int32_t first, int32_t last);

 private:
  // The value of the rule stored under exactly this key, or none.
  const int* whole_key_rule(const std::string& key) const;

  const DictAmbClass* lexicon_;
};

class EndingGuesser : public GuessAmbClass, public ClassAffixGuesser {
 public:
  explicit EndingGuesser(const std::string& rule_file, std::ostream& err = std::cerr);
  explicit EndingGuesser(std::istream& rules, int buckets = TTrie<int>::kDefaultBuckets);

  int32_t guess(std::string_view word) const override;
};
