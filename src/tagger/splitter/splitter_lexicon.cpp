// SplitterLexicon: category look-ups of token sequences in the splitter's trie.
#include "tagger/splitter/splitter_lexicon.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "tagger/lexicon/trie_key.h"
#include "tagger/tokens/ttoken.h"

namespace splitter_category {

namespace {
// The ids index this array, so its order must follow the enum Id. An entry left out at the end
// would be a null pointer, which the comparisons below cannot take.
constexpr const char* kNames[kCount] = {
    "abbreviation",       "sent_end_punct",   "sent_start_punct", "sure-sentence-starters",
    "sentence_enders",    "capseqconnectors", "capseqinternals",  "com-sequence",
    "nnp-sequence",       "quoted-speech-words", "proper-name-sentence-starters",
};
constexpr std::string_view kAbbreviationPrefix = "abbreviation";
}  // namespace

const char* name(Id id) { return kNames[id]; }

// The categories a stored category text answers: at most one exact name,
// and the abbreviation prefix.
static uint32_t categories_of_text(const char* text) {
  if (!text) return 0;
  std::string_view s(text);
  uint32_t bits = 0;
  // substr stops at the end of a shorter text, which then fails the comparison, so no length check
  // is needed. A text that continues after the prefix still sets bit 0.
  if (s.substr(0, kAbbreviationPrefix.size()) == kAbbreviationPrefix) bits |= 1u << kAbbreviation;
  for (int id = kAbbreviation + 1; id < kCount; ++id)
    if (s == kNames[id]) bits |= 1u << id;
  return bits;
}

}  // namespace splitter_category

namespace {

// The tokens of a paragraph from a start position, one symbol per token.
struct TokenSpan {
  const std::vector<TToken*>* tokens;
  size_t start;
};

// Position i counts from the start of the span, so i = 2 in a span starting at 5 reads token 7.
const char* span_symbol(const TokenSpan& span, int i) {
  return (*span.tokens)[span.start + static_cast<size_t>(i)]->text();
}

}  // namespace

SplitterLexicon::Index::Index(std::unique_ptr<Trie> loaded) : trie(std::move(loaded)) {
  // An empty trie stands in for a null one, so the look-ups can dereference the pointer without
  // testing it.
  if (!trie) trie = std::make_unique<Trie>(false);
  std::unordered_map<int32_t, bool> has_children;
  // This walk must finish before the next one begins, which reads both the parents noted here and
  // the categories of the value cells. The cells are keyed by address, so the trie must stay
  // unchanged while the index lives.
  trie->for_each_node([&](std::string_view key, const TTrieNode<const char*>& node) {
    int32_t parent = 0;
    std::string_view symbol;
    if (trie_key::parse(key, parent, symbol)) has_children[parent] = true;
    for (const TTrieValue<const char*>* rec = node.values; rec; rec = rec->next)
      if (rec->value) record_categories[rec->value] = splitter_category::categories_of_text(*rec->value);
  });
  trie->for_each_node([&](std::string_view key, const TTrieNode<const char*>& node) {
    int32_t parent = 0;
    std::string_view symbol;
    // Only children of the root are first tokens of entries; deeper nodes are reached by
    // searching.
    if (!trie_key::parse(key, parent, symbol) || parent != trie_key::kRootNumber) return;
    first_symbols.set(symbol_hash(symbol));
    FirstToken& first = first_tokens[std::string(symbol)];
    first.needs_search = has_children.count(node.number) > 0;
    for (const TTrieValue<const char*>* rec = node.values; rec; rec = rec->next) {
      // The per-token row cannot answer for such a record, so its first token is sent to the trie
      // search. The flag is only ever raised here, which keeps the result of the children test
      // above.
      if (rec->path || rec->length != 1) first.needs_search = true;
      uint32_t bits = rec->value ? record_categories[rec->value] : 0;
      // Bit number and category id are the same: bits 5 (binary 101) raise the lengths of ids 0
      // and 2, and the loop ends when no bits are left.
      for (int id = 0; bits; ++id, bits >>= 1)
        if ((bits & 1) && rec->length > first.one_token[id]) first.one_token[id] = rec->length;
    }
  });
}

SplitterLexicon::SplitterLexicon(std::unique_ptr<Trie> trie)
    : index_(std::make_shared<const Index>(std::move(trie))) {}

SplitterLexicon::SplitterLexicon(std::shared_ptr<const Index> index) : index_(std::move(index)) {}

const SplitterLexicon::Trie& SplitterLexicon::trie() const { return *index_->trie; }

