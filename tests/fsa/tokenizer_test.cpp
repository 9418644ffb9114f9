// The rule-set tokenizer: categories from REX elements, the token stream,
// compiled files, and tokenize_item over document elements.  Also a table of
// English inputs through the bundled rules.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "fsa/fsa_file.h"
#include "fsa/fsa_tokenizer.h"
#include "patterns/document_io.h"
#include "tokenizer/tokenize_item.h"
#include "xmldoc/api/readddb.h"
#include "xmldoc/api/sgmlfiles.h"
#include "xmldoc/api/items_ddb_builder.h"

namespace {

// The static local runs the two init calls on the first call and skips them on later ones, so each
// helper and test can call this without caring which comes first.
void InitLibrary() {
  static bool done = [] {
    VYLInit(100);
    VYLInitNames(VYL_use_strings);
    return true;
  }();
  (void)done;
}

// A parsed document element that frees itself and its doctype.
class Doc {
 public:
  // The text is parsed without a given doctype, so the doctype comes from the parsed root. Both
  // pointers stay null when parsing yields no item, and the destructor then frees nothing.
  explicit Doc(const std::string &text) {
    InitLibrary();
    root_ = GetItemFromString(text.c_str(), nullptr);
    doctype_ = root_ ? root_->doctype : nullptr;
  }
  // The item goes first and its doctype after it. The doctype pointer was saved at construction
  // because it can't be read from the root once the item is freed.
  ~Doc() {
    if (root_) FreeItem(root_);
    if (doctype_) FreeDoctype(doctype_);
  }
  VYL_Item *root() const { return root_; }
  VYL_Doctype_I *doctype() const { return doctype_; }

 private:
  VYL_Item *root_ = nullptr;
  VYL_Doctype_I *doctype_ = nullptr;
};

// Elements as <label a="v">...</label>, text nodes between bars.
std::string Dump(const VYL_Item *item) {
  // Recurses through child elements. An empty text node shows as "||", which is how the expected
  // strings make the empty gaps around tokens visible. Data that is neither element nor text, such
  // as a comment, prints nothing, so a dump can't tell whether it is still in the tree.
  std::string out = std::string("<") + item->label;
  for (const VYL_Attr *a = item->attr; a; a = a->next)
    out += std::string(" ") + a->name + "=\"" + a->value + "\"";
  // An element of the empty type prints as "<p/>", distinct from "<p></p>", an element that merely
  // has no content.
  if (item->type == VYL_empty) return out + "/>";
  out += ">";
  for (const VYL_Data *d = item->data; d; d = d->next) {
    if (d->type == VYL_item_data)
      out += Dump(static_cast<const VYL_Item *>(d->first));
    else if (d->type == VYL_text_data)
      out += "|" + std::string(static_cast<const char *>(d->first)) + "|";
  }
  return out + "</" + item->label + ">";
}

// "text/category" for every token of a text, and the texts between them.
struct Scan {
  std::vector<std::string> tokens;
  // Holds one entry more than tokens: between[k] is the text before tokens[k], and the last entry
  // is the text after the final token.
  std::vector<std::string> between;
};

Scan Tokenize(FSA_Tokenizer &t, const std::string &text) {
  Scan s;
  t.settext(text);
  while (const char *token = t.nexttoken()) {
    s.between.push_back(t.get_left_prepend());
    // A token without a category name is shown as "-", since a null pointer can't be appended to a
    // string.
    const char *rule = t.getrule();
    s.tokens.push_back(std::string(token) + "/" + (rule ? rule : "-"));
  }
  // After the null return the left text is what remains behind the last token. For "-ab-" the loop
  // stores "-" before "ab", and this line adds the closing "-".
  s.between.push_back(t.get_left_prepend());
  return s;
}

std::string Rules(const std::string &rex) { return "<R><FSA>" + rex + "</FSA></R>"; }

// Two disjoint rules shared by most of the tests below: category 0 is "w" for lower-case letters
// and category 1 is "num" for digits. Neither gives bytes back.
const char *kWordsAndNumbers =
    "<REX name='w' bo='0'>([a-z]+)</REX><REX name='num' bo='0'>([0-9]+)</REX>";

// The FSA element of a document (the test keeps the query alive in a static).
VYL_Item *FsaOf(const Doc &d) {
  static VYL_Query q = ParseQuery(nullptr, ".*/FSA");
  // The result points into the document, so the Doc must stay alive while the element is in use.
  return RetrieveQueryItem(d.root(), q, nullptr);
}

// A category is the pair of name and give-back count. Two rules with the same name and bo='0'
// share one category, while bo='0' and bo='1' under one name make two that are both called "Word".
// Rules nested in another element are found too.
TEST(TokenizerBuild, CategoriesByNameAndGiveBack) {
  struct Row {
    std::string rex;
    std::vector<std::string> names;
  } rows[] = {
      {"<REX name='Word' bo='0'>a</REX><REX name='Word' bo='0'>b</REX>", {"Word"}},
      {"<REX name='Word' bo='0'>a</REX><REX name='Word' bo='1'>bc</REX>", {"Word", "Word"}},
      {"<G><REX name='x' bo='0'>a</REX></G><REX name='y' bo='0'>b</REX>", {"x", "y"}},
      {"<REX name='x' bo='0'></REX><REX name='y' bo='0'>b</REX>", {"y"}},  // no text: skipped
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.rex);
    Doc d(Rules(r.rex));
    testing::internal::CaptureStderr();
    FSA_Tokenizer t(FsaOf(d));
    std::string err = testing::internal::GetCapturedStderr();
    // The whole output is compared, so the progress line must appear once per rule set, not once
    // per rule.
    EXPECT_EQ(err, "Parsing a regex ....Done\n");
    ASSERT_EQ(t.categories(), int(r.names.size()));
    for (size_t k = 0; k < r.names.size(); ++k) EXPECT_STREQ(t.get_tag_name(int(k)), r.names[k].c_str());
    // Indices just past the last category, below zero and at 32 must all give null rather than a
    // stale name.
    EXPECT_EQ(t.get_tag_name(int(r.names.size())), nullptr);
    EXPECT_EQ(t.get_tag_name(-1), nullptr);
    EXPECT_EQ(t.get_tag_name(32), nullptr);
  }
}

