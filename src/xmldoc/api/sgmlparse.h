// Input and output set-up of document files: the parser configured for the
// document's kind (XML or nSGML) and the open flags, the doctype chosen or
// built, the prolog read ahead; and for output files the stream encoding,
// the element stack and the header (XML or VYL declaration and document
// type declaration).  Also the file's own bit reader, which turns parser
// bits into library bits.
#ifndef QX_XMLDOC_API_SGMLPARSE_H
#define QX_XMLDOC_API_SGMLPARSE_H

#include "xmldoc/api/sgmlfiles.h"
#include "xmldoc/parser/xmlparser.h"

// Sets the parser flags for a document of the given kind (nsgml 1 or 0)
// read with the open flags.  validate: validation applies (XML document,
// no nSGML doctype).
void VYLConfigureParser(Parser parser, int flags, int nsgml, int validate);

// A file reading from source (whose entity is the document entity, owned by
// the file from now on even when the set-up fails).  string_input: the
// prolog is read only after QuietDeclarationPlacement is set, and unless
// VYL_read_no_prolog.  Null on failure, after the message.
VYL_File VYLSetupInput(InputSource source, VYL_Doctype_I *doctype, int flags, const char *name,
                       int string_input);

// A file writing to stream; underlying (may be null) is closed with it.
// encoding CE_unknown: the doctype's document encoding.  Null on failure;
// the stream is closed then.
VYL_File VYLSetupOutput(FILE16 *stream, FILE *underlying, VYL_Doctype_I *doctype, int flags,
                        CharacterEncoding encoding, const char *name);

// The file's own reader: the pending bit, else the next parser bit
// converted.  Never null; VYL_eof_bit at the end, VYL_bad after an error.
VYL_Bit *VYLReadBit(VYL_File file);

// The parser's declaration callback: frees PI and comment bits met in the DTD.
void VYL_Parser_declaration(XBit bit, void *file);

#endif