namespace {
struct UpperTable {
  unsigned char map[256];
  UpperTable() {
    for (int c = 0; c < 256; ++c) map[c] = static_cast<unsigned char>(std::toupper(c));
  }
};
const UpperTable kUpper;
}  // namespace

// FNV-1a over the symbol as node keys hold it (upper case unless exact).
size_t SplitterLexicon::Index::symbol_hash(std::string_view symbol) const {
  uint32_t h = 2166136261u;
  if (trie->exact()) {
    for (char ch : symbol) h = (h ^ static_cast<unsigned char>(ch)) * 16777619u;
  } else {
    for (char ch : symbol) h = (h ^ kUpper.map[static_cast<unsigned char>(ch)]) * 16777619u;
  }
  // The mask works because the bit set's size, 65536, is a power of two; it keeps the low 16 bits.
  // Two symbols may share a bit, so a set bit is only a hint that first_tokens has to confirm.
  return h & (kFirstSymbolBits - 1);
}

uint32_t SplitterLexicon::categories_of(const TTrieMatch<const char*>& m) const {
  if (!m.value) return 0;
  auto found = index_->record_categories.find(m.value);
  return found != index_->record_categories.end() ? found->second : splitter_category::categories_of_text(*m.value);
}

SplitterLexicon::~SplitterLexicon() = default;

void SplitterLexicon::search_at(const std::vector<TToken*>& tokens, size_t i,
                                std::vector<TTrieMatch<const char*>>& out) const {
  const Trie& trie = *index_->trie;
  const size_t longest = static_cast<size_t>(std::max<int32_t>(trie.longest_key(), 0));
  // With 10 tokens, i = 8 and a longest key of 5, n is 2. The position must not exceed the token
  // count, or the unsigned subtraction wraps.
  const int n = static_cast<int>(std::min(tokens.size() - i, longest));
  if (n <= 0) {
    // The vector is reused between calls, so matches of an earlier search must not remain in it.
    out.clear();
    return;
  }
  trie.search(TokenSpan{&tokens, i}, n, span_symbol, out);
}

void SplitterLexicon::set_paragraph(const std::vector<TToken*>& tokens, const std::vector<std::string_view>& texts) {
  const Index& index = *index_;
  // Rows start at zero, so positions skipped below answer that no entry starts there.
  table_.assign(tokens.size(), Lengths{});
  for (size_t i = 0; i < tokens.size(); ++i) {
    const std::string_view first = texts[i].data() ? texts[i] : trie_key::kEmptySymbol;
    if (!index.first_symbols.test(index.symbol_hash(first))) continue;
    const std::string* stored = &folded_;
    if (index.trie->exact()) {
      folded_.assign(first);
    } else {
      // The map is keyed by symbols as stored, so the text is folded before the look-up. The
      // buffer is a member and is reused from token to token.
      folded_.resize(first.size());
      for (size_t k = 0; k < first.size(); ++k) folded_[k] = static_cast<char>(kUpper.map[static_cast<unsigned char>(first[k])]);
    }
    auto found = index.first_tokens.find(*stored);
    if (found == index.first_tokens.end()) continue;
    if (!found->second.needs_search) {
      table_[i] = found->second.one_token;
      continue;
    }
    search_at(tokens, i, matches_);
    Lengths& row = table_[i];
    for (const TTrieMatch<const char*>& m : matches_) {
      uint32_t bits = categories_of(m);
      // Several matches may carry the same category; the row keeps the longest. Matches of 1 and 3
      // tokens leave 3, whatever their order.
      for (int id = 0; bits; ++id, bits >>= 1)
        if ((bits & 1) && m.length > row[id]) row[id] = m.length;
    }
  }
}

int SplitterLexicon::match(const std::vector<TToken*>& tokens, int i, std::string_view category, Mode mode) const {
  if (i < 0 || static_cast<size_t>(i) >= tokens.size()) return 0;
  // The search overwrites the shared scratch vector even though the method is const, so one
  // lexicon object must not be queried from two threads at once.
  search_at(tokens, static_cast<size_t>(i), matches_);
  int best = 0;
  for (const TTrieMatch<const char*>& m : matches_) {
    if (!m.value || !*m.value) continue;
    std::string_view stored(*m.value);
    bool hit = mode == Mode::Exact ? stored == category : stored.substr(0, category.size()) == category;
    if (hit && m.length > best) best = m.length;
  }
  return best;
}

bool SplitterLexicon::word_has(std::string_view word, splitter_category::Id category) const {
  index_->trie->search(word, 1, whole_key_symbol, matches_);
  for (const TTrieMatch<const char*>& m : matches_)
    if (m.length == 1 && (categories_of(m) & (1u << category))) return true;
  return false;
}