TEST(TokenizerBuild, TooManyCategories) {
  std::string rex;
  // Rule ck accepts x followed by k+1 y's, so c0 takes "xy" and c30 takes x with 31 y's. No two
  // rules accept the same text, so the length of a token tells which rule made it.
  for (int k = 0; k < 33; ++k)
    rex += "<REX name='c" + std::to_string(k) + "' bo='0'>(x" + std::string(size_t(k + 1), 'y') + ")</REX>";
  Doc d(Rules(rex));
  testing::internal::CaptureStderr();
  FSA_Tokenizer t(FsaOf(d));
  std::string err = testing::internal::GetCapturedStderr();
  // Of the 33 rules, c0 to c30 fill the 31 categories; c31 and c32 each cause one message. Both
  // messages precede the parsing line.
  EXPECT_EQ(err, "Too many categories\nToo many categories\nParsing a regex ....Done\n");
  EXPECT_EQ(t.categories(), 31);
  EXPECT_EQ(Tokenize(t, "x" + std::string(31, 'y')).tokens,
            (std::vector<std::string>{"x" + std::string(31, 'y') + "/c30"}));
  // The skipped rules are not part of the automaton: the longest match stops
  // at the last rule that made it in.
  EXPECT_EQ(Tokenize(t, "x" + std::string(32, 'y')).tokens,
            (std::vector<std::string>{"x" + std::string(31, 'y') + "/c30"}));
}

TEST(TokenizerBuild, NoRulesAndNoElement) {
  testing::internal::CaptureStderr();
  FSA_Tokenizer none(static_cast<const VYL_Item *>(nullptr));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Can't find FSA spec\n");
  // Here the element exists but its one rule has no text, which leads to a different message from
  // the missing element above.
  Doc d(Rules("<REX name='x' bo='0'></REX>"));
  testing::internal::CaptureStderr();
  FSA_Tokenizer empty(FsaOf(d));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "CAnnot extract REX elements\n");
  // Both objects must remain usable without an automaton: scanning finds no token and returns the
  // whole text as the gap, and compile reports failure.
  for (FSA_Tokenizer *t : {&none, &empty}) {
    EXPECT_EQ(t->automaton(), nullptr);
    Scan s = Tokenize(*t, "some text");  // passes through untouched
    EXPECT_TRUE(s.tokens.empty());
    EXPECT_EQ(s.between, (std::vector<std::string>{"some text"}));
    EXPECT_FALSE(t->compile(testing::TempDir() + "never.fsa"));
  }
}

TEST(TokenizerBuild, BadRuleEndsTheProgram) {
  Doc d(Rules("<REX name='x' bo='0'>(ab</REX>"));
  // The statement runs in a child process, so the exit doesn't end the test program. The rule
  // lacks its closing parenthesis.
  EXPECT_EXIT(FSA_Tokenizer t(FsaOf(d)), testing::ExitedWithCode(1), "Parsing a regex ....");
}

