// Loading compiled doctype (DDB) files: mapping, the magic-word diagnosis, a
// full structural check of the image, the staleness check against the DTD
// the file was made from, and the doctype record over the image.
//
// A DDB file is outside input.  Before anything uses the image, every header
// offset, table, bucket, key, summary, count and string is checked to lie
// inside the file (and summaries to be aligned for their 32-bit fields), so
// that the in-place lookups later on never read beyond the mapping.  A file
// that fails gets one clear message and error 7.
#include "xmldoc/api/readddb.h"

#include <sys/stat.h>

#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "xmldoc/api/sgmllib_report.h"
#include "xmldoc/parser/string16.h"
#include "xmldoc/std/map-safe.h"
#include "xmldoc/std/memory.h"

namespace {

const char kRemake[] = "remake it (e.g. by deleting and re-running ddbgen) and try again\n";
// The header is eight 32-bit words, so the doctype name starts directly behind it, at offset 32.
const uint32_t kHeaderBytes = 32;

// Copies the word out, so offset needs no alignment. There is no bounds check: the caller must
// know that offset + 4 lies inside the image.
uint32_t Word(const char *base, size_t offset) {
  uint32_t w;
  memcpy(&w, base + offset, sizeof w);
  return w;
}

// Reports a damaged image; always false.
bool Damaged(const char *path, const char *why) {
  // Always returning false lets a check report and fail in one return statement. String and
  // Strings fail silently, so their callers do the reporting.
  VYL_REPORT(QXSTD_ERR_NOT_DDB, QXSTD_ERROR, "%s is a damaged or truncated .ddb file (%s) --\n%s",
             path, why, kRemake);
  return false;
}

// The structural checks over one image of `length` usable bytes.
struct ImageCheck {
  const char *path;
  const char *base;
  uint64_t length;

  // A NUL-terminated string starting at offset and ending before limit.
  bool String(uint64_t offset, uint64_t limit) const {
    // Must come first: with offset beyond limit the subtraction below would wrap to a huge length.
    // It also rejects relative offsets whose sum went below zero and became huge as unsigned.
    if (offset >= limit) return false;
    return memchr(base + offset, 0, size_t(limit - offset)) != nullptr;
  }

  // `count` consecutive strings from offset.
  bool Strings(uint64_t offset, unsigned count) const {
    for (unsigned i = 0; i < count; ++i) {
      if (!String(offset, length)) return false;
      // strlen stays inside the image because String has just found a NUL before length. If this
      // was the last string in the image, offset now equals length and a further round fails.
      offset += strlen(base + offset) + 1;
    }
    return true;
  }

  // A relative hash table at offset; its total size out.
  bool Table(uint32_t offset, const char *name, uint64_t *size_out) const {
    char why[80];
    snprintf(why, sizeof why, "%s table", name);
    // The header is read in place through a cast pointer, hence the alignment test. The sum is
    // 64-bit so that an offset near 4 GiB cannot wrap round to a small value.
    if (offset % 4 != 0 || uint64_t(offset) + sizeof(RHashTableHeader) > length)
      return Damaged(path, why);
    const RHashTableHeader *t = reinterpret_cast<const RHashTableHeader *>(base + offset);
    uint64_t buckets_end = sizeof(RHashTableHeader) + 8ull * t->nbuckets;
    // The bucket count must be a power of two with mask one less: 8 & 7 is 0 and passes with mask
    // 7, while 6 & 5 is 4 and fails. The bucket array must fit into the table and the table into
    // the image before the loop below reads any bucket.
    if (t->nbuckets == 0 || (t->nbuckets & (t->nbuckets - 1)) != 0 ||
        t->mask != t->nbuckets - 1 || buckets_end > t->size ||
        uint64_t(offset) + t->size > length)
      return Damaged(path, why);
    const RHashBucket *b = RHashBuckets(const_cast<RHashTableHeader *>(t));
    for (uint32_t i = 0; i < t->nbuckets; ++i) {
      // Key 0 marks an empty bucket, whose value is not looked at either.
      if (b[i].key == 0) continue;
      // Keys are offsets from the start of the table. They must point behind the bucket array, and
      // the string must end within the table's own size, not merely within the file.
      if (b[i].key < buckets_end || !String(uint64_t(offset) + b[i].key, uint64_t(offset) + t->size)) {
        snprintf(why, sizeof why, "a key of the %s table", name);
        return Damaged(path, why);
      }
    }
    *size_out = t->size;
    return true;
  }

