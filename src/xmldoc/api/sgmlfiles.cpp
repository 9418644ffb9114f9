// Document files: library start-up, the standard option parser, opening
// files, URLs, streams and strings for reading or writing, the standard
// files, loading doctypes by name, repositioning and closing.
#include "xmldoc/api/sgmlfiles.h"

#include <stdlib.h>
#include <string.h>

#include "xmldoc/api/readddb.h"
#include "xmldoc/api/sgmlfiles_internal.h"
#include "xmldoc/api/sgmllib_report.h"
#include "xmldoc/api/sgmloutput.h"
#include "xmldoc/api/sgmlparse.h"
#include "xmldoc/parser/string16.h"
#include "xmldoc/parser/url.h"
#include "xmldoc/std/memory.h"

// Turns a URL, a system stream or a string into a file record, and later takes that record apart
// again. Opening checks the flags first, then builds either an input source on an entity, which
// goes to VYLSetupInput, or a FILE16, which goes to VYLSetupOutput. Afterwards the record's parser
// field marks an input file and file16 an output file, and closing branches on that. Closing
// leaves the doctype alive; here only SFrelease, when asked, and a failed LoadDoctype free one.
// The three globals are filled by StdFiles and set back to null when their file is closed.
VYL_File sgstdin = nullptr, sgstdout = nullptr, sgstderr = nullptr;

namespace {

int initialised = 0;
// Stays set after VYLClose, so a later VYLInit does not initialise the parser a second time.
int parser_ready = 0;

bool EndsInDdb(const char *name) {
  // The comparison is case-sensitive and needs something in front of the suffix: "a.ddb" has five
  // characters and matches, while ".ddb" alone has four and is treated as an ordinary document
  // name.
  size_t n = strlen(name);
  return n > 4 && strcmp(name + n - 4, ".ddb") == 0;
}

// An input source on an open stream whose entity the file owns.
InputSource StreamSource(FILE16 *stream, const char *name, CharacterEncoding encoding) {
  Entity e = NewExternalEntity(nullptr, nullptr, name, nullptr, nullptr);
  // From here on the stream belongs to this function: each failure path closes it, so a caller
  // that gets null must not close it again.
  if (!e) {
    Fclose(stream);
    return nullptr;
  }
  // A name without a slash, such as "<stdin>", gives relative references nothing to resolve
  // against, so the entity gets the default base URL when there is one.
  if (!strchr(name, '/')) {
    char8 *base = default_base_url();
    if (base) {
      EntitySetBaseURL(e, base);
      sfree(base);
    }
  }
  if (encoding != CE_unknown) e->encoding = encoding;
  InputSource s = NewInputSource(e, stream);
  if (!s) {
    Fclose(stream);
    FreeEntity(e);
  }
  return s;
}

}  // namespace

// ---- the file record ----

VYL_File VYLNewFile(int flags, const char *name) {
  VYL_File f = static_cast<VYL_File>(salloc(sizeof(VYL_FileRecord)));
  if (!f) return nullptr;
  memset(f, 0, sizeof *f);
  f->type = flags;
  f->pending.type = VYL_bad;
  // Zero would be wrong for these fields: offset 0 is a real position, and output state 0 means
  // that a newline is owed, which a fresh file does not have.
  f->item_offset = -1;
  f->bit_offset = -1;
  f->output_state = VYL_out_nothing_owed;
  f->name = strdup8(name ? name : "");
  if (!f->name) {
    sfree(f);
    return nullptr;
  }
  return f;
}

// Frees only the memory held by the record itself. The parser, the entity, the bits and the
// streams must be released before, as SFclose does, because their pointers are lost here.
void VYLFreeFile(VYL_File f) {
  if (!f) return;
  sfree(f->estack_base);
  sfree(f->obuf);
  sfree(f->name);
  sfree(f);
}

// The top pointer addresses the last entry in use, not the next free one, so a fresh stack already
// holds the root and `entries` must be at least 1.
int VYLInitStack(VYL_File f, int entries, VYL_ElementSummary_I *root) {
  f->estack_base = static_cast<VYL_ElementSummary_I **>(salloc(sizeof(*f->estack_base) * entries));
  if (!f->estack_base) return 0;
  f->estack_end = f->estack_base + entries;
  f->estack_top = f->estack_base;
  *f->estack_top = root;
  return 1;
}

