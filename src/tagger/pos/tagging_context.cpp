// Context features of a tagging position (see tagging_context.h).
//
// Word features of a raw token r with its recased form t, in this order,
// each with the caller's prefix and suffix:
//
//   A  always        "A" when r ends an abbreviation, else "N"
//   T  when a value  for an abbreviation with "-": "W" or "w" by the
//                    character after the last "-"; else t's token-type
//                    letters ("w", "W", "WW", "wW", "N", "A", "P", "M")
//   S  full only     t's start value ("Y" for an ambiguous capital)
//   C  full, value   r's capitalisation value ("W" or "w")
//   C  full, value   r's period value (".", "A", "*", "P")
//   L  full, value   r's evidence code
//   K  always        "Y" for a known word, else "N"
//   X  no line feed  r's text in lower case (ASCII, byte by byte)
//   H  no line feed  "-" when r's text has "-" and r is no abbreviation
//   V  not full      "BHD" for the forms of have, be and do
#include "tagger/pos/tagging_context.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <string>

#include "tagger/pos/tagger_settings.h"

namespace {

constexpr std::string_view kNull = "NULL";

// The forms of have, be and do.
constexpr std::array<std::string_view, 22> kBhdForms = {
    "have", "'ve", "has",  "had",  "'d",  "having", "be",   "being", "am",   "'m",   "is",
    "'s",   "'re", "are",  "was",  "were", "been",  "do",   "does",  "doing", "did", "done"};

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
bool ascii_is_upper(char c) { return c >= 'A' && c <= 'Z'; }

std::string_view text_of(const TToken& t) { return t.text() ? std::string_view(t.text()) : std::string_view(); }

bool is_bhd_form(std::string_view lower) {
  for (std::string_view form : kBhdForms) {
    if (form == lower) return true;
  }
  return false;
}

bool ends_abbreviation(const TToken& t) { return t.abbrev_state() == AbbrevState::End; }

int case_class_number(const TToken& t) { return static_cast<int>(t.case_class()); }

// The next token after c without the skip mark, or null.
const TToken* next_unmarked(TokenPosition c, TokenPosition end) {
  for (++c; c != end; ++c) {
    if (!has_skip_mark(*c)) return &*c;
  }
  return nullptr;
}

}  // namespace

const TToken& left_dummy_token() {
  static const TToken dummy = [] {
    TToken t(".", " ", false);
    t.set_known();
    return t;
  }();
  return dummy;
}

void word_features(const TToken& r, const TToken& t, bool full, std::string_view prefix, std::string_view suffix,
                   FeatureList& features) {
  const std::string_view text = text_of(r);
  const bool abbreviation = ends_abbreviation(r);
  features.add(prefix, "A", abbreviation ? "A" : "N", suffix);

  const size_t last_dash = text.rfind('-');
  if (abbreviation && last_dash != std::string_view::npos) {
    const bool capital = last_dash + 1 < text.size() && ascii_is_upper(text[last_dash + 1]);
    features.add(prefix, "T", capital ? "W" : "w", suffix);
  } else if (const char* letters = token_type_letters(t)) {
    features.add(prefix, "T", letters, suffix);
  }

  if (full) {
    features.add(prefix, "S", start_value(t), suffix);
    if (const char* v = capitalisation_value(r)) features.add(prefix, "C", v, suffix);
    if (const char* v = period_value(r)) features.add(prefix, "C", v, suffix);
    if (const char* v = evidence_code(r)) features.add(prefix, "L", v, suffix);
  }
  features.add(prefix, "K", r.is_known() ? "Y" : "N", suffix);

  thread_local std::string lower;
  lower.assign(text);
  for (char& ch : lower) ch = ascii_lower(ch);
  if (text.find('\n') == std::string_view::npos) {
    features.add(prefix, "X", lower, suffix);
    const bool dash = !abbreviation && last_dash != std::string_view::npos;
    features.add(prefix, "H", dash ? "-" : "N", suffix);
  }
  if (!full && is_bhd_form(lower)) features.add(prefix, "V", "BHD", suffix);
}

int32_t ambiguity_class_number(const LexSystem& lex, const TToken& t) {
  const tagger_settings::ChosenStrategies& chosen = tagger_settings::strategies();
  if (!chosen.fallback) throw "Default guessing is not set\n";

  const std::string_view s = text_of(t);
  int32_t number = lex.lookup_class(s);
  if (number != -1) return number;
  if (t.is_number()) {
    number = lex.lookup_class("$CD$");
  } else if (t.is_alphanumeric()) {
    number = lex.lookup_class("$ALPH_NUM$");
  }
  if (number != -1) return number;

  const CapsDecision decision = t.caps_decision();
  if (chosen.amb_cap && decision != CapsDecision::ProperName && decision != CapsDecision::OrdinaryWord) {
    return chosen.amb_cap->guess(s);
  }
  if (chosen.cap && decision == CapsDecision::ProperName) return chosen.cap->guess(s);
  if (s.find('-') != std::string_view::npos && chosen.dash && case_class_number(t) < 2) return chosen.dash->guess(s);
  return chosen.fallback->guess(s);
}