  // The caller must already have checked that the 16-byte record at `at` lies inside the image.
  // Name, default value and allowed values are offsets relative to the record itself; the signed
  // sum lets them point backwards, so a record at 400 with name offset -100 has its name at 300.
  bool AttributeSummary(uint64_t at) const {
    const VYL_AttributeSummary_I *s = reinterpret_cast<const VYL_AttributeSummary_I *>(base + at);
    if (s->declared > VYL_Dec_nameTokenGroup || s->defType > VYL_defval_value)
      return Damaged(path, "attribute summary kinds");
    if (!String(uint64_t(int64_t(at) + s->name), length))
      return Damaged(path, "attribute name");
    if (s->defValue != 0 && !String(uint64_t(int64_t(at) + s->defValue), length))
      return Damaged(path, "attribute default value");
    // With a count of 0 the offset is not used, so it is not checked.
    if (s->numAllowed != 0 && !Strings(uint64_t(int64_t(at) + s->allowed), s->numAllowed))
      return Damaged(path, "attribute allowed values");
    return true;
  }

  // Element summaries: aligned, inside the file, with their attribute summaries.
  bool Elements(uint32_t table, uint64_t area) const {
    // Relies on Table having accepted this table. `area` is the file offset just behind it, and
    // bucket values count from there.
    const RHashTableHeader *t = reinterpret_cast<const RHashTableHeader *>(base + table);
    const RHashBucket *b = RHashBuckets(const_cast<RHashTableHeader *>(t));
    for (uint32_t i = 0; i < t->nbuckets; ++i) {
      if (b[i].key == 0) continue;
      // The sign is tested before the value is widened to unsigned. Alignment is tested on the sum
      // because the table size need not be a multiple of 4: area 1002 with value 22 gives 1024 and
      // passes.
      if (b[i].value < 0 || (area + uint64_t(b[i].value)) % 4 != 0 ||
          area + uint64_t(b[i].value) + sizeof(VYL_ElementSummary_I) > length)
        return Damaged(path, "element summary offset");
      uint64_t at = area + uint64_t(b[i].value);
      const VYL_ElementSummary_I *e = reinterpret_cast<const VYL_ElementSummary_I *>(base + at);
      // A summary takes 8 bytes plus 16 for each attribute, so one at 1024 with 3 attributes must
      // end by 1080. This has to hold before the loop below touches the attribute records.
      if (e->numAttr < 0 || e->type > VYL_Content_element ||
          at + 8 + 16ull * uint64_t(e->numAttr) > length)
        return Damaged(path, "element summary");
      for (int32_t k = 0; k < e->numAttr; ++k)
        if (!AttributeSummary(at + 8 + 16ull * uint64_t(k))) return false;
    }
    return true;
  }

  bool Entities(uint32_t table, uint64_t area) const {
    const RHashTableHeader *t = reinterpret_cast<const RHashTableHeader *>(base + table);
    const RHashBucket *b = RHashBuckets(const_cast<RHashTableHeader *>(t));
    for (uint32_t i = 0; i < t->nbuckets; ++i) {
      if (b[i].key == 0) continue;
      uint64_t at = area + uint64_t(b[i].value);
      // An entity summary is three kind bytes followed at once by a NUL-terminated string. It is
      // read bytewise, so no alignment is required. `at` is meaningless for a negative value, but
      // the first test then ends the condition before it is used.
      if (b[i].value < 0 || at + 3 > length || !String(at + 3, length))
        return Damaged(path, "entity summary");
      const unsigned char *s = reinterpret_cast<const unsigned char *>(base + at);
      if (s[0] > 3 || s[1] > VYL_Ent_subdoc || s[2] > 3) return Damaged(path, "entity summary kinds");
    }
    return true;
  }

