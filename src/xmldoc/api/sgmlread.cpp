// Reading document files: bits, whole items, and the items a query selects
// while everything else is copied to an output file.
//
// Reading by query keeps a context chain instead of the document: every
// open element is an item whose content is one placeholder node, and the
// placeholder of the innermost open element is the file's context.  A new
// element is hung from the context's placeholder (whose `ref` counts the
// element children seen so far at that level), the query is matched upwards
// from there, and the element is either read whole and returned, or printed
// and kept open in the chain until its end tag.  Memory therefore depends on
// the depth of the document, not on its size.
//
// ItemParse builds an item without recursion: a finished child returns to
// its parent through the `in` links, so deeply nested documents cannot
// exhaust the stack.
#include <stdint.h>
#include <string.h>

#include <new>
#include <vector>

#include "xmldoc/api/sgmlfiles.h"
#include "xmldoc/api/sgmlfiles_internal.h"
#include "xmldoc/api/sgmllib_report.h"
#include "xmldoc/api/sgmloutput.h"
#include "xmldoc/api/sgmlparse.h"
#include "xmldoc/parser/xmlparser.h"
#include "xmldoc/std/memory.h"

namespace {

// Bytes of character data per bit while text is only copied through.
const long kCopiedTextPiece = 1L << 20;

VYL_Data *Placeholder(VYL_Doctype_I *doctype, VYL_Item *owner) {
  VYL_Data *d = NewNullVYLData(doctype);
  if (!d) return nullptr;
  d->type = VYL_item_data;
  d->ref = -1;
  d->in = owner;
  return d;
}

// Appends node to item's chain after tail (null: as the first node).
void Append(VYL_Item *item, VYL_Data **tail, VYL_Data *node) {
  node->in = item;
  node->next = nullptr;
  node->ref = *tail ? (*tail)->ref + 1 : 0;
  if (*tail)
    (*tail)->next = node;
  else
    item->data = node;
  *tail = node;
}

void MarkBad(VYL_Item *from, VYL_Item *top) {
  for (VYL_Item *i = from; i; i = i->in ? i->in->in : nullptr) {
    i->type = VYL_bad;
    if (i == top) break;
  }
}

VYL_Item *BadItem(VYL_File f) {
  f->error = 1;
  return NewBadItem(f->doctype);
}

// Frees one level of the context chain: the placeholder and the open item
// owning it.  Returns the placeholder one level up (null at the top).
VYL_Data *LeaveContext(VYL_Data *ctx, VYL_Doctype_I *doctype) {
  VYL_Item *owner = ctx->in;
  ctx->first = nullptr;
  if (owner) owner->data = nullptr;
  FreeData(ctx, doctype);
  if (!owner) return nullptr;
  VYL_Data *up = owner->in;
  owner->in = nullptr;
  FreeItem(owner);
  if (up) up->first = nullptr;
  return up;
}

}  // namespace

// A query that tests element names only selects an element by the names on
// its path alone: it is matched once per name and level, and at each depth
// the results stay valid until a new element opens above it.
struct VYLQueryCache {
  enum { kNames = 4 };  // results kept per level
  struct Level {
    const Char *label[kNames];
    bool selected[kNames];
    int count = 0;
  };
  VYL_Query query = nullptr;
  std::vector<const void *> terms;  // what the results were computed for
  bool usable = false;
  size_t depth = 0;  // open elements in the context chain
  std::vector<Level> levels;

  // Starts afresh unless q is the query of the results kept (the same
  // terms: a query freed and another made at its address is no match).
  void Use(VYL_Query q) {
    if (q == query && Same(q)) return;
    query = q;
    terms.clear();
    for (const VYL_Query_I *t = q; t; t = t->next)
      for (const VYL_Query_I *a = t; a; a = a->alternative) {
        terms.push_back(a);
        terms.push_back(a->name);
        terms.push_back(a->tests);
        terms.push_back(Shape(a));
      }
    usable = QueryTestsNamesOnly(q) != 0;
    for (Level &level : levels) level.count = 0;
  }
  static const void *Shape(const VYL_Query_I *a) {
    return reinterpret_cast<const void *>(intptr_t(a->kind) * 4096 + a->index);
  }
  bool Same(VYL_Query q) const {
    size_t i = 0;
    for (const VYL_Query_I *t = q; t; t = t->next)
      for (const VYL_Query_I *a = t; a; a = a->alternative, i += 4)
        if (i + 4 > terms.size() || terms[i] != a || terms[i + 1] != a->name ||
            terms[i + 2] != a->tests || terms[i + 3] != Shape(a))
          return false;
    return i == terms.size();
  }
  // Whether the query selects the element just hung from ctx.
  bool Selects(VYL_Query q, const VYL_Data *ctx, const Char *label) {
    if (!usable) return q && ExecQueryUp(q, ctx);
    if (levels.size() <= depth) levels.resize(depth + 1);
    Level &level = levels[depth];
    for (int i = 0; i < level.count; ++i)
      if (level.label[i] == label) return level.selected[i];
    bool selected = ExecQueryUp(q, ctx) != 0;
    if (level.count < kNames) {
      level.label[level.count] = label;
      level.selected[level.count++] = selected;
    }
    return selected;
  }
  // A new element opens at the current depth: the level below it starts afresh.
  void Enter() {
    ++depth;
    if (levels.size() > depth) levels[depth].count = 0;
  }
  void Leave() {
    if (depth > 0) --depth;
  }
};

