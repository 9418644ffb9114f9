// The printer: start tags, end tags, text, attributes, processing
// instructions, comments, CDATA sections and document type declarations in
// the four output styles, for the XML and the nSGML dialect.
//
// Newlines are placed by a small state machine kept in the file
// (output_state): a newline can be "owed" (state 0) and is paid before the
// next start tag, PI or text, or at close; normal and pretty styles also
// write a newline before the tags of elements whose content is element-only,
// which they know from the element stack of summaries.  Text is escaped in
// runs: the bytes between two characters that need escaping are handed to
// the stream in one write, so printing costs no per-character call.
//
// Every write goes through Put, which checks the result: the first failure
// on a file is reported once and makes every later operation return -1.
#include "xmldoc/api/sgmloutput.h"

#include <algorithm>

#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include "xmldoc/api/dtdaccess.h"
#include "xmldoc/api/sgmllib_report.h"
#include "xmldoc/api/xml_text_escape.h"
#include "xmldoc/api/sgmlfiles_internal.h"
#include "xmldoc/parser/ctype16.h"
#include "xmldoc/std/memory.h"

namespace {

enum { ERR_WRITE = 8, ERR_LABEL_NOT_IN_DTD = 14, ERR_INPUT_FILE = 36 };

int Style(const VYL_File f) { return f->type & VYL_write_style_mask; }
bool KeepsStack(const VYL_File f) {
  int s = Style(f);
  return (s == VYL_write_normal || s == VYL_write_pretty) && f->estack_base;
}
bool NsgmlDialect(const VYL_File f) { return f->doctype && !f->doctype->XMLMode; }

// Writes to a stream; 0 or -1.  Long texts go in pieces that fit an int.
int Out(FILE16 *stream, const char *s, size_t n) {
  errno = 0;  // so that a failure's message tells the stream's own reason
  while (n > 0) {
    int chunk = n > (1u << 30) ? (1 << 30) : (int)n;
    if (Writeu(stream, reinterpret_cast<const unsigned char *>(s), chunk) < 0) return -1;
    s += chunk;
    n -= size_t(chunk);
  }
  return 0;
}

// Output of a file is gathered in a buffer of its own and handed to the
// stream in large pieces: a stream write per tag or text would dominate
// the cost of copying a document.
enum { kOutputBuffer = 32768 };

// Writes bytes to the file's stream, reporting a failure.
int ToStream(VYL_File f, const char *s, size_t n) {
  return Out(f->file16, s, n) < 0 ? VYLWriteFailed(f) : 0;
}

// Hands bytes to the file's hook, or else to its stream.
int Deliver(VYL_File f, const char *s, size_t n) {
  if (f->output_hook)
    return f->output_hook(f->output_hook_context, s, n) < 0 ? VYLWriteFailed(f) : 0;
  return ToStream(f, s, n);
}

int Flush(VYL_File f) {
  if (f->write_failed) return -1;
  if (f->olen == 0) return 0;
  size_t n = f->olen;
  f->olen = 0;
  return Deliver(f, f->obuf, n);
}

int PutSlow(VYL_File f, const char *s, size_t n) {
  if (f->write_failed) return -1;
  if (n == 0) return 0;
  if (!f->obuf) {
    f->obuf = static_cast<char *>(salloc(kOutputBuffer));
    if (!f->obuf) return VYLWriteFailed(f);
  }
  if (n > kOutputBuffer - f->olen) {
    if (Flush(f) < 0) return -1;
    if (n >= kOutputBuffer) return Deliver(f, s, n);
  }
  memcpy(f->obuf + f->olen, s, n);
  f->olen += n;
  return 0;
}

// Most writes are a few bytes that fit the buffer: those are copied inline,
// everything else (first write, full buffer, failed file) goes the long way.
inline int Put(VYL_File f, const char *s, size_t n) {
  if (f->obuf && n <= kOutputBuffer - f->olen && !f->write_failed) {
    memcpy(f->obuf + f->olen, s, n);
    f->olen += n;
    return 0;
  }
  return PutSlow(f, s, n);
}

// Where escaped text goes: the buffered output of a file, or a bare stream.
struct Sink {
  VYL_File file;
  FILE16 *stream;
  int Write(const char *s, size_t n) const { return file ? Put(file, s, n) : Out(stream, s, n); }
};

int CanonicalText(const Sink &out, const Char *text);
int AttrVal(const Sink &out, const VYL_Attr *attr, VYL_File file);

int PutS(VYL_File f, const char *s) { return Put(f, s, strlen(s)); }

// Element names are a few bytes: copied up to their NUL straight into the
// buffer, without measuring them first.  Bytes copied past the buffer's end
// are never counted, so a name that does not fit simply goes the long way.
int PutName(VYL_File f, const char *s) {
  if (f->obuf && !f->write_failed) {
    char *o = f->obuf + f->olen;
    char *const end = f->obuf + kOutputBuffer;
    const char *p = s;
    while (*p && o < end) *o++ = *p++;
    if (!*p) {
      f->olen = size_t(o - f->obuf);
      return 0;
    }
  }
  return PutSlow(f, s, strlen(s));
}

// Pays an owed newline.
int PayOwed(VYL_File f) {
  if (f->output_state != VYL_out_newline_owed) return 0;
  if (Put(f, "\n", 1) < 0) return -1;
  f->output_state = VYL_out_nothing_owed;
  return 0;
}

bool ElementOnly(const VYL_ElementSummary_I *summary) {
  return summary && summary->type == VYL_Content_element;
}
const VYL_ElementSummary_I *StackTop(const VYL_File f) {
  return f->estack_top ? *f->estack_top : nullptr;
}

int Push(VYL_File f, VYL_ElementSummary_I *summary) {
  if (f->estack_top + 1 == f->estack_end && !VYLGrowStack(f)) return -1;
  *++f->estack_top = summary;
  return 0;
}
void Pop(VYL_File f) {
  if (f->estack_top && f->estack_top > f->estack_base) f->estack_top--;
}

bool Refuse(const VYL_File f) {
  if (f && f->file16 && (f->type & VYL_write)) return false;
  VYL_REPORT(ERR_INPUT_FILE, QXSTD_ERROR, "Trying to write to an input file");
  return true;
}

const char *CanonicalReplacement(Char c) {
  switch (c) {
    case '\t': return "&#9;";
    case '\n': return "&#10;";
    case '\r': return "&#13;";
    case '"': return "&quot;";
    case '&': return "&amp;";
    case '<': return "&lt;";
    case '>': return "&gt;";
    default: return nullptr;
  }
}

bool AllNameChars(const Char *v) {
  if (!*v) return false;
  for (; *v; v++)
    if (!is_xml_namechar((unsigned char)*v)) return false;
  return true;
}

// Text in the XML dialect (or nSGML minimal) and canonical style.
int PlainText(VYL_File f, const Char *text) {
  if (text[0] == 0) return 0;
  if (PayOwed(f) < 0) return -1;
  int r;
  const Char *end = nullptr;  // the text's terminating NUL
  if (f->write_failed)
    r = -1;
  else if (Style(f) == VYL_write_canonical)
    r = CanonicalText(Sink{f, nullptr}, text);
  else if (NsgmlDialect(f))
    r = Put(f, text, strlen(text));
  else {
    if (f->output_state != VYL_out_after_text) f->text_brackets = 0;
    end = text + strlen(text);
    r = VYLPutXmlEscaped([f](const char *s, size_t n) { return Put(f, s, n); }, text, end,
                      &f->text_brackets);
  }
  if (r < 0) return -1;
  if (!end) end = text + strlen(text);
  f->output_state = end[-1] == '\n' ? VYL_out_nothing_owed : VYL_out_after_text;
  return 0;
}

// nSGML text in normal and pretty styles: a leading and a trailing newline
// become owed newlines, so that record ends come out where SGML expects them.
int RecordEndText(VYL_File f, const Char *text) {
  bool pretty = Style(f) == VYL_write_pretty;
  if (text[0] == '\n') {
    bool after_start = f->output_state == VYL_out_after_start_tag;
    if (PayOwed(f) < 0) return -1;
    if (after_start && Put(f, "\n", 1) < 0) return -1;
    text++;
    f->output_state = VYL_out_newline_owed;
  } else if (pretty && f->output_state == VYL_out_after_start_tag) {
    if (Put(f, "\n", 1) < 0) return -1;
  }
  size_t n = strlen(text);
  if (n == 0) return 0;
  if (PayOwed(f) < 0) return -1;
  if (text[n - 1] == '\n') {
    if (Put(f, text, n - 1) < 0) return -1;
    f->output_state = VYL_out_newline_owed;
  } else {
    if (Put(f, text, n) < 0) return -1;
    f->output_state = VYL_out_after_text;
  }
  return 0;
}

int StartTag(VYL_File f, const Char *label, VYL_ElementSummary_I *summary, const VYL_Item *item) {
  if (Refuse(f)) return -1;
  if (f->write_failed) return -1;
  if (KeepsStack(f)) {
    if (ElementOnly(StackTop(f)) && Put(f, "\n", 1) < 0) return -1;
    if (Push(f, summary) < 0) return -1;
  }
  if (PayOwed(f) < 0) return -1;
  f->output_state = VYL_out_after_start_tag;
  if (Put(f, "<", 1) < 0 || PutName(f, label) < 0) return -1;
  if (item) {
    if (Style(f) == VYL_write_normal) {
      for (const VYL_Attr *a = item->attr; a; a = a->next)
        if (AttrVal(Sink{f, nullptr}, a, f) < 0) return -1;
    } else if (PrintAllAttrs(f, item) < 0) {
      return -1;
    }
  }
  bool empty = item && item->type == VYL_empty;
  if (!empty || NsgmlDialect(f)) return Put(f, ">", 1);
  if (Style(f) == VYL_write_normal) return Put(f, "/>", 2);
  if (Put(f, "></", 3) < 0 || PutName(f, label) < 0) return -1;
  return Put(f, ">", 1);
}

int EndTag(VYL_File f, const Char *label, const VYL_ElementSummary_I *summary) {
  if (Refuse(f)) return -1;
  if (f->write_failed) return -1;
  int style = Style(f);
  if (KeepsStack(f)) {
    if (!summary) summary = StackTop(f);
    if (style == VYL_write_normal) {
      if (f->output_state == VYL_out_newline_owed) {
        if (Put(f, "\n\n", 2) < 0) return -1;
      } else if (ElementOnly(summary) && Put(f, "\n", 1) < 0) {
        return -1;
      }
    } else {
      if (f->output_state == VYL_out_newline_owed) {
        if (Put(f, "\n\n", 2) < 0) return -1;
      } else if (f->output_state == VYL_out_after_text) {
        if (Put(f, "\n", 1) < 0) return -1;
      } else if (ElementOnly(summary) && Put(f, "\n", 1) < 0) {
        return -1;
      }
    }
    Pop(f);
  }
  if (Put(f, "</", 2) < 0 || PutName(f, label) < 0 || Put(f, ">", 1) < 0) return -1;
  if (style == VYL_write_normal) f->output_state = VYL_out_after_end_tag;
  return 0;
}

// A PI inside element-only content sits on a line of its own.
int Pi(VYL_File f, const Char *body) {
  if (Refuse(f)) return -1;
  bool own_line = KeepsStack(f) && ElementOnly(StackTop(f));
  if (own_line && Put(f, "\n", 1) < 0) return -1;
  if (PayOwed(f) < 0) return -1;
  if (Put(f, "<?", 2) < 0 || PutS(f, body) < 0) return -1;
  if (Style(f) == VYL_write_canonical && !strchr(body, ' ') && Put(f, " ", 1) < 0) return -1;
  if (!NsgmlDialect(f) && Put(f, "?", 1) < 0) return -1;
  if (Put(f, ">", 1) < 0) return -1;
  if (own_line && Put(f, "\n", 1) < 0) return -1;
  return 0;
}

int Content(VYL_File f, const VYL_Data *d);

int Item(VYL_File f, const VYL_Item *item) {
  if (!item) return -1;
  switch (item->type) {
    case VYL_non_empty:
      if (StartTag(f, item->label, item->defn, item) < 0) return -1;
      for (const VYL_Data *d = item->data; d; d = d->next)
        if (Content(f, d) < 0) return -1;
      return EndTag(f, item->label, item->defn);
    case VYL_empty:
      if (StartTag(f, item->label, item->defn, item) < 0) return -1;
      if (KeepsStack(f)) Pop(f);
      f->output_state = VYL_out_after_end_tag;
      return 0;
    case VYL_inchoate:
      return StartTag(f, item->label, item->defn, item);
    default:
      VYL_REPORT(VYL_ERR_INTERNAL, QXSTD_INTERNAL, "Unexpected item type %d in PrintItem\n",
                 int(item->type));
      return -1;
  }
}

int Content(VYL_File f, const VYL_Data *d) {
  const Char *s = static_cast<const Char *>(d->first);
  switch (d->type) {
    case VYL_text_data: return PrintText(f, s ? s : "");
    case VYL_item_data: return Item(f, static_cast<const VYL_Item *>(d->first));
    case VYL_pi_data: return Pi(f, s ? s : "");
    case VYL_comment_data: return PrintComment(f, s ? s : "");
    case VYL_cdata_data: return PrintCData(f, s ? s : "");
    case VYL_eref_data:
      if (PayOwed(f) < 0) return -1;
      if (PutS(f, s ? s : "") < 0) return -1;
      f->output_state = VYL_out_after_text;
      return 0;
    default:
      VYL_REPORT(VYL_ERR_INTERNAL, QXSTD_INTERNAL, "Unexpected data type %d in PrintItem\n",
                 int(d->type));
      return -1;
  }
}

int CompareSummaries(const void *a, const void *b) {
  const Char *x = AttributeName(*static_cast<VYL_AttributeSummary_I *const *>(a));
  const Char *y = AttributeName(*static_cast<VYL_AttributeSummary_I *const *>(b));
  return strcmp(x, y);
}

const VYL_Attr *ExplicitAttr(const VYL_Item *item, const Char *name) {
  for (const VYL_Attr *a = item->attr; a; a = a->next)
    if (a->name == name) return a;
  for (const VYL_Attr *a = item->attr; a; a = a->next)
    if (a->name && strcmp(a->name, name) == 0) return a;
  return nullptr;
}

int AttrVal(const Sink &out, const VYL_Attr *attr, VYL_File file) {
  const Char *name = attr->name ? attr->name : "";
  const Char *value = attr->value ? attr->value : "";
  size_t nl = strlen(name);
  bool nsgml = file && NsgmlDialect(file);
  // One pass over the value finds its length and the bytes that decide the
  // quote and the escaping.
  bool apostrophe = false, double_quote = false, special = false, blank = false;
  const Char *v = value;
  for (; *v; v++) {
    switch (*v) {
      case '\'': apostrophe = true; break;
      case '"': double_quote = true; break;
      case '&': case '<': special = true; break;
      case '\t': case '\n': case '\r': blank = true; break;
      default: break;
    }
  }
  size_t vl = size_t(v - value);
  if (nsgml && AllNameChars(value)) {
    if (out.Write(" ", 1) < 0 || out.Write(name, nl) < 0 || out.Write("=", 1) < 0) return -1;
    return out.Write(value, vl);
  }
  char quote = apostrophe ? '"' : '\'';
  bool escape = !nsgml && ((apostrophe && double_quote) || special);
  // Tab, newline and carriage return are written as character references
  // in the XML dialect: a reader turns them into blanks when they are raw.
  bool blanks = !nsgml && blank;
  if (!escape && !blanks && out.file && out.file->obuf && !out.file->write_failed &&
      nl + vl + 4 <= kOutputBuffer - out.file->olen) {
    // The usual case, a short value as it is: one copy into the buffer.
    char *o = out.file->obuf + out.file->olen;
    *o++ = ' ';
    memcpy(o, name, nl);
    o += nl;
    *o++ = '=';
    *o++ = quote;
    memcpy(o, value, vl);
    o += vl;
    *o++ = quote;
    out.file->olen = size_t(o - out.file->obuf);
    return 0;
  }
  if (out.Write(" ", 1) < 0 || out.Write(name, nl) < 0) return -1;
  if (!escape && !blanks) {
    char open[2] = {'=', quote};
    if (out.Write(open, 2) < 0 || out.Write(value, vl) < 0) return -1;
    return out.Write(&quote, 1);
  }
  if (escape) quote = '\'';
  bool raw_amp = file && (file->type & VYL_write_raw_ampersand);
  char open[2] = {'=', quote};
  if (out.Write(open, 2) < 0) return -1;
  const Char *run = value;
  for (const Char *p = value;; p++) {
    Char c = *p;
    const char *rep = nullptr;
    if (c == '\t') rep = "&#9;";
    else if (c == '\n') rep = "&#10;";
    else if (c == '\r') rep = "&#13;";
    else if (escape && c == '&' && !raw_amp) rep = "&#38;";
    else if (escape && c == '\'') rep = "&#39;";
    else if (escape && c == '<') rep = "&#60;";
    if (c != 0 && !rep) continue;
    if (out.Write(run, size_t(p - run)) < 0) return -1;
    if (c == 0) break;
    if (out.Write(rep, strlen(rep)) < 0) return -1;
    run = p + 1;
  }
  return out.Write(&quote, 1);
}

int CanonicalText(const Sink &out, const Char *text) {
  const Char *run = text;
  for (const Char *p = text;; p++) {
    Char c = *p;
    const char *rep = c ? CanonicalReplacement(c) : nullptr;
    if (c != 0 && !rep) continue;
    if (out.Write(run, size_t(p - run)) < 0) return -1;
    if (c == 0) return 0;
    if (out.Write(rep, strlen(rep)) < 0) return -1;
    run = p + 1;
  }
}

}  // namespace

