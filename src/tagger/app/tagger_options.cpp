// parse_options and the usage text of sentag (see tagger_options.h).
#include "tagger/app/tagger_options.h"

#include <charconv>
#include <cstring>

// Matches argument words against two tables whose rows hold pointers to members, so the loop can
// fill either record without naming most of its fields. Positional words, -server and -std_form
// are handled apart from the tables. The records keep pointers into argv rather than copies, so
// those strings must outlive them. Nothing is reset on entry, so a second parse into the same
// records lays its values over the earlier ones.
bool tagger_std_form = false;

// Lines end with newline, carriage return, newline, the last one included.
const char* const kTaggerUsage =
    "Usage:\n\r\n"
    "   -q query -qs query  -qw query [-nws]  resource_fn \n\r\n"
    "   [-tag] [-sent TAG] [-title TAG] [-std_form]\n\r\n"
    "   [-learn] [-kpos_attr attr_name]\n\r\n"
    "   [-tok_el item_name] [-tok_attr attr_name] [-link_attr attr_name]\n\r\n"
    "   [-start_attr attr_name] [-abbr_attr attr_name] [-debug_attr attr_name]\n\r\n"
    "   [-pos_attr attr_name] \n\r\n"
    "   [-d <doctype>] [-u <inp_url>]  [-e <err_url>]  [inp_file_url]\n\r\n"
    "\n\r\n"
    "   -q  <EQUERY>: - document query (extended query)\n\r\n"
    "   -qs <EQUERY>: - element with text under document (usually paragraph)\n\r\n"
    "   -qw <EQUERY>: - token element  (if specified text is pretokenized)\n\r\n"
    "   -nws        : - no ws is in between tokenes of the input stream\n\r\n"
    "   -tag        : - do POS tagging\n\r\n"
    "   -learn      : - produce tagger trainig data\n\r\n"
    "   -sent       T_NAME  : - markup sentenceies\n\r\n"
    "   -title      T_NAME  : - markup titles\n\r\n"
    "   -std_form   :  - merge periods with abbreviations into single token\n\r\n"
    "   -tok_attr   A_NAME  : - default T set to w-(low word) / W-(cap) / WW-(allcap) / "
    "wW-(mixed case)\n\r\n"
    "                                    N-num / A-(alphanum) / M-(mixed) / P-(punct)\n\r\n"
    "   -pos_attr   A_NAME  : - default C ; sets pos tag\n\r\n"
    "   -abbr_attr  A_NAME : - default N ; sets Y if abbr\n\r\n"
    "   -start_attr A_NAME : - default S ; sets Y is ambiguously capitalized word\n\r\n"
    "   -link_attr  A_NAME : - default I ; sets + if a token is left attached\n\r\n"
    "   -debug_attr A_NAME : - default L\n\r\n"
    "   -kpos_attr   A_NAME : - take POS from it if set\n\r\n"
    "   -server PORT_NUM    :  start as a server attached to port PORT_NUM (e.g. 4232)\n\r\n"
    "   resource_fn :   -  name of resource file \n\r\n"
    "\t\t  (if -compile is OFF then this should be compiled lists)\n\r\n"
    "\n\r\n"
    "   -d <doctype> - doctype url for input stream if different;\n\r\n"
    "   -u <url>     - set working URL for input stream;\n\r\n"
    "   -e <error_url> - set url for error log file; default stderr;\n\r\n";

void print_usage(FILE* err) { std::fputs(kTaggerUsage, err); }

