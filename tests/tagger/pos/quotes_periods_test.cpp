// Opening and closing quotes and brackets, and the periods of abbreviations
// after tagging.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "pos_test_support.h"
#include "tagger/pos/abbreviation_periods.h"
#include "tagger/pos/quote_kind.h"

namespace {

using pos_test::at;
using pos_test::fill;

// Checks two decisions that depend on neighbouring tokens: whether a quote or bracket opens or
// closes, and whether the period after an abbreviation also ends the sentence. The first is asked
// of one token through an iterator and returns a number; the second walks a tagged list and
// rewrites the period tags in place. Both are driven by tables of short word lists.
TEST(QuoteKind, RulesInOrder) {
  struct Case {
    std::vector<std::string> words;
    int position;
    // 1 for opening, -1 for closing, 0 when the rules leave it undecided.
    int kind;
    const char* why;
  };
  // Rule order shows in near-identical rows: a plain double quote after "." and before "He" gives
  // 1, while the same quote after "!" gives -1, and '' after "." gives -1 as well.
  const Case cases[] = {
      {{"\"", "the", "end"}, 0, 1, "a double quote before a lower-case word opens"},
      {{"x", "``", "the"}, 1, 1, "so does a double grave accent"},
      {{"x", "\"", "", "y"}, 1, 1, "a text that does not begin with a capital"},
      {{"x", "``", "Word", "''"}, 1, 1, "`` two tokens before ''"},
      {{"x", "\"", "Word", "\""}, 1, 1, "\" two tokens before \""},
      {{"x", "`", "Word", "'"}, 1, 1, "` two tokens before '"},
      {{"``", "Word", "''"}, 2, -1, "'' two tokens after ``"},
      {{"`", "Word", "'"}, 2, -1, "' two tokens after `"},
      {{"\"", "Word"}, 0, 1, "at the start"},
      {{"end", ".", "\"", "He"}, 2, 1, "\" after \".\" opens: the start rule comes first"},
      {{"end", ".", "''", "He"}, 2, -1, "'' after \".\" before a capital closes"},
      {{"end", "!", "\"", "He"}, 2, -1, "\" after \"!\" before a capital closes"},
      {{"end", "?", ")"}, 2, -1, ") after \"?\" at the end closes"},
      {{"end", ".", "}", "Next"}, 2, -1, "} after \".\" before a capital"},
      {{"said", "\"", "He"}, 1, 0, "after a word, before a capital: undecided"},
      {{"end", ".", "''", "he"}, 2, 0, "'' before a lower-case word: undecided"},
      {{"(", "the"}, 0, 0, "an opening bracket is never fixed"},
      {{"a", ")", "b"}, 1, 0, "a closing bracket inside a sentence"},
  };
  for (const Case& c : cases) {
    TokenList list;
    fill(list, c.words);
    EXPECT_EQ(quote_kind(at(list, c.position), list.end()), c.kind) << c.why;
  }

  // A word of uninformative capitalisation after a quote counts as lower case.
  TokenList list;
  // Before a plain capitalised word this quote would stay undecided, as in the "said" row above.
  // The capitals-context bit on "HE" turns that 0 into 1.
  fill(list, {"x", "\"", "HE", "SAID"});
  at(list, 2)->set_bits(token_flags::kCapitalsContext);
  EXPECT_EQ(quote_kind(at(list, 1), list.end()), 1);
}

// "A" marks a period inside the sentence and "*" one that also ends it. Both are provisional on
// input and can be changed into each other by what follows.
TEST(AbbreviationPeriods, SettledByTheNextWord) {
  struct Case {
    std::vector<std::string> words;
    std::vector<const char*> tags;
    const char* period_after;
    const char* why;
  };
  // The next word's spelling and tag count together: "Smith" as NNP turns "*" into "A", "The" as
  // DT turns "A" into "*", and lower-case "and" leaves "A" as it is.
  const Case cases[] = {
      {{"Dr", ".", "Smith"}, {"NNP", "A", "NNP"}, "A", "a capital tag after it: inside the sentence"},
      {{"etc", ".", "The"}, {"FW", "A", "DT"}, "*", "a capitalised word without a capital tag: sentence end"},
      {{"etc", "."}, {"FW", "A"}, "*", "nothing after it"},
      {{"etc", ".", "and"}, {"FW", "A", "CC"}, "A", "a lower-case word"},
      {{"Dr", ".", "Smith"}, {"NNP", "*", "NNP"}, "A", "* before a capitalised word with a capital tag"},
      {{"etc", ".", "The"}, {"FW", "*", "DT"}, "*", "* before a capitalised word with another tag"},
      {{"etc", "."}, {"FW", "*"}, "*", "* at the end"},
      {{"end", ".", "The"}, {"NN", ".", "DT"}, ".", "other tags are left alone"},
  };
  // The capital tags decide between the two outcomes, so the list has to be set before any period
  // is resolved.
  pos_test::set_tag_lists({"."}, {"NNP", "NNPS"});
  for (const Case& c : cases) {
    TokenList list;
    fill(list, c.words);
    // Tags go on after the list is filled, one per word, since the next word's tag must be there
    // when the period is examined.
    for (size_t i = 0; i < c.tags.size(); ++i) at(list, static_cast<int>(i))->set_tag(c.tags[i]);
    resolve_abbreviation_periods(list.begin(), list.end());
    // The period is the second token in each row; the tags of its neighbours are not compared.
    EXPECT_STREQ(at(list, 1)->tag(), c.period_after) << c.why;
  }
}

}  // namespace
