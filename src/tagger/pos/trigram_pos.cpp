// TrigramPos: tables, the search over a token list and the read-back of the
// best path (see trigram_pos.h).
//
// Only the rows of the score table that the last position wrote can hold
// non-zero scores (row i1 for every surviving previous tag i1), so
// renormalising, pruning and clearing visit those rows, in ascending order,
// which gives the same sums and the same order of discovery as a walk over
// the whole table.  The back-pointer rows of a position are cleared when
// the position writes them; the read-back only ever visits such rows.
#include "tagger/pos/trigram_pos.h"

#include <algorithm>
#include <cfloat>
#include <cstring>
#include <iostream>
#include <string_view>

#include "tagger/pos/quote_kind.h"
#include "tagger/pos/tagger_settings.h"
#include "tagger/pos/tagging_context.h"

namespace {

// Attempts of one position: 0 plain, 1 floored transitions, 2 floored
// observations too, 3 every tag offered, 4 the "A" rule lifted (and a
// product that underflowed counts as the smallest positive score).
constexpr int kFloorTransitions = 1;
constexpr int kFloorObservations = 2;
constexpr int kOfferEveryTag = 3;
constexpr int kLastAttempt = 4;

// Both limits are compared with scores that renormalise_and_prune has just scaled to a sum of 1,
// so 0.01 means one hundredth of all the score at that position.
constexpr float kThreshold = 0.01f;
constexpr float kCautiousThreshold = 1e-5f;  // periods and ambiguous capitals

// The fixed tag of a quote or bracket whose direction is known.
const char* quote_tag(const char* text, int kind) {
  // A positive kind gives the opening tag and a negative one the closing tag. The bracket shape is
  // lost, so "[" and "{" of positive kind are both tagged "(". A text in neither list becomes its
  // own tag, and a null text comes back as null.
  static constexpr std::string_view kQuotes[] = {"''", "``", "\"", "'"};
  static constexpr std::string_view kBrackets[] = {")", "(", "[", "]", "{", "}"};
  const std::string_view t = text ? text : "";
  for (std::string_view q : kQuotes) {
    if (q == t) return kind > 0 ? "``" : "''";
  }
  for (std::string_view b : kBrackets) {
    if (b == t) return kind > 0 ? "(" : ")";
  }
  return text;
}

// The test covers ASCII letters only. Null and empty texts give false, since the closing NUL lies
// outside the range.
bool begins_lower(const TToken& t) {
  const char* text = t.text();
  return text && *text >= 'a' && *text <= 'z';
}

int case_class_number(const TToken& t) { return static_cast<int>(t.case_class()); }

// Removes the dummy tokens from the caller's list however the call ends.
struct DummyTokens {
  TokenList& tokens;
  TokenList::iterator front, back;
  bool has_back = false;

  // The list must not be empty, because back() is read here; tag_sentence returns early for an
  // empty list. The iterators kept here must survive later use of the list, as the destructor
  // erases through them.
  explicit DummyTokens(TokenList& list) : tokens(list) {
    const TToken dummy(".", " ", false);
    front = tokens.insert(tokens.begin(), dummy);
    if (case_class_number(tokens.back()) >= 1) {
      back = tokens.insert(tokens.end(), dummy);
      has_back = true;
    }
  }
  ~DummyTokens() {
    if (has_back) tokens.erase(back);
    tokens.erase(front);
  }
  DummyTokens(const DummyTokens&) = delete;
  DummyTokens& operator=(const DummyTokens&) = delete;
};

}  // namespace

TrigramPos::TrigramPos(const char* transition_file, const char* observation_file, const LexSystem& lex)
    : QXPos(transition_file, observation_file, lex) {
  set_up();
}

TrigramPos::TrigramPos(const TaggerModels& models, const LexSystem& lex) : QXPos(models, lex) { set_up(); }

// Shared by both constructors once QXPos has set tag_count_, which sizes every buffer here. The
// scratch vector must hold tag_count_ floats before any weight is computed. a_tag_ is -1 when the
// model has no tag "A", and score_position then leaves the rule out.
void TrigramPos::set_up() {
  scratch_.assign(static_cast<size_t>(tag_count_), 0.0f);
  transition_memo_.set_width(tag_count_);
  observation_memo_.set_width(tag_count_);
  TrigramPos::allocate_tables();
  a_tag_ = tagindex("A");
}

