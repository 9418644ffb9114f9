// Lexicons (see dict_amb_class.h).
#include "tagger/lexicon/dict_amb_class.h"

#include <fstream>
#include <ostream>

#include "patterns/utils.h"
#include "tagger/lexicon/irs.h"
#include "tagger/lexicon/trie_file.h"
#include "tagger/lexicon/trie_keys.h"
#include "tagger/lexicon/trie_reader.h"
#include "tagger/lexicon/trie_text.h"
#include "tagger/models/thread_state.h"

namespace {

// Builds a trie of value texts from a plain or a compiled lexicon and answers word queries from
// it. Loading ends before the base constructor takes the trie over, and nothing here changes it
// afterwards, which is what lets class answers be remembered. A class query tries the calling
// thread's memo first and searches the trie only on a miss, while an entry query goes straight to
// the trie.
std::unique_ptr<DictAmbClass::Trie> read_plain(std::istream& in, std::ostream& err) {
  auto trie = std::make_unique<DictAmbClass::Trie>(false, DictAmbClass::Trie::kDefaultBuckets);
  trie_text::read_plain_lexicon(in, *trie, err);
  return trie;
}

std::unique_ptr<DictAmbClass::Trie> open_plain(const std::string& file_name, std::ostream& err) {
  std::ifstream in(file_name);
  // The text is joined in a temporary string that dies with this statement, so it goes through
  // remember_failure instead of being thrown as a pointer into that string.
  if (!in) throw compiled_trie::remember_failure("Can't open compiled file : " + file_name + "\n");
  return read_plain(in, err);
}

std::unique_ptr<DictAmbClass::Trie> open_compiled(const std::string& file_name) {
  // Each value text is copied into the value cell of its record.
  return std::make_unique<TTrieReader<std::string>>(file_name, [](const char* text) { return std::string(text); });
}

}  // namespace

DictAmbClass::DictAmbClass(std::unique_ptr<Trie> trie) : trie_(std::move(trie)), id_(new_state_id()) {}

// Memos are filed under the id, not inside the object, so they must be dropped here explicitly.
DictAmbClass::~DictAmbClass() { ThreadStates<WordMemo>::forget(id_); }

// Threads look words up at once, so each has memos of its own.
WordMemo& DictAmbClass::thread_memo() const {
  return ThreadStates<WordMemo>::of(id_, [] { return std::make_unique<WordMemo>(); });
}

int32_t DictAmbClass::lookup_class(std::string_view word) const {
  WordMemo& classes = thread_memo();
  int32_t number = -1;
  if (classes.find(word, &number)) return number;
  thread_local Entries scratch;
  trie_->search_word(word, scratch);
  // Absence is remembered too, as -1, so a repeated unknown word can skip the search.
  number = -1;
  for (const auto& m : scratch) {
    if (m.value) {
      // A text without leading digits gives 0, not -1, so such a word still counts as known.
      number = parse_class_number(*m.value);
      break;
    }
  }
  classes.remember(word, number);
  return number;
}

DictAmbClass::Entries DictAmbClass::lookup_entries(std::string_view key) const { return trie_->search_word(key); }

void DictAmbClass::write_plain(std::ostream& out) const {
  for_each_stored_key(*trie_, [&](const std::vector<std::string_view>& symbols, const TTrieNode<std::string>& node) {
    if (symbols.size() != 1) return;  // not a word entry
    for (const TTrieValue<std::string>* rec = node.values; rec; rec = rec->next) {
      if (!rec->value) continue;
      // A record with count 3 gives three equal lines, so repeats survive a reload.
      for (int32_t i = 0; i < rec->count; ++i) out << symbols[0] << ' ' << *rec->value << '\n';
    }
  });
}

PlainDictAmbClass::PlainDictAmbClass(const std::string& file_name, std::ostream& err)
    : DictAmbClass(open_plain(file_name, err)) {}

PlainDictAmbClass::PlainDictAmbClass(std::istream& in, std::ostream& err) : DictAmbClass(read_plain(in, err)) {}

CompiledDictAmbClass::CompiledDictAmbClass(const std::string& file_name) : DictAmbClass(open_compiled(file_name)) {}

std::unique_ptr<DictAmbClass> load_lexicon(const std::string& file_name, std::ostream& err) {
  if (is_cookie_file(file_name.c_str(), "COMPILED TRIE")) return std::make_unique<CompiledDictAmbClass>(file_name);
  return std::make_unique<PlainDictAmbClass>(file_name, err);
}
