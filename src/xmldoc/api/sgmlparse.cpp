// Input and output set-up of document files and the file's bit reader.
//
// Input: the parser is created with the file's fixed settings (no default
// attributes, joined character data, several top-level elements accepted,
// the DTD read by the file itself on the document type declaration), the
// document source is pushed, and its declaration decides the mode: nSGML
// ("<?VYL DDB name 0>") or XML.  The doctype is the one passed (its DTD
// model replaces the parser's), the DDB file the nSGML declaration names,
// or a new XML doctype that grows from the document.
//
// The bit reader converts one parser bit at a time; only nSGML text looks
// one bit ahead (a record end before an end tag is dropped).  Nothing here
// holds more than the current element path, so reading is streaming.
#include "xmldoc/api/sgmlparse.h"

#include <stdlib.h>
#include <string.h>

#include "xmldoc/api/dtdaccess.h"
#include "xmldoc/api/readddb.h"
#include "xmldoc/api/sgmlfiles_internal.h"
#include "xmldoc/api/sgmllib_report.h"
#include "xmldoc/api/sgmloutput.h"
#include "xmldoc/parser/stdio16.h"
#include "xmldoc/parser/string16.h"
#include "xmldoc/std/memory.h"

namespace {

const ParserFlag kXmlOnly[] = {ResolveCharReferences, ResolveEntityReferences,
                               PiEndsWithQuestionMark, AllowSlashEmptyTags, BuiltinEntities,
                               CollapseValueWhitespace, XmlSyntaxExternalIds, XmlContentChecks,
                               TrackOpenElements, StrictLessThan};
const ParserFlag kNsgmlOnly[] = {PlainAmpersand, StrictElementDeclarations,
                                 StrictAttributeDeclarations};

Char *Concat(const Char *a, const Char *b, const Char *c = "", const Char *d = "",
             const Char *e = "", const Char *f = "", const Char *g = "") {
  const Char *parts[7] = {a, b, c, d, e, f, g};
  size_t n = 0;
  for (const Char *p : parts) n += strlen(p);
  Char *s = static_cast<Char *>(salloc(n + 1));
  if (!s) return nullptr;
  Char *w = s;
  for (const Char *p : parts) {
    size_t k = strlen(p);
    memcpy(w, p, k);
    w += k;
  }
  *w = 0;
  return s;
}

void ReportParserError(VYL_File f) {
  Parser p = f->parser;
  ParserPerror(p, &p->xbit);
  QXSTDError(VYL_ERR_PARSER, QXSTD_ERROR, __FILE__, __LINE__);
  f->error = 1;
}

VYL_Bit *BadBit(VYL_File f) {
  f->error = 1;
  f->bit.type = VYL_bad;
  f->bit.flags = 0;
  f->bit.value.data = nullptr;
  f->bit.label = nullptr;
  return &f->bit;
}

VYL_Bit *BodyBit(VYL_File f, VYL_BI_Type type, Char *body, int flags) {
  f->bit.type = type;
  f->bit.flags = flags;
  f->bit.value.body = body;
  f->bit.label = nullptr;
  return &f->bit;
}

bool ElementOnlyTop(const VYL_File f) {
  return f->estack_top && *f->estack_top && (*f->estack_top)->type == VYL_Content_element;
}

void EndOfBody(VYL_File f) {
  f->body_ended = 1;
  if (f->parser->state == PS_body) f->parser->state = PS_epilog;
}

// The composed document type declaration text (without "<!DOCTYPE " and ">").
Char *Declaration(Dtd dtd, Entity internal, Entity external) {
  const Char *name = dtd->name ? dtd->name : "";
  const char8 *pub = external ? external->publicid : nullptr;
  const char8 *sys = external ? external->systemid : nullptr;
  const Char *subset = internal && internal->text ? internal->text : nullptr;
  Char *sysq = sys ? Concat("\"", sys, "\" ") : nullptr;
  Char *subq = subset ? Concat("[", subset, "]") : nullptr;
  if ((sys && !sysq) || (subset && !subq)) {
    sfree(sysq);
    sfree(subq);
    return nullptr;
  }
  Char *text;
  if (pub)
    text = Concat(name, " PUBLIC \"", pub, "\" ", sysq ? sysq : "", subq ? subq : "");
  else
    text = Concat(name, " ", sys ? "SYSTEM " : "", sysq ? sysq : "", subq ? subq : "");
  sfree(sysq);
  sfree(subq);
  return text;
}

// "dtd": reads the DTD of an XML doctype once, composes the declaration.
VYL_Bit *DoctypeBit(VYL_File f, Entity kept_internal, Entity kept_external) {
  Parser p = f->parser;
  Dtd dtd = p->dtd;
  VYL_Doctype_I *doctype = f->doctype;
  // The parser has recorded this declaration's subsets in the model.  A
  // model that came with a given doctype keeps its own subsets; the
  // document's declaration only supplies the text.
  Entity doc_internal = dtd->internal_part, doc_external = dtd->external_part;
  bool restore = kept_internal || kept_external;
  if (doctype && doctype->XMLMode && !doctype->dtdRead && !restore) {
    doctype->dtdRead = 1;
    if (dtd->internal_part && ParseDtd(p, dtd->internal_part)->type == XBIT_error) {
      ReportParserError(f);
      return BadBit(f);
    }
    bool validating = (f->type & VYL_read_validate) != 0;
    if (dtd->external_part && (p->standalone != SDD_yes || validating) &&
        ParseDtd(p, dtd->external_part)->type == XBIT_error) {
      ReportParserError(f);
      return BadBit(f);
    }
  }
  Char *text = Declaration(dtd, doc_internal, doc_external);
  if (restore) {
    FreeEntity(doc_internal);
    FreeEntity(doc_external);
    dtd->internal_part = kept_internal;
    dtd->external_part = kept_external;
  }
  if (!text) return BadBit(f);
  Char *copy = Strdup(text);
  if (!copy) {
    sfree(text);
    return BadBit(f);
  }
  if (doctype) {
    sfree(doctype->doctypeText);
    doctype->doctypeText = text;
  } else {
    sfree(text);
  }
  return BodyBit(f, VYL_doctype_bit, copy, 0);
}

// A doctype's names stay where they are once made: the name found for a
// definition is kept with it.
const Char *UniqueElementName(VYL_File f, ElementDefinition e) {
  if (e->unique_name && e->unique_doctype == f->doctype) return e->unique_name;
  const Char *u = ElementUniqueNameI(f->doctype, e->name, e->namelen);
  if (!u) return e->name;
  e->unique_name = u;
  e->unique_doctype = f->doctype;
  return u;
}

// "start" and "empty": a new inchoate item with the converted attributes.
VYL_Bit *TagBit(VYL_File f, XBit xb) {
  ElementDefinition e = xb->element_definition;
  VYL_Doctype_I *doctype = f->doctype;
  VYL_ElementSummary_I *summary = e ? e->summary : nullptr;
  if (!summary) {
    VYL_REPORT(VYL_ERR_INTERNAL, QXSTD_INTERNAL, "Element %s has no summary in the doctype\n",
               e ? e->name : "(none)");
    return BadBit(f);
  }
  VYL_Item *item = static_cast<VYL_Item *>(Usalloc(doctype->itemPool));
  if (!item) return BadBit(f);
  item->label = UniqueElementName(f, e);
  item->doctype = doctype;
  item->type = VYL_inchoate;
  item->data = nullptr;
  item->defn = summary;
  item->attr = nullptr;
  item->in = nullptr;
  VYL_Attr **tail = &item->attr;
  bool conref = false;
  for (Attribute a = xb->attributes; a; a = a->next) {
    VYL_AttributeSummary_I *as = a->definition ? a->definition->summary : nullptr;
    if (!as) {
      VYL_REPORT(VYL_ERR_NOT_IN_DOCTYPE, QXSTD_ERROR,
                 "Error: attribute %s not defined for element <%s>\n",
                 a->definition ? a->definition->name : "?", item->label);
      continue;
    }
    VYL_Attr *attr = static_cast<VYL_Attr *>(Usalloc(doctype->attrPool));
    if (!attr) {
      FreeItem(item);
      return BadBit(f);
    }
    attr->valuetype = DeclaredValueToAVType(as->declared);
    attr->deft = VYL_ADefType(as->defType);
    attr->name = AttributeName(as);
    attr->value = a->value;
    a->value = nullptr;
    attr->next = nullptr;
    *tail = attr;
    tail = &attr->next;
    if (as->defType == VYL_defval_conref) conref = true;
  }
  if (conref) item->type = VYL_empty;
  bool nsgml = !doctype->XMLMode;
  bool empty = nsgml ? (summary->type == VYL_Content_empty || conref) : xb->type == XBIT_empty;
  f->bit.flags = 0;
  f->bit.value.item = item;
  f->bit.label = item->label;
  if (empty) {
    item->type = VYL_empty;
    f->bit.type = VYL_empty_bit;
    if (f->estack_top == f->estack_base) EndOfBody(f);
  } else {
    f->bit.type = VYL_start_bit;
    // The parser bounds nesting only while it tracks open elements (XML);
    // the same bound holds here for every document, so that deep documents
    // cannot exhaust the stack of code that walks items recursively.
    int limit = ParserLimits(f->parser)->max_element_depth;
    if (limit > 0 && f->estack_top - f->estack_base >= limit) {
      QXSTD_eprintf("Error: elements nested more than %d deep in %s\n", limit, f->name);
      QXSTDError(VYL_ERR_PARSER, QXSTD_ERROR, __FILE__, __LINE__);
      FreeItem(item);
      f->parser->state = PS_error;
      return BadBit(f);
    }
    if (f->estack_top + 1 == f->estack_end && !VYLGrowStack(f)) {
      FreeItem(item);
      return BadBit(f);
    }
    *++f->estack_top = summary;
  }
  return &f->bit;
}

VYL_Bit *EndBit(VYL_File f, XBit xb) {
  ElementDefinition e = xb->element_definition;
  VYL_ElementSummary_I *summary = e ? e->summary : nullptr;
  if (f->estack_top == f->estack_base || *f->estack_top != summary) {
    QXSTD_eprintf("Error: unmatched end tag %.70s\n", e ? e->name : "");
    QXSTDError(VYL_ERR_PARSER, QXSTD_ERROR, __FILE__, __LINE__);
  }
  if (f->estack_top > f->estack_base) f->estack_top--;
  f->bit.type = VYL_end_bit;
  f->bit.flags = 0;
  f->bit.value.data = nullptr;
  f->bit.label = e ? UniqueElementName(f, e) : nullptr;
  if (f->estack_top == f->estack_base) EndOfBody(f);
  return &f->bit;
}

// nSGML record ends: a newline right after a start tag or PI and one right
// before an end tag belong to the markup, not to the text.  Returns null
// when nothing is left of the text.
Char *TrimRecordEnds(VYL_File f, Char *text, bool after_markup) {
  Parser p = f->parser;
  Char *s = text;
  if (after_markup && *s == '\n') s++;
  if (!*s) {
    sfree(text);
    return nullptr;
  }
  XBit next = PeekXBit(p);
  if (next->type == XBIT_end) {
    size_t n = strlen(s);
    if (n == 1 && s[0] == '\n') {
      sfree(text);
      return nullptr;
    }
    if (s[n - 1] == '\n') s[n - 1] = 0;
  }
  if (s != text) memmove(text, s, strlen(s) + 1);
  return text;
}

// Without expansion, character references stay in the text the parser
// delivers; each is handed out as a text of its own, flagged as a
// reference, so that printing copies it unchanged.  Takes over text; what
// follows the first piece is kept in the file for the next reads.
VYL_Bit *TextPiece(VYL_File f, Char *text) {
  size_t cut;
  if (text[0] == '&') {
    const Char *semi = strchr(text, ';');
    cut = semi ? size_t(semi - text) + 1 : strlen(text);
  } else {
    const Char *ref = strstr(text, "&#");
    cut = ref ? size_t(ref - text) : strlen(text);
  }
  int flags = text[0] == '&' ? 2 : 0;
  if (text[cut] == 0) return BodyBit(f, VYL_text_bit, text, flags);
  Char *rest = Strdup(text + cut);
  if (!rest) {
    sfree(text);
    return BadBit(f);
  }
  text[cut] = 0;
  f->rest_text = rest;
  return BodyBit(f, VYL_text_bit, text, flags);
}

bool RootReadError(VYL_File f) {
  InputSource root = ParserRootSource(f->parser);
  return root && root->read_error;
}

// One parser bit converted; null when the bit is skipped.
VYL_Bit *Convert(VYL_File f, XBit xb, Entity kept_internal, Entity kept_external) {
  bool all_bits = (f->type & VYL_read_all_bits) != 0;
  bool nsgml = f->doctype && !f->doctype->XMLMode;
  switch (xb->type) {
    case XBIT_dtd:
      return DoctypeBit(f, kept_internal, kept_external);
    case XBIT_start:
    case XBIT_empty:
      return TagBit(f, xb);
    case XBIT_end:
      return EndBit(f, xb);
    case XBIT_pcdata: {
      if (!all_bits && ElementOnlyTop(f)) return nullptr;
      Char *text = xb->pcdata_chars;
      xb->pcdata_chars = nullptr;
      if (!text) return nullptr;
      if (nsgml) {
        text = TrimRecordEnds(f, text, f->last_was_start_or_pi != 0);
        if (!text) return nullptr;
      }
      if (f->type & VYL_read_no_expand) return TextPiece(f, text);
      return BodyBit(f, VYL_text_bit, text, 0);
    }
    case XBIT_cdsect: {
      Char *text = xb->pcdata_chars;
      xb->pcdata_chars = nullptr;
      return BodyBit(f, VYL_text_bit, text ? text : Strdup(""), all_bits ? 1 : 0);
    }
    case XBIT_pi: {
      const Char *target = xb->pcdata_chars ? xb->pcdata_chars : "";
      const Char *data = xb->pi_chars ? xb->pi_chars : "";
      Char *body = *data ? Concat(target, " ", data) : Strdup(target);
      if (!body) return BadBit(f);
      return BodyBit(f, VYL_pi_bit, body, 0);
    }
    case XBIT_comment: {
      Char *text = xb->pcdata_chars;
      xb->pcdata_chars = nullptr;
      return BodyBit(f, VYL_comment_bit, text ? text : Strdup(""), 0);
    }
    case XBIT_eof:
      if (!f->error && RootReadError(f)) {
        QXSTD_eprintf("Error: the document %s could not be read to its end\n",
                      f->name ? f->name : "");
        QXSTDError(VYL_ERR_PARSER, QXSTD_ERROR, __FILE__, __LINE__);
        return BadBit(f);
      }
      f->bit.type = VYL_eof_bit;
      f->bit.flags = 0;
      f->bit.value.data = nullptr;
      f->bit.label = nullptr;
      return &f->bit;
    case XBIT_error:
      ReportParserError(f);
      return BadBit(f);
    default:
      return nullptr;  // warnings are reported by the parser itself
  }
}

}  // namespace