VYL_Item *NewBadItem(VYL_Doctype_I *doctype) {
  if (!doctype) return nullptr;
  VYL_Item *item = static_cast<VYL_Item *>(Usalloc(doctype->itemPool));
  if (!item) return nullptr;
  item->label = doctype->doctypeName ? doctype->doctypeName : "";
  item->doctype = doctype;
  item->type = VYL_bad;
  item->data = nullptr;
  item->defn = nullptr;
  item->attr = nullptr;
  item->in = nullptr;
  return item;
}

int VYLFileError(const VYL_File file) { return file ? file->error : 1; }

VYL_Bit *GetNextBit(VYL_File file) {
  if (!file || !file->parser) return nullptr;
  for (;;) {
    VYL_Bit *b = VYLReadBit(file);
    switch (b->type) {
      case VYL_eof_bit:
        return nullptr;
      case VYL_start_bit:
      case VYL_end_bit:
      case VYL_empty_bit:
      case VYL_text_bit:
      case VYL_bad:
        return b;
      case VYL_pi_bit:
      case VYL_comment_bit:
      case VYL_doctype_bit:
        if (file->type & VYL_read_all_bits) return b;
        FreeBit(b);
        continue;
      default:
        VYL_REPORT(VYL_ERR_INTERNAL, QXSTD_INTERNAL, "Impossible bit type %d from the reader\n",
                   int(b->type));
        FreeBit(b);
        b->type = VYL_bad;
        file->error = 1;
        return b;
    }
  }
}

int ItemParse(VYL_File file, VYL_Item *item) {
  if (!file || !item) return 0;
  if (file->bit_offset >= 0) file->item_offset = file->bit_offset;
  bool all_bits = (file->type & VYL_read_all_bits) != 0;
  VYL_Doctype_I *doctype = item->doctype;
  VYL_Item *cur = item;
  VYL_Data *tail = nullptr;
  for (VYL_Data *d = item->data; d; d = d->next) tail = d;
  // Every open item from the current one up to `item` becomes bad.
  auto fail = [&] {
    MarkBad(cur, item);
    file->error = 1;
    return 0;
  };
  for (;;) {
    VYL_Bit *b = VYLReadBit(file);
    VYL_Data *node = nullptr;
    switch (b->type) {
      case VYL_start_bit:
      case VYL_empty_bit: {
        node = NewNullVYLData(doctype);
        if (!node) {
          FreeBit(b);
          return fail();
        }
        VYL_Item *child = b->value.item;
        node->type = VYL_item_data;
        node->first = child;
        Append(cur, &tail, node);
        child->in = node;
        if (b->type == VYL_start_bit) {
          cur = child;
          tail = nullptr;
        }
        continue;
      }
      case VYL_text_bit:
      case VYL_pi_bit:
      case VYL_comment_bit: {
        if (b->type != VYL_text_bit && !all_bits) {
          FreeBit(b);
          continue;
        }
        node = NewNullVYLData(doctype);
        if (!node) {
          FreeBit(b);
          return fail();
        }
        node->type = b->type == VYL_pi_bit        ? VYL_pi_data
                     : b->type == VYL_comment_bit ? VYL_comment_data
                     : (b->flags & 1)             ? VYL_cdata_data
                     : (b->flags & 2)             ? VYL_eref_data
                                                  : VYL_text_data;
        node->first = b->value.body;
        b->value.body = nullptr;
        Append(cur, &tail, node);
        continue;
      }
      case VYL_doctype_bit:
        FreeBit(b);
        continue;
      case VYL_end_bit:
        if (b->label != cur->label) {
          VYL_REPORT(VYL_ERR_BAD_NESTING, QXSTD_ERROR,
                     "VYL Error -- </%s> closing unexpected.\nExpected </%s>\n",
                     b->label ? b->label : "", cur->label);
          return fail();
        }
        cur->type = VYL_non_empty;
        if (cur == item) return 1;
        tail = cur->in;
        cur = tail->in;
        continue;
      case VYL_eof_bit:
        VYL_REPORT(VYL_ERR_EOF_INSIDE, QXSTD_ERROR,
                   "VYL Error -- EOF (maybe invalid nSGML) inside <%s>\n", cur->label);
        return fail();
      default:
        return fail();
    }
  }
}