int VYLGrowStack(VYL_File f) {
  // The block may move, so the top is saved as an index and rebuilt. With 8 entries and the top at
  // index 7, the stack grows to 16 entries and the top stays at index 7. On failure the fields are
  // left unchanged.
  size_t n = size_t(f->estack_end - f->estack_base), top = size_t(f->estack_top - f->estack_base);
  void *grown = srealloc(f->estack_base, sizeof(*f->estack_base) * n * 2);
  if (!grown) return 0;
  f->estack_base = static_cast<VYL_ElementSummary_I **>(grown);
  f->estack_end = f->estack_base + n * 2;
  f->estack_top = f->estack_base + top;
  return 1;
}

int VYLCheckFlags(int flags, int want) {
  bool read = flags & VYL_read, write = flags & VYL_write;
  // Exactly one direction must be set, with no flags of the other one. VYL_read |
  // VYL_write_minimal is 0x0401 and fails because bits remain above the low byte; 0x0102 fails
  // because a reading bit accompanies VYL_write.
  bool ok = read != write && (read ? (flags & ~0xff) == 0 : (flags & 0xff) == 0);
  if (!ok || !(flags & want)) {
    VYL_REPORT(VYL_ERR_BAD_FLAGS, QXSTD_ERROR,
               "Bad flag combination when opening file or stream\n");
    return 0;
  }
  return 1;
}

// ---- start-up ----

int VYLInit(int error_threshold) {
  // The error table and the threshold are set on every call and before the parser starts, so that
  // a parser failure can already be reported through them.
  QXSTD_install_library_errors();
  QXSTD_errthresh = error_threshold;
  if (!parser_ready) {
    if (init_parser() != 0) {
      QXSTD_eprintf("Can't initialise the XML parser\n");
      QXSTDError(QXSTD_ERR_CATASTROPHE, QXSTD_INTERNAL, __FILE__, __LINE__);
      return 0;
    }
    parser_ready = 1;
  }
  initialised = 1;
  return 1;
}

QXSTDErrorHandler VYLSetErrorHandler(QXSTDErrorHandler handler) {
  return QXSTD_set_error_handler(handler);
}

void VYLClose(void) { initialised = 0; }

// Compacts argv in place: `out` is the next slot to fill, and an argument is kept whole, kept with
// its accepted letters removed, or dropped. With accepted "V", the arguments "-xV in.xml" become
// "-x in.xml", and a plain "-V" disappears. Errors do not stop the loop, so argv and argc are
// rewritten even when null is returned.
VYL_Common_Options *VYLGetoptions(int *argc, char **argv, const char *accepted,
                                  void (*usage)(int status)) {
  VYL_Common_Options *o = static_cast<VYL_Common_Options *>(salloc(sizeof(VYL_Common_Options)));
  if (!o) return nullptr;
  o->doctype = nullptr;
  o->aux_doctype = nullptr;
  o->read_type = VYL_read;
  o->write_type = VYL_write;
  o->base_url = "<stdin>";
  bool seen_e = false, seen_v = false, failed = false;
  int out = 1;
  int n = *argc;
  for (int i = 1; i < n; i++) {
    char *arg = argv[i];
    // A lone "-" is kept as an ordinary argument.
    if (arg[0] != '-' || arg[1] == 0) {
      argv[out++] = arg;
      continue;
    }
    // Letters the library does not take stay in the argument.
    char *keep = arg + 1;
    // `keep` is never ahead of `l`, so the kept letters can be written over the same string while
    // it is being read.
    for (char *l = arg + 1; *l; l++) {
      if (!accepted || !strchr(accepted, *l)) {
        *keep++ = *l;
        continue;
      }
      switch (*l) {
        case 'd':
        case 'D':
        case 'u': {
          // A value is always the next argument, never the rest of this one. Two such letters in
          // one argument, as in "-dD", take the next two arguments in turn.
          if (i + 1 >= n) {
            if (usage) usage(2);
            failed = true;
            break;
          }
          char *value = argv[++i];
          if (*l == 'u') {
            // The record points into argv and holds no copy, so the argument string must outlive
            // it.
            o->base_url = value;
          } else {
            VYL_Doctype_I *d = LoadDoctype(value);
            if (!d) failed = true;
            (*l == 'd' ? o->doctype : o->aux_doctype) = d;
          }
          break;
        }
        case 'e':
          if (seen_v) {
            VYL_REPORT(VYL_ERR_OPTIONS, QXSTD_ERROR, "Can't use -V with -e\n");
            failed = true;
          }
          seen_e = true;
          // This assignment would drop a validate flag set earlier, but having both letters is an
          // error in either order, so no returned record has lost one.
          o->read_type = VYL_read | VYL_read_no_expand;
          o->write_type = VYL_write | VYL_write_raw_ampersand;
          break;
        case 'V':
          if (seen_e) {
            VYL_REPORT(VYL_ERR_OPTIONS, QXSTD_ERROR, "Can't use -V with -e\n");
            failed = true;
          }
          seen_v = true;
          o->read_type |= VYL_read_validate;
          break;
        case 'h':
          QXSTD_eprintf("QX XML version: %s\n", "1.1");
          if (usage) usage(0);
          break;
        // Reached when `accepted` contains a letter that this switch has no case for.
        default:
          VYL_REPORT(VYL_ERR_OPTIONS, QXSTD_ERROR, "Bad option in VYLGetopt\n");
          failed = true;
          break;
      }
    }
    *keep = 0;
    // If no letter was kept, only the dash is left and the argument is dropped.
    if (keep != arg + 1) argv[out++] = arg;
  }
  argv[out] = nullptr;
  *argc = out;
  if (failed) {
    sfree(o);
    return nullptr;
  }
  return o;
}

