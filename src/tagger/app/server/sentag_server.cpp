// Serving sentag connections: the server's own options, the checks on what
// a connection may ask for, and one document through process_stream.
#include "tagger/app/server/sentag_server.h"

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "patterns/document_io.h"
#include "tagger/app/pipeline.h"
#include "tagger/app/server/options_line.h"
#include "xmldoc/api/sgmlfiles.h"
#include "xmldoc/parser/xmlparser.h"

namespace {

// Accepts the text only if all of it is a number no greater than max: "12x" fails because end
// stops at the x. out is written on success only.
bool parse_count(const char* text, unsigned long long max, unsigned long long& out) {
  // strtoull accepts a sign and would turn "-1" into a huge value, so signs are turned away first.
  if (!text || !*text || *text == '-' || *text == '+') return false;
  char* end = nullptr;
  // strtoull sets errno on overflow but does not clear it on success, so an old value would look
  // like a failure.
  errno = 0;
  unsigned long long n = std::strtoull(text, &end, 10);
  if (errno != 0 || *end != '\0' || n > max) return false;
  out = n;
  return true;
}

// Installed as the parser's default entity opener unless -allow_external was given. The null
// result tells the parser that there is no input for the entity.
InputSource refuse_external(Entity e, void*) {
  std::fprintf(stderr,
               "External entity %s refused: this server does not open files or URLs named by "
               "the documents it is sent\n",
               EntityDescription(e));
  return nullptr;
}

// A client's -d names the server's own doctype, or a plain file name in
// the doctype directory. Returns the file to load, or empty (refused).
std::string allowed_doctype(const char* asked, const SentagServerSettings& s) {
  // The server's own doctype is matched as a whole string, so it may contain slashes, unlike the
  // names looked up in the directory.
  if (!s.doctype.empty() && s.doctype == asked) return s.doctype;
  std::string_view name(asked);
  if (s.doctype_dir.empty() || name.empty() || name.find('/') != std::string_view::npos ||
      name.front() == '.')
    return {};
  // With the directory "dtds", a request for "news.dtd" gives "dtds/news.dtd".
  return s.doctype_dir + "/" + std::string(name);
}

// Builds an argument vector like that of main, with a program name in front and a null at the end.
// The pointers lead into the strings of words, which must outlive the result and stay unchanged.
std::vector<char*> word_pointers(std::vector<std::string>& words) {
  std::vector<char*> argv;
  static char program[] = "sentag";
  argv.push_back(program);
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  return argv;
}

}  // namespace

// Takes out the options it knows and moves the others to the front of argv in their old order, so
// that parse_options, which runs next, sees only its own. After a false result argv may be partly
// moved while argc is unchanged.
bool take_server_options(int& argc, char** argv, SentagServerSettings& s, std::FILE* err) {
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    // Advances i by reference, so the loop does not look at the value again as an option.
    auto value = [&]() -> const char* {
      if (i + 1 >= argc) {
        std::fprintf(err, "Option %s needs a value\n", arg);
        return nullptr;
      }
      return argv[++i];
    };
    unsigned long long n = 0;
    if (std::strcmp(arg, "-allow_external") == 0) {
      s.allow_external = true;
    } else if (std::strcmp(arg, "-bind") == 0) {
      const char* v = value();
      if (!v) return false;
      s.listen.address = v;
    } else if (std::strcmp(arg, "-doctype_dir") == 0) {
      const char* v = value();
      if (!v) return false;
      s.doctype_dir = v;
    } else if (std::strcmp(arg, "-max_children") == 0 || std::strcmp(arg, "-idle_timeout") == 0 ||
               std::strcmp(arg, "-max_doc_size") == 0) {
      const char* v = value();
      if (!v) return false;
      bool children = std::strcmp(arg, "-max_children") == 0;
      bool timeout = std::strcmp(arg, "-idle_timeout") == 0;
      // The timeout is stored in milliseconds as an int, and the largest value, 86400 seconds,
      // becomes 86400000, which fits.
      unsigned long long max = children ? 4096 : timeout ? 86400 : ULLONG_MAX;
      // Zero is refused for -max_children only. For the other two it has a meaning: no timeout, or
      // no size limit.
      if (!parse_count(v, max, n) || (children && n == 0)) {
        std::fprintf(err, "%s needs a whole number%s, not \"%s\"\n", arg,
                     children ? " from 1 to 4096" : timeout ? " of seconds up to 86400" : "",
                     v);
        return false;
      }
      if (children) s.max_children = static_cast<int>(n);
      else if (timeout) s.limits.idle_timeout_ms = static_cast<int>(n * 1000);
      else s.limits.max_input_bytes = n;
    } else {
      // kept never exceeds i, so this overwrites only slots that have already been handled.
      argv[kept++] = argv[i];
    }
  }
  argc = kept;
  // Restores the null that ends an argument vector. The slot exists, since argc can only have
  // shrunk or stayed the same.
  argv[argc] = nullptr;
  return true;
}

