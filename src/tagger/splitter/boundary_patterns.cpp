// BoundaryPatterns: the twenty window patterns, compiled once per process,
// and the representative texts of window strings.
#include "tagger/splitter/boundary_patterns.h"

#include <cstring>
#include <string>
#include <vector>

#include "xmldoc/std/regexp.h"

namespace {

// Pieces shared by the patterns.
#define CODE_ANY "<<[^ ]* "
#define GAP "[ ]?"
// Matches a glued run of tokens of word class e, possibly none. No blank is allowed between them,
// so patterns put GAP on both sides where white space may occur.
#define ENDERS "(<<[^ ]* e..>>)*"
#define STARTERS "(<<[^ ]* s..>>)*"

// One row of the table: the expression, and the period type a match stands for.
struct PatternDef {
  const char* text;
  PeriodType result;
};

// Row k holds pattern k + 1, and the order is part of the rules. For an abbreviation, ".", a
// number and then ")", patterns 8 and 16 both fit; 8 comes first and ends the search with None, so
// 16 cannot report an abbreviation period. Moving a row also changes the numbers that callers
// compare with.
const PatternDef kPatterns[BoundaryPatterns::kPatternCount + 1] = {
    {CODE_ANY ".T.>>" CODE_ANY "e..>>" GAP "<@[.?!]@>", PeriodType::FullStop},                      // 1
    {CODE_ANY ".T.>>" ENDERS GAP "<@[.?!]@>" "[ ]", PeriodType::FullStop},                           // 2
    {CODE_ANY ".[Ta].>>" ENDERS GAP "<@[.?!]@>" "<<_ ___>>", PeriodType::FullStop},                  // 3
    {CODE_ANY ".[Ta].>>" ENDERS GAP "<@[?!]@>" "<<[?!] ...>>", PeriodType::FullStop},                // 4
    {CODE_ANY ".[Ta].>>" GAP "<@[.?!]@>" "<<_ ___>>", PeriodType::FullStop},                         // 5
    {CODE_ANY "N..>>" GAP "<@[.]@>" "[ ]" CODE_ANY "W..>>", PeriodType::FullStop},                   // 6
    {CODE_ANY "N..>>" "<@[.]@>" CODE_ANY "N..>>", PeriodType::Punctuation},                          // 7
    {CODE_ANY ".A.>>" GAP "<@[.]@>" "[ ]" CODE_ANY "N..>>" GAP "<<[.)] ...>>", PeriodType::None},    // 8
    {CODE_ANY ".[Ta].>>" GAP "<@[.]@>" GAP ENDERS GAP STARTERS GAP CODE_ANY "W.[cS]>>",
     PeriodType::FullStop},                                                                           // 9
    {CODE_ANY ".A.>>" GAP "<@[.]@>" "<<_ ___>>", PeriodType::AbbrevAndEnd},                          // 10
    {CODE_ANY ".A.>>" GAP "<@[.]@>" GAP ENDERS GAP STARTERS GAP "<<(([A-z][A-z]+)|([^I])) W.[cS]>>",
     PeriodType::AbbrevAndEnd},                                                                       // 11
    {CODE_ANY "WA.>>" GAP "<@[.]@>" GAP ENDERS GAP STARTERS GAP "<<I ...>>" "[ ]" CODE_ANY "w..>>",
     PeriodType::AbbrevAndEnd},                                                                       // 12
    {CODE_ANY ".[Aa].>>" GAP "<@[.]@>" GAP ENDERS GAP CODE_ANY "E..>>", PeriodType::AbbrevPeriod},   // 13
    {CODE_ANY ".[Aa].>>" GAP "<@[.]@>" GAP ENDERS GAP STARTERS GAP CODE_ANY "w..>>",
     PeriodType::AbbrevPeriod},                                                                       // 14
    {CODE_ANY ".[Aa].>>" GAP "<@[.]@>" GAP ENDERS GAP "<<, ...>>", PeriodType::AbbrevPeriod},        // 15
    {CODE_ANY ".A.>>" GAP "<@[.]@>" "[ ]" CODE_ANY "N..>>", PeriodType::AbbrevPeriod},               // 16
    {"<<[^,]* ...>>" "[ ]" CODE_ANY "WA.>>" GAP "<@[.]@>" "[ ]" CODE_ANY "WA.>>",
     PeriodType::AbbrevPeriod},                                                                       // 17
    {"<<_ ___>>" CODE_ANY "WA.>>" GAP "<@[.]@>" "[ ]" CODE_ANY "WA.>>", PeriodType::AbbrevPeriod},   // 18
    {CODE_ANY ".A.>>" GAP "<@[.]@>" GAP CODE_ANY "[npm]..>>", PeriodType::AbbrevPeriod},              // 19
    {CODE_ANY ".A.>>" GAP "<@[.]@>" GAP CODE_ANY "W..>>", PeriodType::AbbrevPeriod},                 // 20
    // Compiled with the others but never tried.
    {CODE_ANY "WA.>>" GAP "<@[.]@>" "[ ]" CODE_ANY "..P>>", PeriodType::None},
};

#undef CODE_ANY
#undef GAP
#undef ENDERS
#undef STARTERS

// The compiled patterns live as long as their thread: matching writes the
// match positions into them, so splitters on several threads need copies
// of their own.
struct CompiledPatterns {
  // A null result is stored too, so that index k stays in step with row k of kPatterns.
  CompiledPatterns() {
    for (const PatternDef& p : kPatterns) list.push_back(kxregcomp(p.text));
  }
  ~CompiledPatterns() {
    for (regexp* r : list)
      if (r) kxregfree(r);
  }
  std::vector<regexp*> list;
};

// Each thread compiles its own list on its first call here. The reference and the pointers in it
// end with that thread, so they must not be handed to another one. The const covers the list only,
// not the expressions that matching writes into.
const std::vector<regexp*>& compiled_patterns() {
  thread_local const CompiledPatterns compiled;
  return compiled.list;
}

// The range follows the class [A-z] of pattern 11, so it also takes the six ASCII characters
// between 'Z' and 'a', such as '_' and '['.
bool a_to_z(unsigned char c) { return c >= 'A' && c <= 'z'; }

}  // namespace

