// Splitter decisions over whole documents: both passes as the program runs
// them, then the boundary marking. Each case gives the paragraphs (blanks:
// white space in front; '|': glued), lexicon entries added to the standard
// ones, known words, and for chosen tokens the decision words that must be
// present ("-word": must be absent).
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tagger/splitter/splitter_test_support.h"

namespace {

using namespace splitter_test;

// One token to look at after a run. Both indices count from zero, and pieces glued with '|' count
// as tokens of their own: in "He met Dr|. Smith|." token 2 is Dr, token 3 its period and token 5
// the final period.
struct Expect {
  int paragraph;
  int token;
  // Compared as whole words with the output of describe, in whatever order. A leading '-' excludes
  // exactly that word: "-ab=A" still passes on a token with "ab=a", so the row about "in" excludes
  // both.
  const char* words;
};

// The rows are filled by position, so the field order is part of the format. A row that needs its
// own known words has to give the lexicon entries before them, even if there are none.
struct Case {
  const char* name;
  // The paragraphs of a row form one document, so evidence in one can settle a word in another:
  // "an apple" in the second paragraph makes the initial "Apple" of the first an ordinary word.
  std::vector<std::string> paragraphs;
  std::vector<Expect> expect;
  std::vector<std::string> lexicon = {};
  // Shared by the rows that give no set of their own. Words such as Zorba, Running and Gen are
  // absent because their rows need unknown words; adding one here can change decisions in several
  // rows at once.
  std::set<std::string> known = {"He", "he", "met", "the", "a", "is", "was", "went", "home", "said", "no", "We", "old", "very", "much", "liked", "pie", "good", "fell", "rose", "late",
                                 "we", "saw", "They", "they", "an", "and", "It", "it", "ate", "came", "today"};
};

// Runs a row as one document and compares the chosen tokens with their expected words. Tokens
// without an Expect entry are not compared, but they do appear in the dump printed on failure.
void check(const Case& c) {
  std::vector<std::string> lines = standard_lexicon();
  lines.insert(lines.end(), c.lexicon.begin(), c.lexicon.end());
  // Built anew for each row, since the lexicon differs between rows and no statistics may carry
  // over from the row before.
  SentenceSplitter splitter(make_lexicon(lines));
  auto lists = run_document(splitter, c.paragraphs, c.known);
  std::string all;
  for (auto& l : lists) all += describe(*l) + "--\n";
  for (const Expect& e : c.expect) {
    // A fatal failure leaves this function, not the test, so the remaining rows still run. The
    // cast also turns a negative paragraph number into a huge one, which fails here.
    ASSERT_LT(static_cast<size_t>(e.paragraph), lists.size());
    auto it = lists[static_cast<size_t>(e.paragraph)]->begin();
    for (int k = 0; k < e.token; ++k) ++it;
    ASSERT_NE(it, lists[static_cast<size_t>(e.paragraph)]->end()) << c.name;
    std::istringstream have_in(describe(*it));
    // As a set, the order of the description does not matter and a repeated word counts once, so
    // the counts below are 0 or 1.
    std::set<std::string> have;
    for (std::string w; have_in >> w;) have.insert(w);
    std::istringstream want(e.words);
    for (std::string w; want >> w;) {
      if (w[0] == '-') {
        EXPECT_EQ(have.count(w.substr(1)), 0u) << c.name << ": token " << e.token << " " << it->text() << " has "
                                              << w.substr(1) << "\n" << all;
      } else {
        EXPECT_EQ(have.count(w), 1u) << c.name << ": token " << e.token << " " << it->text() << " lacks " << w
                                     << "\n" << all;
      }
    }
  }
}

// The ab= words belong to the abbreviation and the pt= words to its period: pt=A is a period of
// the abbreviation alone, pt=. a full stop, and pt=* both at once, as after "the Dr" at the end of
// a paragraph. In the row of ties, Gen is seen once before a period and a lower-case word and once
// without a period, so neither side wins and the last Gen stays at ab=a.
TEST(SplitterDecisions, Abbreviations) {
  const std::vector<Case> cases = {
      {"lexicon abbreviation before a name",
       {"He met Dr|. Smith|."},
       {{0, 2, "ab=A"}, {0, 3, "pt=A -E"}, {0, 4, "amb cap=W ev=AC -S"}, {0, 5, "pt=. E"}}},
      {"lexicon abbreviation with an attached lower-case word is not marked",
       {"He met Dr|.|smith today|."},
       {{0, 2, "-ab=A"}}},
      {"abbreviation ending the paragraph ends the sentence too",
       {"He met the Dr|."},
       {{0, 3, "ab=A"}, {0, 4, "pt=* E"}}},
      {"abbreviation period before a lower-case word, a comma or a number",
       {"He met Dr|. smith today|.", "He met Dr|. , today|.", "He met Dr|. 5 today|."},
       {{0, 3, "pt=A -E"}, {1, 3, "pt=A -E"}, {2, 3, "pt=A -E"}}},
      {"in after a number is a candidate, elsewhere never",
       {"It was 5 in|. long|.", "He was in|. The home|."},
       {{0, 3, "ab=A"}, {0, 4, "pt=A"}, {1, 2, "-ab=A -ab=a"}, {1, 3, "pt=. E"}}},
      {"No before a number or a lower-case word is an abbreviation, before a name not",
       {"He saw No|. 5 today|.", "He saw No|. the home|.", "He said No|. Smith went home|."},
       {{0, 2, "ab=A"}, {0, 3, "pt=A"}, {1, 2, "ab=A"}, {2, 2, "-ab=A"}, {2, 3, "pt=. E"}, {2, 4, "S"}}},
      {"letters joined by periods are one candidate",
       {"He saw the U|.|S|.|A|. today|."},
       {{0, 3, "ab=A+"}, {0, 4, "ab=A+"}, {0, 5, "ab=A+"}, {0, 6, "ab=A+"}, {0, 7, "ab=A"}, {0, 8, "pt=A"}}},
      {"short capitalised word before a period and a lower-case word",
       {"We saw Gen|. smith today|."},
       {{0, 2, "ab=A"}, {0, 3, "pt=A -E"}}},
      {"a candidate seen before a lower-case word is an abbreviation before names too",
       {"The old Gen|. smith came|.", "They saw Gen|. Jones today|."},
       {{1, 2, "ab=A"}, {1, 3, "-pt=. -E"}}},
      {"ties in the statistics leave the candidate to the period rules",
       {"The old Gen|. smith came|.", "The old Gen , smith came|.", "They saw Gen|. The home was good|."},
       {{1, 2, "-ab=A"}, {2, 2, "ab=a"}, {2, 3, "pt=. E"}, {2, 4, "S"}}},
  };
  for (const Case& c : cases) check(c);
}

// S and E mark the first and last token of a sentence, and closing marks move E away from the
// period: in the quoted row the period at token 5 has no E, the quote at token 6 has it. With one
// sentence in parentheses, S goes to token 4, just inside; with two, the S at token 7 stops the
// walk, and token 3 gets none.
TEST(SplitterDecisions, PeriodsAndBoundaries) {
  const std::vector<Case> cases = {
      {"a period between glued numbers is plain punctuation",
       {"It was 3|.|5 today|."},
       {{0, 3, "pt=P -E"}, {0, 6, "pt=. E"}}},
      {"a question mark followed by another is a full stop",
       {"It was ?|? We went home|."},
       {{0, 2, "pt=."}}},
      {"a paragraph without any full stop still starts and ends",
       {"we went home"},
       {{0, 0, "S"}, {0, 2, "E"}}},
      {"a sentence ending before a closing quote ends at the quote; the quoted sentence starts inside",
       {"He said `` Go home|. '' Then we went home|."},
       {{0, 5, "pt=. -E"}, {0, 6, "E"}, {0, 3, "S"}, {0, 7, "S"}, {0, 0, "S"}}},
      {"a sentence start inside the brackets stops the walk back to the opening mark",
       {"He left ( We went home|. It was late|. ) We came|."},
       {{0, 3, "-S"}, {0, 7, "S"}, {0, 11, "E"}, {0, 12, "S"}}},
      {"sentences inside parentheses",
       {"He went home ( It was late|. ) We saw it|."},
       {{0, 7, "pt=."}, {0, 8, "E"}, {0, 4, "S"}, {0, 9, "S"}}},
  };
  for (const Case& c : cases) check(c);
}

// cap=W is a proper name and cap=w an ordinary word, while ev= names the evidence used. The same
// evidence can lead either way: ev=SW gives cap=w for Apple and cap=W for Smith, depending on the
// form seen elsewhere. A token with amb but neither cap word, such as Running, was examined and
// left open.
TEST(SplitterDecisions, CapitalisedWords) {
  const std::vector<Case> cases = {
      {"a paragraph in capitals: every token has the capitals context",
       {"THE MEETING IS OVER|."},
       {{0, 0, "c15 c14"}, {0, 1, "c15 c14 amb"}, {0, 3, "c15 c14"}, {0, 4, "c15 c14"}}},
      {"a quoted title of capitalised words",
       {"He liked `` Gone With Wind '' very much|."},
       {{0, 2, "c14 title"}, {0, 3, "c14 title -amb"}, {0, 5, "c14 title"}, {0, 6, "c14 title"},
        {0, 1, "-c14 -title"}, {0, 7, "-title"}}},
      {"a sentence-initial word seen in lower case elsewhere is an ordinary word",
       {"Apple pie was good|.", "He ate an apple today|."},
       {{0, 0, "amb cap=w ev=SW"}}},
      {"a sentence-initial word seen capitalised mid-sentence is a proper name",
       {"Smith came today|.", "We met Smith today|."},
       {{0, 0, "amb cap=W ev=SW"}, {1, 2, "-amb"}}},
      {"a sequence seen elsewhere decides by its length; its parts count too",
       {"Bank of America fell|.", "Yesterday Bank of America rose|.", "John came today|.",
        "We met John Smith today|."},
       {{0, 0, "amb cap=W ev=SS"}, {2, 0, "amb cap=W ev=SW"}}},
      {"sure sentence starters and proper-name sentence starters",
       {"The home was good|.", "Jesus came home|.", "In addition he came|."},
       {{0, 0, "amb cap=w ev=SL"}, {1, 0, "amb cap=W ev=SL"}, {2, 0, "amb cap=w ev=SL"}}},
      {"capitals with digits or symbols are proper names",
       {"B52 came home|.", "We saw AT&T today|."},
       {{0, 0, "ev=AC -amb"}, {1, 2, "ev=AC -amb"}}},
      {"unknown words are proper names by default, -ing and hyphenated words not",
       {"Zorba came home|.", "Running came home|.", "Well-known came home|.", "He came home|."},
       {{0, 0, "amb cap=W ev=LL"}, {1, 0, "amb -cap=W -cap=w"}, {2, 0, "amb -cap=W"}, {3, 0, "amb -cap=W -cap=w"}}},
      {"a word joined by and to a non-initial capitalised word",
       {"Smith and Jones came home|."},
       {{0, 0, "amb cap=W ev=PC"}}},
      {"after an opening parenthesis, closed by the next token",
       {"He came ( Smith ) home|."},
       {{0, 3, "amb cap=W ev=QB"}}},
      {"a quoted capitalised word is a title and is not decided",
       {"He said the `` Smith '' was home|."},
       {{0, 4, "c14 title -amb -cap=W"}}},
      {"a closed quoted word after a word is a proper name",
       {"He saw the * Smith * was home|."},
       {{0, 4, "amb cap=W ev=QB q10"}},
       {"*\tsent_start_punct"}},
      {"a quoted word after a comma is quoted speech",
       {"He said , `` Go home '' ."},
       {{0, 4, "amb q12 -ev=QB -title"}}},
  };
  for (const Case& c : cases) check(c);
}

}  // namespace