namespace {

// Options that take the next word as their value, wherever it points.
struct ValuedOption {
  // A row sets exactly one of option and name_entry and leaves the other null; the parser tests
  // both, so the null tells it which record the value belongs to.
  const char* name;
  const char* TaggerOptions::*option;
  const char* AnnotationNames::*name_entry;
  bool TaggerOptions::*flag;  // switched on as well (-sent, -title)
};

// Words are compared whole, so the order of rows does not matter and -q cannot swallow -qs. A new
// valued option needs only a row here, plus its line in the usage text.
const ValuedOption kValued[] = {
    {"-d", &TaggerOptions::doctype, nullptr, nullptr},
    {"-u", &TaggerOptions::input_url, nullptr, nullptr},
    {"-e", &TaggerOptions::error_url, nullptr, nullptr},
    {"-q", &TaggerOptions::document_query, nullptr, nullptr},
    {"-qs", &TaggerOptions::paragraph_query, nullptr, nullptr},
    {"-qw", &TaggerOptions::token_query, nullptr, nullptr},
    {"-tok_el", nullptr, &AnnotationNames::token_element, nullptr},
    {"-tok_attr", nullptr, &AnnotationNames::token_type_attr, nullptr},
    {"-link_attr", nullptr, &AnnotationNames::link_attr, nullptr},
    {"-abbr_attr", nullptr, &AnnotationNames::abbr_attr, nullptr},
    {"-start_attr", nullptr, &AnnotationNames::start_attr, nullptr},
    {"-debug_attr", nullptr, &AnnotationNames::debug_attr, nullptr},
    {"-pos_attr", nullptr, &AnnotationNames::pos_attr, nullptr},
    {"-kpos_attr", nullptr, &AnnotationNames::known_pos_attr, nullptr},
    {"-sent", nullptr, &AnnotationNames::sentence_element, &TaggerOptions::mark_sentences},
    {"-title", nullptr, &AnnotationNames::title_element, &TaggerOptions::mark_titles},
};

// A flag can only be switched on: no word clears it, so one set by an earlier parse stays set.
struct FlagOption {
  const char* name;
  bool TaggerOptions::*flag;
};

const FlagOption kFlags[] = {
    {"-nws", &TaggerOptions::no_white_space},
    {"-learn", &TaggerOptions::learn},
    {"-tag", &TaggerOptions::tag},
};

// The whole word must be a number: "80x" stops at the x and fails, as do an empty word and "+80",
// since from_chars takes no plus sign. "70000" is refused by the range test, but port already
// holds 70000 by then, so callers must not use it after false. 0 is accepted.
bool read_port(const char* text, int& port) {
  const char* end = text + std::strlen(text);
  auto [rest, error] = std::from_chars(text, end, port);
  return error == std::errc() && rest == end && port >= 0 && port <= 65535;
}

}  // namespace

ParseOutcome parse_options(int argc, char* const* argv, TaggerOptions& options,
                           AnnotationNames& names, FILE* err) {
  for (int i = 1; i < argc; ++i) {
    const char* word = argv[i];
    // An empty word also lands here, since its first character is the terminator, and it takes up
    // a positional place.
    if (word[0] != '-') {
      // The test is on the record, not on this call: if an earlier parse already set the resource
      // file, the first positional word now becomes the input file.
      if (!options.resource_file) {
        options.resource_file = word;
      } else if (!options.input_file) {
        options.input_file = word;
      } else {
        return ParseOutcome::usage;
      }
      continue;
    }
    // Kept out of kFlags because its target is a global, not a member of TaggerOptions.
    if (std::strcmp(word, "-std_form") == 0) {
      tagger_std_form = true;
      continue;
    }
    bool known = false;
    for (const FlagOption& f : kFlags) {
      if (std::strcmp(word, f.name) == 0) {
        options.*f.flag = true;
        known = true;
      }
    }
    if (known) continue;
    const bool server = std::strcmp(word, "-server") == 0;
    const ValuedOption* valued = nullptr;
    for (const ValuedOption& v : kValued)
      if (std::strcmp(word, v.name) == 0) valued = &v;
    // Only the unknown word itself is skipped. In "-foo bar", bar is read next as a positional
    // word.
    if (!server && !valued) {
      std::fprintf(err, "Unknown option: %s is ignored\n", word);
      continue;
    }
    if (i + 1 >= argc) {
      std::fprintf(err, "Option %s needs a value\n", word);
      return ParseOutcome::usage;
    }
    // The next word is taken even when it starts with a dash: "-q -tag" makes "-tag" the query and
    // leaves tagging off. When an option is repeated, the last value wins.
    const char* value = argv[++i];
    if (server) {
      if (!read_port(value, options.port)) {
        std::fprintf(err, "Option -server needs a port number, not %s\n", value);
        return ParseOutcome::usage;
      }
      options.server = true;
      continue;
    }
    // For "-sent S" the name_entry and flag lines both act: the element name becomes S and
    // mark_sentences turns on.
    if (valued->option) options.*valued->option = value;
    if (valued->name_entry) names.*valued->name_entry = value;
    if (valued->flag) options.*valued->flag = true;
  }
  // A resource file left by an earlier parse satisfies this too. Fields filled before a usage
  // result keep their new values.
  return options.resource_file ? ParseOutcome::ok : ParseOutcome::usage;
}
