// Shared between the file, input and output code of the document library;
// not a public interface.
#ifndef QX_XMLDOC_API_SGMLFILES_INTERNAL_H
#define QX_XMLDOC_API_SGMLFILES_INTERNAL_H

#include "xmldoc/api/sgmlfiles.h"

enum {
  VYL_ERR_OPTIONS = 13,
  VYL_ERR_EOF_INSIDE = 23,
  VYL_ERR_BAD_NESTING = 26,
  VYL_ERR_BAD_FLAGS = 36,
  VYL_ERR_PARSER = 38,
  VYL_ERR_NO_OFFSET = 39
};

// A new, zeroed file record with the flags and a copy of the name; null on
// allocation failure.
VYL_File VYLNewFile(int flags, const char *name);
// Frees the record, its element stack and its name.
void VYLFreeFile(VYL_File file);
// Gives the element stack `entries` entries with root at the bottom; 1 or 0.
int VYLInitStack(VYL_File file, int entries, VYL_ElementSummary_I *root);
// Doubles the element stack; 1 or 0.
int VYLGrowStack(VYL_File file);
// The flag combination is valid for `want` (VYL_read or VYL_write); else
// the message and 0.
int VYLCheckFlags(int flags, int want);

// Reports the first failed write on the file; always -1.
int VYLWriteFailed(VYL_File file);
// Writes an owed newline; 0 or -1.
int VYLPayOwedNewline(VYL_File file);

// Reads and frees bits up to the first start tag, empty tag, end of file
// or error, which is kept as the pending bit.
void VYLReadProlog(VYL_File file);

// Frees the open items of the query-reading context chain.
void VYLFreeContext(VYL_File file);

// The root pseudo-summaries of input (element-only) and output (mixed) files.
extern VYL_ElementSummary_I VYLInputRoot, VYLOutputRoot;

#endif
