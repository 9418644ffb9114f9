// Test support for the splitter: lexicons from entry lines, paragraphs from
// a compact text, and a readable description of a token's decisions.
//
// Paragraph text: tokens separated by blanks have white space in front of
// them; tokens joined by '|' stand directly after each other
// ("He met Dr|. Smith|." is He, met, Dr, ., Smith, . with the periods glued).
#pragma once

#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tagger/splitter/lexicon_lines.h"
#include "tagger/splitter/sentence_splitter.h"

namespace splitter_test {

// "tok tok<TAB>category" lines.
inline std::unique_ptr<TTrie<const char*>> make_lexicon(const std::vector<std::string>& lines) {
  return splitter_lexicon_from_lines(lines);
}

// A lexicon such as a resource file would carry.
inline std::vector<std::string> standard_lexicon() {
  return {
      "Dr\tabbreviation",         "Mr\tabbreviation",       "Mrs\tabbreviation",
      "etc\tabbreviation",        "Inc\tabbreviation",      "e . g\tabbreviation_latin",
      ".\tsentence_enders",       "!\tsentence_enders",     "?\tsentence_enders",
      ")\tsent_end_punct",        "''\tsent_end_punct",     "\"\tsent_end_punct",
      "]\tsent_end_punct",        "(\tsent_start_punct",    "``\tsent_start_punct",
      "[\tsent_start_punct",      "The\tsure-sentence-starters", "However\tsure-sentence-starters",
      "In addition\tsure-sentence-starters", "of\tcapseqconnectors", "de\tcapseqconnectors",
      "said\tquoted-speech-words", "asked\tquoted-speech-words", "Jesus\tproper-name-sentence-starters",
  };
}

// Appends the tokens of text to list; words in known get the known-word bit.
inline void fill(TokenList& list, const std::string& text, const std::set<std::string>& known = {}) {
  list.clear();
  std::istringstream in(text);
  for (std::string chunk; in >> chunk;) {
    size_t start = 0;
    bool first = true;
    while (start <= chunk.size()) {
      size_t bar = chunk.find('|', start);
      if (bar == std::string::npos) bar = chunk.size();
      std::string word = chunk.substr(start, bar - start);
      TToken t(word.c_str(), first ? " " : nullptr, true);
      if (known.count(word)) t.set_known();
      list.append(t);
      first = false;
      start = bar + 1;
    }
  }
}

// The decisions of a token as "key=value" words: ab (abbreviation value
// other than N), pt (period value), amb (ambiguous capital), cap
// (capitalisation value), ev (evidence code), S / E (sentence start / end),
// c14 / c15 (context bits), title, q10 / q12 (quote bits).
inline std::string describe(const TToken& t) {
  using namespace token_flags;
  std::string out;
  auto add = [&out](const std::string& s) {
    if (!out.empty()) out += ' ';
    out += s;
  };
  if (std::string(abbreviation_value(t)) != "N") add(std::string("ab=") + abbreviation_value(t));
  if (t.abbrev_state() == AbbrevState::RejectedEnd) add("ab=rejected");
  if (period_value(t)) add(std::string("pt=") + period_value(t));
  if (t.is_ambiguous_capital()) add("amb");
  if (capitalisation_value(t)) add(std::string("cap=") + capitalisation_value(t));
  if (evidence_code(t)) add(std::string("ev=") + evidence_code(t));
  if (t.has(kSentenceStart)) add("S");
  if (t.has(kSentenceEnd)) add("E");
  if (t.has(kNoLowerContext)) add("c14");
  if (t.has(kCapitalsContext)) add("c15");
  if (t.has(kTitleWord)) add("title");
  if (t.has(kQuotedSpeech)) add("q10");
  if (t.has(kQuotedSpeechSecond)) add("q12");
  return out;
}

inline std::string describe(const TokenList& list) {
  std::string out;
  int i = 0;
  for (const TToken& t : list) out += std::to_string(i++) + " " + t.text() + " {" + describe(t) + "}\n";
  return out;
}

// Runs both passes over a document of paragraphs as the program does
// (lists rebuilt for each pass), then marks the boundaries twice; the
// second-pass lists are returned.
inline std::vector<std::unique_ptr<TokenList>> run_document(SentenceSplitter& splitter,
                                                          const std::vector<std::string>& paragraphs,
                                                          const std::set<std::string>& known = {}) {
  splitter.start_document();
  for (const std::string& p : paragraphs) {
    TokenList list;
    fill(list, p, known);
    splitter.gather_statistics(list);
  }
  std::vector<std::unique_ptr<TokenList>> out;
  for (const std::string& p : paragraphs) {
    auto list = std::make_unique<TokenList>();
    fill(*list, p, known);
    splitter.decide_paragraph(*list, true);
    splitter.mark_sentence_boundaries(*list);
    splitter.mark_sentence_boundaries(*list);
    out.push_back(std::move(list));
  }
  return out;
}

}  // namespace splitter_test