// ---- shared with the file code ----

int VYLWriteFailed(VYL_File f) {
  if (!f->write_failed) {
    int e = errno;
    f->write_failed = 1;
    f->error = 1;
    VYL_REPORT(ERR_WRITE, QXSTD_ERROR, "Error: write to %s failed: %s\n",
               f->name ? f->name : "output", e ? strerror(e) : "stream refused the data");
  }
  return -1;
}

int VYLPayOwedNewline(VYL_File f) { return PayOwed(f); }

// ---- public operations ----

int PrintItem(VYL_File file, const VYL_Item *item) {
  if (!item) return -1;
  if (Refuse(file)) return -1;
  return Item(file, item);
}

int PrintItemStartTag(VYL_File file, const VYL_Item *item) {
  if (!item) return -1;
  return StartTag(file, item->label, item->defn, item);
}

int PrintStartTag(VYL_File file, const Char *name) {
  if (Refuse(file)) return -1;
  if (!file->doctype) {
    if (PayOwed(file) < 0) return -1;
    file->output_state = VYL_out_after_start_tag;
    if (Put(file, "<", 1) < 0 || PutS(file, name) < 0) return -1;
    return Put(file, ">", 1);
  }
  const Char *unique = name;
  VYL_ElementSummary_I *summary = FindElementAndName(file->doctype, &unique, 0);
  if (!summary) {
    VYL_REPORT(ERR_LABEL_NOT_IN_DTD, QXSTD_ERROR,
               "You must provide a label which is in the DTD (found %s)\n", name);
    return -1;
  }
  return StartTag(file, unique, summary, nullptr);
}