TrigramPos::~TrigramPos() { TrigramPos::release_tables(); }

// Score tables are n by n, with the previous tag as row and the current tag as column: with 50
// tags, row 3 starts at cell 150. The back-pointers repeat that square for each of kPositions
// positions, and tag_sentence numbers positions from 0 to 99 at most before it cuts.
void TrigramPos::allocate_tables() {
  const size_t n = static_cast<size_t>(tag_count_);
  current_.assign(n * n, 0.0);
  next_.assign(n * n, 0.0);
  back_.assign(static_cast<size_t>(kPositions) * n * n, -1);
  candidates_.assign(n, 0);
  observation_floor_.assign(n, 0.0f);
  transition_floor_.assign(n, 0.0f);
  current_rows_.clear();
}

void TrigramPos::release_tables() {
  current_ = {};
  next_ = {};
  back_ = {};
  current_rows_ = {};
}

// ---------------------------------------------------------------------------
// Weights

float TrigramPos::floor_value(const float* v, int n) {
  // The floor is the smallest non-zero weight, capped at 1, divided by ten times one more than the
  // number of zeros. For 0, 0.2, 0, 0.5 it is 0.2 / 30, about 0.0067, so all the zeros together
  // get less than a tenth of the smallest real weight. A vector of zeros alone still yields a
  // positive floor.
  float smallest = 1.0f;
  int zeros = 0;
  for (int t = 0; t < n; ++t) {
    if (v[t] == 0.0f) {
      ++zeros;
    } else if (v[t] < smallest) {
      smallest = v[t];
    }
  }
  return smallest / static_cast<float>((zeros + 1) * 10);
}

// Leaves v untouched and returns a pointer into out, which holds until out is filled again. The
// search passes separate buffers for observations and transitions because it reads both at once.
const float* TrigramPos::floor_fill(const float* v, int n, std::vector<float>& out) {
  const float floor = floor_value(v, n);
  out.resize(static_cast<size_t>(n));
  for (int t = 0; t < n; ++t) out[static_cast<size_t>(t)] = v[t] == 0.0f ? floor : v[t];
  return out.data();
}

const float* TrigramPos::transition_vector(const Vector<char*>& features, const TToken&) {
  return transition_->probabilities(features, -1);
}

// A token that arrives with a tag the model knows keeps it: that tag gets weight 1 and all others
// 0. The result may lie in scratch_, which adjust_capitals also writes, so a caller must copy it
// before asking for another vector.
const float* TrigramPos::observation_vector(const Vector<char*>& features, const TToken& token) {
  const int preassigned = tagindex(token.tag());
  if (preassigned != -1) {
    std::fill(scratch_.begin(), scratch_.end(), 0.0f);
    scratch_[static_cast<size_t>(preassigned)] = 1.0f;
    return scratch_.data();
  }
  const float* v = model_observation_vector(features, token);
  if (token.is_ambiguous_capital()) v = adjust_capitals(features, token, v);
  return v;
}

const float* TrigramPos::model_observation_vector(const Vector<char*>& features, const TToken&) {
  return observation_->probability_ratios(features, -1);
}

// If any capital tag already has weight, v is returned as it is. Otherwise each capital tag gets a
// hundredth of the usual floor, so it stays possible but very unlikely: for 0, 0.2, 0, 0.5 that is
// about 0.000067.
const float* TrigramPos::adjust_capitals(const Vector<char*>&, const TToken&, const float* v) {
  float capital_sum = 0.0f;
  for (int t = 0; t < tag_count_; ++t) {
    if (capital_[static_cast<size_t>(t)]) capital_sum += v[t];
  }
  if (capital_sum != 0.0f) return v;
  const float floor = floor_value(v, tag_count_) / 100;
  for (int t = 0; t < tag_count_; ++t) scratch_[static_cast<size_t>(t)] = capital_[static_cast<size_t>(t)] ? floor : v[t];
  return scratch_.data();
}

// ---------------------------------------------------------------------------
// The search

void TrigramPos::refresh_terminal_flags() {
  // The flags are copied per tag so that the inner loop of the search can index them; they are
  // rebuilt only when the version of the tag lists has moved.
  if (terminal_version_ == tagger_settings::tag_lists_version()) return;
  terminal_.assign(static_cast<size_t>(tag_count_), 0);
  for (int t = 0; t < tag_count_; ++t) terminal_[static_cast<size_t>(t)] = tagger_settings::is_terminal_tag(tagname(t));
  terminal_version_ = tagger_settings::tag_lists_version();
}

