// Compiled doctype (DDB) files: mapping, checking and turning them into
// doctype records, and a dump of their contents.
//
// A DDB file is written by a separate compiler in the reader's byte order:
//   0  magic and version 0x04021E36      16 offset of the external DTD reference or 0
//   4  creation time (epoch seconds)     20 offset of the attribute name table
//   8  total length (<= 0: out of date)  24 offset of the element table
//  12 offset of the DTD source name      28 offset of the entity table or 0
//  32 the doctype (root element) name
// The tables are relative hash tables; the element summaries follow the
// element table, the entity summaries the entity table.  The whole image is
// checked once when it is loaded (every offset, count and string against the
// file length), so that lookups and dumps can use it in place afterwards.
#ifndef QX_XMLDOC_API_READDDB_H
#define QX_XMLDOC_API_READDDB_H

#include <stddef.h>

#include "xmldoc/api/doctype.h"

enum { VYL_DDB_MAGIC = 0x04021E36 };

// A checked, mapped DDB image.
typedef struct VYL_DdbImage {
  char *base;
  size_t length;
} VYL_DdbImage;

// Maps and checks the file; 1 with *image filled, or 0 after the message
// (error 7, severity 1).
int readddb(const char *path, VYL_DdbImage *image);
// The checks of readddb on bytes already in memory (path used in messages).
int checkddbimage(const char *path, const char *base, size_t length);
// Compares the external DTD file named in the image with the DDB file by
// modification time; warnings (error 15, severity 0) unless quiet.  1 or 0.
int checkddb(const char *path, const VYL_DdbImage *image, int quiet);
// Unmaps an image; 0 after "DDB file is an out of date version. ..." when
// its length word is 0 or less.
int FreeDdb(VYL_DdbImage *image);

// readddb, checkddb, then a doctype over the image; null on failure.
VYL_Doctype_I *DoctypeFromDdb(const char *path);
// A doctype over a checked image that stays owned by the caller (the image is
// not unmapped by FreeDoctype); null on failure.
VYL_Doctype_I *DoctypeFromDdbImage(const char *path, const char *base, size_t length);

// "<?VYL DDB %s 0>\n" for the doctype's DDB file name (sfree the result).
char *MakeSpec(const VYL_Doctype_I *doctype);

// The contents of an image on standard output.
void showddb(const VYL_DdbImage *image);

#endif
