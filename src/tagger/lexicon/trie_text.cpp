// Text sources of tries and the text dump (see trie_text.h).
//
// The dump rebuilds each node's symbols from the node keys alone
// (trie_keys.h).
#include "tagger/lexicon/trie_text.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <istream>
#include <ostream>

#include "tagger/lexicon/trie_keys.h"

namespace trie_text {

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// The words are views into line, so they are usable only while the caller's buffer is unchanged.
std::vector<std::string_view> split_white(std::string_view line) {
  std::vector<std::string_view> words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && is_space(line[i])) ++i;
    size_t start = i;
    while (i < line.size() && !is_space(line[i])) ++i;
    if (i > start) words.push_back(line.substr(start, i - start));
  }
  return words;
}

std::string_view chomp(std::string_view line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
  return line;
}

}  // namespace

// out is written only on success, so a caller's default survives a bad text.
bool parse_count(std::string_view text, int32_t least, int32_t most, int32_t& out) {
  // from_chars would accept a leading minus, so the first character must be a digit.
  if (text.empty() || text[0] < '0' || text[0] > '9') return false;
  int32_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Comparing end with the end of the text refuses trailing characters: "12x" parses 12 but stops
  // at the x.
  if (ec != std::errc() || end != text.data() + text.size() || value < least || value > most) return false;
  out = value;
  return true;
}

std::vector<std::string> split_blanks(std::string_view text) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && text[i] == ' ') ++i;
    size_t start = i;
    while (i < text.size() && text[i] != ' ') ++i;
    if (i > start) out.emplace_back(text.substr(start, i - start));
  }
  return out;
}

// Words after the second are ignored, and a blank line counts as a bad entry.
int read_plain_lexicon(std::istream& in, TTrie<std::string>& trie, std::ostream& err) {
  int stored = 0;
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string_view> words = split_white(line);
    if (words.size() < 2) {
      err << "Bad entry : " << chomp(line) << "\n";
      continue;
    }
    trie.insert(words[0], 1, whole_key_symbol, std::string(words[1]));
    ++stored;
  }
  return stored;
}

int read_guesser_rules(std::istream& in, TTrie<std::string>& trie, std::ostream& err, bool record_path) {
  // The nullopt start value makes keys before the first value word be reported instead of stored.
  return read_guesser_rules(in, trie, [](const std::string& text) { return text; }, std::nullopt, err, record_path);
}

int read_splitter_source(std::istream& in, TTrie<std::string>& trie, std::ostream& err, bool record_path) {
  int stored = 0;
  std::string raw;
  while (std::getline(in, raw)) {
    std::string_view line = chomp(raw);
    if (line.empty() || line[0] == '#') continue;
    size_t tab = line.find('\t');
    // Without a tab the token part is taken as empty, so the line fails the test below. With one,
    // "New York<tab>CITY" gives the tokens "New" and "York" and the category "CITY"; further tabs
    // stay in the category.
    std::vector<std::string> tokens = split_blanks(line.substr(0, tab == std::string_view::npos ? 0 : tab));
    std::string_view category = tab == std::string_view::npos ? std::string_view() : line.substr(tab + 1);
    if (tokens.empty() || category.empty()) {
      err << "Bad entry : " << line << "\n";
      continue;
    }
    trie.insert(tokens, static_cast<int>(tokens.size()), list_symbol, std::string(category), record_path);
    ++stored;
  }
  return stored;
}

// ---------------------------------------------------------------------------
// Escaping

