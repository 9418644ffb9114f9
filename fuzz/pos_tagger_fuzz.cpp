// Fuzzes the part-of-speech tagger with arbitrary token lists over a small
// fixed set of models.  The input is cut at the byte 0x01 into tokens; the
// first byte of each chooses decision bits (ambiguous capital, capitalisation
// decision, abbreviation state, capitals context, a preassigned tag) and the
// rest is the text.  Every token must come back tagged, the list unchanged
// in length, and tagging the same list again must give the same tags (the
// search's weight memos must not change any answer).
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tagger/lexicon/lexsys.h"
#include "tagger/models/direct_model.h"
#include "tagger/pos/abbreviation_periods.h"
#include "tagger/pos/interpolated_pos.h"
#include "tagger/pos/tagger_settings.h"

namespace {

// The order matters: every weight string in Tagger() has twelve numbers, one per tag in this
// order. "1 1 1 1 1 1 1 1 5 4 2 3" thus gives DT 5, NN 4, NNP 2 and VB 3. A new tag needs a
// further number in each string.
const char* const kTags[] = {".", "A", "*", "``", "''", "(", ")", "+", "DT", "NN", "NNP", "VB"};
constexpr int kTagCount = sizeof kTags / sizeof kTags[0];
constexpr size_t kMaxTokens = 400;

// Returns the path so that a call can stand directly as a loader's file argument.
std::string write(const std::filesystem::path& dir, const char* name, const std::string& text) {
  const std::string path = (dir / name).string();
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
  return path;
}

// Builds the text form of a model, with nodes numbered from 0 in the order given. Nothing is
// escaped, so features and weights must not contain a double quote.
std::string me_model(const std::vector<std::pair<std::string, std::string>>& nodes) {
  std::string out = "KEYS= \"";
  for (const char* t : kTags) out += std::string(" ") + t + " ";
  out += "\"\nZ= \"";
  for (int k = 0; k < kTagCount; ++k) out += " 1 ";
  out += "\"\n";
  int n = 0;
  for (const auto& [features, weights] : nodes) {
    out += "Node " + std::to_string(n++) + " F= \"" + features + "\" L= \"" + weights + "\"\n";
  }
  return out;
}

// Holds the models and lexicon that all inputs share. The tagger is built from a reference to lex,
// so lex has to be created first and outlive pos.
struct Tagger {
  std::filesystem::path dir;
  std::unique_ptr<LexSystem> lex;
  std::vector<GuessStrategy> strategies;
  std::unique_ptr<QXPos> pos;

  Tagger() {
    // The process id keeps fuzzing processes that run side by side from overwriting each other's
    // model files.
    dir = std::filesystem::temp_directory_path() / ("qx_fuzz_pos_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string t = write(dir, "t.txt", me_model({{"1:TAG=NULL", "1 1 1 1 1 1 1 1 5 4 2 3"},
                                                         {"1:TAG=DT", "1 1 1 1 1 1 1 1 1 9 3 1"},
                                                         {"1:TAG=NN", "4 1 1 1 1 1 1 1 1 2 1 6"},
                                                         {"1:TAG=A", "1 1 1 1 1 1 1 1 2 5 2 1"},
                                                         {"1:TAG=NN 2:TAG=DT", "3 1 1 1 1 1 1 1 1 1 1 5"}}));
    const std::string o = write(dir, "o.txt", me_model({{"X=the", "1 1 1 1 1 1 1 1 9 1 1 1"},
                                                         {"X=dog", "1 1 1 1 1 1 1 1 1 9 2 3"},
                                                         {"X=.", "9 3 3 1 1 1 1 1 1 1 1 1"},
                                                         {"T=W", "1 1 1 1 1 1 1 1 1 1 5 1"}}));
    // The job's feature list names every feature that the three events below use.
    std::string job = "keys= \"";
    for (const char* tag : kTags) job += std::string(tag) + " ";
    job += "\"\nfeatures= \"1:TAG=DT 1:TAG=NN [b] X=the X=dog\"\n";
    TrainingDirectModel direct(write(dir, "d.job", job).c_str());
    IVector events[3];
    for (const char* f : {"1:TAG=DT", "X=dog"}) events[0].add(f);
    for (const char* f : {"1:TAG=NN", "[b]"}) events[1].add(f);
    for (const char* f : {"X=the", "[b]"}) events[2].add(f);
    direct.add_event(events[0], "NN");
    direct.add_event(events[1], "VB");
    direct.add_event(events[2], "DT");
    direct.prune_and_normalise(0, false);
    const std::string d = (dir / "d.dm").string();
    direct.save(d.c_str());

