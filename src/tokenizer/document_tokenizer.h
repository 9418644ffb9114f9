// A whole document through the tokenizer: every element that the query
// selects is tokenized and printed in its place, everything else is copied.
//
// Selected elements are not rewritten as items: the printer prints their
// tags and every node that is not text to tokenize (child elements,
// comments, processing instructions, CDATA sections, entity references),
// and their text is cut and written straight as output bytes, by worker
// threads, while the reader goes on; the pieces are written in document
// order.  Output styles other than normal, the nSGML dialect and doctypes
// that cannot make every token element go through tokenize_item and the
// printer.  Both ways give the same bytes.
#ifndef QX_TOKENIZER_DOCUMENT_TOKENIZER_H
#define QX_TOKENIZER_DOCUMENT_TOKENIZER_H

#include "fsa/fsa_tokenizer.h"
#include "xmldoc/api/query.h"
#include "xmldoc/api/sgmlfiles.h"

struct TokenizeSettings {
  VYL_Doctype_I *doctype = nullptr;  // for the token elements
  VYL_Query recursion = nullptr;     // nested elements to tokenize too (null: none)
  const Char *markup = nullptr;      // name of every token element (null: the category)
  const Char *attr = nullptr;        // attribute naming the category (null: none)
  // Threads that cut text beside the reader; 0 cuts in the reader's thread
  // only, and disables the direct writing when negative (every element then
  // goes through tokenize_item).
  int workers = 0;
};

enum class TokenizeEnd { complete, input_failed, output_failed };

// Reads every selected item of in, tokenizes it and prints the document to
// out.  Everything readable is written before an input failure is
// returned; the reader and the printer have reported what failed.
TokenizeEnd TokenizeDocument(VYL_File in, VYL_File out, VYL_Query query, FSA_Tokenizer &tokenizer,
                             const TokenizeSettings &settings);

// Worker threads for this machine: the SEGMARK_THREADS environment
// variable when set (a number, 0 for none), else one less than the
// processors, at most 8.
int DefaultTokenizeWorkers();

#endif
