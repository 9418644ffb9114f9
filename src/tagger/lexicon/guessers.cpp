// The unknown-word guessers (see guessers.h).
#include "tagger/lexicon/guessers.h"

// Guesses a class for an unknown word by matching its affixes, or a key made from the classes of
// its hyphenated parts, against a trie of rules. Constructors fill that trie in their bodies,
// because the overrides that interpret rule values cannot be reached while the base class is still
// being built. AfixDict and DashDict also query a lexicon they do not own, which must outlive
// them.
AfixDict::AfixDict(const std::string& rule_file, const DictAmbClass* lexicon, bool suffix, std::ostream& err)
    : AffixGuesser<IRS>(suffix), lexicon_(lexicon) {
  read_rule_file(rule_file, err);
}

AfixDict::AfixDict(std::istream& rules, const DictAmbClass* lexicon, bool suffix, int buckets)
    : AffixGuesser<IRS>(suffix, buckets), lexicon_(lexicon) {
  read_rules(rules);
}

int32_t AfixDict::guess(std::string_view word) const {
  if (!lexicon_) return -1;
  thread_local std::string candidate;  // per thread: threads guess at once
  for (const TTrieMatch<IRS>& m : search_rules(word)) {
    if (!m.value) continue;
    const IRS& rule = *m.value;
    const size_t cut = static_cast<size_t>(m.length);
    // A longer cut would make the unsigned subtraction below wrap, or substr throw.
    if (cut > word.size()) continue;
    candidate.clear();
    if (suffix()) {
      candidate.append(word.substr(0, word.size() - cut));
      if (rule.text) candidate.append(*rule.text);
    } else {
      // Without replacement text the affix is just removed: prefix rule "12_34" on "un" turns
      // "unhappy" into "happy", and class 12 for that gives 34.
      if (rule.text) candidate.append(*rule.text);
      candidate.append(word.substr(cut));
    }
    const int32_t found = lexicon_->lookup_class(candidate);
    // A rule whose text did not parse keeps base -1, so without the first test it would match
    // every base word the lexicon lacks.
    if (found != -1 && found == rule.base) return rule.result;
  }
  return -1;
}

DashDict::DashDict(const std::string& rule_file, const DictAmbClass* lexicon, std::ostream& err)
    : ClassAffixGuesser(true), lexicon_(lexicon) {
  read_rule_file(rule_file, err);
}

DashDict::DashDict(std::istream& rules, const DictAmbClass* lexicon, int buckets)
    : ClassAffixGuesser(true, buckets), lexicon_(lexicon) {
  read_rules(rules);
}

std::string DashDict::pair_key(int32_t first, int32_t last) {
  return std::to_string(first) + "-" + std::to_string(last);
}

const int* DashDict::whole_key_rule(const std::string& key) const {
  for (const TTrieMatch<int>& m : search_rules(key)) {
    // The search also returns shorter endings: key "112-5" can match rule "12-5", whose length 4
    // differs from 5.
    if (m.length == static_cast<int32_t>(key.size()) && m.value) return m.value;
  }
  return nullptr;
}

int32_t DashDict::guess(std::string_view word) const {
  const size_t first_dash = word.find('-');
  if (first_dash == std::string_view::npos) return -1;
  const size_t last_dash = word.rfind('-');
  const std::string_view first = word.substr(0, first_dash);
  // Middle parts are ignored: "state-of-the-art" uses "state" and "art".
  const std::string_view last = word.substr(last_dash + 1);
  const int32_t c1 = lexicon_ && !first.empty() ? lexicon_->lookup_class(first) : -1;
  const int32_t c2 = lexicon_ && !last.empty() ? lexicon_->lookup_class(last) : -1;
  // Zero stands in for a class that is disregarded, so classes 12 and 5 try "12-5", "0-5", then
  // "0-0".
  const int32_t keys[3][2] = {{c1, c2}, {0, c2}, {0, 0}};
  for (const auto& k : keys) {
    // Testing the pointer, not the number, lets a stored value of -1 end the search.
    if (const int* value = whole_key_rule(pair_key(k[0], k[1]))) return *value;
  }
  return -1;
}

EndingGuesser::EndingGuesser(const std::string& rule_file, std::ostream& err) : ClassAffixGuesser(true) {
  read_rule_file(rule_file, err);
}

EndingGuesser::EndingGuesser(std::istream& rules, int buckets) : ClassAffixGuesser(true, buckets) {
  read_rules(rules);
}

int32_t EndingGuesser::guess(std::string_view word) const {
  for (const TTrieMatch<int>& m : search_rules(word)) {
    if (m.value) return *m.value;
  }
  return -1;
}
