// The context features that the tagger's models see for one position of a
// token list.  The tagger builds them for every position it scores and
// every history pair it tries; sentag's training-data output builds them
// for text whose tags are known.  Every text here is a key of the model
// files, so the strings are a file format:
//
//   observation  "[b]", the word features and the "AC" feature of the
//                current token, of the next one (suffix ":1") and of the
//                previous one (prefix "1:", no "S", "C", "L" features but
//                possibly "1:V=BHD"); a missing neighbour gives "X=NULL:1"
//                or "1:X=NULL"
//   transition   "1:TAG=<previous tag>" and "2:TAG=<tag before it>", NULL
//                where there is no tag or no token
//
// Tokens that carry the tagger's skip mark (bit 0 of the counter word:
// quotes, brackets and inner parts of abbreviations, which have their tags
// already) are stepped over when the neighbours are sought.  A missing left
// neighbour can be stood in for by a "." token that counts as known.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "tagger/lexicon/lexsys.h"
#include "tagger/pos/feature_list.h"
#include "tagger/tokens/token_list.h"

using TokenPosition = TokenList::iterator;

// The skip mark: the token already has its final tag and takes no position
// in the search.
inline bool has_skip_mark(const TToken& t) { return (t.counter() & 1) != 0; }
inline void set_skip_mark(TToken& t) { t.set_counter(t.counter() | 1); }

// Remembers the ambiguity classes of texts (with the form and decision bits
// that the answer depends on) for one lexical system and one choice of
// strategies; it forgets everything when either changes, and starts afresh
// when it holds kLimit texts.
class AmbiguityClassCache {
 public:
  int32_t number(const LexSystem& lex, const TToken& t);

  // The number of texts remembered before the cache starts afresh.
  static constexpr size_t kLimit = 50000;

 private:
  std::unordered_map<std::string, int32_t> classes_;
  std::string key_;
  const LexSystem* lex_ = nullptr;
  uint64_t strategies_version_ = 0;
};

// The "." token (white space " ", known word) that stands for a missing left
// neighbour; one for the whole process.
const TToken& left_dummy_token();

// The tokens that the observation features of the token at c look at: the
// next and previous tokens without the skip mark (the previous one being
// left_dummy_token() when there is none and left_dummy is set) and the token
// physically before the previous one; null where there is none.
struct ObservationNeighbours {
  const TToken* current;
  const TToken* next;
  const TToken* previous;
  const TToken* before_previous;
};
ObservationNeighbours observation_neighbours(TokenPosition c, TokenPosition end, bool left_dummy);

// Appends the observation features of the token at c (end: the end of its
// list).  With left_dummy, a token without an unmarked token before it sees
// left_dummy_token() as its previous token.  Throws "Default guessing is not
// set\n" when no "Default" guessing strategy has been chosen
// (tagger_settings::select_strategies).  A cache, when given, answers the
// ambiguity classes it has seen.
void observation_features(TokenPosition c, TokenPosition end, const LexSystem& lex, FeatureList& features,
                          bool left_dummy, AmbiguityClassCache* cache = nullptr);

// Appends "1:TAG=<previous>" and "2:TAG=<earlier>"; a name is written only
// when it is given and the token one (two) places before c exists, "NULL"
// otherwise.  Null names stand for no tag.
void transition_features(const char* previous, const char* earlier, TokenPosition c, TokenPosition end,
                         FeatureList& features);

// A sentence boundary in the history reads as a sentence start: a terminal
// previous tag clears both names, a terminal earlier tag clears that one.
void clear_terminal_history(const char*& previous, const char*& earlier);

// The word features of raw token r, with the recased token t standing in
// for the form-based ones (see the table in tagging_context.cpp).  full adds
// "S", "C" and "L" and drops "V".
void word_features(const TToken& r, const TToken& t, bool full, std::string_view prefix, std::string_view suffix,
                   FeatureList& features);
// "AC=<ambiguity_class_number>" with prefix and suffix.
void ambiguity_class_feature(const TToken& t, const LexSystem& lex, std::string_view prefix,
                             std::string_view suffix, FeatureList& features, AmbiguityClassCache* cache = nullptr);
// The ambiguity class of the token's text: the lexicon's class, the class of
// "$CD$" for numbers or "$ALPH_NUM$" for alphanumeric tokens, else the guess
// of the "AmbCap", "Cap", "Dash" or "Default" strategy.
int32_t ambiguity_class_number(const LexSystem& lex, const TToken& t);

// Headlines and all-capitals text carry no case information: a capitalised,
// all-capitals or mixed-case token t of uninformative capitalisation next to
// another such token (a or b) is looked at as "Word" or, when it is an
// ordinary word not after ".", as "word" (a new token, ambiguous capital
// when capitalised and not a proper name, known when t is).  A token "&" is
// looked at as "and".  Null when neither applies; a, b and t may be null.
std::unique_ptr<TToken> recased_token(const TToken* t, const TToken* a, const TToken* b);