// Pattern numbers start at 1. Both 0 (no match) and 8 give None, so a caller that must tell them
// apart has to look at the number.
PeriodType BoundaryPatterns::result_of(int pattern) {
  if (pattern < 1 || pattern > kPatternCount) return PeriodType::None;
  return kPatterns[pattern - 1].result;
}

// The limit is one higher than in result_of, so 21 gives the text of the extra last row.
const char* BoundaryPatterns::pattern_text(int pattern) {
  if (pattern < 1 || pattern > kPatternCount + 1) return nullptr;
  return kPatterns[pattern - 1].text;
}

// Compiles for the constructing thread up front; another thread that uses the object pays for it
// at its first match.
BoundaryPatterns::BoundaryPatterns() { compiled_patterns(); }

int BoundaryPatterns::first_match_uncached(const char* window) {
  const std::vector<regexp*>& compiled = compiled_patterns();
  // The bound leaves out the extra last row. An expression that is null counts as not matching,
  // and the search goes on with the next.
  for (int k = 0; k < kPatternCount; ++k)
    if (compiled[static_cast<size_t>(k)] && kxregexec(compiled[static_cast<size_t>(k)], window) == 1) return k + 1;
  return 0;
}

// A result of 0 is kept as well, so windows that match nothing are not searched again. Results run
// from 0 to 20 and fit the int8_t.
int BoundaryPatterns::first_match(const std::string& window) {
  if (window.size() > kMaxKeptLength) return first_match_uncached(window.c_str());
  auto found = kept_.find(window);
  if (found != kept_.end()) return found->second;
  // Emptied only when a new window has to be stored, so the map never grows beyond kMaxKept
  // entries.
  if (kept_.size() >= kMaxKept) kept_.clear();
  const int result = first_match_uncached(window.c_str());
  kept_.emplace(window, static_cast<int8_t>(result));
  return result;
}

// The views refer to string literals and so stay valid after the token's text is gone.
std::string_view BoundaryPatterns::representative(const char* text, std::size_t length) {
  if (!text || length == 0) return "";
  if (length == 1) {
    switch (text[0]) {
      // These two can share a text because pattern 8, the one that names them, accepts either;
      // pattern 4 does the same for "?" and "!".
      case '.':
      case ')': return ".";
      case '?':
      case '!': return "?";
      case ',': return ",";
      case 'I': return "I";
      case ' ': return " ";
      default: return "x";
    }
  }
  // One pass collects the properties: "Smith" gives "AA", "1,000" gives ",,", "B52" gives "0-" and
  // "New York" gives "a b".
  bool blank = false, comma = false, letters = true;
  for (std::size_t i = 0; i < length; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    blank |= c == ' ';
    comma |= c == ',';
    letters &= a_to_z(c);
  }
  // Blank is tested first because a text may hold a comma too, and both must then show. The
  // doubled comma below keeps a longer text from looking like the single "," that pattern 15 asks
  // for.
  if (blank) return comma ? "a, b" : "a b";
  if (comma) return ",,";
  return letters ? "AA" : "0-";
}