VYL_ElementSummary_I VYLInputRoot = {0, VYL_Content_element, 0, 0};
VYL_ElementSummary_I VYLOutputRoot = {0, VYL_Content_mixed, 0, 0};

void VYL_Parser_declaration(XBit bit, void *file) {
  (void)file;
  FreeXBit(bit);
  free(bit);
}

VYL_Bit *VYLReadBit(VYL_File f) {
  if (f->have_pending) {
    f->have_pending = 0;
    f->bit = f->pending;
    f->pending.type = VYL_bad;
    return &f->bit;
  }
  if (f->rest_text) {
    Char *rest = f->rest_text;
    f->rest_text = nullptr;
    return TextPiece(f, rest);
  }
  Parser p = f->parser;
  for (;;) {
    Entity kept_internal = p->dtd ? p->dtd->internal_part : nullptr;
    Entity kept_external = p->dtd ? p->dtd->external_part : nullptr;
    XBit xb = ReadXBit(p);
    f->bit_offset = xb->byte_offset;
    VYL_Bit *b = Convert(f, xb, kept_internal, kept_external);
    if (!b) continue;
    f->last_was_start_or_pi = b->type == VYL_start_bit || b->type == VYL_pi_bit;
    return b;
  }
}

void VYLReadProlog(VYL_File f) {
  for (;;) {
    VYL_Bit *b = VYLReadBit(f);
    if (b->type == VYL_start_bit || b->type == VYL_empty_bit || b->type == VYL_eof_bit ||
        b->type == VYL_bad) {
      f->pending = *b;
      f->have_pending = 1;
      return;
    }
    FreeBit(b);
  }
}

