// Doctype records: creation of XML doctypes, their growth while elements and
// attributes are declared, the table limits, and freeing of both forms.
//
// XML doctypes keep their name tables, summary blocks, default and allowed
// values and extension lists in one arena (a single reservation of address
// space, see doctype.h), so that the 32-bit offsets inside summaries reach
// whatever they point at.  Memory inside the arena is handed out by bumping a
// pointer and is only released with the whole doctype; pages the doctype
// never touches are never committed by the system.
#include "xmldoc/api/doctype.h"

#include <sys/mman.h>

#include <string.h>

#include "xmldoc/api/dtdaccess.h"
#include "xmldoc/api/readddb.h"
#include "xmldoc/api/sgmllib.h"
#include "xmldoc/api/sgmllib_report.h"
#include "xmldoc/std/map-safe.h"
#include "xmldoc/std/memory.h"

namespace {

// Address space reserved per XML doctype.  Offsets inside summaries are
// signed 32-bit, so this must stay below 2 GiB; it bounds what one hostile
// document can make a doctype hold.
const size_t kArenaReserve = size_t(64) << 20;
const int kHalfFull = 513;        // the entry that triggers the warning
const int kMaxEntries = 1024;     // entries a name table accepts

bool ArenaReserve(VYL_SummaryArena *arena) {
  void *p = mmap(nullptr, kArenaReserve, PROT_READ | PROT_WRITE,
                 MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (p == MAP_FAILED) {
    VYL_REPORT(VYL_ERR_MEMORY, QXSTD_ERROR, "Couldn't reserve %lu bytes for a doctype: %s\n",
               (unsigned long)kArenaReserve, strErr());
    return false;
  }
  arena->base = static_cast<char *>(p);
  arena->reserved = kArenaReserve;
  arena->used = 0;
  arena->keys = kArenaReserve;
  return true;
}

void ReportArenaFull(const VYL_SummaryArena *a) {
  VYL_REPORT(VYL_ERR_MEMORY, QXSTD_ERROR, "Doctype memory exhausted (%lu bytes)\n",
             (unsigned long)a->reserved);
}

// size bytes, 8-aligned, zero-filled (fresh anonymous pages are zero).
char *ArenaAlloc(VYL_Doctype_I *doctype, size_t size) {
  VYL_SummaryArena *a = &doctype->arena;
  size_t start = (a->used + 7) & ~size_t(7);
  if (!a->base || start > a->keys || size > a->keys - start) {
    ReportArenaFull(a);
    return nullptr;
  }
  a->used = start + size;
  return a->base + start;
}

// A copy of a relative hash table inside the arena.
RHashTableHeader *ArenaTable(VYL_Doctype_I *doctype) {
  // 512 expected entries give 1024 buckets.
  RHashTableHeader *t = rcreate(VYL_TABLE_BUCKETS / 2, VYL_TABLE_KEY_SPACE);
  if (!t) return nullptr;
  char *copy = ArenaAlloc(doctype, t->size);
  if (copy) memcpy(copy, t, t->size);
  sfree(t);
  return reinterpret_cast<RHashTableHeader *>(copy);
}

// Growable name tables: the header and buckets come from the bottom of the
// arena, the keys from its top, so a key's offset from any table is
// positive.  The recorded size reaches the arena's end, so that look-ups
// accept every key; freeptr is set before each insertion.
RHashTableHeader *GrowableTable(VYL_Doctype_I *doctype, uint32_t buckets) {
  char *p = ArenaAlloc(doctype, sizeof(RHashTableHeader) + sizeof(RHashBucket) * size_t(buckets));
  if (!p) return nullptr;
  RHashTableHeader *t = reinterpret_cast<RHashTableHeader *>(p);
  t->nbuckets = buckets;
  t->mask = buckets - 1;
  t->size = static_cast<uint32_t>(doctype->arena.reserved - size_t(p - doctype->arena.base));
  t->freeptr = t->size;
  return t;
}

// Moves every entry of a half-full growable table into one of twice the
// buckets; the keys stay where they are.  The old buckets are left behind
// in the arena (less than the new ones in all).
bool GrowTable(VYL_Doctype_I *doctype, RHashTableHeader **table) {
  RHashTableHeader *old = *table;
  if (old->nbuckets > (1u << 30)) return false;
  RHashTableHeader *t = GrowableTable(doctype, old->nbuckets * 2);
  if (!t) return false;
  RHashBucket *from = RHashBuckets(old), *to = RHashBuckets(t);
  for (uint32_t k = 0; k < old->nbuckets; ++k) {
    if (from[k].key == 0) continue;
    const char *key = RHashKey(old, &from[k]);
    uint32_t i = rhash(key, static_cast<int>(strlen(key))) & t->mask;
    while (to[i].key != 0) i = (i == 0 ? t->nbuckets : i) - 1;
    to[i].key = static_cast<uint32_t>(key - reinterpret_cast<char *>(t));
    to[i].value = from[k].value;
  }
  *table = t;
  return true;
}

// Inserts into a growable table: room for the key below the keys placed so
// far, and a doubling first when the table would be more than half full.
RHashBucket *GrowableInsert(VYL_Doctype_I *doctype, RHashTableHeader **table, int count,
                            const Char *name, int length, int value) {
  if (uint64_t(count) + 1 > (*(table))->nbuckets / 2 && !GrowTable(doctype, table)) return nullptr;
  VYL_SummaryArena *a = &doctype->arena;
  size_t need = size_t(length) + 1;
  size_t bottom = (a->used + 7) & ~size_t(7);
  if (a->keys < bottom || a->keys - bottom < need) {
    ReportArenaFull(a);
    return nullptr;
  }
  RHashTableHeader *t = *table;
  char *key = a->base + (a->keys - need);
  t->freeptr = static_cast<uint32_t>(key - reinterpret_cast<char *>(t));
  RHashBucket *b = rinsert(name, length, t, value);
  if (b) a->keys -= need;
  return b;
}

// A copy of a string inside the arena.
char *ArenaString(VYL_Doctype_I *doctype, const char *text) {
  size_t n = strlen(text);
  char *s = ArenaAlloc(doctype, n + 1);
  if (s) memcpy(s, text, n + 1);
  return s;
}

// Room for `size` bytes of summaries at the free position, starting a new
// block when the current one has too little left.
char *SummarySpace(VYL_Doctype_I *doctype, size_t size) {
  if (!doctype->freePos || static_cast<size_t>(doctype->blockEnd - doctype->freePos) < size) {
    if (!NewEltTable(doctype, doctype->eltTableBlock)) return nullptr;
  }
  char *p = doctype->freePos;
  doctype->freePos += size;
  return p;
}

bool RequireXML(const VYL_Doctype_I *doctype, const char *what) {
  if (!doctype) {
    VYL_REPORT(VYL_ERR_NULL_POINTER, QXSTD_ERROR, "%s called with a NULL doctype\n", what);
    return false;
  }
  if (!doctype->XMLMode) {
    VYL_REPORT(VYL_ERR_XML_NSGML_MIXUP, QXSTD_ERROR,
               "%s: a compiled (DDB) doctype cannot be extended\n", what);
    return false;
  }
  return true;
}

int32_t RelativeOffset(const void *from, const void *to) {
  return static_cast<int32_t>(static_cast<const char *>(to) - static_cast<const char *>(from));
}

// Attaches a summary to the element's extension list, creating the extension
// record the first time.
bool AddToExtension(VYL_Doctype_I *doctype, VYL_ElementSummary_I *element,
                    VYL_AttributeSummary_I *summary) {
  VYL_ElementExtension *ext = ElementExtension(doctype, element);
  if (!ext) {
    if (doctype->nExt == doctype->extCapacity) {
      int capacity = doctype->extCapacity + VYL_EXTENSION_STEP;
      void *p = srealloc(doctype->ext, sizeof(VYL_ElementExtension) * capacity);
      if (!p) return false;
      doctype->ext = static_cast<VYL_ElementExtension *>(p);
      doctype->extCapacity = capacity;
    }
    int k = doctype->nExt++;
    ext = &doctype->ext[k];
    ext->numAttr = element->numAttr;
    ext->list = ext->last = nullptr;
    element->numAttr = -(k + 1);
  }
  VYL_AttrSumList *node =
      reinterpret_cast<VYL_AttrSumList *>(ArenaAlloc(doctype, sizeof(VYL_AttrSumList)));
  if (!node) return false;
  node->summary = summary;
  node->next = nullptr;
  if (ext->last)
    ext->last->next = node;
  else
    ext->list = node;
  ext->last = node;
  return true;
}

const VYL_DtdHooks *default_hooks = nullptr;

}  // namespace

const VYL_DtdHooks *VYLSetDtdHooks(const VYL_DtdHooks *hooks) {
  const VYL_DtdHooks *old = default_hooks;
  default_hooks = hooks;
  return old;
}

const VYL_DtdHooks *VYLDtdHooks(void) {
  return default_hooks;
}

int doctype_init_alloc(VYL_Doctype_I *doctype, int items, int data, int attributes) {
  doctype->itemPool = Uinit(sizeof(VYL_Item), items, VYL_POOL_GROWTH);
  doctype->dataPool = Uinit(sizeof(VYL_Data), data, VYL_POOL_GROWTH);
  doctype->attrPool = Uinit(sizeof(VYL_Attr), attributes, VYL_POOL_GROWTH);
  if (!doctype->itemPool || !doctype->dataPool || !doctype->attrPool) return 0;
  NameUmalloc(doctype->itemPool, "VYL_Item");
  NameUmalloc(doctype->dataPool, "VYL_Data");
  NameUmalloc(doctype->attrPool, "VYL_Attr");
  return 1;
}

namespace {

VYL_Doctype_I *MakeXMLDoctype(bool fixed) {
  VYL_Doctype_I *d = static_cast<VYL_Doctype_I *>(salloc(sizeof(VYL_Doctype_I)));
  if (!d) return nullptr;
  memset(d, 0, sizeof *d);
  d->XMLMode = 1;
  d->fixedTables = fixed;
  d->dtdHooks = default_hooks;
  d->docEncoding = CE_unknown;
  d->declaredEncoding = CE_unknown;
  if (!ArenaReserve(&d->arena)) {
    sfree(d);
    return nullptr;
  }
  d->elementBase = d->arena.base;
  d->attrNames = fixed ? ArenaTable(d) : GrowableTable(d, VYL_TABLE_BUCKETS);
  d->elements = fixed ? ArenaTable(d) : GrowableTable(d, VYL_TABLE_BUCKETS);
  d->ext = static_cast<VYL_ElementExtension *>(
      salloc(sizeof(VYL_ElementExtension) * VYL_EXTENSION_STEP));
  d->extCapacity = d->ext ? VYL_EXTENSION_STEP : 0;
  if (!d->attrNames || !d->elements || !d->ext || !NewEltTable(d, nullptr) ||
      !doctype_init_alloc(d, VYL_POOL_OBJECTS, VYL_POOL_OBJECTS, VYL_POOL_OBJECTS)) {
    FreeDoctype(d);
    return nullptr;
  }
  return d;
}

}  // namespace

VYL_Doctype_I *NewXMLDoctype(void) { return MakeXMLDoctype(false); }

VYL_Doctype_I *NewFixedXMLDoctype(void) { return MakeXMLDoctype(true); }

char *NewEltTable(VYL_Doctype_I *doctype, char *previous) {
  char *block = ArenaAlloc(doctype, VYL_SUMMARY_BLOCK_SIZE);
  if (!block) return nullptr;
  memcpy(block, &previous, sizeof previous);  // the first word links to the previous block
  doctype->eltTableBlock = block;
  doctype->freePos = block + sizeof(char *);
  doctype->blockEnd = block + VYL_SUMMARY_BLOCK_SIZE;
  return block;
}

RHashBucket *xrinsert(VYL_Doctype_I *doctype, const Char *name, int length,
                      VYL_TableKind table, int value) {
  RHashTableHeader *t;
  int *count;
  const char *what;
  if (table == VYL_attr_table) {
    t = doctype->attrNames;
    count = &doctype->attrNameCount;
    what = "attr";
  } else if (table == VYL_element_table) {
    t = doctype->elements;
    count = &doctype->elementCount;
    what = "element";
  } else {
    VYL_REPORT(VYL_ERR_INTERNAL, QXSTD_INTERNAL, "xrinsert called for an unknown table %d\n",
               (int)table);
    return nullptr;
  }
  length = VYLNameLength(name, length);
  if (!doctype->fixedTables) {
    RHashTableHeader **grown = table == VYL_attr_table ? &doctype->attrNames : &doctype->elements;
    RHashBucket *b = GrowableInsert(doctype, grown, *count, name, length, value);
    if (b) ++*count;
    return b;
  }
  if (uint64_t(t->freeptr) + uint64_t(length) + 1 > uint64_t(t->size)) {
    VYL_REPORT(VYL_ERR_MEMORY, QXSTD_ERROR, "hash table keychars overflow\n");
    return nullptr;
  }
  if (*count + 1 > kMaxEntries) {
    VYL_REPORT(VYL_ERR_MEMORY, QXSTD_ERROR, "%s hash table entry overflow\n", what);
    return nullptr;
  }
  if (*count + 1 == kHalfFull)
    VYL_REPORT(VYL_ERR_MEMORY, QXSTD_WARNING, "%s hash table half full!\n", what);
  RHashBucket *b = rinsert(name, length, t, value);
  if (b) ++*count;
  return b;
}

RHashBucket *DeclareElement(VYL_Doctype_I *doctype, const Char *name, int length,
                            VYL_Element_Content content) {
  if (!RequireXML(doctype, "DeclareElement")) return nullptr;
  length = VYLNameLength(name, length);
  if (RHashBucket *old = rsearch(name, length, doctype->elements)) return old;
  char *before = doctype->freePos;
  char *space = SummarySpace(doctype, sizeof(VYL_ElementSummary_I));
  if (!space) return nullptr;
  VYL_ElementSummary_I *s = reinterpret_cast<VYL_ElementSummary_I *>(space);
  s->numAttr = 0;
  s->type = static_cast<uint8_t>(content);
  s->omitStart = 0;
  s->eltnum = 0;
  RHashBucket *entry = xrinsert(doctype, name, length, VYL_element_table,
                                RelativeOffset(doctype->elementBase, s));
  if (!entry && doctype->freePos == space + sizeof(VYL_ElementSummary_I) &&
      before == space)
    doctype->freePos = space;  // nothing else was placed: take the space back
  return entry;
}

const Char *DeclareAttr(VYL_Doctype_I *doctype, const Char *name, int length,
                        VYL_Attr_Dec_Value declared, const Char *const *allowed, int count,
                        VYL_ADefType default_kind, const Char *default_value,
                        VYL_ElementSummary_I *element, VYL_AttributeSummary_I **summary_out) {
  if (!summary_out || !element) {
    VYL_REPORT(VYL_ERR_INTERNAL, QXSTD_INTERNAL,
               "DeclareAttr called without an element summary or a result pointer\n");
    return nullptr;
  }
  *summary_out = nullptr;
  if (!RequireXML(doctype, "DeclareAttr")) return nullptr;
  length = VYLNameLength(name, length);
  if (count < 0 || count > 0xFFFF || (count > 0 && !allowed)) {
    VYL_REPORT(VYL_ERR_BAD_ATTR_TYPE, QXSTD_ERROR,
               "Attribute %.*s: cannot record %d allowed values\n", length, name, count);
    return nullptr;
  }
  RHashBucket *entry = rsearch(name, length, doctype->attrNames);
  if (!entry) entry = xrinsert(doctype, name, length, VYL_attr_table, 0);
  if (!entry) return nullptr;
  const Char *unique = EntryName(doctype->attrNames, entry);
  if (VYL_AttributeSummary_I *old = FindAttrSpec(element, doctype, unique)) {
    if (AttributeName(old) == unique) {  // already declared for this element
      *summary_out = old;
      return unique;
    }
  }

  // The strings first, so that the summary can still land behind the
  // element's other summaries.
  char *defcopy = default_value ? ArenaString(doctype, default_value) : nullptr;
  if (default_value && !defcopy) return nullptr;
  char *values = nullptr;
  if (count > 0) {
    size_t total = 0;
    for (int i = 0; i < count; ++i) total += strlen(allowed[i]) + 1;
    values = ArenaAlloc(doctype, total);
    if (!values) return nullptr;
    char *p = values;
    for (int i = 0; i < count; ++i) {
      size_t n = strlen(allowed[i]) + 1;
      memcpy(p, allowed[i], n);
      p += n;
    }
  }

  int inline_count = InlineAttrCount(doctype, element);
  char *behind = reinterpret_cast<char *>(element) + sizeof(VYL_ElementSummary_I) +
                 sizeof(VYL_AttributeSummary_I) * inline_count;
  char *space = SummarySpace(doctype, sizeof(VYL_AttributeSummary_I));
  if (!space) return nullptr;
  VYL_AttributeSummary_I *s = reinterpret_cast<VYL_AttributeSummary_I *>(space);
  s->name = RelativeOffset(s, unique);
  s->defValue = defcopy ? RelativeOffset(s, defcopy) : 0;
  s->allowed = values ? RelativeOffset(s, values) : 0;
  s->numAllowed = static_cast<uint16_t>(count);
  s->declared = static_cast<uint8_t>(declared);
  s->defType = static_cast<uint8_t>(default_kind);

  if (space == behind) {
    if (VYL_ElementExtension *ext = ElementExtension(doctype, element))
      ++ext->numAttr;
    else
      ++element->numAttr;
  } else if (!AddToExtension(doctype, element, s)) {
    return nullptr;
  }
  *summary_out = s;
  return unique;
}

VYL_ElementSummary_I *EntryElementSummary(const VYL_Doctype_I *doctype,
                                          const RHashBucket *entry) {
  if (!doctype || !entry) return nullptr;
  return reinterpret_cast<VYL_ElementSummary_I *>(doctype->elementBase + entry->value);
}

const Char *EntryName(const RHashTableHeader *table, const RHashBucket *entry) {
  if (!table || !entry) return nullptr;
  return reinterpret_cast<const char *>(table) + entry->key;
}

VYL_ElementExtension *ElementExtension(const VYL_Doctype_I *doctype,
                                       const VYL_ElementSummary_I *element) {
  if (!doctype || !element || element->numAttr >= 0) return nullptr;
  int k = -element->numAttr - 1;
  return k < doctype->nExt ? &doctype->ext[k] : nullptr;
}

int InlineAttrCount(const VYL_Doctype_I *doctype, const VYL_ElementSummary_I *element) {
  if (!element) return 0;
  if (element->numAttr >= 0) return element->numAttr;
  const VYL_ElementExtension *ext = ElementExtension(doctype, element);
  return ext ? ext->numAttr : 0;
}

int FreeDoctype(VYL_Doctype_I *doctype) {
  if (!doctype) return 1;
  int ok = 1;
  if (doctype->ddb && doctype->ddbMapped) {
    VYL_DdbImage image = {doctype->ddb, doctype->ddbLength};
    ok = FreeDdb(&image);
  }
  sfree(doctype->doctypeText);
  sfree(doctype->ddbFilename);
  if (doctype->dtd && doctype->dtdHooks && doctype->dtdHooks->freeDtd)
    doctype->dtdHooks->freeDtd(doctype->dtd);
  if (doctype->rootEntity && doctype->dtdHooks && doctype->dtdHooks->freeEntity)
    doctype->dtdHooks->freeEntity(doctype->rootEntity);
  if (doctype->itemPool) FreeUmalloc(doctype->itemPool);
  if (doctype->dataPool) FreeUmalloc(doctype->dataPool);
  if (doctype->attrPool) FreeUmalloc(doctype->attrPool);
  sfree(doctype->ext);
  if (doctype->arena.base) munmap(doctype->arena.base, doctype->arena.reserved);
  sfree(doctype);
  return ok;
}