int PrintEndTag(VYL_File file, const Char *name) {
  const VYL_ElementSummary_I *summary =
      file && file->doctype ? FindElementByName(file->doctype, name) : nullptr;
  return EndTag(file, name, summary);
}

int PrintText(VYL_File file, const Char *text) {
  if (Refuse(file)) return -1;
  if (file->write_failed) return -1;
  if (!text) return 0;
  int style = Style(file);
  if (NsgmlDialect(file) && (style == VYL_write_normal || style == VYL_write_pretty))
    return RecordEndText(file, text);
  return PlainText(file, text);
}

int PrintTextLiteral(VYL_File file, const Char *text) {
  if (Refuse(file)) return -1;
  return text ? PutS(file, text) : 0;
}

int PrintPI(VYL_File file, const Char *body) { return Pi(file, body ? body : ""); }

int PrintComment(VYL_File file, const Char *text) {
  if (Refuse(file)) return -1;
  if (Style(file) != VYL_write_normal) return 0;
  if (Put(file, "<!--", 4) < 0 || PutS(file, text ? text : "") < 0) return -1;
  return Put(file, "-->", 3);
}

int PrintCData(VYL_File file, const Char *text) {
  if (Refuse(file)) return -1;
  if (Style(file) == VYL_write_canonical) return PrintText(file, text);
  if (!text) text = "";
  if (PayOwed(file) < 0) return -1;
  if (Put(file, "<![CDATA[", 9) < 0 || PutS(file, text) < 0 || Put(file, "]]>", 3) < 0) return -1;
  file->output_state = VYL_out_after_text;
  return 0;
}