std::string escape(std::string_view text, bool key_start) {
  std::string out;
  // An empty symbol needs a visible mark, since split_blanks would swallow it between two blanks.
  // An empty value or path can stay empty because tabs delimit its field.
  if (text.empty()) return key_start ? "\\0" : "";
  // A record line starting with a bare '@' or '#' would be read as a directive or comment and
  // lost. The symbol "#1" is written "\#1", and unescape's default case turns it back into "#1".
  if (key_start && (text[0] == '@' || text[0] == '#')) out.push_back('\\');
  for (char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case ' ': out += "\\s"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

std::string unescape(std::string_view text, bool* absent) {
  // Tested on the whole text before any decoding. A real text of backslash and N is no clash,
  // because escape doubles its backslash.
  if (absent) *absent = text == "\\N";
  if (text == "\\N" || text == "\\0") return "";
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // A lone backslash at the very end has nothing to escape and is kept as it is.
    if (text[i] != '\\' || i + 1 == text.size()) {
      out.push_back(text[i]);
      continue;
    }
    char c = text[++i];
    switch (c) {
      case 's': out.push_back(' '); break;
      case 't': out.push_back('\t'); break;
      case 'n': out.push_back('\n'); break;
      case 'r': out.push_back('\r'); break;
      default: out.push_back(c);
    }
  }
  return out;
}

// ---------------------------------------------------------------------------
// Dump

DumpHeader read_dump_header(std::istream& in) {
  DumpHeader header;
  // Peeking leaves the first record line unread for read_dump_records. An empty line ends the
  // header too.
  while (in.peek() == '@' || in.peek() == '#') {
    std::string raw;
    std::getline(in, raw);
    // After the first error the remaining header lines are still consumed but no longer
    // interpreted, so the first message is the one kept. raw[0] exists because peek has just seen
    // it.
    if (raw[0] == '#' || !header.error.empty()) continue;
    std::vector<std::string_view> words = split_white(raw);
    int32_t value = 0;
    bool ok = words.size() == 2;
    if (ok && words[0] == "@exact") {
      ok = parse_count(words[1], 0, 1, value);
      header.exact = value != 0;
    } else if (ok && words[0] == "@longest") {
      ok = parse_count(words[1], 0, INT32_MAX, header.longest);
    } else if (ok && words[0] == "@buckets") {
      // A sizing hint only: a larger table (from a trie compiled elsewhere)
      // is taken at the bound, so that its dump still compiles.
      ok = parse_count(words[1], 1, INT32_MAX, value);
      header.buckets = std::min(value, kMaxBuckets);
    } else {
      ok = false;
    }
    if (!ok) header.error = "Bad dump directive : " + std::string(chomp(raw)) + "\n";
  }
  return header;
}

// Adds to whatever trie already holds; lines of one node are appended in file order, the order in
// which write_dump walks its list.
int read_dump_records(std::istream& in, TTrie<std::string>& trie, std::ostream& err) {
  int stored = 0;
  std::string raw;
  while (std::getline(in, raw)) {
    std::string_view line = chomp(raw);
    // The header lines are skipped here as well, so directives found among the records have no
    // effect.
    if (line.empty() || line[0] == '#' || line[0] == '@') continue;
    std::vector<std::string_view> fields;
    // Keeps empty fields, also at the end of the line: "a<tab>1<tab>1<tab><tab>" gives five
    // fields, the last two empty.
    for (size_t start = 0;;) {
      size_t tab = line.find('\t', start);
      fields.push_back(line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
      if (tab == std::string_view::npos) break;
      start = tab + 1;
    }
    int32_t length = 0, count = 0;
    std::vector<std::string> symbols;
    // Any other field count leaves symbols empty, and the test below then stops before it indexes
    // fields. Symbols are split before they are unescaped, so "a\sb" stays one symbol holding a
    // blank.
    if (fields.size() == 5)
      for (const std::string& s : split_blanks(fields[0])) symbols.push_back(unescape(s));
    if (symbols.empty() || !parse_count(fields[1], 0, INT32_MAX, length) ||
        !parse_count(fields[2], 0, INT32_MAX, count)) {
      err << "Bad dump line : " << line << "\n";
      continue;
    }
    bool no_value = false, no_path = false;
    std::string value = unescape(fields[3], &no_value);
    std::string path = unescape(fields[4], &no_path);
    TTrieNode<std::string>& node = trie.node_for(symbols, static_cast<int>(symbols.size()), list_symbol);
    // "\N" becomes nullopt while an empty field becomes an empty string, so the two remain
    // distinct after a dump is read back.
    trie.append_record(node, length, no_value ? std::nullopt : std::optional<std::string>(value), count,
                       no_path ? std::nullopt : std::optional<std::string_view>(path));
    trie.note_key_length(length);
    ++stored;
  }
  return stored;
}

void write_dump(const TTrie<std::string>& trie, std::ostream& out, std::ostream& err) {
  // Damaged nodes are reported on err and left out; the rest of the trie is still written.
  const auto keys = stored_keys(
      trie, [&](std::string_view) { err << "Node key that cannot be read, skipped\n"; },
      [&](std::string_view key) { err << "Node not connected to the root, skipped: " << escape(key) << "\n"; });
  // The escaped symbols of each node with records.
  std::vector<std::pair<std::string, const TTrieNode<std::string>*>> lines;
  for (const StoredKey<std::string>& key : keys) {
    std::string text;
    for (size_t i = 0; i < key.symbols.size(); ++i) {
      // Escaping has removed blanks and tabs from the symbols, so these separators are the only
      // ones the reader will meet.
      if (i) text.push_back(' ');
      text += escape(key.symbols[i], true);
    }
    lines.emplace_back(std::move(text), key.node);
  }
  // Sorting makes the output independent of the hash table's order. It compares the escaped texts
  // byte by byte, so a symbol starting with '#' sorts under the backslash.
  std::sort(lines.begin(), lines.end(), [](const auto& a, const auto& b) { return a.first < b.first; });

  out << "# compiled trie dump\n";
  out << "@exact " << (trie.exact() ? 1 : 0) << "\n";
  out << "@longest " << trie.longest_key() << "\n";
  // Without a table, 1 is written, the least count read_dump_header accepts.
  out << "@buckets " << (trie.table() ? trie.table()->size : 1) << "\n";
  for (const auto& [text, node] : lines) {
    // A node with several records gives several lines with the same key text, which reading back
    // gathers under one node again.
    for (const TTrieValue<std::string>* rec = node->values; rec; rec = rec->next) {
      out << text << '\t' << rec->length << '\t' << rec->count << '\t'
          << (rec->value ? escape(*rec->value) : std::string("\\N")) << '\t'
          << (rec->path ? escape(rec->path) : std::string("\\N")) << '\n';
    }
  }
}

}  // namespace trie_text
