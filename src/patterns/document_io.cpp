// Item construction through document files (see document_io.h).
//
// Texts that the library opens as in-memory documents (the generated doctype
// document, a text parsed under a parent) are built in growable strings, so
// no name or text is ever too long for its buffer.
#include "patterns/document_io.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "patterns/utils.h"
#include "xmldoc/api/readddb.h"
#include "xmldoc/api/sgmloutput.h"
#include "xmldoc/parser/dtd.h"
#include "xmldoc/std/memory.h"
#include "xmldoc/std/qx-safe.h"

namespace {

constexpr int kErrApplication = 14;  // "Application-level error"

// More than the suffix alone: a file called ".ddb" is not taken for one.
bool IsDdbName(const char *name) { return strlen(name) > 4 && EndsWith(name, ".ddb"); }

}  // namespace

// Loops because the structural query and the text test are separate steps: GetNextQueryItem
// applies eq->q, then match_ch_data decides on the element it returned. A null or VYL_bad item
// leaves the loop before the text test is tried.
VYL_Item *GetNextEQueryItem(VYL_File in, const EQuery *eq, VYL_File out) {
  if (!in || !eq) return nullptr;
  for (;;) {
    VYL_Item *item = GetNextQueryItem(in, eq->q, out);
    if (!item || item->type == VYL_bad || match_ch_data(item, eq)) return item;
    int printed = out ? PrintItem(out, item) : 0;
    // The print result is kept in a local so that the rejected element is freed on both paths,
    // before a write failure is turned into a bad item.
    FreeItem(item);
    if (printed < 0) return NewBadItem(in->doctype);
  }
}

// A failed write does not stop the loop: the remaining nodes are still attempted and the -1 is
// remembered. Nodes with a null first, and elements marked VYL_bad or VYL_free, are skipped
// without affecting the status.
int print_xml_span(VYL_File out, const VYL_Data *chain) {
  int status = 0;
  for (const VYL_Data *d = chain; d; d = d->next) {
    if (d->type == VYL_text_data && d->first) {
      if (PrintText(out, static_cast<const Char *>(d->first)) < 0) status = -1;
    } else if (d->type == VYL_item_data && d->first) {
      const VYL_Item *item = static_cast<const VYL_Item *>(d->first);
      if (item->type != VYL_bad && item->type != VYL_free && PrintItem(out, item) < 0)
        status = -1;
    }
  }
  return status;
}

// Prints into a memory stream and copies the bytes out. A stream that cannot be opened gives an
// empty string, the same result as an empty chain.
std::string xml_span2string(const VYL_Data *chain, VYL_Doctype_I *doctype) {
  char *text = nullptr;
  size_t length = 0;
  FILE *memory = open_memstream(&text, &length);
  if (!memory) return std::string();
  VYL_File out = OpenStream(memory, doctype, VYL_write | VYL_write_no_header, CE_unknown,
                            "<string>");
  if (out) {
    print_xml_span(out, chain);
    SFclose(out);
  }
  // open_memstream guarantees text and length only after a flush or close, so the close must come
  // before the string is built. The block then belongs to this function and is released with free.
  fclose(memory);
  std::string result(text ? text : "", length);
  free(text);
  return result;
}

Char *xml_span2string(const VYL_Data *chain, VYL_Doctype_I *doctype, Char *buffer, size_t size) {
  if (!buffer || size == 0) return buffer;
  std::string text = xml_span2string(chain, doctype);
  // One byte is kept for the terminator: with size 8 and a 10-byte text, 7 bytes are copied and
  // buffer[7] becomes 0. The cut is by bytes and can fall inside a tag.
  size_t n = text.size() < size - 1 ? text.size() : size - 1;
  memcpy(buffer, text.data(), n);
  buffer[n] = 0;
  return buffer;
}

// Wraps the text in a copy of the parent's own tag, so that mixed content parses as one element,
// then moves the children over. For a parent labelled P, "a<B/>" is read as "<P>a<B/></P>".
// Nothing in the parent changes until the whole text has been accepted.
VYL_Item *string_to_xml_and_add_under_parent(const Char *text, VYL_Item *parent,
                                             VYL_Doctype_I **doctype_place) {
  if (!text || !parent || !parent->label) return nullptr;
  std::string document;
  // The 5 counts the tag punctuation: "<", ">", "</" and ">".
  document.reserve(strlen(text) + 2 * strlen(parent->label) + 5);
  document.append("<").append(parent->label).append(">");
  document.append(text);
  document.append("</").append(parent->label).append(">");
  std::vector<Char> buffer(document.begin(), document.end());
  buffer.push_back(0);
  VYL_File in = OpenString(buffer.data(), parent->doctype, VYL_read);
  if (!in) return nullptr;
  // Filled in before any content is read, so the caller's place can be set even when the text is
  // then rejected.
  if (doctype_place && !*doctype_place) *doctype_place = DoctypeFromFile(in);
  VYL_Item *wrapper = GetNextItem(in);
  bool ok = wrapper && wrapper->type != VYL_bad && !VYLFileError(in);
  // A text that closes the wrapper early ("</P><P>") leaves more behind it:
  // that is not content of the parent either.
  if (ok) {
    VYL_Item *extra = GetNextItem(in);
    if (extra || VYLFileError(in)) ok = false;
    FreeItem(extra);
  }
  SFclose(in);
  if (!ok) {
    FreeItem(wrapper);
    return nullptr;
  }
  VYL_Data *content = wrapper->data;
  // Detaching the content and marking the wrapper empty lets FreeItem release the wrapper alone;
  // the nodes are about to belong to the parent.
  wrapper->data = nullptr;
  wrapper->type = VYL_empty;
  FreeItem(wrapper);
  if (content) {
    VYL_Data *last = parent->data;
    while (last && last->next) last = last->next;
    // Numbering continues from the parent's last node: if its ref is 2, the new nodes get 3, 4 and
    // so on. A parent without content starts at 0.
    int32_t ref = last ? last->ref + 1 : 0;
    for (VYL_Data *d = content; d; d = d->next) {
      d->in = parent;
      d->ref = ref++;
    }
    if (last)
      last->next = content;
    else
      parent->data = content;
    // Reached only when there is new content, so an empty text leaves the parent's type as it was.
    parent->type = VYL_non_empty;
  }
  return parent;
}

