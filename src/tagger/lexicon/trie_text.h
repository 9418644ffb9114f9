// Text sources of tries and the text dump of a trie, for the qxtrie tool.
//
// Sources (all fill a TTrie of value texts):
//   plain lexicon   one entry a line: a word and a value text, the first two
//                   white-space-separated words of the line; each word is one
//                   symbol (the whole word).
//   guesser rules   white-space-separated words; a word ending in ':' sets the
//                   current value (the colon removed), every other word is a
//                   key stored character by character from its first character.
//   splitter source one entry a line: the tokens of a word sequence separated
//                   by blanks, a tab, the category; each token is one symbol.
//                   Empty lines and lines starting with '#' are skipped.
//   dump            the text written by write_dump (below).
//
// Dump: directive lines "@exact N", "@longest N", "@buckets N", then one line
// a record: the key's symbols joined by single blanks, then tab-separated the
// record's length, count, value and path. Symbols, values and paths are
// escaped: "\\" for a backslash, "\s" blank, "\t" tab, "\n" line feed, "\r"
// carriage return, "\0" an empty symbol, "\N" no value or no path; a key whose
// first character is '@' or '#' starts with a backslash. Records of one node
// come in list order. Lines starting with '#' are comments.
#pragma once

#include <istream>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "tagger/lexicon/trie.h"
#include "tagger/lexicon/trie_key.h"

namespace trie_text {

// Each reader returns the number of entries stored; problems with single lines
// are reported on err and the line is skipped.
int read_plain_lexicon(std::istream& in, TTrie<std::string>& trie, std::ostream& err);
// Guesser rules with their value texts as values; a key before the first
// value word is reported ("Rule key before any value, skipped: KEY") and
// skipped.
int read_guesser_rules(std::istream& in, TTrie<std::string>& trie, std::ostream& err, bool record_path = false);
int read_splitter_source(std::istream& in, TTrie<std::string>& trie, std::ostream& err, bool record_path = false);

// The guesser rule reader for any value type: read_value(text) turns the
// text of a value word (its colon removed) into the current value. Keys before
// the first value word get the value current starts with; when it starts empty
// they are reported on err and skipped. Returns the number of keys stored.
template <class T, class ReadValue>
int read_guesser_rules(std::istream& in, TTrie<T>& trie, ReadValue&& read_value,
                       std::optional<std::type_identity_t<T>> current, std::ostream& err, bool record_path = false) {
  int stored = 0;
  std::string word;
  while (in >> word) {
    if (word.back() == ':') {
      word.pop_back();
      current = read_value(word);
      continue;
    }
    if (!current) {
      err << "Rule key before any value, skipped: " << word << "\n";
      continue;
    }
    trie.insert(std::string_view(word), static_cast<int>(word.size()), forward_symbol, *current, record_path);
    ++stored;
  }
  return stored;
}

// The most node-table buckets a dump may declare, and qxtrie --buckets ask
// for (32 MB of buckets; the table doubles by itself when it fills, so a
// larger start only costs memory).
inline constexpr int32_t kMaxBuckets = 1 << 22;

// Settings a dump carries before its records.
struct DumpHeader {
  bool exact = false;
  int32_t longest = 0;
  int32_t buckets = TTrie<std::string>::kDefaultBuckets;
  // Empty, or the message for a directive that cannot be used ("@exact"
  // other than 0 or 1, "@longest" not a whole number from 0 up, "@buckets"
  // not one from 1 up, an unknown directive).  More than kMaxBuckets
  // buckets are taken as kMaxBuckets.
  std::string error;
};
// Reads the header of a dump (the directive lines up to the first record);
// leaves in at the first record line.
DumpHeader read_dump_header(std::istream& in);
// Reads the records of a dump into trie (made with the header's settings).
// A line that is not a record (a length or count that is not a whole number
// from 0 up, among others) is reported as "Bad dump line : LINE" and skipped.
int read_dump_records(std::istream& in, TTrie<std::string>& trie, std::ostream& err);

// text as a whole decimal number from least to most (no sign, blank,
// exponent or other text around it).
bool parse_count(std::string_view text, int32_t least, int32_t most, int32_t& out);

// Writes every record of the trie, nodes sorted by their symbols.
void write_dump(const TTrie<std::string>& trie, std::ostream& out, std::ostream& err);

std::string escape(std::string_view text, bool key_start = false);
// Undoes escape; absent is set for "\N".
std::string unescape(std::string_view text, bool* absent = nullptr);

// Symbol function over a list of symbols.
inline std::string_view list_symbol(const std::vector<std::string>& symbols, int i) {
  return symbols[static_cast<size_t>(i)];
}
// Splits at blanks (runs of blanks count as one).
std::vector<std::string> split_blanks(std::string_view text);

}  // namespace trie_text
