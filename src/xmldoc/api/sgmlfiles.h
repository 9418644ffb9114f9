// Document files: the library's handle (VYL_File) on one document being read
// or written, library start-up and the standard option parser, opening and
// closing, reading by bits, by whole items and by query while copying
// everything else to an output file, offsets and repositioning, and the
// loading of doctypes by name.
//
// Reading wraps the XML parser and a doctype: the document itself tells
// whether it is XML or nSGML ("<?VYL DDB name 0>"), the parser is set up for
// that kind and for the open flags (sgmlparse.h), and its bits become
// VYL_Bit records, items, or the items a query selects.  Writing wraps a
// FILE16 and keeps what the printer (sgmloutput.h) needs to place newlines.
//
// Errors: every failing call prints its message on the library's error
// output and raises its error number (qx-safe.h).  Reading tells the end of
// the document from a failure: GetNextItem and GetNextQueryItem return null
// only at a clean end; a parse error, an I/O error of the input, a broken
// document or a failed write of the copied output gives an item of type
// VYL_bad (free it like any item) and sets the file's error flag, which
// VYLFileError reads.  After an error, reading yields the end of file.
#ifndef QX_XMLDOC_API_SGMLFILES_H
#define QX_XMLDOC_API_SGMLFILES_H

#include <stdio.h>

#include "xmldoc/api/doctype.h"
#include "xmldoc/api/query.h"
#include "xmldoc/api/sgmllib.h"
#include "xmldoc/parser/stdio16.h"
#include "xmldoc/std/qx-safe.h"

struct parser_state;
struct entity;

// ---- open flags: reading in the low byte, writing in bits 8 to 12 ----
enum {
  VYL_read = 0x0001,
  VYL_read_all_bits = 0x0002,            // PIs, comments, doctype as bits; text in element content
  VYL_read_strict = 0x0004,
  VYL_read_no_expand = 0x0008,           // references stay as they are written
  VYL_read_no_prolog = 0x0010,
  VYL_read_no_normalise = 0x0020,
  VYL_read_warn_redefinitions = 0x0040,
  VYL_read_validate = 0x0080,
  VYL_write = 0x0100,
  VYL_write_no_header = 0x0200,
  VYL_write_normal = 0x0000,
  VYL_write_minimal = 0x0400,
  VYL_write_pretty = 0x0800,
  VYL_write_canonical = 0x0c00,
  VYL_write_style_mask = 0x0c00,
  VYL_write_raw_ampersand = 0x1000
};

// Newline state of an output file (see sgmloutput.h).
enum {
  VYL_out_newline_owed = 0,
  VYL_out_nothing_owed = 1,
  VYL_out_after_start_tag = 2,
  VYL_out_after_text = 3,
  VYL_out_after_end_tag = 4
};

// The file record.
typedef struct VYL_FileRecord {
  FILE16 *file16;                       // output stream; null for input files
  FILE *underlying;                     // system stream closed with the file, or null
  VYL_Doctype_I *doctype;
  int type;                             // the open flags
  VYL_ElementSummary_I **estack_base;   // element stack: [base, end) allocated,
  VYL_ElementSummary_I **estack_end;    // top is the last entry in use; the bottom
  VYL_ElementSummary_I **estack_top;    // entry is a root pseudo-summary
  VYL_Bit bit;                          // the bit that reading returns (owned here)
  VYL_Bit pending;                      // read ahead while reading the prolog (type VYL_bad: none)
  int have_pending;
  int sibling_count;                    // elements seen at the current level (query reading)
  struct parser_state *parser;          // input files
  VYL_Data *context;                    // query reading: the placeholder of the innermost open element
  struct VYLQueryCache *query_cache;    // query reading: results of the query by element name
  long item_offset;                     // start of the last item returned, -1 before any
  long bit_offset;                      // start of the last bit, -1 before any
  int output_state;                     // the printer's newline state, initially 1
  // Further state of the file:
  char *name;                           // what messages call the file (owned)
  struct entity *document_entity;       // input: the document entity (owned unless the doctype keeps it)
  int owns_doctype_entity;              // input: the entity is the doctype's root entity
  int error;                            // a read, parse or write error happened
  int write_failed;                     // output: a write failed (reported once)
  int body_ended;                       // input: the top-level element has ended
  int last_was_start_or_pi;             // nSGML record ends: text directly after a start tag or PI
  int dtd_owned;                        // input: the parser keeps its own model (freed with the file)
  Char *text_copy;                      // input from a string: the copy being read
  int text_brackets;                    // output: ']' ending the text written last (0-2)
  Char *rest_text;                      // input: text after a reference not yet handed out
  char *obuf;                           // output: bytes not yet handed to the stream
  size_t olen;
  // output: while set, full buffers go to the hook instead of the stream
  int (*output_hook)(void *context, const char *bytes, size_t count);
  void *output_hook_context;
} VYL_FileRecord;

typedef VYL_FileRecord *VYL_File;