int32_t AmbiguityClassCache::number(const LexSystem& lex, const TToken& t) {
  // Emptied as well when full, which keeps its memory bounded on long texts.
  if (&lex != lex_ || strategies_version_ != tagger_settings::strategies_version() || classes_.size() >= kLimit) {
    classes_.clear();
    lex_ = &lex;
    strategies_version_ = tagger_settings::strategies_version();
  }
  // The answer depends on the text, the number and alphanumeric bits, the
  // capitalisation decision and the case class.
  const uint32_t f = t.flags();
  key_.assign(text_of(t));
  key_ += '\0';
  key_ += static_cast<char>(f & 0x3f);
  key_ += static_cast<char>((f >> 6) & 0x3);
  key_ += static_cast<char>((f >> 19) & 0x7);
  auto found = classes_.find(key_);
  if (found != classes_.end()) return found->second;
  const int32_t n = ambiguity_class_number(lex, t);
  classes_.emplace(key_, n);
  return n;
}

void ambiguity_class_feature(const TToken& t, const LexSystem& lex, std::string_view prefix,
                             std::string_view suffix, FeatureList& features, AmbiguityClassCache* cache) {
  char number[16];
  const int32_t n = cache ? cache->number(lex, t) : ambiguity_class_number(lex, t);
  std::snprintf(number, sizeof number, "%d", static_cast<int>(n));
  features.add(prefix, "AC", number, suffix);
}

std::unique_ptr<TToken> recased_token(const TToken* t, const TToken* a, const TToken* b) {
  if (t && t->uninformative_caps() && case_class_number(*t) >= 2 &&
      ((a && a->uninformative_caps()) || (b && b->uninformative_caps()))) {
    const CapsDecision decision = t->caps_decision();
    const bool stays_lower = decision == CapsDecision::ProperName     ? false
                             : decision == CapsDecision::OrdinaryWord ? true
                                                                      : t->is_known();
    std::string text(text_of(*t));
    for (char& ch : text) ch = ascii_lower(ch);
    const bool keep_lower = stays_lower && a && !a->text_equals(".");
    if (!text.empty() && !keep_lower) text[0] = ascii_upper(text[0]);

    auto recased = std::make_unique<TToken>(text.c_str(), " ", true);
    if (!text.empty() && ascii_is_upper(text[0]) && decision != CapsDecision::ProperName) {
      recased->set_ambiguous_capital();
    }
    if (t->is_known()) recased->set_known();
    return recased;
  }
  if (t && t->text_equals("&")) return std::make_unique<TToken>("and", " ", true);
  return nullptr;
}

ObservationNeighbours observation_neighbours(TokenPosition c, TokenPosition end, bool left_dummy) {
  ObservationNeighbours nb{&*c, next_unmarked(c, end), nullptr, nullptr};
  TokenPosition p = c;
  for (--p; p != end && has_skip_mark(*p); --p) {
  }
  if (p != end) {
    nb.previous = &*p;
    TokenPosition pp = p;
    if (--pp != end) nb.before_previous = &*pp;
  } else if (left_dummy) {
    nb.previous = &left_dummy_token();
  }
  return nb;
}

void observation_features(TokenPosition c, TokenPosition end, const LexSystem& lex, FeatureList& features,
                          bool left_dummy, AmbiguityClassCache* cache) {
  const ObservationNeighbours nb = observation_neighbours(c, end, left_dummy);
  const TToken& current = *nb.current;
  const TToken* next = nb.next;
  const TToken* previous = nb.previous;

  const std::unique_ptr<TToken> rc = recased_token(&current, previous, next);
  const std::unique_ptr<TToken> rn = recased_token(next, &current, next);
  const std::unique_ptr<TToken> rp = recased_token(previous, nb.before_previous, &current);
  const TToken& current_form = rc ? *rc : current;

  features.add_text("[b]");
  word_features(current, current_form, true, "", "", features);
  ambiguity_class_feature(current_form, lex, "", "", features, cache);

  if (next) {
    const TToken& next_form = rn ? *rn : *next;
    word_features(*next, next_form, true, "", ":1", features);
    ambiguity_class_feature(next_form, lex, "", ":1", features, cache);
  } else {
    features.add("", "X", kNull, ":1");
  }

  if (previous) {
    const TToken& previous_form = rp ? *rp : *previous;
    word_features(*previous, previous_form, false, "1:", "", features);
    ambiguity_class_feature(previous_form, lex, "1:", "", features, cache);
  } else {
    features.add("1:", "X", kNull, "");
  }
}

void transition_features(const char* previous, const char* earlier, TokenPosition c, TokenPosition end,
                         FeatureList& features) {
  TokenPosition p = c;
  --p;
  const bool has_p = p != end;
  bool has_pp = false;
  if (has_p) {
    TokenPosition pp = p;
    has_pp = --pp != end;
  }
  features.add("1:", "TAG", previous && has_p ? std::string_view(previous) : kNull, "");
  features.add("2:", "TAG", earlier && has_pp ? std::string_view(earlier) : kNull, "");
}

void clear_terminal_history(const char*& previous, const char*& earlier) {
  if (previous && tagger_settings::is_terminal_tag(previous)) {
    previous = nullptr;
    earlier = nullptr;
  } else if (earlier && tagger_settings::is_terminal_tag(earlier)) {
    earlier = nullptr;
  }
}
