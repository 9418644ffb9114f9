// Benchmark of the sentence splitter over 1,000,000 tokens of English
// paragraphs (the en_ewt treebank of the shared corpus, read from its CoNLL-U
// files: "# newdoc" starts a document, "# newpar" a paragraph, SpaceAfter=No
// glues the next token; documents are repeated until the count is reached),
// with a splitter lexicon of the usual categories and the known-word bit set
// for the 5,000 most frequent lower-case forms.
//   BM_SplitterBothPasses  per document: the statistics pass over every
//                          paragraph, then the decision pass, then the
//                          boundary marking twice, the token lists rebuilt
//                          for each pass as the program does (the list
//                          building is timed too).
//   BM_SplitterOnly        the same steps over lists built beforehand, one
//                          document at a time outside the timing: the
//                          splitter's own work.
// Reported: tokens per second (items_per_second). Skipped when the shared
// corpus is absent.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "tagger/splitter/lexicon_lines.h"
#include "tagger/splitter/sentence_splitter.h"

namespace {

// A lower bound rather than an exact size: Corpus appends whole documents until the sum reaches
// it, so the total can end above it. The reported rates use the real sum in Corpus::tokens.
constexpr size_t kTokens = 1000000;

// One token in the spelling of the file. The flag known stays false while reading, because it
// depends on counts over the whole corpus, which exist only after both files are read.
struct Word {
  std::string text;
  bool space_before;
  bool known;
};
using Paragraph = std::vector<Word>;
using Document = std::vector<Paragraph>;

// Produces one line per entry in the form entry, tab, category, for example Mr, a tab,
// abbreviation. An entry may stand under several categories: No is both an abbreviation and a sure
// sentence starter, and the double quote is both start and end punctuation.
std::vector<std::string> lexicon_lines() {
  std::vector<std::string> lines;
  auto add = [&lines](const char* category, std::initializer_list<const char*> entries) {
    for (const char* e : entries) lines.push_back(std::string(e) + "\t" + category);
  };
  add("abbreviation", {"Mr", "Mrs", "Ms", "Dr", "Prof", "Inc", "Ltd", "Co", "Corp", "etc", "vs", "St", "Jr", "Sr",
                       "Jan", "Feb", "Mar", "Apr", "Aug", "Sept", "Oct", "Nov", "Dec", "No", "Gen", "Gov",
                       "Sen", "Rep", "Mt", "U.S", "e . g", "i . e", "a . m", "p . m", "U . S", "U . K"});
  add("sentence_enders", {".", "!", "?"});
  add("sent_end_punct", {")", "]", "}", "''", "\"", "'"});
  add("sent_start_punct", {"(", "[", "{", "``", "\"", "`"});
  add("sure-sentence-starters",
      {"The", "A", "An", "In", "It", "This", "That", "These", "Those", "He", "She", "They", "We", "I", "You", "But",
       "And", "Or", "So", "If", "When", "What", "How", "Why", "There", "However", "Also", "My", "Our", "Your",
       "His", "Her", "Their", "As", "At", "On", "For", "After", "Before", "Thanks", "Please", "Yes", "No"});
  add("capseqconnectors", {"of", "de", "the", "and", "for", "van", "von", "la"});
  add("capseqinternals", {"&", "-"});
  add("quoted-speech-words", {"said", "says", "asked", "told", "wrote"});
  add("proper-name-sentence-starters", {"God", "Jesus", "Bush", "Iraq", "Enron"});
  return lines;
}

std::unique_ptr<TTrie<const char*>> make_lexicon() { return splitter_lexicon_from_lines(lexicon_lines()); }

// Empty fields between two tabs are kept, but a line that ends in a tab gives no empty last field.
std::vector<std::string> split_tabs(const std::string& line) {
  std::vector<std::string> fields;
  std::istringstream in(line);
  for (std::string f; std::getline(in, f, '\t');) fields.push_back(f);
  return fields;
}

// Appends to docs, so a second file adds to what the first one left. A comment line can open a
// document or paragraph; a token line adds a word to the last paragraph opened.
void read_conllu(const std::filesystem::path& file, std::vector<Document>& docs) {
  std::ifstream in(file);
  bool glue = false;
  int skip_until = 0;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("# newdoc", 0) == 0 || docs.empty()) docs.emplace_back();
    // The second test guarantees that docs.back().back() exists below. It also means that a newdoc
    // line opens a paragraph at once, and a newpar line after it opens another, leaving an empty
    // one that Corpus removes later.
    if (line.rfind("# newpar", 0) == 0 || docs.back().empty()) docs.back().emplace_back();
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> f = split_tabs(line);
    // Guards the accesses to f[0] and f[9] below.
    if (f.size() < 10) continue;
    const std::string& id = f[0];
    if (id.find('.') != std::string::npos) continue;  // empty nodes
    const size_t dash = id.find('-');
    // stoi stops at the first non-digit, so a range id such as 3-4 gives 3 here.
    const int number = std::stoi(id);
    if (dash == std::string::npos && number <= skip_until) continue;  // parts of a multiword token
    if (dash != std::string::npos) skip_until = std::stoi(id.substr(dash + 1));
    docs.back().back().push_back(Word{f[1], !glue, false});
    // Describes the gap after this word, so it is kept for the next word pushed, whose
    // space_before becomes its negation.
    glue = f[9].find("SpaceAfter=No") != std::string::npos;
  }
}