int PrintDoctype(VYL_File file, const Char *declaration) {
  if (Refuse(file)) return -1;
  if (Put(file, "<!DOCTYPE ", 10) < 0 || PutS(file, declaration ? declaration : "") < 0) return -1;
  return Put(file, ">\n", 2);
}

int PrintBit(VYL_File file, const VYL_Bit *bit) {
  if (!bit) return -1;
  switch (bit->type) {
    case VYL_start_bit:
    case VYL_empty_bit:
      return PrintItem(file, bit->value.item);
    case VYL_end_bit:
      return PrintEndTag(file, bit->label);
    case VYL_text_bit:
      if (bit->flags & 1) return PrintCData(file, bit->value.body);
      if (bit->flags & 2) {
        if (Refuse(file) || PayOwed(file) < 0) return -1;
        if (PutS(file, bit->value.body ? bit->value.body : "") < 0) return -1;
        file->output_state = VYL_out_after_text;
        return 0;
      }
      return PrintText(file, bit->value.body);
    case VYL_pi_bit:
      return PrintPI(file, bit->value.body);
    case VYL_doctype_bit:
      return PrintDoctype(file, bit->value.body);
    case VYL_comment_bit:
      return PrintComment(file, bit->value.body);
    default:
      VYL_REPORT(VYL_ERR_NOT_SUPPORTED, QXSTD_WARNING, "Type not handled for PrintBit: %d\n",
                 int(bit->type));
      return 0;
  }
}

