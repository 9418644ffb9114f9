// Learn mode: one training event per token of a paragraph, in the form the
// model trainer reads:
//   <S A='TAG'><f>TAG</f> <f>FEATURE</f> ... </S>
// (A="TAG" when the tag holds an apostrophe).  The features are the
// observation features of the token and the two history features of the
// tags before it, after the terminal-tag rule.  A token without a tag is
// skipped: it has nothing to be learnt from.
#pragma once

#include <cstdio>

#include "tagger/lexicon/lexsys.h"
#include "tagger/tokens/token_list.h"

// Writes the events of the list to out; false when a write failed.
bool write_training_events(TokenList& tokens, const LexSystem& lex, FILE* out);
