// segmark: tokenizes the text of the selected elements of one XML document
// with a rule-set tokenizer and writes the whole document, with a new element
// around every token, to standard output.
//
//   segmark -q QUERY [-mark LABEL] [-attr ATTR] [-no_recur] [-compile FN]
//           [-d DOCTYPE] [-u URL] [-e LOG] [-max_states N] resource_file [input_file]
//
// The run: options; library set-up; doctype (-d: a compiled doctype or a
// DTD); input (a file or standard input) and output; the query; the
// tokenizer (a compiled automaton file, or the FSA element of an XML
// resource file, optionally compiled to -compile's file); then every
// selected element is tokenized and printed in its place.
//
// Names are checked before anything is written: -mark and -attr must be XML
// names, and so must every category name unless -mark is given (with -mark
// the categories are attribute values, or not written at all).
// -max_states sets the automaton state limit (fsa.h).
//
// Exit status: 0 success; 1 usage, set-up or rule errors; 2 when the
// document could not be read completely (after everything readable was
// written), when the library reported any error on the way, or when memory
// ran out (the run ends at once); 3 when the output could not be written.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "fsa/fsa_file.h"
#include "fsa/fsa_tokenizer.h"
#include "patterns/document_io.h"
#include "tokenizer/document_tokenizer.h"
#include "xmldoc/api/sgmloutput.h"
#include "xmldoc/parser/ctype16.h"
#include "xmldoc/std/memory.h"
#include "xmldoc/std/qx-safe.h"

namespace {

constexpr int kExitUsage = 1;
constexpr int kExitDocument = 2;
constexpr int kExitOutput = 3;

void Usage() {
  std::fputs(
      "segmark -q <QUERY> -mark <LABEL> [-attr <ATTR>] [-no_recur] [-comiple FN] "
      "resource_file [input_file]\n\n  special options: [-d <doctype>] [-u <inp_url>]  "
      "[-e <err_url>]\n",
      stderr);
}

struct Options {
  const char *doc_type = nullptr;
  const char *url = nullptr;
  const char *error_file = nullptr;
  const char *el_query = nullptr;
  const char *markup = nullptr;
  const char *attr = nullptr;
  const char *compiled_fn = nullptr;
  const char *max_states = nullptr;
  int recur = 1;
  const char *spec_file = nullptr;
  const char *filename = nullptr;
};

// Parses the command line; ends the program on -h, -help and on an option
// that lacks its value.
Options ParseOptions(int argc, char **argv) {
  Options o;
  struct Valued {
    const char *name;
    const char **target;
  };
  const Valued valued[] = {{"-d", &o.doc_type},   {"-u", &o.url},
                           {"-e", &o.error_file}, {"-q", &o.el_query},
                           {"-mark", &o.markup},  {"-attr", &o.attr},
                           {"-compile", &o.compiled_fn}, {"-max_states", &o.max_states}};
  int i = 1;
  for (; i < argc && argv[i][0] == '-'; ++i) {
    const char *arg = argv[i];
    if (std::strcmp(arg, "-help") == 0 || std::strcmp(arg, "-h") == 0) {
      Usage();
      std::fputs("\n", stderr);
      std::exit(kExitUsage);
    }
    if (std::strcmp(arg, "-no_recur") == 0) {
      o.recur = 0;
      continue;
    }
    bool known = false;
    for (const Valued &v : valued) {
      if (std::strcmp(arg, v.name) != 0) continue;
      known = true;
      if (i + 1 >= argc) {
        std::fprintf(stderr, "Option %s needs a value\n", arg);
        Usage();
        std::exit(kExitUsage);
      }
      *v.target = argv[++i];
    }
    if (!known) std::fprintf(stderr, "Unrecognized option: %s\n", arg);
  }
  if (i < argc) o.spec_file = argv[i++];
  if (i < argc) o.filename = argv[i++];
  return o;
}

// The tokenizer from a compiled automaton file, or from the FSA element of
// an XML resource file (then optionally compiled to compiled_fn).
std::unique_ptr<FSA_Tokenizer> MakeTokenizer(const Options &o) {
  try {
    return std::make_unique<FSA_Tokenizer>(std::string(o.spec_file));
  } catch (const char *message) {
    if (std::strcmp(message, kNotCompiledFsa) != 0) {
      // A compiled automaton file that is damaged: say so rather than read
      // it as XML.
      std::fprintf(stderr, "%s: %s\n", o.spec_file, message);
      std::exit(kExitUsage);
    }
  }
  VYL_Doctype_I *rules_doctype = nullptr;
  VYL_Item *fsa = GetInitItemAndDoctype(o.spec_file, ".*/FSA", nullptr, &rules_doctype);
  auto tokenizer = std::make_unique<FSA_Tokenizer>(fsa);
  FreeItem(fsa);
  FreeDoctype(rules_doctype);
  if (o.compiled_fn && !tokenizer->compile(o.compiled_fn)) {
    std::fprintf(stderr, "Can't write the compiled automaton file %s\n", o.compiled_fn);
    std::exit(kExitUsage);
  }
  return tokenizer;
}

// An XML name as the document library reads one: a name start character,
// then name characters (bytes from 128 up are both, so UTF-8 names pass).
bool IsXmlName(const char *name) {
  if (!is_xml_namestart(static_cast<unsigned char>(*name))) return false;
  for (const char *p = name + 1; *p; ++p)
    if (!is_xml_namechar(static_cast<unsigned char>(*p))) return false;
  return true;
}

// Ends the program when -mark, -attr or -max_states cannot be used.
void CheckOptionValues(const Options &o) {
  if (o.markup && !IsXmlName(o.markup)) {
    std::fprintf(stderr, "-mark value \"%s\" is not an XML name\n", o.markup);
    std::exit(kExitUsage);
  }
  if (o.attr && !IsXmlName(o.attr)) {
    std::fprintf(stderr, "-attr value \"%s\" is not an XML name\n", o.attr);
    std::exit(kExitUsage);
  }
  if (o.max_states) {
    const char *p = o.max_states;
    long long n = 0;
    while (*p >= '0' && *p <= '9' && n <= kMaxFsaStateLimit) n = n * 10 + (*p++ - '0');
    if (*p || p == o.max_states || n < 1 || n > kMaxFsaStateLimit) {
      std::fprintf(stderr, "-max_states needs a whole number from 1 to %d, not \"%s\"\n",
                   static_cast<int>(kMaxFsaStateLimit), o.max_states);
      std::exit(kExitUsage);
    }
    SetFsaStateLimit(static_cast<int32_t>(n));
  }
}

// Ends the program when a category would name token elements but is not an
// XML name (the output would not be XML).
void CheckCategoryNames(const FSA_Tokenizer &f, const Options &o) {
  if (o.markup) return;
  for (int code = 0; code < FSA_Tokenizer::kCodes; ++code) {
    const char *name = f.get_tag_name(code);
    if (name && !IsXmlName(name)) {
      std::fprintf(stderr,
                   "Category \"%s\" is not an XML name and cannot name token elements "
                   "(-mark and -attr put categories in an attribute instead)\n",
                   name);
      std::exit(kExitUsage);
    }
  }
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 2) {
    Usage();
    return kExitUsage;
  }
  Options o = ParseOptions(argc, argv);
  if (!o.el_query || !o.spec_file) {
    Usage();
    return kExitUsage;
  }
  CheckOptionValues(o);
  // A closed output pipe is a write error that the printer reports, not a
  // silent death by signal.
  std::signal(SIGPIPE, SIG_IGN);

