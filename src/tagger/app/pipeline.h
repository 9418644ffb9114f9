// The document run of sentag: input and output opened (run_on_files), every
// document element of the stream taken through the two passes over its
// paragraphs (process_stream), the decisions written back as attributes,
// sentences and titles wrapped, abbreviation periods merged (-std_form) or
// training events written (learn mode).
//
// process_stream works on any pair of open document files, so a server
// connection can use it as the command line does.
#pragma once

#include <cstdio>
#include <memory>
#include <vector>

#include "tagger/app/resources.h"
#include "tagger/app/tagger_options.h"
#include "xmldoc/api/sgmlfiles.h"

// Exit statuses of a run (configuration errors are kExitConfig).
inline constexpr int kExitInput = 1;     // the input cannot be opened
inline constexpr int kExitDocument = 2;  // the document could not be read completely
inline constexpr int kExitOutput = 3;    // the output could not be written

enum class StreamEnd {
  complete,
  input_failed,   // the document could not be read completely
  output_failed,  // the output could not be written
  bad_setup,      // a query that does not compile, learn mode without -kpos_attr
};

// Process-wide settings of the run (one copy per process).
struct RunSettings {
  bool learn = false;            // copied from the command line
  bool resolve_periods = true;   // always on
};
extern RunSettings tagger_run;

struct StreamQueries {
  const char* document = nullptr;   // plain query; none selects nothing
  const char* paragraph = nullptr;  // plain query below each document element
  const char* token = nullptr;      // extended query; none: tokenize
};

struct StreamFlags {
  bool mark_sentences = false;
  bool mark_titles = false;
  bool no_white_space = false;
};

// Processes every document element of in, printing the document to out
// (in learn mode out may be null: only the training events are written, to
// training).  tagging: run the
// tagger of the components.  Everything readable is written before a
// failure is returned.  A bad setup is reported before anything is read.
// With workers (components of their own, see load_worker_components) the
// document elements are split and tagged on that many threads, with the
// same output; learn mode and printing styles other than the normal one
// stay in one thread.
StreamEnd process_stream(TaggerComponents& components, bool tagging,
                         const AnnotationNames& names, VYL_File in, VYL_File out,
                         VYL_Doctype_I* doctype, const StreamQueries& queries,
                         const StreamFlags& flags, FILE* training,
                         std::vector<std::unique_ptr<TaggerComponents>>* workers = nullptr);

// Opens the input (a file or standard input) and standard output, runs
// process_stream (on default_sentag_workers() worker threads) and closes
// both.  Returns the exit status.
int run_on_files(TaggerComponents& components, const TaggerOptions& options,
                 const AnnotationNames& names);
