// The pass after tagging that settles periods of abbreviations: a period
// tagged "A" (closes an abbreviation inside a sentence) becomes "*" (closes
// the abbreviation and the sentence) when nothing follows or the next word
// is capitalised without a capital tag; a "*" becomes "A" when the next word
// is capitalised and has a capital tag (tagger_settings::capital_tags).
#pragma once

#include "tagger/tokens/token_list.h"

// Over the tokens from first up to end (exclusive); the token after the last
// one counts as missing.
void resolve_abbreviation_periods(TokenList::iterator first, TokenList::iterator end);