  bool All() const {
    // One byte more than the header, for at least the NUL of the doctype name. This test also
    // covers every header word read later on.
    if (length < kHeaderBytes + 1) return Damaged(path, "header");
    int32_t declared_length = int32_t(Word(base, 8));
    // Must precede the unsigned comparison below, where a negative length would look enormous and
    // be reported as damage instead of as an outdated file.
    if (declared_length <= 0) {
      VYL_REPORT(QXSTD_ERR_NOT_DDB, QXSTD_ERROR,
                 "DDB file is an out of date version. Delete it and run ddbgen again.\n");
      return false;
    }
    if (uint64_t(declared_length) > length) return Damaged(path, "shorter than its length word");
    // The copy narrows every later check to the declared length: in a 5000-byte file with length
    // word 4096, an offset of 4100 is rejected. A declared length of 32 or less fails at the
    // doctype name.
    ImageCheck inner = *this;
    inner.length = uint64_t(declared_length);  // what lies beyond is not part of the image
    return inner.Contents();
  }

  bool Contents() const {
    if (!String(kHeaderBytes, length)) return Damaged(path, "doctype name");
    if (!String(Word(base, 12), length)) return Damaged(path, "DTD source name");
    uint32_t ext = Word(base, 16);
    if (ext != 0 && !String(ext, length)) return Damaged(path, "external DTD reference");
    uint64_t attr_size, elt_size, ent_size;
    uint32_t attrs = Word(base, 20), elts = Word(base, 24), ents = Word(base, 28);
    // Each table is checked before its summaries, since Table supplies the size that locates them
    // and proves the buckets readable.
    if (!Table(attrs, "attribute name", &attr_size)) return false;
    if (!Table(elts, "element", &elt_size)) return false;
    if (!Elements(elts, uint64_t(elts) + elt_size)) return false;
    if (ents != 0) {
      if (!Table(ents, "entity", &ent_size)) return false;
      if (!Entities(ents, uint64_t(ents) + ent_size)) return false;
    }
    return true;
  }
};

bool Magic(const char *path, uint32_t w) {
  if (w == uint32_t(VYL_DDB_MAGIC)) return true;
  // The narrower pattern goes first, because an old version such as 0x04021E35 would also satisfy
  // the CHAR_SIZE test below. The byte-order test looks for the magic reversed, 0x361E0204, by its
  // two leading bytes.
  if ((w & 0xFFFFFF00u) == 0x04021E00u)
    VYL_REPORT(QXSTD_ERR_NOT_DDB, QXSTD_ERROR, "%s is an old incompatible .ddb file --\n%s", path,
               kRemake);
  else if ((w & 0xFFFF0000u) == 0x04020000u)
    VYL_REPORT(QXSTD_ERR_NOT_DDB, QXSTD_ERROR,
               "%s is a .ddb file built with the wrong CHAR_SIZE --\n%s", path, kRemake);
  else if ((w >> 24) == 0x36 && ((w >> 16) & 0xFF) == 0x1E)
    VYL_REPORT(QXSTD_ERR_NOT_DDB, QXSTD_ERROR,
               "%s is a ddb file with the wrong byte order --\n%s", path, kRemake);
  else
    VYL_REPORT(QXSTD_ERR_NOT_DDB, QXSTD_ERROR, "%s is not a .ddb file\n", path);
  return false;
}

// A format with a single %s may leave b null, as surplus arguments are ignored.
void Warn(int quiet, const char *format, const char *a, const char *b = nullptr) {
  if (quiet) return;
  QXSTD_eprintf(format, a, b);
  QXSTDError(VYL_ERR_APP_WARNING, QXSTD_WARNING, __FILE__, __LINE__);
}

}  // namespace