// Resetting the counter drops skip marks left by an earlier run. Other tags are not cleared, so a
// known tag already on a token acts as a fixed choice in observation_vector.
void TrigramPos::prepare_tokens(TokenList& tokens) {
  for (TToken& t : tokens) t.set_counter(0);
  for (TokenList::iterator it = tokens.begin(); it != tokens.end(); ++it) {
    const int kind = quote_kind(it, tokens.end());
    if (kind != 0) {
      it->set_tag(quote_tag(it->text(), kind));
      set_skip_mark(*it);
    } else if (it->abbrev_state() == AbbrevState::Inner) {
      it->set_tag("+");
      set_skip_mark(*it);
    }
  }
}

// Fills candidates_ with the tags that score_position may offer before it reaches kOfferEveryTag.
// A text missing from the lexicon gets the open-class tags. A text that is found but lists no tag
// known to the model gets no candidates of its own, and the search then has to go on to the later
// attempts.
void TrigramPos::candidate_flags(const TToken& token) {
  const std::string_view text = token.text() ? token.text() : "";
  const LexiconTags* cached = lexicon_tags_.find(text);
  if (!cached) {
    // The range is kept as an index and a count, not as a pointer, because lexicon_tag_list_ may
    // move its storage as it grows.
    LexiconTags found{false, static_cast<uint32_t>(lexicon_tag_list_.size()), 0};
    const DictAmbClass::Entries entries = lex_->lookup_tags(text);
    found.found = !entries.empty();
    std::string name;
    for (const auto& entry : entries) {
      if (!entry.value) continue;
      // A record may list several tags separated by blanks.
      const std::string& record = *entry.value;
      // For the record "NN VB" the first round takes characters 0 to 2 and the second 3 to 5. At
      // the last name find_first_of returns npos, which min turns into the record's length.
      for (size_t at = 0; at < record.size();) {
        const size_t start = record.find_first_not_of(" \t", at);
        if (start == std::string::npos) break;
        const size_t stop = std::min(record.find_first_of(" \t", start), record.size());
        name.assign(record, start, stop - start);
        const int t = tagindex(name.c_str());
        // Lexicon tags that the model does not know are dropped, as there is no column for them in
        // the tables.
        if (t >= 0) lexicon_tag_list_.push_back(t);
        at = stop;
      }
    }
    found.count = static_cast<uint32_t>(lexicon_tag_list_.size() - found.first);
    cached = &lexicon_tags_.insert(text, found);
  }
  if (!cached->found) {
    candidates_ = open_class_;
    return;
  }
  std::fill(candidates_.begin(), candidates_.end(), 0);
  for (uint32_t i = 0; i < cached->count; ++i) candidates_[static_cast<size_t>(lexicon_tag_list_[cached->first + i])] = 1;
  // A capitalised form may be a name even if the lexicon does not say so, hence the capital tags
  // are added to the listed ones. This is done outside the cache, whose key is the text alone.
  if (case_class_number(token) >= 2) {
    for (int t = 0; t < tag_count_; ++t) {
      if (capital_[static_cast<size_t>(t)]) candidates_[static_cast<size_t>(t)] = 1;
    }
  }
}

void TrigramPos::model_feature_tables(std::vector<HashStruct*>& transition, std::vector<HashStruct*>& observation) {
  transition.push_back(transition_->feature_table());
  observation.push_back(observation_->feature_table());
}

// Everything here is tied together by feature numbers: the memo keys contain them, token_infos_
// holds copies and feature_texts_ points into feature_info_. Clearing one table alone would let
// old numbers stand for new features. tag_sentence calls this before the search starts, when no
// position is using them.
void TrigramPos::forget_contexts_if_large() {
  if (feature_info_.size() <= feature_limit_ && token_features_.size() <= text_limit_ &&
      lexicon_tags_.size() <= text_limit_) {
    return;
  }
  feature_info_.clear();
  feature_texts_.clear();
  token_features_.clear();
  token_infos_.clear();
  lexicon_tags_.clear();
  lexicon_tag_list_.clear();
  transition_memo_.clear();
  observation_memo_.clear();
  filter_ready_ = false;  // numbers the history features again
  ++forgettings_;
}

