// SentenceSplitter: abbreviations, sentence boundaries and capitalised words
// in the paragraphs of a document.
//
// Built once on the splitter lexicon (a compiled trie of token sequences
// with categories). For each document element the caller runs two passes
// over its paragraphs: `gather_statistics` in the first pass feeds the
// document statistics (how candidates and capitalised words were seen
// elsewhere in the document), `decide_paragraph` in the second takes the
// decisions and writes them into the tokens' decision words;
// `mark_sentence_boundaries` then sets the sentence start and end bits, and
// `start_document` drops the statistics before the next element.
//
// A paragraph is one TokenList; positions inside it are 0-based indices
// (index -1 and the size stand for "no token"). The steps work on the
// paragraph set last, so the lower-level operations below are answered for
// that paragraph.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tagger/lexicon/trie.h"
#include "tagger/splitter/boundary_patterns.h"
#include "tagger/splitter/document_statistics.h"
#include "tagger/splitter/splitter_lexicon.h"
#include "tagger/splitter/word_shapes.h"
#include "tagger/tokens/token_list.h"

class SentenceSplitter {
 public:
  using LexiconTrie = TTrie<const char*>;

  // Takes the splitter lexicon (values are category texts that live as long
  // as the trie, e.g. a TTrieReader<const char*> whose converter returns the
  // text it is given). A null lexicon is taken as an empty one.
  explicit SentenceSplitter(std::unique_ptr<LexiconTrie> lexicon);
  // A splitter of its own (statistics, patterns, scratch) on the lexicon of
  // another one, which it shares read-only: splitters of several threads
  // keep one copy of the lexicon.
  explicit SentenceSplitter(std::shared_ptr<const SplitterLexicon::Index> lexicon);
  ~SentenceSplitter();
  SentenceSplitter(const SentenceSplitter&) = delete;
  SentenceSplitter& operator=(const SentenceSplitter&) = delete;

  // --- the passes -------------------------------------------------------

  // Drops the document statistics.
  void start_document();
  // First pass over one paragraph: analyses it and adds to the statistics.
  void gather_statistics(TokenList& paragraph);
  // Second pass: decides abbreviations, period types and capitalised words;
  // with final_pass on the document statistics are consulted too.
  void decide_paragraph(TokenList& paragraph, bool final_pass = true);
  // Sets the sentence-start and sentence-end bits over the list.
  void mark_sentence_boundaries(TokenList& paragraph);
  // A token tagged "*" before a token in a capitals context is tagged "A".
  static void fix_tagged_periods(TokenList& paragraph);

  // --- lower-level operations on the current paragraph --------------------

  void set_paragraph(TokenList& paragraph);
  int size() const { return static_cast<int>(tokens_.size()); }
  TToken* token(int i) const { return in_range(i) ? tokens_[static_cast<size_t>(i)] : nullptr; }

  // Longest lexicon entry of the category (exact, or prefix) starting at i.
  int lexicon_match(const std::string& category, int i, SplitterLexicon::Mode mode) const;
  const SplitterLexicon& lexicon() const { return lexicon_; }
  DocumentStatistics& statistics() { return statistics_; }

  // Abbreviation candidates at i.
  struct Candidate {
    int length = 0;        // tokens; -1: the token is no abbreviation here
    unsigned context = 0;  // kContext* bits
  };
  static constexpr unsigned kContextKnownWithPeriod = 2;  // good
  static constexpr unsigned kContextKnownNoPeriod = 4;    // bad
  static constexpr unsigned kContextBeforeWord = 8;       // bad
  static constexpr unsigned kContextBeforeCapital = 16;
  static constexpr unsigned kContextParagraphEnd = 32;
  static constexpr unsigned kContextPeriodCapital = 64;
  static constexpr unsigned kContextPeriodLower = 128;    // good
  bool short_word_candidate(int i) const;
  int lexical_candidate(int i) const;
  Candidate find_abbreviation(int i) const;
  bool attached_period(int last) const;
  // Marks n tokens from i as an abbreviation (yes) or a rejected candidate;
  // returns the position of the last one.
  int mark_abbreviation(int i, int n, bool yes);

  // The window string of the mark at i, with representative texts or (for
  // cross-checks) the tokens' own texts.
  std::string window_string(int i, bool own_texts = false) const;
  // The length of the capitalised sequence from i.
  int capitalised_sequence_length(int i) const;
  // Whether the word at i stands where capitalisation is expected.
  bool ambiguous_position(int i) const;

  // The steps of the passes, in the order the passes run them.
  void capitals_context(int first, int end);
  void abbreviations_first_pass();
  void abbreviations_second_pass(bool final_pass);
  void pattern_step();
  void capitals_context_per_stretch();
  void capitalised_words(bool final_pass);
  void sequence_statistics();
  void boundary_step();

 private:
  bool in_range(int i) const { return i >= 0 && static_cast<size_t>(i) < tokens_.size(); }
  // The text of the token at i is s (a short literal).
  bool text_is(int i, const char* s) const {
    if (!in_range(i)) return false;
    const std::string_view t = texts_[static_cast<size_t>(i)];
    return t.data() && t == s;
  }
  bool starts(splitter_category::Id c, int i) const { return lexicon_.starts(c, i); }
  bool is_punct_entry(int i) const {
    return starts(splitter_category::kSentEndPunct, i) || starts(splitter_category::kSentStartPunct, i);
  }
  void append_code(std::string& out, int i, bool own_texts) const;
  bool counts_in_window(int j) const;
  void build_window(int i, bool own_texts, std::string& window) const;
  bool near_sentence_start(int mark) const;
  bool period_within(int first, int n) const;
  // Per paragraph, from the right: whether the glued run from a position
  // holds a number before white space or the end (1) or not (-1), and the
  // length of the chain of single letters joined by glued periods.
  void prepare_walks();
  int continuation(int w, bool& abbreviated) const;
  void decide(int w, CapsDecision d, uint32_t evidence_bit);
  // One position w of the decision routine, with its continuation c.
  bool capitalised_word_step(int w, int c, bool abbreviated, bool final_pass);

  SplitterLexicon lexicon_;
  DocumentStatistics statistics_;
  WordShapes shapes_;
  BoundaryPatterns patterns_;
  std::vector<TToken*> tokens_;
  std::vector<std::string_view> texts_;  // the tokens' texts, kept at hand (no data for none)
  std::vector<int8_t> glued_number_ahead_;
  std::vector<int32_t> letter_chain_;
  TokenList* list_ = nullptr;
  uint64_t list_id_ = 0;
  uint64_t list_version_ = 0;
  std::string window_;
};
