// sentag: splits the paragraphs of an XML document into sentences, decides
// abbreviations and capitalised words, optionally tags parts of speech, and
// writes the whole document with the decisions as attributes (or, in learn
// mode, training events for the tagger) to standard output.
//
// The run: banner; options; library set-up; error log (-e); the components
// from the resource file (everything is checked before any output); the
// document run (or, with -server, the server loop, which serves one document
// per connection in a child process); tear-down.
//
// Exit status: 0 success; 1 usage, configuration errors and an input that
// cannot be opened; 2 when the document could not be read completely (after
// everything readable was written); 3 when the output could not be written.
#include <csignal>
#include <cstdio>

#include "patterns/document_io.h"
#include "tagger/app/pipeline.h"
#include "tagger/app/resources.h"
#include "tagger/app/server/sentag_server.h"
#include "tagger/app/tagger_options.h"

int main(int argc, char** argv) {
  std::fputs("sentag: sentence splitter and part-of-speech tagger\n", stderr);
  TaggerOptions options;
  AnnotationNames names;
  SentagServerSettings server_settings;
  if (!take_server_options(argc, argv, server_settings) ||
      parse_options(argc, argv, options, names) != ParseOutcome::ok) {
    print_usage();
    return kExitConfig;
  }
  tagger_run.learn = options.learn;
  tagger_run.resolve_periods = options.resolve_periods;
  // A closed output pipe is a write error that the printer reports, not a
  // silent death by signal.
  std::signal(SIGPIPE, SIG_IGN);

  VYLInit(100);
  VYLInitNames(VYL_use_strings);
  if (options.error_url) set_standard_error(options.error_url);

  int status = 0;
  {
    TaggerComponents components;
    ResourceRequest request;
    request.tokenizer = !options.token_query || options.server;
    request.tagger = options.tag || options.server;
    request.learn = options.learn;
    try {
      load_resources(options.resource_file, request, components);
    } catch (const ResourceError& e) {
      std::fputs(e.what(), stderr);
      return e.status();
    }
    status = options.server ? run_sentag_server(components, options, server_settings)
                            : run_on_files(components, options, names);
  }
  VYLClose();
  return status;
}