    LexSystemConfig config;
    // The entries cover one tag (the), two (dog) and three (the full stop), and zorp has a tag,
    // QQ, that is not among the models' keys.
    config.lexicons = {{"MAIN", write(dir, "main.lex", "the 1\ndog 2\n. 3\n")},
                       {"TAG", write(dir, "tag.lex", "the DT\ndog NN\ndog VB\n. .\n. A\n. *\n( (\nzorp QQ\n")}};
    std::ostringstream quiet;
    lex = std::make_unique<LexSystem>(config, true, quiet);
    strategies = read_strategies(std::vector<StrategyDecl>{{"Default", "2", "none"}}, *lex, quiet);
    tagger_settings::select_strategies(strategies, quiet);
    tagger_settings::set_terminal_tags(std::vector<std::string>{".", "*"});
    tagger_settings::set_capital_tags(std::vector<std::string>{"NNP"});
    std::fflush(stderr);
    pos = std::make_unique<InterpolatedTrigramPosEnhansedForNNP>(t.c_str(), o.c_str(), *lex, d.c_str(), d.c_str(),
                                                                 d.c_str(), d.c_str());
  }
  ~Tagger() {
    pos.reset();
    // The error code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }
};

// Depends on c alone, so the second pass can repeat it exactly. Bit 4 is read only with bit 2 or
// 64, and bit 32 only with 16. For example, 0x86 sets ProperName and, as 134 % 12 is 2, the tag
// "*"; 0 leaves the token as it was made.
void decide(TToken& t, uint8_t c) {
  if (c & 1) t.set_ambiguous_capital();
  if (c & 2) t.set_caps_decision((c & 4) ? CapsDecision::ProperName : CapsDecision::OrdinaryWord);
  if (c & 8) t.set_bits(token_flags::kCapitalsContext);
  if (c & 16) t.set_abbrev_state((c & 32) ? AbbrevState::Inner : AbbrevState::End);
  if (c & 64) t.set_evidence(c & 4 ? evidence::kAC : evidence::kSS);
  if (c & 128) t.set_tag(kTags[c % kTagCount]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Built on the first input and kept for the rest, so weights remembered from earlier inputs are
  // also in play.
  static Tagger tagger;
  TokenList list;
  std::vector<uint8_t> decisions;
  size_t at = 0;
  while (at < size && list.size() < kMaxTokens) {
    size_t end = at;
    while (end < size && data[end] != 0x01) ++end;
    // An empty piece still makes a token, with empty text and no decisions. The bytes 02 d o g 01
    // 01 00 t h e give "dog" with decision 2, then "", then "the" with decision 0.
    const uint8_t c = end > at ? data[at] : 0;
    const std::string text(reinterpret_cast<const char*>(data) + (end > at ? at + 1 : at),
                           end > at ? end - at - 1 : 0);
    // Text is handed over as a C string, which a NUL would cut short. Skipped pieces add no
    // decision either, so decisions[i] always belongs to the i-th token.
    if (text.find('\0') == std::string::npos) {
      TToken& t = *list.emplace_back(text.c_str(), " ", true);
      decide(t, c);
      decisions.push_back(c);
    }
    at = end + 1;
  }
  const size_t count = list.size();
  tagger.pos->tag(list);
  if (list.size() != count) std::abort();
  std::vector<std::string> first;
  for (const TToken& t : list) {
    if (!t.tag()) std::abort();  // every position ends with some state
    // Copied as text, so the later comparison does not depend on tag pointers.
    first.emplace_back(t.tag());
  }

  // Again from the same decisions: the same tags.
  TokenList again;
  size_t i = 0;
  for (const TToken& t : list) {
    TToken& copy = *again.emplace_back(t.text(), " ", true);
    // The decisions are replayed from the saved bytes because the tokens in list now carry the
    // tagger's own results.
    decide(copy, decisions[i++]);
  }
  tagger.pos->tag(again);
  i = 0;
  for (const TToken& t : again) {
    if (!t.tag() || first[i++] != t.tag()) std::abort();
  }
  // Runs after the comparison, so nothing it changes can affect that check. Its result is not
  // examined; it only has to finish without crashing.
  resolve_abbreviation_periods(again.begin(), again.end());
  return 0;
}