// The tables must be collected before the first call of feature_info, which asks them which side
// knows a feature and remembers the answer. Starting from an empty feature table with three tags,
// the history features take numbers 0 to 5 and "[b]" takes 6.
void TrigramPos::prepare_feature_filter() {
  if (filter_ready_) return;
  transition_tables_.clear();
  observation_tables_.clear();
  model_feature_tables(transition_tables_, observation_tables_);
  previous_tag_features_.clear();
  earlier_tag_features_.clear();
  previous_tag_ids_.clear();
  earlier_tag_ids_.clear();
  for (int t = 0; t < tag_count_; ++t) {
    previous_tag_features_.push_back(std::string("1:TAG=") + tagname(t));
    earlier_tag_features_.push_back(std::string("2:TAG=") + tagname(t));
    previous_tag_ids_.push_back(feature_info(previous_tag_features_.back()).id);
    earlier_tag_ids_.push_back(feature_info(earlier_tag_features_.back()).id);
  }
  bias_ = feature_info("[b]");
  previous_null_id_ = feature_info(previous_null_).id;
  earlier_null_id_ = feature_info(earlier_null_).id;
  earlier_cc_id_ = feature_info(earlier_cc_).id;
  filter_ready_ = true;
}

// Gives each distinct text a number equal to its index in feature_texts_, which is why the insert
// and the push_back below must stay paired. In sides, bit 1 means the transition side knows the
// feature and bit 2 the observation side. A feature unknown to both is numbered too, but enters no
// context key.
TrigramPos::FeatureInfo TrigramPos::feature_info(std::string_view feature) {
  if (const FeatureInfo* found = feature_info_.find(feature)) return *found;
  // The table search needs a NUL-terminated string, which a string_view does not promise.
  const std::string text(feature);
  FeatureInfo info{0, static_cast<uint32_t>(feature_info_.size())};
  // One table that knows the feature is enough for its side.
  for (HashStruct* table : transition_tables_) {
    if (table && FindWordInTable(table, text.c_str())) {
      info.sides |= 1;
      break;
    }
  }
  for (HashStruct* table : observation_tables_) {
    if (table && FindWordInTable(table, text.c_str())) {
      info.sides |= 2;
      break;
    }
  }
  feature_info_.insert(text, info);
  feature_texts_.push_back(feature_info_.last_key());
  return info;
}

namespace {

// The number goes in as its four raw bytes. The fixed width makes separators unnecessary: 1
// followed by 12 cannot be confused with 11 followed by 2.
void append_number(std::string& key, uint32_t n) { key.append(reinterpret_cast<const char*>(&n), sizeof n); }

}  // namespace

// Roles are 0 for the current token, 1 for the next and 2 for the previous one. The returned span
// points into token_infos_, which may move when another token is collected, so each span must be
// used up before the next call.
TrigramPos::FeatureSpan TrigramPos::token_features(int role, const TToken* raw, const TToken* recased) {
  token_key_.assign(1, static_cast<char>('0' + role));
  if (raw) {
    append_number(token_key_, raw->flags());
    append_number(token_key_, raw->evidence());
    token_key_.append(raw->text() ? raw->text() : "");
    if (recased != raw) {
      // The NUL ends the raw text, so a token with a recased form cannot share a key with a token
      // whose text is merely longer.
      token_key_ += '\0';
      append_number(token_key_, recased->flags());
      token_key_.append(recased->text() ? recased->text() : "");
    }
  }
  const InfoRange* found = token_features_.find(token_key_);
  if (!found) found = &token_features_.insert(token_key_, collect_token_features(role, raw, recased));
  const FeatureInfo* first = token_infos_.data() + found->first;
  return FeatureSpan{first, first + found->count};
}

TrigramPos::InfoRange TrigramPos::collect_token_features(int role, const TToken* raw, const TToken* recased) {
  static constexpr std::string_view kPrefix[] = {"", "", "1:"}, kSuffix[] = {"", ":1", ""};
  token_texts_.clear();
  if (raw) {
    word_features(*raw, *recased, role != 2, kPrefix[role], kSuffix[role], token_texts_);
    ambiguity_class_feature(*recased, *lex_, kPrefix[role], kSuffix[role], token_texts_, &classes_);
  } else {
    token_texts_.add(kPrefix[role], "X", "NULL", kSuffix[role]);
  }
  // The start is taken before anything is pushed: with 40 entries stored and 7 new texts the range
  // is 40 and 7, and the loop adds exactly those 7.
  const InfoRange range{static_cast<uint32_t>(token_infos_.size()), static_cast<uint32_t>(token_texts_.size())};
  for (int i = 0; i < token_texts_.size(); ++i) {
    const FeatureInfo info = feature_info(token_texts_[i]);
    token_infos_.push_back(info);
  }
  return range;
}

