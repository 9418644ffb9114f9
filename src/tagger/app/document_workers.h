// The document elements of a stream split and tagged on worker threads.
//
// The thread that calls run_on_workers owns the document: it reads each
// element, tokenizes its paragraphs and collects what the token elements
// give, and later writes the decisions back and prints the element.  A
// worker makes the token lists, runs the two splitter passes and the tagger
// on components of its own, and touches no item.  Elements are independent
// (the splitter's statistics are dropped after each), so they are worked on
// side by side; they are printed in document order, and what the reader
// copies between them is held back until the elements before it are
// printed, so the output has the bytes of the one-thread run.
#pragma once

#include <memory>
#include <vector>

#include "tagger/app/paragraph.h"
#include "tagger/app/pipeline.h"
#include "xmldoc/api/query.h"

// What the loop over the document elements works with.
struct DocumentLoop {
  VYL_File in = nullptr;
  VYL_File out = nullptr;
  VYL_Query document = nullptr;
  VYL_Query paragraph = nullptr;  // none: no paragraphs
  FSA_Tokenizer* tokenizer = nullptr;  // none: the text is tokenized already
  VYL_Doctype_I* doctype = nullptr;
  const char* token_element = nullptr;
  bool std_form = false;
  bool tagging = false;  // the workers run their taggers
};

// Worker threads can print into out (the printer's normal style).
bool workers_can_write(const VYL_File out);

// Processes every document element of loop.in as process_stream does, one
// worker thread per entry of workers.  processor and splitter (the
// caller's) do the elements whose paragraphs lie inside one another under
// -std_form, whose merge must see each paragraph after the one before it.
StreamEnd run_on_workers(ParagraphProcessor& processor, SentenceSplitter& splitter,
                         const DocumentLoop& loop,
                         std::vector<std::unique_ptr<TaggerComponents>>& workers);

// Worker threads for this machine: the SENTAG_THREADS environment variable
// when set (a number, 0 for none), else one less than the processors, at
// most 8.
int default_sentag_workers();