void VYLConfigureParser(Parser p, int flags, int nsgml, int validate) {
  for (ParserFlag fl : kXmlOnly) ParserSetFlag(p, fl, !nsgml);
  for (ParserFlag fl : kNsgmlOnly) ParserSetFlag(p, fl, nsgml);
  ParserSetFlag(p, QuotedValuesOnly, 0);
  if (flags & VYL_read_no_expand) {
    ParserSetFlag(p, ResolveCharReferences, 0);
    ParserSetFlag(p, ResolveEntityReferences, 0);
    ParserSetFlag(p, JoinCharacterData, 0);
  }
  if (flags & VYL_read_no_normalise) ParserSetFlag(p, CollapseValueWhitespace, 0);
  if (flags & VYL_read_all_bits) {
    ParserSetFlag(p, DeliverComments, 1);
    ParserSetFlag(p, JoinCharacterData, 0);
  }
  ParserSetFlag(p, WarnRedeclarations, (flags & VYL_read_warn_redefinitions) != 0);
  if (flags & VYL_read_strict) {
    ParserSetFlag(p, AcceptSeveralRoots, 0);
    ParserSetFlag(p, StrictCharReferences, 1);
    ParserSetFlag(p, StrictUndefinedEntities, 1);
    ParserSetFlag(p, XmlDeclarationChecks, 1);
  }
  if ((flags & VYL_read_validate) && validate) {
    ParserSetFlag(p, TrackOpenElements, 1);
    ParserSetFlag(p, ValidateDocument, 1);
  }
}