// A rule whose automaton passes the state limit ((a|b)*a(a|b)^k needs 2^(k+1)
// states) ends the program with a message naming it; so does a rule set
// that passes the limit only as a whole.
TEST(TokenizerBuild, RuleSetPastTheStateLimitEndsTheProgram) {
  // With 14 classes after the a, the automaton needs 2^15 = 32768 states, far above the limit of
  // 2000 set below.
  std::string explosive = "([ab]*a";
  for (int k = 0; k < 14; ++k) explosive += "[ab]";
  explosive += ")";
  // The two small rules come first and fit the limit, so the message has to pick out the third
  // rule by its text and category.
  Doc one(Rules(std::string(kWordsAndNumbers) + "<REX name='big' bo='0'>" + explosive + "</REX>"));
  // The limit is changed inside the statement, and so in the child process alone; the tests that
  // follow keep the limit they had.
  EXPECT_EXIT(
      {
        SetFsaStateLimit(2000);
        FSA_Tokenizer t(FsaOf(one));
      },
      testing::ExitedWithCode(1),
      "^Parsing a regex ....The rule \\(\\[ab\\]\\*a(\\[ab\\])+\\) of category big needs more than 2000 "
      "automaton states \\(the state limit\\)\n$");
  // Each rule alone fits in two states, a start and an accepting one. Joined they need three,
  // because letters and digits must end in different accepting states, so the limit of 2 fails
  // only for the union.
  Doc together(Rules(kWordsAndNumbers));
  EXPECT_EXIT(
      {
        SetFsaStateLimit(2);
        FSA_Tokenizer t(FsaOf(together));
      },
      testing::ExitedWithCode(1), "The rules together need more than 2 automaton states");
}

TEST(TokenizerScan, TokensAndTextBetween) {
  Doc d(Rules(kWordsAndNumbers));
  testing::internal::CaptureStderr();
  FSA_Tokenizer t(FsaOf(d));
  testing::internal::GetCapturedStderr();
  // In each row between is one longer than tokens. Tokens that touch, as in "ab12cd", have empty
  // strings between them.
  struct Row {
    const char *text;
    std::vector<std::string> tokens, between;
  } rows[] = {
      {"ab 12", {"ab/w", "12/num"}, {"", " ", ""}},
      {"  ", {}, {"  "}},
      {"", {}, {""}},
      {"-ab-", {"ab/w"}, {"-", "-"}},
      {"ab12cd", {"ab/w", "12/num", "cd/w"}, {"", "", "", ""}},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.text);
    Scan s = Tokenize(t, r.text);
    EXPECT_EQ(s.tokens, r.tokens);
    EXPECT_EQ(s.between, r.between);
    EXPECT_EQ(t.processing(), 0);
    // Asking again after the end must give null once more, not restart the text.
    EXPECT_EQ(t.nexttoken(), nullptr);  // stays at the end
  }
}

TEST(TokenizerScan, GiveBackAndUncategorisedCodes) {
  // "ab" gives its last byte back: the token is "a", then "b" is scanned again.
  Doc d(Rules("<REX name='g' bo='1'>(ab)</REX><REX name='b' bo='0'>b</REX>"
              "<REX name='n' bo='0'>(n{9})</REX>"));
  testing::internal::CaptureStderr();
  FSA_Tokenizer t(FsaOf(d));
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(Tokenize(t, "ab").tokens, (std::vector<std::string>{"a/g", "b/b"}));
  // "(n{9})" also gets its rule's code 2 appended; the lower code wins.
  EXPECT_EQ(Tokenize(t, "n").tokens, (std::vector<std::string>{"n/n"}));
}

TEST(TokenizerFile, CompileAndLoadGiveTheSameTokens) {
  Doc d(Rules(std::string(kWordsAndNumbers) + "<REX name='g' bo='1'>(xy)</REX>"));
  testing::internal::CaptureStderr();
  FSA_Tokenizer built(FsaOf(d));
  testing::internal::GetCapturedStderr();
  // The process id keeps test runs that go on side by side from writing to the same file.
  std::string path = testing::TempDir() + "tok_" + std::to_string(getpid()) + ".fsa";
  ASSERT_TRUE(built.compile(path));
  FSA_Tokenizer loaded(path);
  EXPECT_EQ(loaded.categories(), 3);
  // The two tokenizers are compared with each other, not with fixed results. In "xy!" the text
  // "xy" matches both w and g, which exercises a token with two codes; the last text has gaps at
  // both ends.
  for (const char *text : {"ab 12 cd", "xy!", "  x9y "}) {
    SCOPED_TRACE(text);
    Scan a = Tokenize(built, text), b = Tokenize(loaded, text);
    EXPECT_EQ(a.tokens, b.tokens);
    EXPECT_EQ(a.between, b.between);
  }
  std::remove(path.c_str());

  std::string xml = testing::TempDir() + "tok_" + std::to_string(getpid()) + ".xml";
  // The stream is a temporary, closed at the end of this statement, so the file is complete before
  // it is loaded below.
  std::ofstream(xml) << Rules(kWordsAndNumbers);
  try {
    FSA_Tokenizer wrong(xml);
    ADD_FAILURE() << "an XML file loaded as a compiled automaton";
  } catch (const char *message) {
    EXPECT_STREQ(message, "This is not compiled FSA file\n");
  }
  std::remove(xml.c_str());
}