// Texts are built only when a memo misses, and at most once per position, since score_position
// resets texts_ready_. The history features are not included; the transition step adds them for
// one query and takes them off again.
void TrigramPos::build_feature_texts() {
  if (texts_ready_) return;
  // The texts are those the position's numbers were made from: the
  // feature table keeps one copy of each, under its number.
  transition_features_.clear();
  observation_features_.clear();
  for (const FeatureInfo& info : position_features_) {
    char* text = const_cast<char*>(feature_texts_[info.id]);
    if (info.sides & 1) transition_features_.insert(transition_features_.size(), text);
    if (info.sides & 2) observation_features_.insert(observation_features_.size(), text);
  }
#ifndef NDEBUG
  // The remembered features of the tokens must be the position's features
  // as the context functions give them.
  features_.clear();
  // The comparison is by index, so the order counts as well: bias, current token, next token,
  // previous token, as score_position adds them.
  observation_features(position_, end_, *lex_, features_, true, &classes_);
  if (static_cast<size_t>(features_.size()) != position_features_.size()) std::abort();
  for (int i = 0; i < features_.size(); ++i) {
    if (features_[i] != feature_texts_[position_features_[static_cast<size_t>(i)].id]) std::abort();
  }
#endif
  texts_ready_ = true;
}

// The observation weights of the position, from the memo or computed.
const float* TrigramPos::remembered_observation(const TToken& w) {
  // Tokens with a fixed tag bypass the memo because its key does not contain the tag; a stored
  // one-hot vector would otherwise be returned for an untagged token in the same context.
  if (tagindex(w.tag()) != -1) {  // one-hot, no model
    build_feature_texts();
    return observation_vector(observation_features_, w);
  }
  const uint32_t f = w.flags();
  // The top flag bit moves into the second number, below the evidence. Flags 0x80000005 with
  // evidence 3 give 5 and then 1 | 6 = 7. These follow the feature numbers already in the key, so
  // equal features with different flags are remembered apart.
  append_number(observation_key_, f & 0x7fffffffu);  // the form, context and decision bits of the token
  append_number(observation_key_, (f >> 31) | (w.evidence() << 1));
  observation_key_ += w.text_equals(".") ? '.' : '-';
  if (const float* known = observation_memo_.find(observation_key_)) return known;
  build_feature_texts();
  return observation_memo_.insert(observation_key_, observation_vector(observation_features_, w));
}

