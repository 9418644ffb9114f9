// Whole documents through sentag's pipeline from arbitrary bytes: the first
// byte picks the flags (sentences, titles, no white space, -std_form,
// pretokenized input), the rest is the document.  The components are built
// in memory once (the rules, an empty lexical system, a small splitter
// lexicon), so no file is read; external entities and DTDs are refused.
// A crash, a sanitizer report or a leak is a finding; the output is not
// checked.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "document_fuzz_util.h"
#include "tagger/app/pipeline.h"
#include "tagger/splitter/lexicon_lines.h"
#include "xmldoc/parser/xmlparser.h"

namespace {

const char kRules[] =
    "<R><FSA>"
    "<REX name='w' bo='0'>([A-Za-z]+)</REX>"
    "<REX name='s' bo='0'>('s)</REX>"
    "<REX name='num' bo='0'>([0-9]+(\\.[0-9]+)?)</REX>"
    "<REX name='punct' bo='0'>([.,;:!?\"()])</REX>"
    "</FSA></R>";

std::unique_ptr<FSA_Tokenizer> Rules() {
  VYL_Item *root = GetItemFromString(kRules, nullptr);
  VYL_Query q = ParseQuery(nullptr, ".*/FSA");
  VYL_Item *fsa = root ? RetrieveQueryItem(root, q, nullptr) : nullptr;
  auto tokenizer = std::make_unique<FSA_Tokenizer>(fsa);
  FreeQuery(q);
  if (root) {
    VYL_Doctype_I *doctype = root->doctype;
    FreeItem(root);
    FreeDoctype(doctype);
  }
  return tokenizer;
}

std::unique_ptr<TTrie<const char *>> Lexicon() {
  static const std::vector<std::string> kEntries = {
      "Mr\tabbreviation", "etc\tabbreviation", "e . g\tabbreviation", "The\tsure-sentence-starters",
      "\"\tsent_end_punct", "(\tsent_start_punct", "said\tquoted-speech-words"};
  return splitter_lexicon_from_lines(kEntries);
}

TaggerComponents &Components() {
  static TaggerComponents *c = [] {
    auto *made = new TaggerComponents;
    made->lex = std::make_unique<LexSystem>(LexSystemConfig{}, true);
    made->split_strategies.emplace_back("Known", -1);
    made->known = &made->split_strategies.back();
    made->tokenizer = Rules();
    made->splitter = std::make_unique<SentenceSplitter>(Lexicon());
    return made;
  }();
  return *c;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  document_fuzz::QuietLibrary();
  if (size == 0) return 0;
  const uint8_t choice = data[0];
  std::string text(reinterpret_cast<const char *>(data + 1), size - 1);
  VYL_File in = OpenString(const_cast<Char *>(text.c_str()), nullptr, VYL_read | VYL_read_no_prolog);
  if (!in) return 0;
  ParserSetEntityOpener(in->parser, document_fuzz::RefuseEntity);
  VYL_Doctype_I *doctype = DoctypeFromFile(in);
  FILE *null = document_fuzz::Null();
  VYL_File out = OpenStream(null, doctype, VYL_write, CE_unknown, "<null>");
  if (out) {
    tagger_std_form = choice & 8;
    StreamQueries queries;
    queries.document = choice & 32 ? ".*/p" : ".*/doc";
    queries.paragraph = ".*/p";
    queries.token = choice & 16 ? ".*/W" : nullptr;
    StreamFlags flags{(choice & 1) != 0, (choice & 2) != 0, (choice & 4) != 0};
    AnnotationNames names;
    process_stream(Components(), false, names, in, out, doctype, queries, flags, null);
    SFclose(out);
  }
  SFclose(in);
  FreeDoctype(doctype);
  return 0;
}