VYL_Item *GetNextItem(VYL_File file) {
  if (!file || !file->parser) return nullptr;
  for (;;) {
    VYL_Bit *b = GetNextBit(file);
    if (!b) return nullptr;
    switch (b->type) {
      case VYL_start_bit: {
        VYL_Item *item = b->value.item;
        file->item_offset = file->bit_offset;
        ItemParse(file, item);
        return item;
      }
      case VYL_empty_bit:
        file->item_offset = file->bit_offset;
        return b->value.item;
      case VYL_pi_bit:
      case VYL_comment_bit:
      case VYL_doctype_bit:
        VYL_REPORT(VYL_ERR_PARSER, QXSTD_WARNING,
                   "Warning: GetNextItem ignoring a PI/comment/doctype: %s\n",
                   b->value.body ? b->value.body : "");
        FreeBit(b);
        continue;
      case VYL_bad:
        return BadItem(file);
      default:
        VYL_REPORT(VYL_ERR_INTERNAL, QXSTD_INTERNAL, "GetNextItem: %s at top level\n",
                   b->type == VYL_end_bit ? "end tag" : "text");
        FreeBit(b);
        return BadItem(file);
    }
  }
}

void VYLFreeContext(VYL_File f) {
  for (VYL_Data *ctx = f->context; ctx;) ctx = LeaveContext(ctx, f->doctype);
  f->context = nullptr;
  delete f->query_cache;
  f->query_cache = nullptr;
}

VYL_Item *GetNextQueryItem(VYL_File file, VYL_Query query, VYL_File output) {
  if (!file || !file->parser) return nullptr;
  // Text outside the selected items is only copied: it may come in pieces,
  // so that a long text costs no more memory than a piece.  A selected item
  // is read with its texts whole.
  long &text_piece = ParserLimits(file->parser)->text_piece;
  text_piece = kCopiedTextPiece;
  struct WholeAgain {  // other readers get whole texts
    long &piece;
    ~WholeAgain() { piece = 0; }
  } whole_again{text_piece};
  if (!file->context) {
    delete file->query_cache;
    file->query_cache = new (std::nothrow) VYLQueryCache;
    if (!file->query_cache) return BadItem(file);
    file->context = Placeholder(file->doctype, nullptr);
    if (!file->context) return BadItem(file);
  }
  VYLQueryCache &cache = *file->query_cache;
  cache.Use(query);
  for (;;) {
    VYL_Bit *b = GetNextBit(file);
    if (!b) return nullptr;
    VYL_Data *ctx = file->context;
    switch (b->type) {
      case VYL_start_bit:
      case VYL_empty_bit: {
        VYL_Item *item = b->value.item;
        ctx->ref++;
        file->sibling_count = ctx->ref + 1;
        ctx->first = item;
        item->in = ctx;
        if (ctx->in) ctx->in->type = VYL_non_empty;
        bool selected = cache.Selects(query, ctx, item->label);
        if (selected) {
          ctx->first = nullptr;
          item->in = nullptr;
          file->item_offset = file->bit_offset;
          text_piece = 0;
          if (b->type == VYL_start_bit && !ItemParse(file, item)) file->error = 1;
          return item;
        }
        int printed = 0;
        if (output) {
          // Printed as a tag of its own: only the start tag (or the empty tag).
          VYL_BI_Type saved = ctx->in ? ctx->in->type : VYL_non_empty;
          printed = PrintBit(output, b);
          if (ctx->in) ctx->in->type = saved;
        }
        if (b->type == VYL_empty_bit) {
          ctx->first = nullptr;
          item->in = nullptr;
          FreeItem(item);
        } else {
          VYL_Data *inner = Placeholder(file->doctype, item);
          if (!inner) {
            ctx->first = nullptr;
            item->in = nullptr;
            FreeItem(item);
            return BadItem(file);
          }
          item->data = inner;
          file->context = inner;
          cache.Enter();
        }
        if (printed < 0) return BadItem(file);
        continue;
      }
      case VYL_end_bit: {
        int printed = output ? PrintBit(output, b) : 0;
        // An end tag with no open element leaves the top placeholder alone.
        if (ctx->in) {
          file->context = LeaveContext(ctx, file->doctype);
          cache.Leave();
        }
        if (printed < 0) return BadItem(file);
        continue;
      }
      case VYL_text_bit: {
        int printed = output ? PrintBit(output, b) : 0;
        ParserGiveBackText(file->parser, b->value.body);
        b->value.body = nullptr;
        if (printed < 0) return BadItem(file);
        continue;
      }
      case VYL_bad:
        return BadItem(file);
      default:
        FreeBit(b);
        continue;
    }
  }
}

long CurrentBitOffset(VYL_File file) {
  if (!file || file->bit_offset < 0) {
    VYL_REPORT(VYL_ERR_NO_OFFSET, QXSTD_ERROR, "No bit offset yet\n");
    return -1;
  }
  return file->bit_offset;
}

long CurrentItemOffset(VYL_File file) {
  if (!file || file->item_offset < 0) {
    VYL_REPORT(VYL_ERR_NO_OFFSET, QXSTD_ERROR, "No item offset yet\n");
    return -1;
  }
  return file->item_offset;
}