// ---- opening ----

VYL_File SFopen(const char *url, VYL_Doctype_I *doctype, int flags) {
  return OpenURL(url, doctype, flags, CE_unknown, nullptr);
}

VYL_File OpenURL(const char *url, VYL_Doctype_I *doctype, int flags, CharacterEncoding encoding,
                 const char *base) {
  // The wanted direction is taken from the flags themselves, so this call rejects bad combinations
  // but not the choice of reading or writing.
  if (!VYLCheckFlags(flags, flags & VYL_read ? VYL_read : VYL_write)) return nullptr;
  if (!url) return nullptr;
  if (flags & VYL_read) {
    char8 *merged = nullptr;
    // For reading, the name is merged with the base here; for writing, url_open receives both.
    // Either way the file is named in messages by the url as the caller gave it.
    if (base) {
      merged = url_merge(url, base, nullptr, nullptr, nullptr, nullptr);
      if (!merged) return nullptr;
    }
    Entity e = NewExternalEntity(nullptr, nullptr, merged ? merged : url, nullptr, nullptr);
    sfree(merged);
    if (!e) return nullptr;
    if (encoding != CE_unknown) e->encoding = encoding;
    InputSource s = EntityOpen(e);
    if (!s) {
      FreeEntity(e);
      QXSTD_eprintf("Error opening source\n");
      QXSTDError(VYL_ERR_PARSER, QXSTD_ERROR, __FILE__, __LINE__);
      return nullptr;
    }
    return VYLSetupInput(s, doctype, flags, url, 0);
  }
  FILE16 *out = url_open(url, base, "w", nullptr);
  if (!out) return nullptr;
  // This stream was opened here and nobody else holds it, so it has to be closed along with the
  // file, unlike the caller's stream in OpenStream.
  SetCloseUnderlying(out, 1);
  return VYLSetupOutput(out, nullptr, doctype, flags, encoding, url);
}

VYL_File SFFopen(FILE *stream, VYL_Doctype_I *doctype, int flags, const char *name) {
  return OpenStream(stream, doctype, flags, CE_unknown, name);
}

VYL_File OpenStream(FILE *stream, VYL_Doctype_I *doctype, int flags, CharacterEncoding encoding,
                    const char *name) {
  if (!VYLCheckFlags(flags, flags & VYL_read ? VYL_read : VYL_write)) return nullptr;
  if (!stream) return nullptr;
  if (!name) name = flags & VYL_read ? "<stdin>" : "<stdout>";
  if (flags & VYL_read) {
    FILE16 *in = MakeFILE16FromFILE(stream, "r");
    InputSource s = in ? StreamSource(in, name, encoding) : nullptr;
    if (!s) return nullptr;
    return VYLSetupInput(s, doctype, flags, name, 0);
  }
  FILE16 *out = MakeFILE16FromFILE(stream, "w");
  if (!out) return nullptr;
  return VYLSetupOutput(out, nullptr, doctype, flags, encoding, name);
}