struct Corpus {
  std::vector<Document> documents;  // repeated to kTokens
  size_t tokens = 0;
  bool present = false;

  // Works in three steps whose order matters: read and count the words, mark the 5,000 most
  // frequent forms, then copy documents. The copies are made last so that they carry the known
  // flags.
  Corpus() {
    const std::filesystem::path dir = std::filesystem::path(QX_SHARED_DIR) / "corpus" / "en_ewt";
    std::vector<Document> docs;
    for (const char* name : {"en_ewt-ud-train.conllu", "en_ewt-ud-dev.conllu"})
      if (std::filesystem::exists(dir / name)) read_conllu(dir / name, docs);
    std::unordered_map<std::string, int> lower_counts;
    size_t available = 0;
    for (Document& d : docs) {
      d.erase(std::remove_if(d.begin(), d.end(), [](const Paragraph& p) { return p.empty(); }), d.end());
      for (const Paragraph& p : d) {
        available += p.size();
        for (const Word& w : p) {
          std::string lower = w.text;
          // The cast to unsigned char is needed because tolower is undefined for negative values,
          // which bytes of non-ASCII letters can be where char is signed.
          for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
          ++lower_counts[lower];
        }
      }
    }
    // Leaves present false when no words were read. Without this return the loop that fills
    // documents would never end, since no pass over docs would raise tokens.
    if (available == 0) return;
    std::vector<std::pair<int, std::string>> by_count;
    for (auto& [w, n] : lower_counts) by_count.emplace_back(n, w);
    // Sorts by falling count, with ties in falling order of the word. The tie rule makes the cut
    // at 5,000 independent of the iteration order of the hash map.
    std::sort(by_count.rbegin(), by_count.rend());
    std::unordered_map<std::string, bool> known;
    for (size_t k = 0; k < by_count.size() && k < 5000; ++k) known[by_count[k].second] = true;
    for (Document& d : docs)
      for (Paragraph& p : d)
        for (Word& w : p) {
          // Must fold case exactly as the counting loop did, or the look-up in known would miss.
          std::string lower = w.text;
          for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
          w.known = known.count(lower) > 0;
        }
    while (tokens < kTokens) {
      for (const Document& d : docs) {
        // Tested before each document, so the last round over docs may stop partway, but a
        // document is never cut.
        if (tokens >= kTokens) break;
        documents.push_back(d);
        for (const Paragraph& p : d) tokens += p.size();
      }
    }
    present = true;
  }
};

// Built on the first call and shared by both benchmarks. They call it before their timing loops,
// so reading the corpus is not measured.
const Corpus& corpus() {
  static const Corpus c;
  return c;
}