// Options removed from a command line by VYLGetoptions.
typedef struct VYL_Common_Options {
  VYL_Doctype_I *doctype;       // -d
  VYL_Doctype_I *aux_doctype;   // -D
  int read_type;                // VYL_read (+ VYL_read_no_expand with -e, + VYL_read_validate with -V)
  int write_type;               // VYL_write (+ VYL_write_raw_ampersand with -e)
  const char *base_url;         // -u, default "<stdin>"
} VYL_Common_Options;

// Standard files opened by StdFiles.
extern VYL_File sgstdin, sgstdout, sgstderr;

// ---- library start-up ----
// Installs the error table (messages 0-42) and the threshold above which an
// error ends the program; the first call also initialises the parser.  1.
int VYLInit(int error_threshold);
// Installs the error handler (null removes it); returns the previous one.
QXSTDErrorHandler VYLSetErrorHandler(QXSTDErrorHandler handler);
// Marks the library as not initialised.
void VYLClose(void);
// Removes the library's options (accepted letters among d D u e V h) from
// the argument vector; a newly allocated record (free with free()), or null.
VYL_Common_Options *VYLGetoptions(int *argc, char **argv, const char *accepted,
                                  void (*usage)(int status));

// ---- opening (null on failure, after the message) ----
VYL_File SFopen(const char *url, VYL_Doctype_I *doctype, int flags);
// encoding: CE_unknown (0) for none; base: URL the name is resolved
// against (the current directory when null).
VYL_File OpenURL(const char *url, VYL_Doctype_I *doctype, int flags, CharacterEncoding encoding,
                 const char *base);
// An already open system stream (not closed by SFclose); name is used in messages.
VYL_File SFFopen(FILE *stream, VYL_Doctype_I *doctype, int flags, const char *name);
VYL_File OpenStream(FILE *stream, VYL_Doctype_I *doctype, int flags, CharacterEncoding encoding,
                    const char *name);
// Reading: the text is the document.  Writing: output goes into the buffer
// text, which the caller guarantees large enough (use OpenStream on an
// open_memstream for output of unknown size).
VYL_File OpenString(Char *text, VYL_Doctype_I *doctype, int flags);
// Writing into a buffer of size bytes: output beyond it fails (and is reported).
VYL_File OpenStringN(Char *buffer, long size, VYL_Doctype_I *doctype, int flags);
// The first item of the text (read with the doctype), or null.
VYL_Item *GetItemFromString(const Char *text, VYL_Doctype_I *doctype);
// sgstdin (no doctype, "stdin"), sgstdout (stdin's doctype, write_flags,
// "stdout"), sgstderr (minimal, no header).  1 or 0.
int StdFiles(int write_flags);

// ---- doctypes ----
VYL_Doctype_I *DoctypeFromFile(VYL_File file);
int DocumentIsNSGML(const VYL_Doctype_I *doctype);
// "x.ddb" (more than four characters) is a compiled doctype; any other name
// is a document whose prolog gives the doctype.  Null on failure.
VYL_Doctype_I *LoadDoctype(const char *name);
// The base URL of the document entity, and its replacement (0 or -1).
const char *GetFileURL(VYL_File file);
int SetFileURL(VYL_File file, const char *url);

// ---- reading ----
// The next bit (owned by the file, valid until the next read), or null at
// the end.  A failure gives a bit of type VYL_bad.
VYL_Bit *GetNextBit(VYL_File file);
// The next top-level item, complete; null at the end; an item of type
// VYL_bad after an error.
VYL_Item *GetNextItem(VYL_File file);
// Reads the content of a started item up to its end tag; 1, or 0 when the
// item was made VYL_bad.
int ItemParse(VYL_File file, VYL_Item *item);
// The next item that query selects, complete; everything before it that is
// not part of a selected item is printed to output (when not null).  Null
// at the end; an item of type VYL_bad after an error (read or write).
VYL_Item *GetNextQueryItem(VYL_File file, VYL_Query query, VYL_File output);
// 1 after a read, parse or write error on this file.
int VYLFileError(const VYL_File file);

long CurrentBitOffset(VYL_File file);
long CurrentItemOffset(VYL_File file);
// Byte position in the document entity; -1 on failure.
long SFtell(VYL_File file);
// Continues reading at a position obtained from SFtell or an item offset,
// as if the body of the document started there.  0 or -1.
int SFseek(VYL_File file, long position);

// ---- closing (0 or -1) ----
int SFclose(VYL_File file);
int SFrelease(VYL_File file, int free_doctype);
VYL_File SFFreopen(FILE *stream, VYL_Doctype_I *doctype, int flags, const char *name);

// ---- RCDATA of nSGML doctypes ----
// The text of the named entity, or null.
const Char *GetEntity(VYL_Doctype_I *doctype, const Char *name);
// A copy of text with each entity reference (&name;) replaced by the
// expander's result for the named internal entity's text (null expander:
// the text itself) and each decimal character reference by its byte.  An
// undefined entity is reported and its reference kept.  Newly allocated
// (free()); null after a failure (a name longer than 255 characters).
Char *ParseRCData(VYL_Doctype_I *doctype, const Char *text,
                  const Char *(*expander)(const Char *entity_text));

// The item that reading returns after an error when there is nothing
// better (type VYL_bad); made in the file's doctype, free it with FreeItem.
VYL_Item *NewBadItem(VYL_Doctype_I *doctype);

#endif