  VYLInit(100);
  VYLInitNames(VYL_use_strings);
  // Without memory nothing sensible can follow: stop at the first failure
  // instead of going on with parts of the document missing.
  QXSTD_exit_on_allocation_failure(kExitDocument);
  if (o.error_file) set_standard_error(o.error_file);

  VYL_Doctype_I *dct = o.doc_type ? DoctypeFromName(o.doc_type) : nullptr;

  VYL_File in = o.filename ? SFopen(o.filename, dct, VYL_read)
                           : SFFopen(stdin, dct, VYL_read, o.url ? o.url : "<stdin>");
  if (!in) {
    std::fputs("Can't open input stream\n", stderr);
    if (dct) FreeDoctype(dct);
    return kExitUsage;
  }
  if (o.filename && o.url) SetFileURL(in, o.url);
  if (!dct) dct = DoctypeFromFile(in);

  VYL_File out = OpenStream(stdout, dct, VYL_write, CE_unknown, "<stdout>");
  VYL_Query q = ParseQuery(dct, o.el_query);
  if (!out || !q) {
    if (!q) std::fprintf(stderr, "Can't use the query %s\n", o.el_query);
    if (q) FreeQuery(q);
    if (out) SFclose(out);
    SFclose(in);
    FreeDoctype(dct);
    return kExitUsage;
  }
  std::unique_ptr<FSA_Tokenizer> f = MakeTokenizer(o);
  CheckCategoryNames(*f, o);

  TokenizeSettings settings;
  settings.doctype = dct;
  settings.recursion = o.recur ? q : nullptr;
  settings.markup = o.markup;
  settings.attr = o.attr;
  settings.workers = DefaultTokenizeWorkers();
  int status = 0;
  switch (TokenizeDocument(in, out, q, *f, settings)) {
    case TokenizeEnd::complete: break;
    case TokenizeEnd::input_failed: status = kExitDocument; break;
    case TokenizeEnd::output_failed: status = kExitOutput; break;
  }

  f.reset();
  FreeQuery(q);
  SFclose(in);
  if (SFclose(out) < 0 && status == 0) status = kExitOutput;
  if (std::fflush(stdout) != 0 && status == 0) {
    std::fputs("Error writing to <stdout>\n", stderr);
    status = kExitOutput;
  }
  FreeDoctype(dct);
  // An error the library reported and got past (an unreadable entity, a
  // name it could not record) still means the output is not the whole
  // document.
  if (status == 0 && QXSTD_error_count() > 0) status = kExitDocument;
  return status;
}
