// qxtrie: compiles trie sources into compiled trie files, dumps compiled tries
// as text and looks keys up in them.
//
//   qxtrie compile (--lexicon|--guesser|--splitter|--dump) [--exact] [--record-path]
//                  [--buckets N] SOURCE OUTPUT
//   qxtrie dump FILE
//   qxtrie lookup [--word|--forward|--backward|--tokens] FILE KEY...
//
// The source formats are described in trie_text.h and in the manual page.
// Numbers are read strictly: --buckets and the dump's directives must be
// whole numbers in their range (at most trie_text::kMaxBuckets buckets), and
// a dump line with a negative length or count is refused.
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tagger/lexicon/trie.h"
#include "tagger/lexicon/trie_reader.h"
#include "tagger/lexicon/trie_text.h"
#include "tagger/lexicon/trie_writer.h"

namespace {

using TextTrie = TTrie<std::string>;

const char kUsage[] =
    "usage: qxtrie compile (--lexicon|--guesser|--splitter|--dump) [--exact] [--record-path]\n"
    "                      [--buckets N] SOURCE OUTPUT\n"
    "       qxtrie dump FILE\n"
    "       qxtrie lookup [--word|--forward|--backward|--tokens] FILE KEY...\n";

// Prints to standard error, which keeps the output of dump and lookup free of it, and returns the
// failing exit status so that callers can write "return usage()".
int usage() {
  std::cerr << kUsage;
  return 1;
}

// The callback turns each value's text into a std::string of its own, the value type of the tries
// compile() builds.
std::unique_ptr<TTrieReader<std::string>> load(const std::string& file) {
  return std::make_unique<TTrieReader<std::string>>(file, [](const char* text) { return std::string(text); });
}

// Reads all arguments first, then the source, and writes last. Options may stand before, between
// or after the two file names, since whatever is not an option is collected in order.
int compile(const std::vector<std::string>& args) {
  std::string kind;
  bool exact = false, record_path = false;
  int32_t buckets = 0;
  std::vector<std::string> files;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--lexicon" || a == "--guesser" || a == "--splitter" || a == "--dump") {
      // Only one source kind is accepted; giving the same one twice is refused as well.
      if (!kind.empty()) return usage();
      kind = a.substr(2);
    } else if (a == "--exact") {
      exact = true;
    } else if (a == "--record-path") {
      record_path = true;
    } else if (a == "--buckets" && i + 1 < args.size()) {
      // The range starts at 1, so a buckets value of 0 can mean "not given" further down. When
      // --buckets is the last argument it has no number and falls through to the usage message.
      if (!trie_text::parse_count(args[++i], 1, trie_text::kMaxBuckets, buckets)) {
        std::cerr << "qxtrie: --buckets needs a whole number from 1 to " << trie_text::kMaxBuckets << ", not "
                  << args[i] << "\n";
        return 1;
      }
    } else if (a.size() > 1 && a[0] == '-') {
      // A lone "-" is not taken as an option but as a file name.
      return usage();
    } else {
      files.push_back(a);
    }
  }
  if (kind.empty() || files.size() != 2) return usage();

  std::ifstream in(files[0], std::ios::binary);
  // On some platforms a directory opens as a stream without an error and only fails when read,
  // which would look like an empty source.
  if (!in || std::filesystem::is_directory(files[0])) {
    std::cerr << "qxtrie: cannot open " << files[0] << "\n";
    return 1;
  }
  std::unique_ptr<TextTrie> trie;
  if (kind == "dump") {
    // The header has to be read before the trie exists, because its exact flag and bucket count
    // are constructor arguments. The stream then stands at the records.
    trie_text::DumpHeader header = trie_text::read_dump_header(in);
    if (!header.error.empty()) {
      std::cerr << header.error;
      return 1;
    }
    // --exact can switch exact mode on but not off, while --buckets overrides the header: 100 in
    // the header and --buckets 500 give 500.
    trie = std::make_unique<TextTrie>(header.exact || exact, buckets ? buckets : header.buckets);
    trie_text::read_dump_records(in, *trie, std::cerr);
    trie->note_key_length(header.longest);
  } else {
    trie = std::make_unique<TextTrie>(exact, buckets ? buckets : TextTrie::kDefaultBuckets);
    if (kind == "lexicon") trie_text::read_plain_lexicon(in, *trie, std::cerr);
    else if (kind == "guesser") trie_text::read_guesser_rules(in, *trie, std::cerr, record_path);
    else trie_text::read_splitter_source(in, *trie, std::cerr, record_path);
  }
  // The output is first touched here, so a usage error, an unreadable source or a bad dump header
  // leaves an existing file as it was.
  TTrieWriter<std::string>().write(*trie, files[1]);
  return 0;
}

int dump(const std::vector<std::string>& args) {
  if (args.size() != 1) return usage();
  trie_text::write_dump(*load(args[0]), std::cout, std::cerr);
  // A write error on standard output seen by now becomes a failing exit status.
  return std::cout.good() ? 0 : 1;
}

int lookup(const std::vector<std::string>& args) {
  std::string mode = "word";
  size_t i = 0;
  // Options end at the first argument without "--", which is the file, so keys after it may begin
  // with dashes. Of several modes the last one wins.
  for (; i < args.size() && args[i].rfind("--", 0) == 0; ++i) {
    mode = args[i].substr(2);
    if (mode != "word" && mode != "forward" && mode != "backward" && mode != "tokens") return usage();
  }
  if (args.size() - i < 2) return usage();
  auto trie = load(args[i]);
  std::vector<TTrieMatch<std::string>> found;
  for (++i; i < args.size(); ++i) {
    const std::string& key = args[i];
    int longest = trie->longest_key();
    if (mode == "word") {
      // The whole key counts as a single symbol here, hence the length of 1.
      trie->search(std::string_view(key), 1, whole_key_symbol, found);
    } else if (mode == "tokens") {
      std::vector<std::string> tokens = trie_text::split_blanks(key);
      // Positions past the longest stored key cannot add a match: 20 tokens against a longest key
      // of 8 are searched as 8.
      int n = std::min(static_cast<int>(tokens.size()), longest);
      trie->search(tokens, n, trie_text::list_symbol, found);
    } else {
      int n = std::min(static_cast<int>(key.size()), longest);
      if (mode == "forward") trie->search(std::string_view(key), n, forward_symbol, found);
      else trie->search(std::string_view(key), n, backward_symbol, found);
    }
    // One tab-separated line per match: key, length, count, value and path, with \N for a null
    // value or path. A key without matches prints nothing.
    for (const TTrieMatch<std::string>& m : found) {
      std::cout << trie_text::escape(key) << '\t' << m.length << '\t' << m.count << '\t'
                << (m.value ? trie_text::escape(*m.value) : std::string("\\N")) << '\t'
                << (m.path ? trie_text::escape(m.path) : std::string("\\N")) << '\n';
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  std::string command = argv[1];
  std::vector<std::string> args(argv + 2, argv + argc);
  try {
    if (command == "compile") return compile(args);
    if (command == "dump") return dump(args);
    if (command == "lookup") return lookup(args);
  } catch (const char* message) {
    std::cerr << message;
    // The test for an empty message comes first because the index of its last character would
    // otherwise wrap around.
    if (!*message || message[std::strlen(message) - 1] != '\n') std::cerr << '\n';
    return 1;
  }
  return usage();
}
