// Whole documents tokenized two ways from arbitrary bytes: the first byte
// picks the query, the token element names and the output style, the rest
// is the document.  Tokens written straight as bytes (in this thread, or by
// two workers) must equal what tokenize_item and the printer write; any
// difference aborts.  Errors go to an installed handler, external entities
// and DTDs are refused so that no file or network is touched.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>

#include "document_fuzz_util.h"
#include "tokenizer/document_tokenizer.h"
#include "xmldoc/api/sgmloutput.h"
#include "xmldoc/parser/xmlparser.h"

namespace {

const char *const kQueries[] = {".*/p", ".*", "doc/p[1]", ".*/w"};
const int kStyles[] = {VYL_write_normal, VYL_write_normal, VYL_write_pretty, VYL_write_minimal};

const char kRules[] =
    "<R><FSA>"
    "<REX name='w' bo='0'>([A-Za-z\\128-\\255]+('[a-z]+)?)</REX>"
    "<REX name='num' bo='0'>([0-9]+(\\.[0-9]+)?)</REX>"
    "<REX name='p' bo='1'>([a-z]+\\.)</REX>"
    "<REX name='punct' bo='0'>([.,;:!?&amp;&lt;>\"'])</REX>"
    // "]]" is a token, a lone ']' stays text: texts end in brackets both ways.
    "<REX name='br' bo='0'>(\\]\\])</REX>"
    "</FSA></R>";

FSA_Tokenizer *Rules() {
  VYL_Item *root = GetItemFromString(kRules, nullptr);
  VYL_Query q = ParseQuery(nullptr, ".*/FSA");
  VYL_Item *fsa = root ? RetrieveQueryItem(root, q, nullptr) : nullptr;
  auto *tokenizer = new FSA_Tokenizer(fsa);
  FreeQuery(q);
  if (root) {
    VYL_Doctype_I *doctype = root->doctype;
    FreeItem(root);
    FreeDoctype(doctype);
  }
  return tokenizer;
}

std::string Tokenize(const std::string &document, uint8_t choice, int workers) {
  std::string text = document;
  VYL_File in = OpenString(const_cast<Char *>(text.c_str()), nullptr,
                           VYL_read | VYL_read_no_prolog | (choice & 64 ? VYL_read_all_bits : 0));
  if (!in) return "";
  ParserSetEntityOpener(in->parser, document_fuzz::RefuseEntity);
  VYL_Doctype_I *doctype = DoctypeFromFile(in);
  char *memory = nullptr;
  size_t memory_size = 0;
  FILE *stream = open_memstream(&memory, &memory_size);
  VYL_File out = OpenStream(stream, doctype, VYL_write | kStyles[(choice >> 2) & 3], CE_unknown,
                            "<memory>");
  VYL_Query query = ParseQuery(doctype, kQueries[choice & 3]);
  static FSA_Tokenizer *tokenizer = Rules();
  if (out && query) {
    TokenizeSettings settings;
    settings.doctype = doctype;
    settings.recursion = choice & 16 ? query : nullptr;
    settings.markup = choice & 32 ? "tok" : nullptr;
    settings.attr = choice & 128 ? "type" : nullptr;
    settings.workers = workers;
    TokenizeDocument(in, out, query, *tokenizer, settings);
  }
  if (query) FreeQuery(query);
  SFclose(in);
  if (out) SFclose(out);
  fclose(stream);
  FreeDoctype(doctype);
  std::string result(memory ? memory : "", memory_size);
  free(memory);
  return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  document_fuzz::QuietLibrary();
  if (size == 0) return 0;
  std::string document(reinterpret_cast<const char *>(data + 1), size - 1);
  std::string reference = Tokenize(document, data[0], -1);
  for (int workers : {0, 2}) {
    std::string direct = Tokenize(document, data[0], workers);
    if (direct != reference) {
      fprintf(stderr, "tokenize_item:\n%s\ndirect (%d workers):\n%s\n", reference.c_str(), workers,
              direct.c_str());
      abort();
    }
  }
  return 0;
}
