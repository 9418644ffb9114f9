// The printer: items, bits and loose markup written to an output document
// file in one of four styles (normal, minimal, pretty, canonical), with the
// escaping of text and attribute values, the choice of quotes, and the
// newline rules that put element-only content on lines of its own.  For
// nSGML doctypes it writes the nSGML dialect (unquoted name-token values,
// ">" for empty elements, record ends turned back into newlines).
//
// Every operation returns 0, or -1 when writing fails.  Output is gathered
// in a buffer of the file and handed to the stream in large pieces (at the
// latest by ForceOutput and SFclose), so a failure of the stream shows in
// the operation that hands the buffer over.  Every write is checked: the
// first failure on a file is reported ("Error: write to <name> failed:
// ..."), later operations on that file return -1 at once.
//
// PrintCanonical and PrintAttrVal on a stream other than the file's own
// write to it directly, not through the file's buffer.
#ifndef QX_XMLDOC_API_SGMLOUTPUT_H
#define QX_XMLDOC_API_SGMLOUTPUT_H

#include <vector>

#include "xmldoc/api/sgmlfiles.h"

int PrintItem(VYL_File file, const VYL_Item *item);
int PrintItemStartTag(VYL_File file, const VYL_Item *item);
// The end tag that PrintItem writes after the item's content.
int PrintItemEndTag(VYL_File file, const VYL_Item *item);
// One node of an item's content, as PrintItem writes it there.
int PrintData(VYL_File file, const VYL_Data *data);
// A start tag without attributes; with a doctype the name must be known
// (XML doctypes define an unknown element tentatively).
int PrintStartTag(VYL_File file, const Char *name);
int PrintEndTag(VYL_File file, const Char *name);
// Text with the escaping of the file's style.
int PrintText(VYL_File file, const Char *text);
// Text written unchanged; the newline state is left alone.
int PrintTextLiteral(VYL_File file, const Char *text);
int PrintBit(VYL_File file, const VYL_Bit *bit);
int PrintPI(VYL_File file, const Char *body);
int PrintComment(VYL_File file, const Char *text);
int PrintCData(VYL_File file, const Char *text);
int PrintDoctype(VYL_File file, const Char *declaration);

// Owes a newline (state 0).  ForceOutput writes an owed newline and flushes.
int ForceNewline(VYL_File file);
int ForceOutput(VYL_File file);

// " name=value" with the quoting of the file's dialect, to stream.
int PrintAttrVal(const VYL_Attr *attr, FILE16 *stream, VYL_File file);
// Tab, newline, carriage return, '"', '&', '<', '>' as character references
// or entity references (&#9; &#10; &#13; &quot; &amp; &lt; &gt;).
int PrintCanonical(const Char *text, FILE16 *stream);
// Every declared attribute of the item's element, sorted by name: the
// explicit value or the default (implied ones without value are skipped).
int PrintAllAttrs(VYL_File file, const VYL_Item *item);

// ---- output assembled out of order ----
// While a hook is set (null removes it), what the file's buffer gathers is
// handed to hook instead of the stream (a negative result counts as a
// failed write).  FlushOutputBuffer hands over what the buffer holds now;
// WriteToStream writes bytes straight to the stream, past buffer and hook,
// with the usual failure report.  A caller can so collect pieces of output,
// make others elsewhere, and write them all in order.
void SetOutputHook(VYL_File file, int (*hook)(void *context, const char *bytes, size_t count),
                   void *context);
int FlushOutputBuffer(VYL_File file);
int WriteToStream(VYL_File file, const char *bytes, size_t count);
// Text that the caller escapes and writes itself, in its place between
// printed pieces.  BeginOutsideText pays an owed newline and sets *brackets
// to the ']' (0 to 2) that the text continues, 0 unless text was written
// last.  EndOutsideText leaves the printer as that text left it: state one
// of the VYL_out_* values, brackets the ']' ending the text escaped last.
int BeginOutsideText(VYL_File file, int *brackets);
void EndOutsideText(VYL_File file, int state, int brackets);
// (xml_text_escape.h escapes text as the printer does, into a buffer.)

// What the printer's next bytes depend on: its newline state, the ']'
// ending the text written last, and the stack of open elements.  A caller
// that prints a piece after pieces that follow it in the document saves
// the state where the piece belongs, and restores it to print the piece
// (and then the state it had before that).
struct VYL_PrinterState {
  int output_state = VYL_out_nothing_owed;
  int text_brackets = 0;
  std::vector<VYL_ElementSummary_I *> stack;  // bottom first; empty without a stack
};
void SavePrinterState(const VYL_File file, VYL_PrinterState *state);
// -1 when the stack cannot be made large enough.
int RestorePrinterState(VYL_File file, const VYL_PrinterState *state);

#endif
