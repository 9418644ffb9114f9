// The sentag command line: the run's options (TaggerOptions), the names of
// the elements and attributes it reads and writes (AnnotationNames), the
// option parser and the usage text.
//
// parse_options serves the program's command line and, later, the options
// line of a server connection: it fills both records and reports what it
// cannot use on the error stream, but leaves ending the program to its
// caller.
#pragma once

#include <cstdio>

struct TaggerOptions {
  const char* doctype = nullptr;          // -d
  const char* input_url = nullptr;        // -u
  const char* error_url = nullptr;        // -e
  const char* resource_file = nullptr;    // first positional argument
  const char* input_file = nullptr;       // second positional argument
  const char* document_query = nullptr;   // -q
  const char* paragraph_query = nullptr;  // -qs
  const char* token_query = nullptr;      // -qw: the text is already tokenized
  bool mark_sentences = false;            // -sent
  bool mark_titles = false;               // -title
  bool no_white_space = false;            // -nws
  bool tag = false;                       // -tag
  bool learn = false;                     // -learn
  bool resolve_periods = true;            // always on
  bool server = false;                    // -server
  int port = -1;                          // -server
};

struct AnnotationNames {
  const char* token_element = "W";     // -tok_el
  const char* token_type_attr = "T";   // -tok_attr: period type, capitalisation
  const char* link_attr = "I";         // -link_attr: kept, written by no step
  const char* abbr_attr = "N";         // -abbr_attr: "A" or "A+"
  const char* start_attr = "S";        // -start_attr: "Y" on ambiguous capitals
  const char* debug_attr = "L";        // -debug_attr: evidence code
  const char* pos_attr = "C";          // -pos_attr: part-of-speech tag
  const char* known_pos_attr = nullptr;  // -kpos_attr: tags read from it
  const char* sentence_element = "S";  // -sent
  const char* title_element = "TITLE"; // -title
};

// Process-wide flag set by -std_form wherever options are parsed: abbreviation
// periods are merged into their words.
extern bool tagger_std_form;

enum class ParseOutcome {
  ok,
  usage,  // the usage text is due and the run must end (status 1)
};

// Reads argv[1..argc-1] into the two records (which hold their defaults or
// earlier values).  Unknown options are reported ("Unknown option: %s is
// ignored\n") and skipped; an option that needs a value but stands last, a
// port that is not a number, a third positional argument and a missing
// resource file give ParseOutcome::usage.
ParseOutcome parse_options(int argc, char* const* argv, TaggerOptions& options,
                           AnnotationNames& names, FILE* err = stderr);

// The usage text, written to the stream.
void print_usage(FILE* err = stderr);
extern const char* const kTaggerUsage;
