// Document files from arbitrary bytes: the first byte picks the read flags,
// the output style and the query; the rest is the document, opened with
// OpenString, streamed through GetNextQueryItem and printed (selected items
// in place) to /dev/null.  Errors go to an installed handler, external
// entities and DTDs are refused so that no file or network is touched.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include <string>

#include "document_fuzz_util.h"
#include "xmldoc/api/sgmlfiles.h"
#include "xmldoc/api/sgmloutput.h"
#include "xmldoc/parser/xmlparser.h"

namespace {

using document_fuzz::Null;

const char *const kQueries[] = {".*/w", "nothing", ".*", "doc/p[1]", ".*/p[x=1]|w", "#"};
const int kStyles[] = {VYL_write_normal, VYL_write_minimal, VYL_write_pretty, VYL_write_canonical};
const int kReadFlags[] = {0, VYL_read_all_bits, VYL_read_no_expand, VYL_read_strict,
                          VYL_read_validate, VYL_read_no_normalise | VYL_read_all_bits,
                          VYL_read_no_expand | VYL_read_all_bits, VYL_read_warn_redefinitions};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  document_fuzz::QuietLibrary();
  if (size == 0) return 0;
  uint8_t choice = data[0];
  std::string document(reinterpret_cast<const char *>(data + 1), size - 1);
  int read_flags = VYL_read | VYL_read_no_prolog | kReadFlags[choice & 7];
  VYL_File in = OpenString(const_cast<Char *>(document.c_str()), nullptr, read_flags);
  if (!in) return 0;
  ParserSetEntityOpener(in->parser, document_fuzz::RefuseEntity);
  VYL_Doctype_I *doctype = DoctypeFromFile(in);
  VYL_File out = OpenStream(Null(), doctype, VYL_write | kStyles[(choice >> 3) & 3], CE_unknown,
                            "/dev/null");
  VYL_Query query = ParseQuery(doctype, kQueries[(choice >> 5) % 6]);
  int guard = 0;
  while (VYL_Item *item = GetNextQueryItem(in, query, out)) {
    bool bad = item->type == VYL_bad;
    if (!bad) PrintItem(out, item);
    FreeItem(item);
    if (bad || ++guard > 100000) break;
  }
  FreeQuery(query);
  SFclose(in);
  if (out) SFclose(out);
  FreeDoctype(doctype);
  return 0;
}
