// sentag before the first document: the command line, the usage text and
// every way the resource file can fail (message and exit status), each
// before any output is written.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sentag_run.h"
#include "tagger/app/resources.h"
#include "tagger/app/tagger_options.h"
#include "tagger/pos/tagger_settings.h"
#include "xmldoc/api/sgmlfiles.h"

namespace {

using sentag_test::kBanner;
using sentag_test::Result;
using sentag_test::SentagDir;

// The text of the first element of that name in the fixture resource file,
// start tag to end tag.
std::string ReadBlock(const std::string& name) {
  // Works on the raw bytes of the fixture, not on parsed XML, because the result is handed to
  // resource_variant as the text to search for and must match the file exactly. The element has to
  // exist: if the start tag is not found, begin is npos and substr throws std::out_of_range.
  const std::string text = sentag_test::ReadFile(sentag_test::kFixtures + "resource.xml");
  // Without a closing bracket the search also finds a start tag that carries attributes, but
  // equally a longer element name that begins with the same letters.
  size_t begin = text.find("<" + name);
  // Searching from begin keeps an end tag that stands earlier in the file from being taken.
  size_t end = text.find("</" + name + ">", begin);
  // The 3 counts the characters around the name in the end tag, two before it and one after. For
  // QXTOK the end tag is 5 + 3 = 8 characters long, so the block ends just behind its closing
  // bracket.
  return text.substr(begin, end + name.size() + 3 - begin);
}

const std::string kDoc =
    "<?xml version='1.0'?>\n<doc><p>The cat sat.</p></doc>\n";

TEST(SentagCommandLine, UsageTextByteForByte) {
  SentagDir dir;
  // The usage text, line by line; every line ends with newline, carriage
  // return, newline.
  const std::vector<std::string> lines = {
      "Usage:",
      "   -q query -qs query  -qw query [-nws]  resource_fn ",
      "   [-tag] [-sent TAG] [-title TAG] [-std_form]",
      "   [-learn] [-kpos_attr attr_name]",
      "   [-tok_el item_name] [-tok_attr attr_name] [-link_attr attr_name]",
      "   [-start_attr attr_name] [-abbr_attr attr_name] [-debug_attr attr_name]",
      "   [-pos_attr attr_name] ",
      "   [-d <doctype>] [-u <inp_url>]  [-e <err_url>]  [inp_file_url]",
      "",
      "   -q  <EQUERY>: - document query (extended query)",
      "   -qs <EQUERY>: - element with text under document (usually paragraph)",
      "   -qw <EQUERY>: - token element  (if specified text is pretokenized)",
      "   -nws        : - no ws is in between tokenes of the input stream",
      "   -tag        : - do POS tagging",
      "   -learn      : - produce tagger trainig data",
      "   -sent       T_NAME  : - markup sentenceies",
      "   -title      T_NAME  : - markup titles",
      "   -std_form   :  - merge periods with abbreviations into single token",
      "   -tok_attr   A_NAME  : - default T set to w-(low word) / W-(cap) / WW-(allcap) / wW-(mixed case)",
      "                                    N-num / A-(alphanum) / M-(mixed) / P-(punct)",
      "   -pos_attr   A_NAME  : - default C ; sets pos tag",
      "   -abbr_attr  A_NAME : - default N ; sets Y if abbr",
      "   -start_attr A_NAME : - default S ; sets Y is ambiguously capitalized word",
      "   -link_attr  A_NAME : - default I ; sets + if a token is left attached",
      "   -debug_attr A_NAME : - default L",
      "   -kpos_attr   A_NAME : - take POS from it if set",
      "   -server PORT_NUM    :  start as a server attached to port PORT_NUM (e.g. 4232)",
      "   resource_fn :   -  name of resource file ",
      "\t\t  (if -compile is OFF then this should be compiled lists)",
      "",
      "   -d <doctype> - doctype url for input stream if different;",
      "   -u <url>     - set working URL for input stream;",
      "   -e <error_url> - set url for error log file; default stderr;",
  };
  // The same string serves twice: compared with the constant here, then as the tail of the error
  // stream in the rows below.
  std::string usage;
  for (const std::string& line : lines) usage += line + "\n\r\n";
  EXPECT_EQ(std::string(kTaggerUsage), usage);

  // One command line that must be refused. The second field is the whole rest of the error stream
  // after the banner, so any additional message fails the row.
  struct Row {
    std::vector<std::string> args;
    std::string err_after_banner;
  };
  // The first three rows have the wrong number of file names: none at all, none because S is
  // consumed as the value of -sent, and three where at most a resource file and an input file fit.
  // In the last two the complaint about the option comes before the usage text: -q ends the line
  // without a value, and port is not a number.
  const std::vector<Row> rows = {
      {{}, usage},
      {{"-tag", "-sent", "S"}, usage},
      {{"resource.xml", "in.xml", "third.xml"}, usage},
      {{"resource.xml", "-q"}, "Option -q needs a value\n" + usage},
      {{"-server", "port", "resource.xml"}, "Option -server needs a port number, not port\n" + usage},
  };
  for (const Row& row : rows) {
    Result r = dir.sentag(row.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, kBanner + row.err_after_banner);
    // The usage text belongs to the error stream, so standard output stays empty even when the
    // usage is all there is to say.
    EXPECT_EQ(r.out, "");
  }
}

// An unknown option is not fatal and takes no value with it. Were resource.xml swallowed as the
// value of -zz, in.xml would become the resource file and the run would fail.
TEST(SentagCommandLine, UnknownOptionSkipsOnlyItself) {
  SentagDir dir;
  dir.write("in.xml", kDoc);
  // "-zz" is reported; the word after it is the resource file.
  Result r = dir.sentag({"-zz", "resource.xml", "-q", ".*/doc", "-qs", ".*/p", "in.xml"});
  EXPECT_EQ(r.status, 0) << r.err;
  // rfind with position 0 can match only at the start, which makes this a test for a prefix.
  // Equality would not do, since building the tokenizer writes its own message afterwards.
  EXPECT_EQ(r.err.rfind(kBanner + "Unknown option: -zz is ignored\n", 0), 0u) << r.err;
  EXPECT_NE(r.out.find("<W>cat</W>"), std::string::npos) << r.out;
}

TEST(SentagCommandLine, ParseOptionsFillsBothRecords) {
  // The names given here all differ from the defaults checked further down, so a field that
  // parsing left alone cannot pass by accident.
  const char* argv[] = {"sentag",     "-d",         "dt.dtd",    "-u",        "base",     "-e",
                        "log",        "-q",         ".*/doc",    "-qs",       ".*/p",     "-qw",
                        ".*/tok",     "-sent",      "SENT",      "-title",    "HEAD",     "-nws",
                        "-tag",       "-learn",     "-std_form", "-tok_el",   "TOK",      "-tok_attr",
                        "TT",         "-link_attr", "LL",        "-abbr_attr", "AB",      "-start_attr",
                        "ST",         "-debug_attr", "DB",       "-pos_attr", "POS",      "-kpos_attr",
                        "KP",         "-server",    "4232",      "res.xml",   "in.xml"};
  TaggerOptions o;
  AnnotationNames n;
  // This flag is a global outside both records. It is cleared first so that a true value
  // afterwards can only come from -std_form, which sets it together with o.resolve_periods.
  tagger_std_form = false;
  ASSERT_EQ(parse_options(sizeof argv / sizeof *argv, const_cast<char* const*>(argv), o, n),
            ParseOutcome::ok);
  EXPECT_STREQ(o.doctype, "dt.dtd");
  EXPECT_STREQ(o.input_url, "base");
  EXPECT_STREQ(o.error_url, "log");
  EXPECT_STREQ(o.document_query, ".*/doc");
  EXPECT_STREQ(o.paragraph_query, ".*/p");
  EXPECT_STREQ(o.token_query, ".*/tok");
  EXPECT_STREQ(o.resource_file, "res.xml");
  EXPECT_STREQ(o.input_file, "in.xml");
  EXPECT_TRUE(o.mark_sentences && o.mark_titles && o.no_white_space && o.tag && o.learn);
  EXPECT_TRUE(o.server);
  EXPECT_EQ(o.port, 4232);
  EXPECT_TRUE(o.resolve_periods);
  EXPECT_TRUE(tagger_std_form);
  EXPECT_STREQ(n.sentence_element, "SENT");
  EXPECT_STREQ(n.title_element, "HEAD");
  EXPECT_STREQ(n.token_element, "TOK");
  EXPECT_STREQ(n.token_type_attr, "TT");
  EXPECT_STREQ(n.link_attr, "LL");
  EXPECT_STREQ(n.abbr_attr, "AB");
  EXPECT_STREQ(n.start_attr, "ST");
  EXPECT_STREQ(n.debug_attr, "DB");
  EXPECT_STREQ(n.pos_attr, "POS");
  EXPECT_STREQ(n.known_pos_attr, "KP");

  // Defaults, and a value taken whatever it looks like.
  const char* other[] = {"sentag", "-qs", "-tag", "res.xml"};
  // Fresh records, so that nothing from the first command line shows through in the defaults.
  TaggerOptions d;
  AnnotationNames dn;
  // The first parse left the global true, and parsing a line without -std_form is not expected to
  // clear it; the check for false below depends on this reset.
  tagger_std_form = false;
  // One file name is enough for ok: res.xml is the resource file and no input file is named.
  ASSERT_EQ(parse_options(4, const_cast<char* const*>(other), d, dn), ParseOutcome::ok);
  EXPECT_STREQ(d.paragraph_query, "-tag");
  // The word -tag was used up as the value of -qs, so it must not switch tagging on as well.
  EXPECT_FALSE(d.tag || d.mark_sentences || d.server || tagger_std_form);
  EXPECT_EQ(d.port, -1);
  EXPECT_STREQ(dn.token_element, "W");
  EXPECT_STREQ(dn.token_type_attr, "T");
  EXPECT_STREQ(dn.link_attr, "I");
  EXPECT_STREQ(dn.abbr_attr, "N");
  EXPECT_STREQ(dn.start_attr, "S");
  EXPECT_STREQ(dn.debug_attr, "L");
  EXPECT_STREQ(dn.pos_attr, "C");
  // Unlike the other attribute names this one has no default, so null stands for an option that
  // was not given.
  EXPECT_EQ(dn.known_pos_attr, nullptr);
  EXPECT_STREQ(dn.sentence_element, "S");
  EXPECT_STREQ(dn.title_element, "TITLE");
}

// One way the configuration can fail: the resource file (a variant of the
// fixture), extra options, what the error stream must hold after the
// banner (or contain, when `contains`), and the status.
struct ResourceFailure {
  // Used three ways: as the file name of the variant, as the trace label, and as the key by which
  // before_rules recognizes a row.
  std::string name;
  // Only the first occurrence of from is replaced, and resource_variant reports a test failure if
  // the fixture does not hold it. An empty to deletes the text.
  std::string from, to;  // the change to resource.xml (empty: none)
  std::vector<std::string> options;
  std::string err;
  int status;
  // False by default, so a row that leaves it out is held to the exact error text. Rows set it
  // where only part of the message is pinned down.
  bool contains = false;
};

TEST(SentagResources, EveryConfigurationFailureStopsBeforeOutput) {
  SentagDir dir;
  dir.write("in.xml", kDoc);
  dir.write("rules_only.xml", "<x><QXTOK><FSA><REX name='w' bo='0'>([a-z]+)</REX></FSA></QXTOK></x>");
  // A lexicon line, neither a compiled automaton nor a resource file; one row redirects the
  // tokenizer to it.
  dir.write("plain.lex", "the 1\n");
  dir.write("damaged.me", "KEYS= \"DT NN\"\nZ= \"1\"\nNode 0 x= 1 F= \"X=the\" L= \"2\"\n");
  dir.write("damaged.fsa", "COMPILED_FSA w \nFSA 3\nN 0 0\nL 0 9 97\n");
  {
    // split.trie exists already because the SentagDir constructor compiled it with qxtrie. Both
    // damaged copies are made from this good one.
    std::string trie = sentag_test::ReadFile(dir.path("split.trie"));
    dir.write("short.trie", trie.substr(0, trie.size() / 2));
    std::string damaged = trie;
    // Bytes 20 to 39 are overwritten and the length stays the same, so this copy cannot fail by a
    // short read as short.trie does. The second condition keeps the loop inside a file of fewer
    // than 40 bytes.
    for (size_t i = 20; i < 40 && i < damaged.size(); ++i) damaged[i] = '\xff';
    dir.write("damaged.trie", damaged);
  }
  const std::string qxtok_block = ReadBlock("QXTOK");
  const std::string qxpos_block = ReadBlock("QXPOS");
  // Rows about QXPOS and its models carry -tag, -learn or -server, because a plain run does not
  // need that block and would succeed. Each row changes one thing only, so the expected message
  // can have just one cause.
  const std::vector<ResourceFailure> rows = {
      {"no_qxtok.xml", qxtok_block, "", {}, "No QXTOK spec found\n", 1},
      {"no_fsa.xml", qxtok_block, "<QXTOK/>", {}, "No FSA spec found\n", 1},
      {"missing_redirect.xml", "<QXTOK>", "<QXTOK redirect='nowhere.fsa'>", {},
       "Can't open the tokenizer file nowhere.fsa\n", 1},
      {"damaged_redirect.xml", "<QXTOK>", "<QXTOK redirect='damaged.fsa'>", {}, "damaged.fsa: ", 1,
       true},
      {"redirect_no_fsa.xml", "<QXTOK>", "<QXTOK redirect='plain.lex'>", {},
       "No job element element found\n", 1, true},
      {"no_lexsyst.xml", ReadBlock("LEXSYST"), "", {}, "no LEXSYST specs found\n", 1},
      {"missing_lexicon.xml", ">main.lex<", ">nowhere.lex<", {}, "nowhere.lex", 1, true},
      {"no_qxsplit.xml", ReadBlock("QXSPLIT"), "", {}, "no QXSPLIT/LEXICON specs found\n", 1},
      {"no_known.xml", "id=\"Known\"", "id=\"Unknown\"", {},
       "Known word guessing is not initialized\n", 1},
      {"no_split_lexicon.xml", "<LEXICON>split.trie</LEXICON>", "", {},
       "no QXSPLIT/LEXICON specs found\n", 1},
      {"plain_split.xml", ">split.trie<", ">split.txt<", {},
       "QXSPLIT/LEXICON must be compiled firts\n", 1},
      {"missing_trie.xml", ">split.trie<", ">nowhere.trie<", {},
       "Can't open compiled file : nowhere.trie\n", 1},
      {"short_trie.xml", ">split.trie<", ">short.trie<", {}, "short.trie: error during fread", 1, true},
      {"damaged_trie.xml", ">split.trie<", ">damaged.trie<", {}, "damaged.trie", 1, true},
      {"no_qxpos.xml", qxpos_block, "", {"-tag"}, "no QXPOS specs found\n", 1},
      {"no_qxpos_learn.xml", qxpos_block, "", {"-learn", "-kpos_attr", "P"},
       "no QXPOS specs found\n", 1},
      {"no_terminal.xml", "terminal-tags=\". *\"", "", {"-tag"},
       "QXPOS: no terminal tags specified\n", 1},
      {"no_capital.xml", "capital-tags=\"NNP NNPS\"", "", {"-tag"},
       "QXPOS: no capital tags specified\n", 1},
      {"missing_model.xml", ">observ.me<", ">nowhere.me<", {"-tag"},
       "Can't open model file nowhere.me\n", 1},
      {"damaged_model.xml", ">observ.me<", ">damaged.me<", {"-tag"}, "damaged.me", 1, true},
      // The server always builds the tagger, -tag or not, before it listens.
      {"no_qxpos_server.xml", qxpos_block, "", {"-server", "4232"}, "no QXPOS specs found\n", 1},
  };
  // The tokenizer is built first and says so.
  const std::string kRulesBuilt = "Parsing a regex ....Done\n";
  // Names the exact-match rows that stop before the tokenizer rules are compiled, so their error
  // text lacks the "Parsing a regex" line. The two other redirect rows need no entry because they
  // are only searched for a substring. A new exact row that fails this early has to be added here.
  auto before_rules = [](const ResourceFailure& row) {
    return row.name == "no_qxtok.xml" || row.name == "no_fsa.xml" ||
           row.name == "missing_redirect.xml";
  };
  for (const ResourceFailure& row : rows) {
    SCOPED_TRACE(row.name);
    // The fixture itself is used only when both strings are empty; an empty to alone means that a
    // block is cut out.
    const std::string resource =
        row.from.empty() && row.to.empty() ? "resource.xml"
                                           : dir.resource_variant(row.name, row.from, row.to);
    std::vector<std::string> args = row.options;
    for (const char* a : {"-q", ".*/doc", "-qs", ".*/p"}) args.push_back(a);
    args.push_back(resource);
    args.push_back("in.xml");
    Result r = dir.sentag(args);
    EXPECT_EQ(r.status, row.status) << r.err;
    // Checked for each row, whatever its message: no part of the document may be written before
    // the configuration has been accepted.
    EXPECT_EQ(r.out, "");
    if (row.contains)
      EXPECT_NE(r.err.find(row.err), std::string::npos) << r.err;
    else
      EXPECT_EQ(r.err, kBanner + (before_rules(row) ? "" : kRulesBuilt) + row.err);
  }
}

TEST(SentagResources, WhatEachRunNeeds) {
  SentagDir dir;
  dir.write("in.xml", "<?xml version='1.0'?>\n<doc><p><w>The</w> <w>cat</w></p></doc>\n");
  // With -qw the tokenizer is never built: no QXTOK needed.
  const std::string no_qxtok = dir.resource_variant("no_qxtok.xml", ReadBlock("QXTOK"), "");
  Result pretokenized = dir.sentag({"-q", ".*/doc", "-qs", ".*/p", "-qw", ".*/w", no_qxtok, "in.xml"});
  EXPECT_EQ(pretokenized.status, 0) << pretokenized.err;
  // The exact comparison matters here: the message about parsing a regex is absent, which shows
  // that the tokenizer was skipped and not merely built without complaint.
  EXPECT_EQ(pretokenized.err, kBanner);
  // A plain run needs no QXPOS.
  const std::string no_qxpos = dir.resource_variant("no_qxpos.xml", ReadBlock("QXPOS"), "");
  // The same change to the resource file ends a run with -tag in status 1; without -tag it must go
  // unnoticed.
  Result plain = dir.sentag({"-q", ".*/doc", "-qs", ".*/p", no_qxpos, "in.xml"});
  EXPECT_EQ(plain.status, 0) << plain.err;
  // A faulty MODEL is reported and skipped: an empty observation model
  // leaves its slot empty, which the tagger refuses, naming what is missing.
  const std::string empty_model =
      dir.resource_variant("empty_model.xml", ">observ.me<", "><");
  Result faulty = dir.sentag({"-tag", "-q", ".*/doc", "-qs", ".*/p", empty_model, "in.xml"});
  EXPECT_NE(faulty.err.find("Wrongly specified model item\n"), std::string::npos) << faulty.err;
  // Only a nonzero status is required, because the refusal comes from the tagger after the loader
  // has already reported the item and gone on.
  EXPECT_NE(faulty.status, 0);
  EXPECT_EQ(faulty.out, "");
  // A later MODEL with the same id replaces an earlier one; unknown ids are ignored.
  const std::string replaced = dir.resource_variant(
      "replaced.xml", "<MODEL type=\"ME\" id=\"observ\">observ.me</MODEL>",
      "<MODEL type='ME' id='observ'>nowhere.me</MODEL><MODEL type='ME' id='other'>x</MODEL>"
      "<MODEL type='ME' id='observ'>observ.me</MODEL>");
  // A model file that cannot be opened ends the run with status 1, as the missing_model.xml row
  // shows. Status 0 here therefore means that neither the replaced entry nowhere.me nor the
  // unknown id's file x stopped the run.
  Result later = dir.sentag({"-tag", "-q", ".*/doc", "-qs", ".*/p", replaced, "in.xml"});
  EXPECT_EQ(later.status, 0) << later.err;
  // The resource file itself.
  Result missing = dir.sentag({"-q", ".*/doc", "nowhere.xml", "in.xml"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("nowhere.xml"), std::string::npos) << missing.err;
  // The expected ending is 20 characters long, newline included, so this compares the very end of
  // the stream and nothing may follow the message.
  EXPECT_EQ(missing.err.substr(missing.err.size() - 20), " No rule file found\n");
  dir.write("no_root.xml", "<x/>");
  // The file is well-formed but its root holds no job element. The exact error text also shows
  // that the failure comes before the tokenizer rules are parsed.
  Result no_root = dir.sentag({"-q", ".*/doc", "no_root.xml", "in.xml"});
  EXPECT_EQ(no_root.status, 1);
  EXPECT_EQ(no_root.err, kBanner + "No job element element found\n");
  EXPECT_EQ(no_root.out, "");
}

// QXTOK's redirect names a compiled automaton, or a resource file whose
// QXTOK holds the rules; both tokenize alike.
TEST(SentagResources, TokenizerFromRedirect) {
  SentagDir dir;
  dir.write("in.xml", kDoc);
  // Written first because it is needed twice: as a redirect target of its own and as the source
  // from which rules.fsa is compiled.
  dir.write("rules.xml",
            "<x><QXTOK><FSA><REX name='w' bo='0'>([a-z]+)</REX>"
            "<REX name='p' bo='0'>([.])</REX></FSA></QXTOK></x>");
  // Runs in the scratch directory, so the relative names rules.xml and rules.fsa refer to the same
  // files that sentag sees later.
  Result compiled_rules = sentag_test::Run(
      SEGMARK_PATH, {"-q", "NOTHING", "-compile", "rules.fsa", "rules.xml", "in.xml"}, dir.dir());
  // An assertion that ends the test, since without rules.fsa the second pass of the loop would
  // fail for an unrelated reason.
  ASSERT_EQ(compiled_rules.status, 0) << compiled_rules.err;
  const std::vector<std::string> query = {"-q", ".*/doc", "-qs", ".*/p"};
  std::string reference;
  for (const char* target : {"rules.xml", "rules.fsa"}) {
    SCOPED_TRACE(target);
    // The prefix to_ keeps the variant from overwriting its own target: for rules.xml the new file
    // is to_rules.xml.xml.
    const std::string resource = dir.resource_variant(
        std::string("to_") + target + ".xml", ReadBlock("QXTOK"),
        std::string("<QXTOK redirect='") + target + "'/>");
    std::vector<std::string> args = query;
    args.push_back(resource);
    args.push_back("in.xml");
    Result r = dir.sentag(args);
    EXPECT_EQ(r.status, 0) << r.err;
    // These rules know no capitals: the redirect's rules are the ones used.
    EXPECT_NE(r.out.find("T<W>he</W> <W>cat</W> <W>sat</W>"), std::string::npos) << r.out;
    // The first pass, with the rules in source form, sets the reference and trivially equals it.
    // The comparison counts in the second pass, where the compiled automaton must give the same
    // bytes.
    if (reference.empty()) reference = r.out;
    EXPECT_EQ(r.out, reference);
  }
}

// In process: what load_resources builds for learn mode, and the tag
// lists cut at 49 names.
TEST(SentagResources, LearnResourcesAndTagListsOfAtMost49) {
  SentagDir dir;
  std::string sixty;
  // Makes T0 to T59. The separator is a newline and tab after T0, T7, T14 and so on, and a space
  // otherwise, so splitting at spaces alone would give wrong names.
  for (int i = 0; i < 60; ++i) sixty += "T" + std::to_string(i) + (i % 7 ? " " : "\n\t");
  const std::string resource =
      dir.resource_variant("sixty.xml", "terminal-tags=\". *\"", "terminal-tags=\"" + sixty + "\"");
  char here[4096];
  // load_resources runs in this process and the resource file names its data files relatively, so
  // the working directory has to change and the old one is kept for the way back.
  ASSERT_NE(getcwd(here, sizeof here), nullptr);
  ASSERT_EQ(chdir(dir.dir().c_str()), 0);
  // No sentag program starts up in this process, so the test makes the library's initialization
  // calls itself before anything is loaded.
  VYLInit(100);
  VYLInitNames(VYL_use_strings);
  {
    // The inner block destroys the components while the scratch directory is still the working
    // directory and still exists.
    TaggerComponents c;
    ResourceRequest request;
    request.learn = true;
    load_resources(resource.c_str(), request, c);
    // With only learn requested, the tokenizer and the tagger stay null, while the lexicon, the
    // splitter and the known-word guesser are built.
    EXPECT_EQ(c.tokenizer, nullptr);
    EXPECT_EQ(c.tagger, nullptr);
    ASSERT_NE(c.lex, nullptr);
    ASSERT_NE(c.splitter, nullptr);
    ASSERT_NE(c.known, nullptr);
    EXPECT_EQ(c.known->name(), "Known");
    EXPECT_EQ(c.tagger_strategies.size(), 4u);
    // The tag lists are not part of the components; load_resources leaves them in tagger_settings,
    // shared by the whole process.
    const std::vector<std::string>& terminal = tagger_settings::terminal_tags();
    ASSERT_EQ(terminal.size(), 49u);
    EXPECT_EQ(terminal.front(), "T0");
    // Counting starts at T0, so 49 names end at T48; the eleven from T49 to T59 are dropped
    // without an error.
    EXPECT_EQ(terminal.back(), "T48");
    // The variant leaves capital-tags untouched, so the short list arrives complete and the cut
    // concerns only the long one.
    EXPECT_EQ(tagger_settings::capital_tags(), (std::vector<std::string>{"NNP", "NNPS"}));
  }
  // Goes back before dir is destroyed, since its destructor removes the directory this process
  // would otherwise still be standing in.
  EXPECT_EQ(chdir(here), 0);
}

}  // namespace
