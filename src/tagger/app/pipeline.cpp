// run_on_files and process_stream (see pipeline.h).
#include "tagger/app/pipeline.h"

#include <vector>

#include "patterns/document_io.h"
#include "patterns/equery.h"
#include "tagger/app/document_workers.h"
#include "tagger/app/paragraph.h"
#include "tokenizer/tokenize_item.h"
#include "xmldoc/api/sgmloutput.h"

RunSettings tagger_run;

namespace {

// The three queries of a stream, compiled against its doctype; `bad` names
// the first one that does not compile.
class CompiledQueries {
 public:
  CompiledQueries(VYL_Doctype_I* doctype, const StreamQueries& q, const std::string& token_text) {
    if (q.document && !(document = ParseQuery(doctype, q.document))) bad = q.document;
    if (!bad && q.paragraph && !(paragraph = ParseQuery(doctype, q.paragraph))) bad = q.paragraph;
    std::string error;
    if (!bad && !(token = KORB_TryParseEQuery(doctype, token_text.c_str(), &error))) {
      std::fputs(error.c_str(), stderr);
      bad = q.token ? q.token : "for the token elements";
    }
  }
  ~CompiledQueries() {
    if (document) FreeQuery(document);
    if (paragraph) FreeQuery(paragraph);
    if (token) FreeEQuery(token);
  }
  CompiledQueries(const CompiledQueries&) = delete;
  CompiledQueries& operator=(const CompiledQueries&) = delete;

  VYL_Query document = nullptr;   // none selects nothing: the document is copied
  VYL_Query paragraph = nullptr;  // none: no paragraphs
  KORB_EQuery token = nullptr;
  const char* bad = nullptr;
};

}  // namespace

StreamEnd process_stream(TaggerComponents& components, bool tagging,
                         const AnnotationNames& names, VYL_File in, VYL_File out,
                         VYL_Doctype_I* doctype, const StreamQueries& queries,
                         const StreamFlags& flags, FILE* training,
                         std::vector<std::unique_ptr<TaggerComponents>>* workers) {
  if (tagger_run.learn && !names.known_pos_attr) {
    std::fputs("Specify attribute with POS in -kpos_attr\n", stderr);
    return StreamEnd::bad_setup;
  }
  // Without a token query the text is not tokenized yet.
  FSA_Tokenizer* tokenizer = queries.token ? nullptr : components.tokenizer.get();
  const std::string token_text =
      queries.token ? queries.token : std::string(".*/") + names.token_element;
  CompiledQueries q(doctype, queries, token_text);
  if (q.bad) {
    std::fprintf(stderr, "Can't use the query %s\n", q.bad);
    return StreamEnd::bad_setup;
  }

  ParagraphSetup setup;
  setup.components = &components;
  setup.tagging = tagging && components.tagger;
  setup.names = &names;
  setup.doctype = doctype;
  setup.token_query = q.token;
  setup.flags = flags;
  setup.training = training;
  ParagraphProcessor processor(setup);
  if (workers && !workers->empty() && !tagger_run.learn && workers_can_write(out)) {
    DocumentLoop loop;
    loop.in = in;
    loop.out = out;
    loop.document = q.document;
    loop.paragraph = q.paragraph;
    loop.tokenizer = tokenizer;
    loop.doctype = doctype;
    loop.token_element = names.token_element;
    loop.std_form = tagger_std_form;
    loop.tagging = setup.tagging;
    return run_on_workers(processor, *components.splitter, loop, *workers);
  }

  // In learn mode the document itself is not written.
  VYL_File copy_to = tagger_run.learn ? nullptr : out;
  StreamEnd end = StreamEnd::complete;
  std::vector<VYL_Item*> paragraphs;  // of the current document element
  while (VYL_Item* element = GetNextQueryItem(in, q.document, copy_to)) {
    if (element->type == VYL_bad) {  // the reader has reported the error
      FreeItem(element);
      end = out && VYLFileError(out) ? StreamEnd::output_failed : StreamEnd::input_failed;
      break;
    }
    // The second pass takes the paragraphs the first one found: the first
    // pass changes nothing but their content, and searching the tokenized
    // tree again would cost as much as the first search.  The -std_form
    // merge removes token elements, which may hold paragraphs of their
    // own, so with it each search starts from the paragraph just merged.
    paragraphs.clear();
    if (q.paragraph) {
      for (VYL_Item* p = RetrieveQueryItem(element, q.paragraph, nullptr); p;
           p = RetrieveQueryItem(element, q.paragraph, p)) {
        if (tokenizer)
          p = tokenize_item(p, *tokenizer, doctype, q.paragraph, names.token_element, nullptr);
        processor.process_paragraph(p, 0);
        paragraphs.push_back(p);
      }
    }
    if (!tagger_std_form) {
      for (VYL_Item* p : paragraphs) processor.process_paragraph(p, 1);
    } else if (q.paragraph) {
      for (VYL_Item* p = RetrieveQueryItem(element, q.paragraph, nullptr); p;
           p = RetrieveQueryItem(element, q.paragraph, p)) {
        processor.process_paragraph(p, 1);
        processor.merge_std_form(p);
      }
    }
    bool printed = tagger_run.learn || PrintItem(out, element) >= 0;
    FreeItem(element);
    components.splitter->start_document();
    if (!printed) {
      end = StreamEnd::output_failed;
      break;
    }
    if (processor.training_failed()) {
      std::fputs("Error writing the training events\n", stderr);
      end = StreamEnd::output_failed;
      break;
    }
  }
  if (end == StreamEnd::complete && VYLFileError(in)) end = StreamEnd::input_failed;
  return end;
}

