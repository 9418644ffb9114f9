// Periods of abbreviations after tagging (see abbreviation_periods.h).
#include "tagger/pos/abbreviation_periods.h"

#include <cstring>

#include "tagger/pos/tagger_settings.h"

namespace {

// One forward walk rewrites period tags in place, looking a single token ahead, so each decision
// uses the next token's tag before the walk has reached that token.
bool has_tag(const TToken& t, const char* tag) { return t.tag() && std::strcmp(t.tag(), tag) == 0; }

// An untagged word counts as having no capital tag, so it can match false but not true.
bool capital_word_with_capital_tag(const TToken& t, bool capital_tag) {
  return static_cast<int>(t.case_class()) >= 2 && (t.tag() && tagger_settings::is_capital_tag(t.tag())) == capital_tag;
}

}  // namespace

void resolve_abbreviation_periods(TokenList::iterator first, TokenList::iterator end) {
  for (TokenList::iterator it = first; it != end; ++it) {
    TokenList::iterator next = it;
    ++next;
    const TToken* n = next != end ? &*next : nullptr;
    if (has_tag(*it, "A")) {
      if (!n || capital_word_with_capital_tag(*n, false)) it->set_tag("*");
    } else if (has_tag(*it, "*")) {
      if (n && capital_word_with_capital_tag(*n, true)) it->set_tag("A");
    }
  }
}
