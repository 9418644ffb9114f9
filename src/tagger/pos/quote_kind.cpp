// Opening and closing quotes and brackets (see quote_kind.h).
#include "tagger/pos/quote_kind.h"

namespace {

constexpr const char* kDoubleGrave = "``";
constexpr const char* kSingleGrave = "`";
constexpr const char* kDoubleApostrophe = "''";
constexpr const char* kDoubleQuote = "\"";
constexpr const char* kApostrophe = "'";

// A null token matches no text, so the rules below can test a missing neighbour without checking
// for it first.
bool is(const TToken* t, const char* text) { return t && t->text_equals(text); }

// Needs a token that is not null. Only A to Z count, so empty text and accented capitals give
// false.
bool begins_with_capital(const TToken* t) {
  const char* text = t->text();
  return text && *text >= 'A' && *text <= 'Z';
}

// The token step places away from w (negative: before it), or null.
const TToken* neighbour(TokenPosition w, TokenPosition end, int step) {
  // Both loops stop as soon as they meet end. Stepping back from the first token must therefore
  // arrive at end, which is how the start of the list is recognised.
  for (; step > 0; --step) {
    if (++w == end) return nullptr;
  }
  for (; step < 0; ++step) {
    if (--w == end) return nullptr;
  }
  return &*w;
}

}  // namespace

// The rules are tried in order and the first match wins, so moving one changes results. In `` Yes
// '' with informative capitals, the `` fails the first rule because of the capital, then finds ''
// two tokens on and gives 1; the '' finds `` two tokens back and gives -1.
int quote_kind(TokenPosition w, TokenPosition end) {
  const TToken* t = &*w;
  const TToken* n = neighbour(w, end, 1);
  const TToken* nn = n ? neighbour(w, end, 2) : nullptr;
  const TToken* p = neighbour(w, end, -1);
  const TToken* pp = p ? neighbour(w, end, -2) : nullptr;

  const bool double_grave = is(t, kDoubleGrave);
  const bool double_quote = is(t, kDoubleQuote);
  if ((double_grave || double_quote) && n && (!begins_with_capital(n) || n->uninformative_caps())) return 1;
  if ((double_grave && is(nn, kDoubleApostrophe)) || (double_quote && is(nn, kDoubleQuote)) ||
      (is(t, kSingleGrave) && is(nn, kApostrophe))) {
    return 1;
  }
  if ((is(t, kDoubleApostrophe) && is(pp, kDoubleGrave)) || (double_quote && is(pp, kDoubleQuote)) ||
      (is(t, kApostrophe) && is(pp, kSingleGrave))) {
    return -1;
  }
  // A null p means that the token starts the list, which counts like following a full stop.
  if ((double_grave || double_quote || is(t, kSingleGrave)) && (!p || is(p, "."))) return 1;
  // The brackets ) and } appear in this rule alone, so they can only give -1 or 0.
  const bool closer = is(t, kDoubleApostrophe) || double_quote || is(t, kApostrophe) || is(t, ")") || is(t, "}");
  // A " at the start or after "." has already returned 1 above, so here it closes only after "!"
  // or "?": in ! " The, with informative capitals, it gives -1.
  if (closer && (!p || is(p, ".") || is(p, "!") || is(p, "?")) && (!n || begins_with_capital(n))) return -1;
  return 0;
}
