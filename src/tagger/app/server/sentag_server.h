// sentag's server mode: the components are built once, then every accepted
// connection is served by a child process that reads an optional options
// line and one document from the connection and writes the processed
// document back.
//
// What a connection sends is outside input, so the child refuses what would
// make the server open its own files or URLs for a client: external DTD
// subsets and external entities of the document (unless -allow_external),
// and doctypes named by -d other than the server's own or those of the
// directory -doctype_dir names. Reads have an idle timeout and a document a
// size bound; the number of children at once is bounded.
#pragma once

#include <cstdio>
#include <string>

#include "tagger/app/resources.h"
#include "tagger/app/server/connection_stream.h"
#include "tagger/app/server/tcp_server.h"
#include "tagger/app/tagger_options.h"

struct SentagServerSettings {
  server::ListenSettings listen;    // -bind ADDRESS; the port from -server
  int max_children = 32;            // -max_children N
  server::ConnectionLimits limits;  // -idle_timeout SECONDS, -max_doc_size BYTES
  std::string doctype;              // the server's own -d: clients may name it
  std::string doctype_dir;          // -doctype_dir DIR: clients may name its files
  bool allow_external = false;      // -allow_external
};

// Takes the server's own options (-bind, -max_children, -idle_timeout,
// -max_doc_size, -doctype_dir, -allow_external) out of argv, so that the
// rest goes to parse_options. They are read from the command line only,
// never from a connection. False, after a message on err, for an option
// without its value or with a value that is not usable.
bool take_server_options(int& argc, char** argv, SentagServerSettings& settings,
                         std::FILE* err = stderr);

// Listens and serves for ever; returns the exit status (1) only when the
// listening socket cannot be set up or accept fails.
int run_sentag_server(TaggerComponents& components, const TaggerOptions& command_line,
                      SentagServerSettings settings);

// Serves one connection (in the child process).
void serve_sentag_connection(int connection, TaggerComponents& components,
                             const SentagServerSettings& settings);