// Computes, for each previous tag t1 and current tag t, the best product over t2 of the score of
// (t2, t1), the observation weight and the transition weight. The winning t2 becomes the
// back-pointer. With equal observation weights, a base of 0.6 with transition 0.1 loses to a base
// of 0.4 with transition 0.3.
void TrigramPos::score_position(TokenList::iterator w, TokenList::iterator end, int position) {
  const size_t n = static_cast<size_t>(tag_count_);

  // Rows this position writes: every previous tag (-1 read as 0).
  next_rows_.clear();
  // The start of the search uses tag -1, which shares row 0 with tag 0; hence the removal of
  // duplicates after sorting.
  for (int t1 : previous_) next_rows_.push_back(std::max(t1, 0));
  std::sort(next_rows_.begin(), next_rows_.end());
  next_rows_.erase(std::unique(next_rows_.begin(), next_rows_.end()), next_rows_.end());
  // Position numbers start again after each cut, so these rows may still hold pointers from an
  // earlier segment or sentence.
  for (int row : next_rows_) std::fill_n(back_row(position, row), n, -1);

  // The context keys of the position: the numbers of its observation
  // features that each side knows.
  position_ = w;
  end_ = end;
  texts_ready_ = false;
  transition_key_.clear();
  observation_key_.clear();
  position_features_.clear();
  // Features that neither side knows still go into position_features_, which the debug check
  // compares in full, but they stay out of both keys.
  auto add = [this](const FeatureInfo& info) {
    position_features_.push_back(info);
    if (info.sides & 1) append_number(transition_key_, info.id);
    if (info.sides & 2) append_number(observation_key_, info.id);
  };
  {
    const ObservationNeighbours nb = observation_neighbours(w, end, true);
    const std::unique_ptr<TToken> rc = recased_token(nb.current, nb.previous, nb.next);
    const std::unique_ptr<TToken> rn = recased_token(nb.next, nb.current, nb.next);
    const std::unique_ptr<TToken> rp = recased_token(nb.previous, nb.before_previous, nb.current);
    add(bias_);
    for (const FeatureInfo& info : token_features(0, nb.current, rc ? rc.get() : nb.current)) add(info);
    for (const FeatureInfo& info : token_features(1, nb.next, rn ? rn.get() : nb.next)) add(info);
    for (const FeatureInfo& info : token_features(2, nb.previous, rp ? rp.get() : nb.previous)) add(info);
  }
  // The part of the key up to here is the same for all history pairs; each pair cuts the key back
  // to this length and appends its own two numbers.
  const size_t transition_key_size = transition_key_.size();
  const float* observation = remembered_observation(*w);
  // The model's buffer may be rewritten by the transition queries.
  observation_copy_.assign(observation, observation + n);
  candidate_flags(*w);

  const bool capital_word = case_class_number(*w) >= 2;
  // The history features name a tag only where there is a token one (two)
  // places before; a missing earlier tag after a lower-case word reads CC.
  TokenList::iterator before = w;
  // Stepping back from the first token must give end, and the tests below rely on that. Unlike the
  // observation neighbours, these are the physically adjacent tokens, so a skip-marked quote
  // counts as the token before.
  --before;
  const bool has_before = before != end;
  bool has_two_before = false;
  if (has_before) {
    TokenList::iterator two = before;
    has_two_before = --two != end;
  }
  const bool after_lower_word = has_before && begins_lower(*before);
  constexpr int kNone = -1, kCC = -2;

  // Each attempt relaxes more rules and runs only if the one before stored nothing, so no partial
  // scores are left behind. The loop ends at the last attempt at the latest: there every tag is
  // offered and every product is made positive, which beats the zeros in next_.
  for (int attempt = 0;; ++attempt) {
    const float* o = attempt >= kFloorObservations
                         ? floor_fill(observation_copy_.data(), tag_count_, observation_floor_)
                         : observation_copy_.data();
    const bool every_tag = attempt >= kOfferEveryTag;
    bool stored = false;
    for (int t2 : two_back_) {
      for (int t1 : previous_) {
        const int i2 = std::max(t2, 0), i1 = std::max(t1, 0);
        const double base = score(current_, i2, i1);
        // A pair of real tags without score cannot lead anywhere, so it is skipped until the last
        // attempt. The start pair holds -1 and is not affected.
        if (t2 >= 0 && t1 >= 0 && base == 0.0 && attempt < kLastAttempt) continue;

        int previous_tag = t1, earlier_tag = t2;
        // This changes only what the history features name; the rows and back-pointers below still
        // use the real t1 and t2.
        if (previous_tag >= 0 && terminal_[static_cast<size_t>(previous_tag)]) {
          previous_tag = earlier_tag = kNone;
        } else if (earlier_tag >= 0 && terminal_[static_cast<size_t>(earlier_tag)]) {
          earlier_tag = kNone;
        }
        // This must follow the terminal test, so that an earlier tag cleared there can read as CC
        // too. The NULL feature still wins when there is no token two places before.
        if (earlier_tag == kNone && after_lower_word) earlier_tag = kCC;
        const bool named_previous = previous_tag >= 0 && has_before;
        const std::string& previous_feature =
            named_previous ? previous_tag_features_[static_cast<size_t>(previous_tag)] : previous_null_;
        const uint32_t previous_id = named_previous ? previous_tag_ids_[static_cast<size_t>(previous_tag)] : previous_null_id_;
        const bool null_earlier = !has_two_before || earlier_tag == kNone;
        const std::string& earlier_feature = null_earlier          ? earlier_null_
                                             : earlier_tag == kCC ? earlier_cc_
                                                                  : earlier_tag_features_[static_cast<size_t>(earlier_tag)];
        const uint32_t earlier_id = null_earlier          ? earlier_null_id_
                                    : earlier_tag == kCC ? earlier_cc_id_
                                                         : earlier_tag_ids_[static_cast<size_t>(earlier_tag)];
        transition_key_.resize(transition_key_size);
        append_number(transition_key_, previous_id);
        append_number(transition_key_, earlier_id);
        const float* r = transition_memo_.find(transition_key_);
        // On a miss the two history texts are put at the end for one model query and then both
        // removed, which leaves the shared list as it was for the next pair.
        if (!r) {
          build_feature_texts();
          const int size = transition_features_.size();
          transition_features_.insert(size, const_cast<char*>(previous_feature.c_str()));
          transition_features_.insert(size + 1, const_cast<char*>(earlier_feature.c_str()));
          r = transition_memo_.insert(transition_key_, transition_vector(transition_features_, *w));
          transition_features_.remove(-1);
          transition_features_.remove(-1);
        }
        if (attempt >= kFloorTransitions) r = floor_fill(r, tag_count_, transition_floor_);

        // After the tag "A" a word of case class 2 or more may take capital tags only. The test
        // looks at t1 itself, not at the name that may have been cleared for the features.
        const bool only_capitals = attempt < kLastAttempt && a_tag_ >= 0 && t1 == a_tag_ && capital_word;
        double* next_row = &next_[static_cast<size_t>(i1) * n];
        int32_t* back = back_row(position, i1);
        for (size_t t = 0; t < n; ++t) {
          if (!every_tag && !candidates_[t]) continue;
          if (only_capitals && !capital_[t]) continue;
          double s = static_cast<double>(o[t]) * base * static_cast<double>(r[t]);
          if (attempt >= kLastAttempt && !(s > 0.0)) s = DBL_TRUE_MIN;
          // The comparison is strict, so among equal scores the pair tried first keeps the cell,
          // and the order of two_back_ and previous_ decides ties.
          if (s > next_row[t]) {
            next_row[t] = s;
            back[t] = i2;
            stored = true;
          }
        }
      }
    }
    if (stored) break;
  }

  // The new scores become the current ones; the old rows are cleared.
  std::swap(current_, next_);
  // After the swap next_ is the old table and current_rows_ still lists its rows, so clearing has
  // to come before the row lists are exchanged. The next position relies on finding zeros in
  // next_.
  for (int row : current_rows_) std::fill_n(&next_[static_cast<size_t>(row) * n], n, 0.0);
  current_rows_.swap(next_rows_);
}