// Handles one document from the options line to the last flush. The connection itself is not
// closed here, because closing the two streams leaves its descriptor open.
void serve_sentag_connection(int connection, TaggerComponents& components,
                             const SentagServerSettings& settings) {
  std::FILE* in_stream = server::open_connection_input(connection, settings.limits);
  std::FILE* out_stream = server::open_connection_output(connection);
  if (!in_stream || !out_stream) {
    std::fputs("can't open socket\n", stdout);
    if (in_stream) std::fclose(in_stream);
    if (out_stream) std::fclose(out_stream);
    return;
  }
  TaggerOptions options;
  AnnotationNames names;
  server::OptionsLine line = server::read_options_line(in_stream);
  if (line.present) {
    // The components are already loaded, so this name is never opened here; it only fills the
    // field before the client's options are parsed.
    options.resource_file = "internal";
    std::vector<char*> argv = word_pointers(line.words);
    // The size less one leaves the final null out of the count. The argv vector ends with this
    // block, but the strings it points to live on in line.
    if (parse_options(static_cast<int>(argv.size()) - 1, argv.data(), options, names) !=
        ParseOutcome::ok) {
      print_usage();
      // Ends the whole process and not just this call, which relies on each connection being
      // served in a child process.
      std::exit(kExitConfig);
    }
  }
  VYL_Doctype_I* doctype = nullptr;
  if (options.doctype) {
    std::string file = allowed_doctype(options.doctype, settings);
    if (file.empty()) {
      std::fprintf(stderr,
                   "Doctype %s refused: a connection may name only the doctypes this server "
                   "offers\n",
                   options.doctype);
      std::fclose(in_stream);
      std::fclose(out_stream);
      return;
    }
    doctype = DoctypeFromName(file.c_str());
  }
  // With external references allowed, -u would choose which of the
  // server's files relative references open.
  if (options.input_url && settings.allow_external) {
    std::fprintf(stderr, "-u %s refused: this server opens external references\n",
                 options.input_url);
    std::fclose(in_stream);
    std::fclose(out_stream);
    return;
  }
  // Set before the document is opened, so that it already applies when the parser meets the first
  // entity.
  if (!settings.allow_external) ParserSetDefaultEntityOpener(refuse_external);
  VYL_File in = SFFopen(in_stream, doctype, VYL_read,
                        options.input_url ? options.input_url : "<socketin>");
  if (!in) {
    std::fputs("Can't open text to tag\n", stderr);
    // With no document file made, the streams still have to be closed here directly.
    std::fclose(in_stream);
    std::fclose(out_stream);
    return;
  }
  // Without a -d option the doctype comes from the document itself, and the output below is opened
  // with it.
  if (!doctype) doctype = DoctypeFromFile(in);
  // Learn mode produces no document, so there is nothing to open; the training events go to
  // standard output and not to the client.
  VYL_File out = tagger_run.learn
                     ? nullptr
                     : OpenStream(out_stream, doctype, VYL_write, CE_unknown, "<socketout>");
  if (!tagger_run.learn && !out) {
    std::fputs("Can't open file to save\n", stderr);
  } else {
    StreamQueries queries{options.document_query, options.paragraph_query, options.token_query};
    StreamFlags flags{options.mark_sentences, options.mark_titles, options.no_white_space};
    // No workers are passed, so a connection's document is processed in a single thread.
    process_stream(components, options.tag, names, in, out, doctype, queries, flags, stdout);
  }
  // Both document files are closed before the streams they were opened on, which they use until
  // then.
  if (out) SFclose(out);
  std::fflush(out_stream);
  SFclose(in);
  std::fclose(out_stream);
  std::fclose(in_stream);
}

// Takes the settings by value because it completes its own copy with the port and doctype of the
// command line.
int run_sentag_server(TaggerComponents& components, const TaggerOptions& command_line,
                      SentagServerSettings settings) {
  settings.listen.port = command_line.port;
  // This is the name allowed_doctype compares a client's -d with.
  if (command_line.doctype) settings.doctype = command_line.doctype;
  int listener = server::open_listener(settings.listen);
  if (listener < 0) return kExitConfig;
  // The callback holds components and settings by reference, which works because both outlive the
  // call to serve_forever.
  server::serve_forever(listener, {settings.max_children, stdout}, [&](int connection) {
    serve_sentag_connection(connection, components, settings);
  });
  close(listener);
  // Reached only if the serving loop comes back, so there is no success status to return.
  return kExitConfig;
}
