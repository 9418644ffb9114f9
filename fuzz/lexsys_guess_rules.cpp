// Fuzzes the guesser rule-file reader with arbitrary text. The text is read
// by every kind of guesser (prefix and suffix rules over a small lexicon,
// dash rules, endings), and the guessers answer words made from the text.
// Checks: every key word of the text is found again as a whole key of the
// rules it was read into, every value word reads back the same from its
// written form, and written rules read back to the same rules.
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "tagger/lexicon/dict_amb_class.h"
#include "tagger/lexicon/guessers.h"
#include "tagger/lexicon/irs.h"

namespace {

const PlainDictAmbClass& lexicon() {
  static std::istringstream in("fly 12\ndo 5\nwell 3\nknown 4\nmake 7\n");
  static PlainDictAmbClass lex(in);
  return lex;
}

[[noreturn]] void fail(const char* what) {
  std::fputs(what, stderr);
  std::fputc('\n', stderr);
  std::abort();
}

bool has_whole_key(const std::vector<TTrieMatch<int>>& matches, size_t length) {
  for (const auto& m : matches)
    if (m.length == static_cast<int32_t>(length)) return true;
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);

  std::vector<std::string> words, keys;
  {
    std::istringstream in(text);
    std::string w;
    while (in >> w) {
      words.push_back(w);
      if (w.back() == ':') {
        IRS irs = IRS::parse(std::string_view(w).substr(0, w.size() - 1));
        IRS again = IRS::parse(irs.to_text());
        if (again.base != irs.base || again.result != irs.result || again.text != irs.text)
          fail("rule value does not read back from its text form");
      } else {
        keys.push_back(w);
      }
    }
  }

  std::istringstream s1(text), s2(text), s3(text), s4(text);
  // Small node tables: the rules of one input are few.
  constexpr int kBuckets = 257;
  AfixDict suffix(s1, &lexicon(), true, kBuckets);
  AfixDict prefix(s2, &lexicon(), false, kBuckets);
  DashDict dash(s3, &lexicon(), kBuckets);
  EndingGuesser ending(s4, kBuckets);

  for (const std::string& k : keys) {
    if (!has_whole_key(ending.rules().search_prefixes(k), k.size())) fail("stored key not found again");
    const std::string reversed(k.rbegin(), k.rend());
    if (!has_whole_key(ending.rules().search_suffixes(reversed), k.size())) fail("key not found from the end");
  }

  // Written rules read back to the same rules.
  {
    std::ostringstream written;
    suffix.write_rules(written);
    std::istringstream in(written.str());
    AfixDict again(in, &lexicon(), true, kBuckets);
    std::ostringstream rewritten;
    again.write_rules(rewritten);
    if (rewritten.str() != written.str()) fail("written rules do not read back the same");
  }

  std::vector<std::string> probes = {"flies", "undo", "well-known", "making", "-", "a--b", ""};
  for (size_t i = 0; i < words.size() && i < 16; ++i) {
    probes.push_back(words[i]);
    probes.push_back(std::string(words[i].rbegin(), words[i].rend()));
    probes.push_back("well-" + words[i]);
  }
  for (const std::string& p : probes) {
    (void)suffix.guess(p);
    (void)prefix.guess(p);
    (void)dash.guess(p);
    (void)ending.guess(p);
  }
  return 0;
}