VYL_File OpenString(Char *text, VYL_Doctype_I *doctype, int flags) {
  if (!VYLCheckFlags(flags, flags & VYL_read ? VYL_read : VYL_write)) return nullptr;
  if (!text) return nullptr;
  if (!(flags & VYL_read)) return OpenStringN(text, -1, doctype, flags);
  // The document is read from a copy, so the caller's text may change.
  Char *copy = Strdup(text);
  if (!copy) return nullptr;
  FILE16 *in = MakeFILE16FromString(copy, long(strlen(copy)), "r");
  if (!in) {
    sfree(copy);
    return nullptr;
  }
  InputSource s = StreamSource(in, "<string>", CE_unknown);
  if (!s) {
    sfree(copy);
    return nullptr;
  }
  // The prolog is held back during set-up so that the record already owns the copy and carries the
  // caller's real flags when the first bits are read. If set-up fails, the copy is still owned
  // here and is freed below.
  VYL_File f = VYLSetupInput(s, doctype, flags | VYL_read_no_prolog, "<string>", 1);
  if (!f) {
    sfree(copy);
    return nullptr;
  }
  f->text_copy = copy;
  f->type = flags;
  if (!(flags & VYL_read_no_prolog)) VYLReadProlog(f);
  return f;
}

VYL_File OpenStringN(Char *buffer, long size, VYL_Doctype_I *doctype, int flags) {
  if (!VYLCheckFlags(flags, VYL_write)) return nullptr;
  if (!buffer) return nullptr;
  FILE16 *out = MakeFILE16FromString(buffer, size, "w");
  if (!out) return nullptr;
  // There is no encoding parameter, so the output takes the encoding of the doctype's document
  // when a doctype is given.
  return VYLSetupOutput(out, nullptr, doctype, flags, doctype ? doctype->docEncoding : CE_unknown,
                        "<string>");
}

VYL_Item *GetItemFromString(const Char *text, VYL_Doctype_I *doctype) {
  // Casting away const is harmless because OpenString copies the text when reading. The item
  // outlives the file, since SFclose does not free the doctype whose pools hold it.
  VYL_File f = OpenString(const_cast<Char *>(text), doctype, VYL_read);
  if (!f) return nullptr;
  VYL_Item *item = GetNextItem(f);
  SFclose(f);
  return item;
}

int StdFiles(int write_flags) {
  // Standard input must be opened first, because its doctype is handed to standard output.
  sgstdin = SFFopen(stdin, nullptr, VYL_read, "stdin");
  if (!sgstdin) return 0;
  sgstdout = SFFopen(stdout, sgstdin->doctype, write_flags, "stdout");
  sgstderr = SFFopen(stderr, nullptr, VYL_write | VYL_write_minimal | VYL_write_no_header, "stderr");
  return sgstdout && sgstderr ? 1 : 0;
}

// ---- doctypes ----

VYL_Doctype_I *DoctypeFromFile(VYL_File file) { return file ? file->doctype : nullptr; }

int DocumentIsNSGML(const VYL_Doctype_I *doctype) { return doctype && !doctype->XMLMode; }

VYL_Doctype_I *LoadDoctype(const char *name) {
  if (!name) return nullptr;
  if (EndsInDdb(name)) return DoctypeFromDdb(name);
  VYL_File f = SFopen(name, nullptr, VYL_read | VYL_read_no_prolog);
  if (!f) return nullptr;
  VYL_Doctype_I *doctype = f->doctype;
  // An nSGML document has its doctype complete once it is open. For XML, bits are read and
  // discarded until the doctype bit, the first element or the end of the file, by which point the
  // prolog has been passed.
  if (!DocumentIsNSGML(doctype)) {
    for (;;) {
      VYL_Bit *b = VYLReadBit(f);
      VYL_BI_Type t = b->type;
      if (t == VYL_bad) {
        SFclose(f);
        FreeDoctype(doctype);
        return nullptr;
      }
      FreeBit(b);
      if (t == VYL_start_bit || t == VYL_empty_bit || t == VYL_eof_bit || t == VYL_doctype_bit)
        break;
    }
  }
  // The doctype survives the close and passes to the caller, who must free it.
  SFclose(f);
  return doctype;
}