TEST(TokenizerShared, UsesTheGivenAutomatonAndNames) {
  Doc d(Rules(kWordsAndNumbers));
  testing::internal::CaptureStderr();
  FSA_Tokenizer owner(FsaOf(d));
  testing::internal::GetCapturedStderr();
  // The table has 32 slots, one for each possible code; those after the first two are null.
  const char *names[32] = {"word", "number"};
  // The names come from the table and not from the owner, hence "word" where the rule says "w".
  // The automaton is borrowed: being declared after the owner, this object is destroyed before it.
  FSA_Tokenizer shared(const_cast<FSA *>(owner.automaton()), names);
  EXPECT_EQ(Tokenize(shared, "a 1").tokens, (std::vector<std::string>{"a/word", "1/number"}));
}

// ---- tokenize_item ----

struct ItemRow {
  const char *doc;
  const char *query;   // nested elements to tokenize too (null: none)
  // Element name for all tokens; when null, each token's element is named after its category.
  const char *markup;
  // Attribute that receives the category name; when null, none is written.
  const char *attr;
  const char *expected;
};

TEST(TokenizeItem, Rewrites) {
  const ItemRow rows[] = {
      {"<p>ab 12</p>", nullptr, nullptr, nullptr, "<p>||<w>|ab|</w>| |<num>|12|</num>||</p>"},
      {"<p>  </p>", nullptr, nullptr, nullptr, "<p>|  |</p>"},
      {"<p>ab 12</p>", nullptr, "tok", nullptr, "<p>||<tok>|ab|</tok>| |<tok>|12|</tok>||</p>"},
      {"<p>ab</p>", nullptr, "tok", "class", "<p>||<tok class=\"w\">|ab|</tok>||</p>"},
      {"<p>ab</p>", nullptr, nullptr, "c", "<p>||<w c=\"w\">|ab|</w>||</p>"},
      {"<p/>", nullptr, nullptr, nullptr, "<p/>"},
      {"<p>a<p>b</p><q>c</q></p>", ".*/p", nullptr, nullptr,
       "<p>||<w>|a|</w>||<p>||<w>|b|</w>||</p><q>|c|</q></p>"},
      {"<p>a<p>b</p><q>c</q></p>", nullptr, nullptr, nullptr,
       "<p>||<w>|a|</w>||<p>|b|</p><q>|c|</q></p>"},
      {"<p><!--x-->a<?pi y?></p>", nullptr, nullptr, nullptr, "<p>||<w>|a|</w>||</p>"},
  };
  for (const ItemRow &r : rows) {
    SCOPED_TRACE(r.doc);
    Doc rules(Rules(kWordsAndNumbers));
    testing::internal::CaptureStderr();
    FSA_Tokenizer t(FsaOf(rules));
    testing::internal::GetCapturedStderr();
    Doc d(r.doc);
    ASSERT_NE(d.root(), nullptr);
    VYL_Query q = r.query ? ParseQuery(d.doctype(), r.query) : nullptr;
    // The item is rewritten in place, so the same pointer must come back.
    EXPECT_EQ(tokenize_item(d.root(), t, d.doctype(), q, r.markup, r.attr), d.root());
    EXPECT_EQ(Dump(d.root()), r.expected);
    // The rebuilt child list must be consistent: each child points back to the root and is
    // numbered from 0 without gaps.
    int32_t ref = 0;
    for (VYL_Data *n = d.root()->data; n; n = n->next) {
      EXPECT_EQ(n->in, d.root());
      EXPECT_EQ(n->ref, ref++);
    }
    // Freed before the Doc leaves scope, since the query was parsed against that document's
    // doctype.
    if (q) FreeQuery(q);
  }
}

