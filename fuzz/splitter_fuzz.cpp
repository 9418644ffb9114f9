// Fuzzes the sentence splitter with arbitrary token lists. The input is cut
// into documents at form feeds, paragraphs at line feeds and tokens at
// blanks (the next token has white space in front) and at 0x01 bytes (the
// next token is glued); a token beginning with 0x02 is a known word. Every
// document runs through both passes and the boundary marking as the program
// runs it; the first token of every paragraph must start a sentence and the
// last one end a sentence.
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "tagger/splitter/sentence_splitter.h"

namespace {

std::unique_ptr<TTrie<const char*>> make_lexicon() {
  static const char* const kEntries[][2] = {
      {"Dr", "abbreviation"},         {"e . g", "abbreviation"},      {"U . S", "abbreviation"},
      {".", "sentence_enders"},       {"?", "sentence_enders"},       {"!", "sentence_enders"},
      {")", "sent_end_punct"},        {"''", "sent_end_punct"},       {"\"", "sent_end_punct"},
      {"(", "sent_start_punct"},      {"``", "sent_start_punct"},     {"\"", "sent_start_punct"},
      {"The", "sure-sentence-starters"}, {"In addition", "sure-sentence-starters"},
      {"of", "capseqconnectors"},     {"&", "capseqinternals"},       {"said", "quoted-speech-words"},
      {"God", "proper-name-sentence-starters"}, {"New York", "nnp-sequence"},
  };
  auto trie = std::make_unique<TTrie<const char*>>(false);
  for (const auto& entry : kEntries) {
    std::vector<std::string> tokens;
    std::istringstream in(entry[0]);
    for (std::string t; in >> t;) tokens.push_back(t);
    trie->insert(tokens, static_cast<int>(tokens.size()),
                 [](const std::vector<std::string>& v, int i) -> std::string_view { return v[static_cast<size_t>(i)]; },
                 entry[1]);
  }
  return trie;
}

SentenceSplitter& splitter() {
  static SentenceSplitter s(make_lexicon());
  return s;
}

struct Token {
  std::string text;
  bool space;
  bool known;
};
using Paragraph = std::vector<Token>;

std::vector<std::vector<Paragraph>> parse(std::string_view data) {
  std::vector<std::vector<Paragraph>> docs(1, std::vector<Paragraph>(1));
  Token current{"", true, false};
  bool started = false;
  auto flush = [&](bool next_space) {
    if (started) docs.back().back().push_back(current);
    current = Token{"", next_space, false};
    started = true;
  };
  for (char c : data) {
    switch (c) {
      case ' ': flush(true); break;
      case '\x01': flush(false); break;
      case '\n':
        flush(true);
        docs.back().emplace_back();
        started = false;
        break;
      case '\f':
        flush(true);
        docs.emplace_back(1);
        started = false;
        break;
      case '\x02':
        if (current.text.empty()) current.known = true;
        else current.text += c;
        started = true;
        break;
      default:
        current.text += c;
        started = true;
    }
  }
  flush(true);
  return docs;
}

void fill(TokenList& list, const Paragraph& p) {
  list.clear();
  for (const Token& t : p) {
    auto it = list.emplace_back(t.text.c_str(), t.space ? " " : "", true);
    if (t.known) it->set_known();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  SentenceSplitter& s = splitter();
  TokenList list;
  for (const std::vector<Paragraph>& doc : parse(std::string_view(reinterpret_cast<const char*>(data), size))) {
    s.start_document();
    for (const Paragraph& p : doc) {
      fill(list, p);
      s.gather_statistics(list);
    }
    for (const Paragraph& p : doc) {
      fill(list, p);
      s.decide_paragraph(list, true);
      for (TToken& t : list)
        if (t == ".") t.set_tag("*");
      SentenceSplitter::fix_tagged_periods(list);
      s.mark_sentence_boundaries(list);
      s.mark_sentence_boundaries(list);
      if (list.empty()) continue;
      if (!list.front().has(token_flags::kSentenceStart) || !list.back().has(token_flags::kSentenceEnd)) abort();
    }
  }
  return 0;
}