VYL_File VYLSetupInput(InputSource source, VYL_Doctype_I *doctype, int flags, const char *name,
                       int string_input) {
  Entity entity = source ? source->entity : nullptr;
  VYL_File f = source ? VYLNewFile(flags, name) : nullptr;
  Parser p = f ? NewParser() : nullptr;
  if (!p) {
    if (source) SourceClose(source);
    FreeEntity(entity);
    VYLFreeFile(f);
    QXSTD_eprintf("Error opening source\n");
    QXSTDError(VYL_ERR_PARSER, QXSTD_ERROR, __FILE__, __LINE__);
    return nullptr;
  }
  f->parser = p;
  f->dtd_owned = 1;  // until a doctype takes the parser's model over
  f->document_entity = entity;
  // 1. Settings that do not depend on the document.
  ParserSetFlag(p, AddDefaultAttributes, 0);
  ParserSetFlag(p, JoinCharacterData, 1);
  ParserSetFlag(p, DeliverComments, 0);
  ParserSetFlag(p, ReadDoctypeSubsets, 0);
  ParserSetFlag(p, AcceptSeveralRoots, 1);
  ParserSetFlag(p, XmlDeclarationChecks, (flags & VYL_read_strict) != 0);
  if (string_input) ParserSetFlag(p, QuietDeclarationPlacement, 1);
  ParserSetCallbackArg(p, f);
  ParserSetDtdCallback(p, VYL_Parser_declaration);
  // 2. The document source.
  if (ParserPush(p, source) < 0) {
    ParserPerror(p, &p->xbit);
    QXSTD_eprintf("Error opening source\n");
    QXSTDError(VYL_ERR_PARSER, QXSTD_ERROR, __FILE__, __LINE__);
    SFclose(f);
    return nullptr;
  }
  // 3. The document kind.
  MarkupLanguage kind = entity->ml_decl;
  bool nsgml;
  if (kind == ML_nsgml) {
    nsgml = true;
    if (doctype && doctype->XMLMode)
      VYL_REPORT(VYL_ERR_XML_NSGML_MIXUP, QXSTD_WARNING,
                 "You are trying to read an nSGML document with an XML\ndoctype.  Who knows "
                 "what will happen?  Good luck.\n");
  } else if (kind == ML_xml) {
    nsgml = false;
    if (doctype && !doctype->XMLMode)
      VYL_REPORT(VYL_ERR_XML_NSGML_MIXUP, QXSTD_WARNING,
                 "You are trying to read an XML document with an nSGML\ndoctype.  Expect a bus "
                 "error.\n");
  } else {
    nsgml = doctype && !doctype->XMLMode;
  }
  // 4. and 5. Mode and flags.
  VYLConfigureParser(p, flags, nsgml, !nsgml && !(doctype && !doctype->XMLMode));
  // 6. The element stack.
  if (!VYLInitStack(f, 32, &VYLInputRoot)) {
    SFclose(f);
    return nullptr;
  }
  // 8. The doctype.
  if (!doctype && nsgml) {
    const char8 *ddb = entity->ddb_filename;
    doctype = ddb ? DoctypeFromDdb(ddb) : nullptr;
    if (!doctype) {
      QXSTD_eprintf("Can't load the doctype %s of nSGML document %s\n", ddb ? ddb : "(none)",
                    name ? name : "");
      QXSTDError(VYL_ERR_PARSER, QXSTD_ERROR, __FILE__, __LINE__);
      SFclose(f);
      return nullptr;
    }
  }
  if (doctype) {
    if (doctype->dtd) {
      FreeDtd(p->dtd);
      p->dtd = doctype->dtd;
      p->have_dtd = 1;
      f->dtd_owned = 0;
      // The built-in entities belong to whichever model the parser uses.
      ParserSetFlag(p, BuiltinEntities, ParserGetFlag(p, BuiltinEntities));
    } else {
      // A doctype made before the parser was initialised has no model: the
      // parser's own presents it (and stays the file's).
      DtdSetDoctype(p->dtd, doctype);
      p->have_dtd = 1;
    }
  } else {
    doctype = NewXMLDoctype();
    if (!doctype) {
      SFclose(f);
      return nullptr;
    }
    doctype->standalone = int(entity->standalone_decl);
    doctype->docEncoding = entity->encoding;
    doctype->declaredEncoding = entity->encoding_decl;
    doctype->dtd = p->dtd;
    f->dtd_owned = 0;
    DtdSetDoctype(p->dtd, doctype);
    doctype->rootEntity = entity;
    f->owns_doctype_entity = 1;
  }
  f->doctype = doctype;
  // 9. The prolog.
  if (!(flags & VYL_read_no_prolog)) VYLReadProlog(f);
  return f;
}

