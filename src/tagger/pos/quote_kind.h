// Whether a quote or closing bracket opens or closes, judged from its
// neighbours in the token list.  The tagger gives such tokens their tag
// before the search ("``" or "''", "(" or ")") and leaves them out of it.
#pragma once

#include "tagger/pos/tagging_context.h"

// +1 (opening), -1 (closing) or 0 (neither) for the token at w; end is the
// end of its list.  Neighbours are physical (skip marks do not matter).
//
//   1. `` or " before a token that does not begin with a capital letter, or
//      one of uninformative capitalisation: +1
//   2. `` two tokens before '', " two before ", ` two before ': +1
//   3. '' two tokens after ``, " two after ", ' two after `: -1
//   4. ``, ` or " at the start or after ".": +1
//   5. '', ", ', ) or } at the start or after ".", "!" or "?", and at the
//      end or before a capital letter: -1
int quote_kind(TokenPosition w, TokenPosition end);