int ForceNewline(VYL_File file) {
  if (!file) return -1;
  file->output_state = VYL_out_newline_owed;
  return 0;
}

int ForceOutput(VYL_File file) {
  if (Refuse(file)) return -1;
  if (PayOwed(file) < 0) return -1;
  if (Flush(file) < 0) return -1;
  if (Fflush(file->file16) < 0) return VYLWriteFailed(file);
  return 0;
}

int PrintAttrVal(const VYL_Attr *attr, FILE16 *stream, VYL_File file) {
  if (file && stream == file->file16) return AttrVal(Sink{file, nullptr}, attr, file);
  return AttrVal(Sink{nullptr, stream}, attr, file);
}

int PrintCanonical(const Char *text, FILE16 *stream) {
  return CanonicalText(Sink{nullptr, stream}, text);
}

int PrintAllAttrs(VYL_File file, const VYL_Item *item) {
  if (file->write_failed) return -1;
  VYL_Doctype_I *doctype = item->doctype ? item->doctype : file->doctype;
  if (!doctype || !item->defn) return 0;
  int count = 0;
  VYL_AttributeSummary_I **all = ElementAttributes(item->defn, doctype, &count);
  if (!all) return 0;
  qsort(all, size_t(count), sizeof *all, CompareSummaries);
  int r = 0;
  for (int i = 0; i < count && r == 0; i++) {
    const Char *name = AttributeName(all[i]);
    const VYL_Attr *a = ExplicitAttr(item, name);
    const Char *value = a && a->value ? a->value : nullptr;
    if (!value) {
      value = GetAttrDefVal(all[i]);
      if (value == VYL_Implied_Attribute_Value) continue;
    }
    Sink out{file, nullptr};
    if (out.Write(" ", 1) < 0 || out.Write(name, strlen(name)) < 0 || out.Write("=\"", 2) < 0 ||
        CanonicalText(out, value) < 0 || out.Write("\"", 1) < 0)
      r = -1;
  }
  sfree(all);
  return r;
}