VYL_Doctype_I *DoctypeFromName(const char *name) {
  if (!name) return nullptr;
  if (IsDdbName(name)) return DoctypeFromDdb(name);
  // The small internal subset declares foo, the root of the generated document, so the document
  // has a declaration of its own beside the DTD named by the caller.
  std::string document = std::string("<!DOCTYPE foo SYSTEM '") + name +
                         "'[<!ELEMENT foo ANY> ]><foo/>";
  std::vector<Char> buffer(document.begin(), document.end());
  buffer.push_back(0);
  VYL_File file = OpenString(buffer.data(), nullptr, VYL_read);
  if (!file) return nullptr;
  VYL_Doctype_I *doctype = DoctypeFromFile(file);
  bool failed = VYLFileError(file);
  SFclose(file);
  // The DTD asked for is the point here: one that cannot be read is an
  // error, not the warning a document gets for its own external subset.
  if (!failed && doctype && doctype->dtd && doctype->dtd->external_part_unread) {
    QXSTD_eprintf("Can't read the DTD %s\n", name);
    QXSTD_RAISE(kErrApplication, QXSTD_ERROR);
    failed = true;
  }
  if (failed) {
    // Both kinds of failure meet here, so a doctype that was already built is released and not
    // returned half read.
    FreeDoctype(doctype);
    return nullptr;
  }
  return doctype;
}

// The doctype has to be settled before the query is parsed against it: the named one if it loads,
// otherwise the one the opened file supplies. The query and the file are released before the
// result is checked, as the element no longer needs either.
VYL_Item *GetInitItemAndDoctype(const char *file, const Char *query,
                                const char *doctype_source, VYL_Doctype_I **doctype_out) {
  VYL_Doctype_I *doctype = doctype_source ? DoctypeFromName(doctype_source) : nullptr;
  VYL_File in = file ? SFopen(file, doctype, VYL_read) : nullptr;
  if (!in) {
    QXSTD_eputs(" No rule file found\n");
    exit(1);
  }
  if (!doctype) doctype = DoctypeFromFile(in);
  KORB_EQuery eq = KORB_ParseEQuery(doctype, query);
  VYL_Item *item = eq ? GetNextEQueryItem(in, eq, nullptr) : nullptr;
  FreeEQuery(eq);
  SFclose(in);
  if (!item || item->type == VYL_bad) {
    FreeItem(item);
    QXSTD_eputs("No job element element found\n");
    exit(1);
  }
  if (doctype_out) *doctype_out = doctype;
  return item;
}

VYL_Item *GetInitItem(const char *file, const Char *query, const char *doctype_source) {
  return GetInitItemAndDoctype(file, query, doctype_source, nullptr);
}

// The three values have no bits in common, so adding them is the same as combining flags: all
// three options give 19 + 4 + 40 = 63. An option counts only when it equals 1.
int set_in_flags(int extended, int min, int strict) {
  return (extended == 1 ? 19 : 1) + (strict == 1 ? 4 : 0) + (min == 1 ? 40 : 0);
}

int set_out_flags(int extended, int doc_out, int verbous) {
  return (extended == 1 ? 3840 : 256) + (verbous == 1 ? 2048 : 0) + (doc_out == 0 ? 512 : 0);
}

namespace {
// The error stream that the first set_standard_error replaced.
FILE16 *replaced_error_stream = nullptr;
}  // namespace

// Can be called repeatedly. The first call saves the current Stderr, and later calls close the
// previous log and keep that saved stream, so a reset goes back to the original and not to an
// older log.
int set_standard_error(const char *file_name) {
  if (!file_name) return 1;
  FILE *log = fopen(file_name, "a");
  FILE16 *stream = log ? MakeFILE16FromFILE(log, "a") : nullptr;
  if (!stream) {
    if (log) fclose(log);
    QXSTD_eprintf("Can't open error file %s: %s\n", file_name, strErr());
    return 0;
  }
  init_stdio16();  // library error text goes through Stderr from now on
  // Makes closing the wrapper also close the FILE opened above, which nothing else keeps a pointer
  // to.
  SetCloseUnderlying(stream, 1);
  SetFileEncoding(stream, CE_ISO_8859_1);
  if (replaced_error_stream)
    Fclose(Stderr);  // an earlier log
  else
    replaced_error_stream = Stderr;
  Stderr = stream;
  return 1;
}

// Does nothing unless a log is active. Clearing the saved pointer makes a second reset harmless
// and lets the next set_standard_error save the stream afresh.
void reset_standard_error(void) {
  if (!replaced_error_stream) return;
  Fclose(Stderr);
  Stderr = replaced_error_stream;
  replaced_error_stream = nullptr;
}