int checkddbimage(const char *path, const char *base, size_t length) {
  if (!path) path = "(unnamed)";
  if (!base || length < 4) {
    VYL_REPORT(QXSTD_ERR_NOT_DDB, QXSTD_ERROR, "%s is not a .ddb file\n", path);
    return 0;
  }
  // The magic is judged before the structure, so that a foreign file is not described as a damaged
  // DDB file.
  if (!Magic(path, Word(base, 0))) return 0;
  ImageCheck check{path, base, uint64_t(length)};
  return check.All() ? 1 : 0;
}

int readddb(const char *path, VYL_DdbImage *image) {
  if (!path || !image) {
    VYL_REPORT(VYL_ERR_NULL_POINTER, QXSTD_ERROR, "readddb called without a file name\n");
    return 0;
  }
  // Cleared first, so that after any later failure the caller holds an empty image, which checkddb
  // and FreeDdb both accept.
  image->base = nullptr;
  image->length = 0;
  long long size = file_length(path);
  if (size < 0) return 0;
  if (size < 4) {  // an empty file cannot even be mapped
    VYL_REPORT(QXSTD_ERR_NOT_DDB, QXSTD_ERROR, "%s is not a .ddb file\n", path);
    return 0;
  }
  size_t length = 0;
  char *base = static_cast<char *>(mmapfile(path, &length));
  if (!base) return 0;
  if (!checkddbimage(path, base, length)) {
    smunmap(base, length);
    return 0;
  }
  image->base = base;
  image->length = length;
  return 1;
}

// Returns 0 for a missing image or a DTD that is newer. Where no comparison is possible (no
// external reference, no quoted name, a name too long, a failing stat) the answer is 1. The string
// searches rely on an image that has passed checkddbimage.
int checkddb(const char *path, const VYL_DdbImage *image, int quiet) {
  if (!image || !image->base) return 0;
  uint32_t ext = Word(image->base, 16);
  if (ext == 0) return 1;
  const char *ref = image->base + ext;
  const char *system = strstr(ref, "SYSTEM ");
  if (!system) system = strstr(ref, "system ");
  if (!system) return 1;
  const char *quote = strpbrk(system, "'\"");
  if (!quote) return 1;
  // The closing quote must be of the same kind as the opening one, so "it's.dtd" in double quotes
  // stays whole. Without a closing quote the rest of the string is taken.
  const char *end = strchr(quote + 1, *quote);
  size_t n = end ? size_t(end - quote - 1) : strlen(quote + 1);
  // Leaves room for the NUL: at most 299 characters fit into the buffer below.
  if (n >= 300) {
    Warn(quiet, "Warning: external DTD filename too long %s.\n", quote + 1);
    return 1;
  }
  char dtd[300];
  memcpy(dtd, quote + 1, n);
  dtd[n] = 0;
  struct stat dtd_stat, ddb_stat;
  if (stat(dtd, &dtd_stat) != 0) {
    if (!quiet) {
      QXSTD_eprintf("Warning: stat() couldn't access external DTD file '%s'\n", dtd);
      QXSTD_eprintf("referenced from DDB file %s.\n", path);
      QXSTDError(VYL_ERR_APP_WARNING, QXSTD_WARNING, __FILE__, __LINE__);
    }
    return 1;
  }
  if (stat(path, &ddb_stat) != 0) {
    Warn(quiet, "Warning: couldn't stat() DDB file %s.\n", path);
    return 1;
  }
  // Equal times count as up to date.
  if (dtd_stat.st_mtime > ddb_stat.st_mtime) {
    Warn(quiet, "Warning: external DTD file %s is newer than DDB file %s.\n", dtd, path);
    return 0;
  }
  return 1;
}