// Scaling the scores to a sum of 1 keeps the products of a long sentence from shrinking towards
// zero. Pruning then chooses which tags the next position uses as history; it does not erase any
// cells.
void TrigramPos::renormalise_and_prune(const TToken& w) {
  const size_t n = static_cast<size_t>(tag_count_);
  double sum = 0.0;
  for (int row : current_rows_) {
    const double* cells = &current_[static_cast<size_t>(row) * n];
    for (size_t j = 0; j < n; ++j) sum += cells[j];
  }
  if (sum > 0.0) {
    for (int row : current_rows_) {
      double* cells = &current_[static_cast<size_t>(row) * n];
      for (size_t j = 0; j < n; ++j) cells[j] /= sum;
    }
  }

  // The limit applies to single cells, not to a tag's total: a tag with two cells of 0.006 is
  // dropped at 0.01 although they add up to 0.012.
  float threshold = w.is_ambiguous_capital() || w.text_equals(".") ? kCautiousThreshold : kThreshold;
  seen_.assign(n, 0);
  building_.clear();
  for (;;) {
    for (int row : current_rows_) {
      const double* cells = &current_[static_cast<size_t>(row) * n];
      for (size_t j = 0; j < n; ++j) {
        if (cells[j] > threshold && !seen_[j]) {
          seen_[j] = 1;
          building_.push_back(static_cast<int>(j));
        }
      }
    }
    if (!building_.empty()) break;
    if (threshold == 0.0f) {
      building_.push_back(0);  // no positive score at all; cannot happen after a stored score
      break;
    }
    // If no cell passes, the limit is halved until one does. With a best cell of 0.004 it goes
    // from 0.01 to 0.005 and then 0.0025, where the tag is kept.
    threshold /= 2;
  }

  // Rotate: previous -> two back, new -> previous, old two back -> building.
  std::swap(two_back_, previous_);
  std::swap(previous_, building_);
  building_.clear();
}