int PrintItemEndTag(VYL_File file, const VYL_Item *item) {
  if (!item) return -1;
  return EndTag(file, item->label, item->defn);
}

int PrintData(VYL_File file, const VYL_Data *data) {
  if (!data) return -1;
  if (Refuse(file)) return -1;
  return Content(file, data);
}

void SetOutputHook(VYL_File file, int (*hook)(void *context, const char *bytes, size_t count),
                   void *context) {
  file->output_hook = hook;
  file->output_hook_context = hook ? context : nullptr;
}

int FlushOutputBuffer(VYL_File file) {
  if (Refuse(file)) return -1;
  return Flush(file);
}

int WriteToStream(VYL_File file, const char *bytes, size_t count) {
  if (Refuse(file)) return -1;
  if (file->write_failed) return -1;
  return ToStream(file, bytes, count);
}

int BeginOutsideText(VYL_File file, int *brackets) {
  if (Refuse(file)) return -1;
  if (PayOwed(file) < 0) return -1;
  *brackets = file->output_state == VYL_out_after_text ? file->text_brackets : 0;
  return 0;
}

void EndOutsideText(VYL_File file, int state, int brackets) {
  file->output_state = state;
  file->text_brackets = brackets;
}

void SavePrinterState(const VYL_File file, VYL_PrinterState *state) {
  state->output_state = file->output_state;
  state->text_brackets = file->text_brackets;
  state->stack.clear();
  if (file->estack_base && file->estack_top)
    state->stack.assign(file->estack_base, file->estack_top + 1);
}

int RestorePrinterState(VYL_File file, const VYL_PrinterState *state) {
  file->output_state = state->output_state;
  file->text_brackets = state->text_brackets;
  if (!file->estack_base || state->stack.empty()) return 0;
  while (size_t(file->estack_end - file->estack_base) < state->stack.size())
    if (!VYLGrowStack(file)) return -1;
  std::copy(state->stack.begin(), state->stack.end(), file->estack_base);
  file->estack_top = file->estack_base + (state->stack.size() - 1);
  return 0;
}