int FreeDdb(VYL_DdbImage *image) {
  if (!image || !image->base) return 1;
  int ok = 1;
  // Reading the word at offset 8 needs 12 bytes, so the length is tested first.
  if (image->length < 12 || int32_t(Word(image->base, 8)) <= 0) {
    VYL_REPORT(QXSTD_ERR_NOT_DDB, QXSTD_ERROR,
               "DDB file is an out of date version. Delete it and run ddbgen again.\n");
    ok = 0;
  }
  if (smunmap(image->base, image->length) != 0) ok = 0;  // unmapped in any case
  // Clearing the record makes a second FreeDdb on it a no-op that returns 1.
  image->base = nullptr;
  image->length = 0;
  return ok;
}

// Expects an image that has passed checkddbimage. Names and tables are pointers into the image,
// not copies, so it must outlive the doctype.
static VYL_Doctype_I *DoctypeOver(const char *path, char *base, size_t length, int mapped) {
  VYL_Doctype_I *d = static_cast<VYL_Doctype_I *>(salloc(sizeof(VYL_Doctype_I)));
  if (!d) return nullptr;
  memset(d, 0, sizeof *d);
  d->ddb = base;
  d->ddbLength = length;
  d->ddbMapped = mapped;
  d->XMLMode = 0;
  d->dtdRead = 1;
  d->standalone = 0;
  d->docEncoding = CE_UTF_8;
  d->declaredEncoding = CE_unknown;
  d->doctypeName = base + kHeaderBytes;
  d->ddbFilename = strdup8(path);
  d->attrNames = reinterpret_cast<RHashTableHeader *>(base + Word(base, 20));
  d->elements = reinterpret_cast<RHashTableHeader *>(base + Word(base, 24));
  // The summaries start where the table ends, the same position that Elements checked as its
  // `area`.
  d->elementBase = reinterpret_cast<char *>(d->elements) + d->elements->size;
  if (uint32_t ents = Word(base, 28)) {
    d->entities = reinterpret_cast<RHashTableHeader *>(base + ents);
    d->entityBase = reinterpret_cast<char *>(d->entities) + d->entities->size;
  }
  d->dtdHooks = VYLDtdHooks();
  if (d->dtdHooks && d->dtdHooks->newDtd) d->dtd = d->dtdHooks->newDtd(d);
  if (!d->ddbFilename ||
      !doctype_init_alloc(d, VYL_POOL_OBJECTS, VYL_POOL_OBJECTS, VYL_POOL_OBJECTS)) {
    // Cleared before FreeDoctype so that it leaves the image mapped; DoctypeFromDdb unmaps it with
    // FreeDdb on a null return, and it would otherwise be unmapped twice.
    d->ddbMapped = 0;  // the caller still owns the image
    FreeDoctype(d);
    return nullptr;
  }
  return d;
}

VYL_Doctype_I *DoctypeFromDdb(const char *path) {
  VYL_DdbImage image;
  if (!readddb(path, &image)) return nullptr;
  // The result is ignored on purpose of loading: a stale DDB file gives a warning but is still
  // used.
  checkddb(path, &image, 0);
  VYL_Doctype_I *d = DoctypeOver(path, image.base, image.length, 1);
  if (!d) FreeDdb(&image);
  return d;
}

VYL_Doctype_I *DoctypeFromDdbImage(const char *path, const char *base, size_t length) {
  if (!path) path = "(memory)";
  if (!checkddbimage(path, base, length)) return nullptr;
  return DoctypeOver(path, const_cast<char *>(base), length, 0);
}

char *MakeSpec(const VYL_Doctype_I *doctype) {
  if (!doctype || !doctype->ddbFilename) {
    VYL_REPORT(VYL_ERR_MISSING_DOCTYPE, QXSTD_ERROR, "MakeSpec needs a DDB doctype\n");
    return nullptr;
  }
  // The first call only measures. For a.ddb it gives 19, without the NUL, so 20 bytes are
  // allocated.
  int n = snprintf(nullptr, 0, "<?VYL DDB %s 0>\n", doctype->ddbFilename);
  char *spec = static_cast<char *>(salloc(size_t(n) + 1));
  if (spec) snprintf(spec, size_t(n) + 1, "<?VYL DDB %s 0>\n", doctype->ddbFilename);
  return spec;
}