// Replaces the contents of list with fresh tokens for p, so no marks from an earlier pass remain.
// The text pointers come from the static corpus, which outlives the lists.
void fill(TokenList& list, const Paragraph& p) {
  list.clear();
  for (const Word& w : p) {
    // A null pointer instead of a space stands for a word glued to the one before it.
    auto it = list.emplace_back(w.text.c_str(), w.space_before ? " " : nullptr, true);
    if (w.known) it->set_known();
  }
}

void BM_SplitterBothPasses(benchmark::State& state) {
  const Corpus& c = corpus();
  if (!c.present) {
    state.SkipWithError("shared corpus en_ewt not found under QX_SHARED_DIR");
    return;
  }
  SentenceSplitter splitter(make_lexicon());
  TokenList list;
  size_t sentences = 0;
  for (auto _ : state) {
    // The statistics of all paragraphs of a document are gathered before its first paragraph is
    // decided, so the two inner loops cannot be merged.
    for (const Document& d : c.documents) {
      for (const Paragraph& p : d) {
        fill(list, p);
        splitter.gather_statistics(list);
      }
      for (const Paragraph& p : d) {
        fill(list, p);
        splitter.decide_paragraph(list, true);
        splitter.mark_sentence_boundaries(list);
        splitter.mark_sentence_boundaries(list);
        for (const TToken& t : list) sentences += t.has(token_flags::kSentenceEnd);
      }
      // Comes after the last decision of this document and before the first statistics of the next
      // one.
      splitter.start_document();
    }
  }
  benchmark::DoNotOptimize(sentences);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * c.tokens));
  // The sum runs over all iterations, so dividing gives the marks of one pass over the corpus. The
  // lower limit of 1 avoids a division by zero.
  state.counters["sentences_per_pass"] =
      static_cast<double>(sentences) / static_cast<double>(std::max<int64_t>(state.iterations(), 1));
}
BENCHMARK(BM_SplitterBothPasses)->Unit(benchmark::kMillisecond);

void BM_SplitterOnly(benchmark::State& state) {
  const Corpus& c = corpus();
  if (!c.present) {
    state.SkipWithError("shared corpus en_ewt not found under QX_SHARED_DIR");
    return;
  }
  SentenceSplitter splitter(make_lexicon());
  // Pools of lists that grow to the largest paragraph count met so far and are reused. Each
  // paragraph has one list per pass, so that the decision pass starts from tokens the statistics
  // pass has not touched.
  std::vector<std::unique_ptr<TokenList>> first, second;
  size_t sentences = 0;
  for (auto _ : state) {
    for (const Document& d : c.documents) {
      // Timing is paused once per document, not per paragraph, which keeps the cost of pausing and
      // resuming small against the measured work.
      state.PauseTiming();
      while (first.size() < d.size()) first.push_back(std::make_unique<TokenList>());
      while (second.size() < d.size()) second.push_back(std::make_unique<TokenList>());
      // The limit is d.size(), not the pool size: after a document of five paragraphs, one of
      // three leaves two lists with old tokens that must not be used.
      for (size_t k = 0; k < d.size(); ++k) {
        fill(*first[k], d[k]);
        fill(*second[k], d[k]);
      }
      state.ResumeTiming();
      for (size_t k = 0; k < d.size(); ++k) splitter.gather_statistics(*first[k]);
      for (size_t k = 0; k < d.size(); ++k) {
        splitter.decide_paragraph(*second[k], true);
        splitter.mark_sentence_boundaries(*second[k]);
        splitter.mark_sentence_boundaries(*second[k]);
        // Counting the marks is part of the timed work here, as in the other benchmark.
        for (const TToken& t : *second[k]) sentences += t.has(token_flags::kSentenceEnd);
      }
      splitter.start_document();
    }
  }
  benchmark::DoNotOptimize(sentences);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * c.tokens));
}
BENCHMARK(BM_SplitterOnly)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
