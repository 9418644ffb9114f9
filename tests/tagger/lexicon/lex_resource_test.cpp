// The lexical system and strategies from a resource document read by the
// document library, as the tagger reads its resource file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lexsys_test_support.h"
#include "tagger/lexicon/lexsys.h"
#include "tagger/lexicon/lexsys_items.h"
#include "xmldoc/api/sgmlfiles.h"

namespace {

// A parsed resource document; frees items, file and doctype at the end.
class ResourceDocument {
 public:
  explicit ResourceDocument(std::string text) : text_(std::move(text)) {
    VYLInit(100);
    // Switches the library to names given as strings and keeps the earlier setting, which the
    // destructor puts back so that later tests are not affected.
    previous_names_ = VYLInitNames(VYL_use_strings);
    // The parser is given the buffer of text_, so the member keeps that text alive as long as the
    // file is open. If opening fails, root_ stays null, which the test checks.
    file_ = OpenString(text_.data(), nullptr, VYL_read);
    if (file_) root_ = GetNextItem(file_);
    if (file_) doctype_ = DoctypeFromFile(file_);
  }
  // Releases in the reverse order of the constructor: the item tree, then the file, then the name
  // setting.
  ~ResourceDocument() {
    if (root_) FreeItem(root_);
    if (file_) SFrelease(file_, 1);
    VYLInitNames(previous_names_);
  }
  const VYL_Item* root() const { return root_; }
  // Gives the first match in the order of elements_below, or null if there is none.
  const VYL_Item* first(const char* name) const {
    std::vector<const VYL_Item*> found = elements_below(root_, name);
    return found.empty() ? nullptr : found[0];
  }

 private:
  std::string text_;
  VYL_Name_Behaviour previous_names_;
  VYL_File file_ = nullptr;
  VYL_Item* root_ = nullptr;
  VYL_Doctype_I* doctype_ = nullptr;
};

// Follows the whole path: text is parsed into items, LEXSYST makes the lexical system, and QXSPLIT
// makes the strategies, which look up their guessers in that system by name.
TEST(LexResource, LexSystemAndStrategiesFromAResourceDocument) {
  ScratchDir dir;
  const std::string main_lex = dir.write("main.lex", "fly 12\ndo 5\nwell 3\nknown 4\n");
  const std::string suffix = dir.write("suffix.rules", "12_34~y: sei\n");
  const std::string prefix = dir.write("prefix.rules", "5_6: un\n");
  // The classes of the two halves stand in reverse: 4-3 fits a word whose first half is 3 and
  // second half is 4.
  const std::string dash = dir.write("dash.rules", "70: 4-3\n");
  // The file paths are put in as element text. The layout also covers a guesser nested in a GROUP,
  // both kinds of quotes, and names separated by a newline and a tab.
  const std::string text =
      "<?xml version='1.0'?>\n"
      "<QXTOOLS>\n"
      " <LEXSYST>\n"
      "  <LEXICON id='MAIN'>" + main_lex + "</LEXICON>\n"
      "  <GROUP><GUESS type='SUFFIX' id='suf'>" + suffix + "</GUESS></GROUP>\n"
      "  <GUESS type='PREFIX' id='pre'>" + prefix + "</GUESS>\n"
      "  <GUESS type=\"DASH\" id=\"dash\">" + dash + "</GUESS>\n"
      "  <GUESS type='ENDING' id='x'/>\n"
      " </LEXSYST>\n"
      " <QXSPLIT>\n"
      "  <STRATEGY id='Known' def='1'>suf\n\tpre</STRATEGY>\n"
      "  <STRATEGY id='Dash'>dash missing</STRATEGY>\n"
      " </QXSPLIT>\n"
      "</QXTOOLS>\n";
  ResourceDocument doc(text);
  ASSERT_NE(doc.root(), nullptr);
  const VYL_Item* lexsyst = doc.first("LEXSYST");
  const VYL_Item* split = doc.first("QXSPLIT");
  ASSERT_NE(lexsyst, nullptr);
  ASSERT_NE(split, nullptr);

  std::ostringstream err;
  LexSystem lex(lexsyst, true, err);
  EXPECT_TRUE(lex.ready());
  EXPECT_EQ(err.str(), "Wrongly specified guess item\n");  // the ENDING guess names no file
  EXPECT_EQ(lex.lookup_class("Fly"), 12);
  // Suffix, prefix and dash; the ENDING item is left out and does not stop the rest.
  ASSERT_EQ(lex.guessers().size(), 3u);

  std::ostringstream strategy_err;
  std::vector<GuessStrategy> strategies = read_strategies(split, lex, strategy_err);
  EXPECT_EQ(strategy_err.str(), "LexSystem: No missing guesser specified\n");
  const GuessStrategy* known = find_strategy(strategies, "Known");
  ASSERT_NE(known, nullptr);
  std::string_view by;
  EXPECT_EQ(known->guess("flies", &by), 34);
  EXPECT_EQ(by, "suf");
  EXPECT_EQ(known->guess("undo", &by), 6);
  EXPECT_EQ(by, "pre");
  // Neither suf nor pre answers, so the def of 1 is returned.
  EXPECT_EQ(known->guess("zzz"), 1);
  const GuessStrategy* dash_strategy = find_strategy(strategies, "Dash");
  ASSERT_NE(dash_strategy, nullptr);
  EXPECT_EQ(dash_strategy->guess("well-known"), 70);  // (3, 4), written backwards in the rules
  // The classes come as 4 and 3, which the rule does not fit, and this strategy has no def, hence
  // -1.
  EXPECT_EQ(dash_strategy->guess("known-well"), -1);
}

}  // namespace