int run_on_files(TaggerComponents& components, const TaggerOptions& o,
                 const AnnotationNames& names) {
  if (tagger_run.learn && !names.known_pos_attr) {
    std::fputs("Specify attribute with POS in -kpos_attr\n", stderr);
    return kExitConfig;
  }
  VYL_Doctype_I* doctype = o.doctype ? DoctypeFromName(o.doctype) : nullptr;
  if (o.doctype && !doctype) return kExitInput;  // the library said why
  VYL_File in = o.input_file ? SFopen(o.input_file, doctype, VYL_read)
                             : SFFopen(stdin, doctype, VYL_read, o.input_url ? o.input_url : "<stdin>");
  if (!in) {
    std::fputs("Can't open input stream\n", stderr);
    if (doctype) FreeDoctype(doctype);
    return kExitInput;
  }
  if (o.input_file && o.input_url) SetFileURL(in, o.input_url);
  if (!doctype) doctype = DoctypeFromFile(in);
  // In learn mode standard output carries the training events only.
  VYL_File out =
      tagger_run.learn ? nullptr : OpenStream(stdout, doctype, VYL_write, CE_unknown, "<stdout>");
  int status = 0;
  if (!out && !tagger_run.learn) {
    status = kExitOutput;
  } else {
    StreamQueries queries{o.document_query, o.paragraph_query, o.token_query};
    StreamFlags flags{o.mark_sentences, o.mark_titles, o.no_white_space};
    std::vector<std::unique_ptr<TaggerComponents>> workers;
    if (!tagger_run.learn) {
      for (int i = default_sentag_workers(); i > 0; --i) {
        workers.push_back(std::make_unique<TaggerComponents>());
        load_worker_components(*components.splitter, *workers.back());
      }
      if (o.tag) build_worker_taggers(workers, components.loaded_models, *components.lex);
    }
    switch (process_stream(components, o.tag, names, in, out, doctype, queries, flags, stdout,
                           &workers)) {
      case StreamEnd::complete: break;
      case StreamEnd::input_failed: status = kExitDocument; break;
      case StreamEnd::output_failed: status = kExitOutput; break;
      case StreamEnd::bad_setup: status = kExitConfig; break;
    }
  }
  SFclose(in);
  if (out && SFclose(out) < 0 && status == 0) status = kExitOutput;
  if (std::fflush(stdout) != 0 && status == 0) {
    std::fputs("Error writing to <stdout>\n", stderr);
    status = kExitOutput;
  }
  FreeDoctype(doctype);
  return status;
}