TEST(TokenizeItem, TokenWithoutElementStaysText) {
  // A compiled doctype knows p and w but not num: numbers stay in the text.
  DdbSpec image;
  image.doctypeName = "p";
  for (const char *name : {"p", "w"}) {
    DdbElementSpec element;
    element.name = name;
    image.elements.push_back(element);
  }
  std::string path = testing::TempDir() + "tok_" + std::to_string(getpid()) + ".ddb";
  ASSERT_TRUE(WriteFileBytes(path, BuildDdb(image)));
  InitLibrary();
  VYL_Doctype_I *ddb = DoctypeFromDdb(path.c_str());
  ASSERT_NE(ddb, nullptr);
  VYL_Item *p = GetItemFromString("<p>ab 12 cd</p>", ddb);
  ASSERT_NE(p, nullptr);
  Doc rules(Rules(kWordsAndNumbers));
  testing::internal::CaptureStderr();
  FSA_Tokenizer t(FsaOf(rules));
  testing::internal::GetCapturedStderr();
  testing::internal::CaptureStderr();
  tokenize_item(p, t, ddb, nullptr, nullptr, nullptr);
  std::string err = testing::internal::GetCapturedStderr();
  // The number stays as a text node of its own between the two spaces, instead of being merged
  // with them, and the tokens after it are still wrapped.
  EXPECT_EQ(Dump(p), "<p>||<w>|ab|</w>| ||12|| |<w>|cd|</w>||</p>");
  EXPECT_NE(err.find("No num element is registered in the DTD\n"), std::string::npos) << err;
  FreeItem(p);
  FreeDoctype(ddb);
  std::remove(path.c_str());
}

// ---- the bundled English rules ----

class EnglishRules : public testing::Test {
 protected:
  // Runs once for the suite, so the large rule set is built a single time and shared by its tests.
  static void SetUpTestSuite() {
    InitLibrary();
    std::string rules = std::string(QX_SOURCE_DIR) + "/resources/en/tokenizer.xml";
    VYL_Doctype_I *doctype = nullptr;
    VYL_Item *fsa = GetInitItemAndDoctype(rules.c_str(), ".*/FSA", nullptr, &doctype);
    // Built with a hundredth of the default state limit: the bundled rules
    // stay far below it while they are built (a rule set that did not would
    // end the program here).
    const int32_t limit = SetFsaStateLimit(kDefaultFsaStateLimit / 100);
    testing::internal::CaptureStderr();
    tokenizer_ = new FSA_Tokenizer(fsa);
    testing::internal::GetCapturedStderr();
    // The limit is global to the process, so it is put back for the tests that follow.
    SetFsaStateLimit(limit);
    // The tokenizer is used long after this point, so it must not depend on the element or doctype
    // it was built from.
    FreeItem(fsa);
    FreeDoctype(doctype);
  }
  static void TearDownTestSuite() { delete tokenizer_; }
  static FSA_Tokenizer *tokenizer_;
};
FSA_Tokenizer *EnglishRules::tokenizer_ = nullptr;

TEST_F(EnglishRules, TrickyInputs) {
  // The pound sign row splits its literal before the 4 because a hex escape takes in all hex
  // digits that follow, and the 4 would become part of the escape.
  struct Row {
    const char *text;
    std::vector<std::string> tokens;
  } rows[] = {
      {"didn't", {"did/w", "n't/w"}},
      {"It's", {"It/w", "'s/w"}},
      {"the U.K. visitor", {"the/w", "U.K/w", "./punct", "visitor/w"}},
      {"café", {"café/w"}},
      {"naïve", {"naïve/w"}},
      {"12.5%", {"12.5%/num"}},
      {"1,000,000.50", {"1,000,000.50/num"}},
      {"3rd", {"3rd/num"}},
      {"see https://example.org/a?b=1.", {"see/w", "https://example.org/a?b=1/url", "./punct"}},
      {"www.example.org", {"www.example.org/url"}},
      {"mail info@example.org now", {"mail/w", "info@example.org/email", "now/w"}},
      {"wait...", {"wait/w", ".../punct"}},
      {"so -- yes", {"so/w", "--/punct", "yes/w"}},
      {"best-kept", {"best-kept/w"}},
      {"31/12/2026", {"31/12/2026/date"}},
      {"7:30", {"7:30/time"}},
      {"\xc2\xa3" "4", {"\xc2\xa3/sym", "4/num"}},
      {"\xe2\x80\x9cHi\xe2\x80\x9d", {"\xe2\x80\x9c/punct", "Hi/w", "\xe2\x80\x9d/punct"}},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.text);
    // Only the tokens are compared; the text between them is ignored here.
    EXPECT_EQ(Tokenize(*tokenizer_, r.text).tokens, r.tokens);
  }
}

}  // namespace