const char *GetFileURL(VYL_File file) {
  if (!file || !file->document_entity) return nullptr;
  return EntityBaseURL(file->document_entity);
}

int SetFileURL(VYL_File file, const char *url) {
  if (!file || !file->document_entity || !url) return -1;
  return EntitySetBaseURL(file->document_entity, url);
}

// ---- repositioning ----

long SFtell(VYL_File file) {
  if (!file || !file->parser) return -1;
  InputSource root = ParserRootSource(file->parser);
  return root ? SourceTell(root) : -1;
}

int SFseek(VYL_File file, long position) {
  if (!file || !file->parser) return -1;
  Parser p = file->parser;
  // A bit read ahead belongs to the old position and would otherwise be returned first after the
  // seek; the same holds for the leftover text below.
  if (file->have_pending) {
    FreeBit(&file->pending);
    file->have_pending = 0;
    file->pending.type = VYL_bad;
  }
  sfree(file->rest_text);
  file->rest_text = nullptr;
  while (p->source && p->source->parent) ParserPop(p);
  if (!p->source) return -1;
  p->peeked = 0;  // a bit looked at ahead is dropped
  p->element_depth = 0;
  // Parsing resumes as if inside the body, with an empty element stack, so the target should be
  // the start of an item and not a place in the prolog.
  p->state = PS_body;
  ParserSetFlag(p, QuietDeclarationPlacement, 1);
  VYLFreeContext(file);
  file->estack_top = file->estack_base;
  file->body_ended = 0;
  file->last_was_start_or_pi = 0;
  return SourceSeek(p->source, position);
}

// ---- closing ----

int SFclose(VYL_File file) {
  if (!file) return -1;
  int r = 0;
  if (file->parser) {
    if (file->have_pending) FreeBit(&file->pending);
    sfree(file->rest_text);
    VYLFreeContext(file);
    // The model is reached through the parser, so it must go first. The string copy is freed last
    // because the parser's source reads from it.
    if (file->dtd_owned) FreeDtd(file->parser->dtd);
    FreeParser(file->parser);
    // When the entity is the doctype's root entity, the doctype still refers to it and it must
    // survive the file.
    if (!file->owns_doctype_entity) FreeEntity(file->document_entity);
    sfree(file->text_copy);
  } else if (file->file16) {
    int style = file->type & VYL_write_style_mask;
    // The order matters: the final newline goes into the buffer, the buffer goes to the stream,
    // and only then is the stream closed. Minimal and canonical output get no extra newline.
    if (style == VYL_write_normal || style == VYL_write_pretty) ForceNewline(file);
    if (ForceOutput(file) < 0) r = -1;
    if (file->write_failed) r = -1;
    // The check on r keeps a close failure from being reported on top of an earlier write failure.
    if (Fclose(file->file16) < 0 && r == 0) {
      VYLWriteFailed(file);
      r = -1;
    }
    if (file->underlying && fclose(file->underlying) != 0 && r == 0) {
      VYLWriteFailed(file);
      r = -1;
    }
  }
  // Without this the globals would point at a freed record.
  if (file == sgstdin) sgstdin = nullptr;
  if (file == sgstdout) sgstdout = nullptr;
  if (file == sgstderr) sgstderr = nullptr;
  VYLFreeFile(file);
  return r;
}

int SFrelease(VYL_File file, int free_doctype) {
  // The doctype pointer must be fetched before SFclose, which frees the record holding it.
  VYL_Doctype_I *doctype = file ? file->doctype : nullptr;
  int r = SFclose(file);
  if (free_doctype && doctype) FreeDoctype(doctype);
  return r;
}

VYL_File SFFreopen(FILE *, VYL_Doctype_I *, int, const char *) {
  VYL_REPORT(VYL_ERR_NOT_SUPPORTED, QXSTD_ERROR,
             "The function SFFreopen has been removed from the library\n");
  return nullptr;
}