// Starts from the best cell, whose column is the tag of the last unmarked token and whose row is
// the tag of the one before. Each step back reads the pointer for the tag two places earlier: the
// pointer at position 5 names the tag at position 3. Tokens before first are not touched, as they
// got their tags from an earlier call.
void TrigramPos::backtrack(TokenList::iterator first, TokenList::iterator last, int last_position) {
  const size_t n = static_cast<size_t>(tag_count_);
  int best_i = -1, best_j = -1;
  double best = 0.0;
  for (int row : current_rows_) {
    const double* cells = &current_[static_cast<size_t>(row) * n];
    for (size_t j = 0; j < n; ++j) {
      if (cells[j] > best) {
        best = cells[j];
        best_i = row;
        best_j = static_cast<int>(j);
      }
    }
  }
  if (best_i < 0) {
    std::cerr << "Not assigned sequence : ";
    return;
  }

  TokenList::iterator w = last;
  // Marked tokens at the end took no position and keep their tags. A segment made up of marked
  // tokens alone returns here without any change.
  while (has_skip_mark(*w)) {
    if (w == first) return;
    --w;
  }
  w->set_tag(tagname(best_j));

  int i = best_i, j = best_j;
  for (int position = last_position; w != first; --position) {
    TokenList::iterator v = w;
    bool found = false;
    while (v != first) {
      --v;
      if (!has_skip_mark(*v)) {
        found = true;
        break;
      }
    }
    if (!found) return;
    if (i < 0 || position < 0) {
      std::cerr << "Lost in backtracking:" << " > " << (v->text() ? v->text() : "") << " < "
                << (w->text() ? w->text() : "");
      return;
    }
    v->set_tag(tagname(i));
    // The pointer must be read with the old i and j before they shift, since together they address
    // the cell of the token w.
    const int before = back_row(position, i)[j];
    j = i;
    i = before;
    w = v;
  }
}

// Clears just the listed rows instead of all n by n cells, so current_rows_ must name every row of
// current_ that holds a score.
void TrigramPos::clear_search() {
  const size_t n = static_cast<size_t>(tag_count_);
  for (int row : current_rows_) std::fill_n(&current_[static_cast<size_t>(row) * n], n, 0.0);
  current_rows_.clear();
}

// The preparation steps depend on their order: forgetting may unset the feature filter, which is
// then rebuilt before any token is scored. Tags are written into the caller's tokens by backtrack,
// one segment at a time.
void TrigramPos::tag_sentence(TokenList& tokens) {
  if (tokens.empty() || tag_count_ == 0) return;
  refresh_terminal_flags();
  forget_contexts_if_large();
  prepare_feature_filter();
  if (token_features_version_ != tagger_settings::strategies_version()) {
    token_features_.clear();  // their ambiguity classes may have changed
    token_features_version_ = tagger_settings::strategies_version();
  }
  prepare_tokens(tokens);
  // The dummies go in after the marks are set, and end is taken after that. The front one is
  // scored first like any other token, which gives the first real word a "." before it.
  DummyTokens dummies(tokens);
  const TokenList::iterator end = tokens.end();

  clear_search();
  // The search starts from a single state of score 1 in cell (0, 0), reached through the -1
  // entries of both histories.
  current_[0] = 1.0;
  current_rows_.push_back(0);
  two_back_.assign(1, -1);
  previous_.assign(1, -1);
  building_.clear();

  TokenList::iterator segment = tokens.begin();
  int position = 0;
  try {
    for (TokenList::iterator w = tokens.begin(); w != end; ++w) {
      if (has_skip_mark(*w)) continue;
      score_position(w, end, position);
      renormalise_and_prune(*w);
      const bool single = previous_.size() == 1;
      // The path is fixed early when one tag survives at both of the last two positions, from
      // position 6 on. From position 91 one surviving last tag is enough, and at position 99 the
      // cut is made regardless, so that the back-pointer table is not overrun. Scores and
      // histories are kept, so the next segment continues with its left context.
      if ((single && two_back_.size() == 1 && position > 5) || (position > 90 && single) || position > 98) {
        backtrack(segment, w, position);
        segment = std::next(w);
        // The increment below turns this into 0, the first position of the next segment.
        position = -1;
      }
      ++position;
    }
    // The counter already stands one past the last scored token, hence the minus one. Nothing is
    // left to read back if the last cut fell on the final token.
    if (segment != end) backtrack(segment, std::prev(end), position - 1);
  } catch (...) {
    // The object outlives a failed call, so the scores are cleared before the exception goes on;
    // the destructor of dummies restores the caller's list.
    clear_search();
    throw;
  }
  clear_search();
}
