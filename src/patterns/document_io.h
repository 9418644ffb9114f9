// Item construction that goes through document files: printing a chain of
// nodes (to a file or a string), parsing a text as XML content under an
// element, streaming a document by extended query, opening a resource file
// at its configuration element, the read and write flags the programs use,
// and the redirection of the library's error output.
#ifndef QX_PATTERNS_DOCUMENT_IO_H
#define QX_PATTERNS_DOCUMENT_IO_H

#include <string>

#include "patterns/equery.h"
#include "xmldoc/std/qx-safe.h"  // sgmlfiles.h uses its handler type
#include "xmldoc/api/sgmlfiles.h"

// The next element of the input that matches the query and the text test,
// or null at the end (an element of type VYL_bad after a read or write
// error).  Elements that match the query but not the test are printed to
// out (when given) and freed; everything else is copied to out by
// GetNextQueryItem.
VYL_Item *GetNextEQueryItem(VYL_File in, const EQuery *eq, VYL_File out);

// Prints each text node of the chain (PrintText) and each element node whose
// element has a type (PrintItem).  0, or -1 when a write failed.
int print_xml_span(VYL_File out, const VYL_Data *chain);
// The same printed into a new string (no header).
std::string xml_span2string(const VYL_Data *chain, VYL_Doctype_I *doctype);
// The same into buffer (size bytes, NUL-terminated, cut when longer).
Char *xml_span2string(const VYL_Data *chain, VYL_Doctype_I *doctype, Char *buffer, size_t size);

// Parses text as XML content (elements and text) in the parent's doctype and
// appends it to the parent's content.  When doctype_place is given and holds
// null, it receives the doctype the text was read with.  The parent, or null
// when the text does not parse (the parent is then unchanged).
VYL_Item *string_to_xml_and_add_under_parent(const Char *text, VYL_Item *parent,
                                             VYL_Doctype_I **doctype_place);

// The doctype named by a -d style value: a name longer than four characters
// ending in ".ddb" is a compiled doctype, any other a DTD read through a
// generated one-line document.  Null on failure (after the library's
// message).
VYL_Doctype_I *DoctypeFromName(const char *name);

// The first element of the file `file` that matches the extended query,
// read with the doctype named by doctype_source (or the file's own).  Ends
// the program with status 1 when the file cannot be opened
// (" No rule file found\n") or holds no such element
// ("No job element element found\n").  The element lives in the doctype's
// pools: the doctype stays alive (see GetInitItemAndDoctype).
VYL_Item *GetInitItem(const char *file, const Char *query, const char *doctype_source);
// The same, handing the doctype to the caller, who frees it (FreeDoctype)
// after the element.
VYL_Item *GetInitItemAndDoctype(const char *file, const Char *query,
                                const char *doctype_source, VYL_Doctype_I **doctype_out);

// Read flags: 19 for extended reading, else 1; +4 strict; +40 minimal.
int set_in_flags(int extended, int min, int strict);
// Write flags: 3840 for extended writing, else 256; +2048 verbous; +512
// without a document header (doc_out 0).
int set_out_flags(int extended, int doc_out, int verbous);

// With a file name: the library's error output is appended to that file
// (ISO-8859-1).  Without: nothing.  1, or 0 when the file cannot be opened
// (reported; the error output stays where it was).
int set_standard_error(const char *file_name);
// Closes the log of set_standard_error and restores the error stream it
// replaced.
void reset_standard_error(void);

#endif