VYL_File VYLSetupOutput(FILE16 *stream, FILE *underlying, VYL_Doctype_I *doctype, int flags,
                        CharacterEncoding encoding, const char *name) {
  VYL_File f = VYLNewFile(flags, name);
  if (!f) {
    Fclose(stream);
    if (underlying) fclose(underlying);
    return nullptr;
  }
  f->file16 = stream;
  f->underlying = underlying;
  f->doctype = doctype;
  f->output_state = VYL_out_nothing_owed;
  // 1. Encodings: the stream's, and that of the text handed to it.
  CharacterEncoding enc = encoding != CE_unknown ? encoding
                          : doctype                ? doctype->docEncoding
                                                   : CE_unknown;
  if (enc != CE_unknown) SetFileEncoding(stream, enc);
  if (doctype && EncodingIsIso8859(doctype->docEncoding))
    SetFileTextEncoding(stream, doctype->docEncoding);
  if (EncodingIs16Bit(GetFileEncoding(stream))) {
    CharacterEncoding text = GetFileTextEncoding(stream);
    SetFileTextEncoding(stream, CE_UTF_8);
    int r = Writeu(stream, reinterpret_cast<const unsigned char *>("\xEF\xBB\xBF"), 3);
    SetFileTextEncoding(stream, text);
    if (r < 0) {
      VYLWriteFailed(f);
      SFclose(f);
      return nullptr;
    }
  }
  // 2. The element stack (normal and pretty styles).
  int style = flags & VYL_write_style_mask;
  if (style == VYL_write_normal || style == VYL_write_pretty) {
    if (doctype) {
      if (!VYLInitStack(f, 32, &VYLOutputRoot)) {
        SFclose(f);
        return nullptr;
      }
    } else {
      VYL_REPORT(VYL_ERR_MISSING_DOCTYPE, QXSTD_WARNING,
                 "VYL Output file needs doctype for normal or pretty output\nbut none supplied "
                 "or defaulted:  minimal output will ensue\n");
      f->type = (f->type & ~VYL_write_style_mask) | VYL_write_minimal;
    }
  }
  // 3. The header.
  if (!(flags & VYL_write_no_header) && doctype) {
    int r;
    if (doctype->XMLMode) {
      CharacterEncoding out = GetFileEncoding(stream);
      const char8 *encname = nullptr;
      if (out == CE_unspecified_ascii_superset) {
        if (doctype->declaredEncoding != CE_unknown)
          encname = CharacterEncodingName[doctype->declaredEncoding];
      } else if (out != CE_unknown) {
        encname = CharacterEncodingName[out];
      }
      const char *sd = doctype->standalone == 1 ? "no" : doctype->standalone == 2 ? "yes" : nullptr;
      Char *body = Concat("xml version='1.0'", encname ? " encoding='" : "", encname ? encname : "",
                          encname ? "'" : "", sd ? " standalone='" : "", sd ? sd : "",
                          sd ? "'" : "");
      r = body ? PrintPI(f, body) : -1;
      sfree(body);
    } else {
      Char *body = Concat("VYL DDB ", doctype->ddbFilename ? doctype->ddbFilename : "", " 0");
      r = body ? PrintPI(f, body) : -1;
      sfree(body);
    }
    if (r == 0) r = PrintTextLiteral(f, "\n");
    if (r == 0 && doctype->doctypeText) r = PrintDoctype(f, doctype->doctypeText);
    if (r < 0) {
      SFclose(f);
      return nullptr;
    }
  }
  return f;
}
