// A readable dump of a checked DDB image on standard output: the header, the
// elements in table order with their attribute lists, and the entities.
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

#include "xmldoc/std/memory.h"

#include "xmldoc/api/dtdaccess.h"
#include "xmldoc/api/readddb.h"
#include "xmldoc/api/sgmllib.h"

namespace {

// Codes from the records index these tables directly, so the position of a string is its meaning:
// inserting or reordering one relabels the dump without any error.
const char *const kContentNames[] = {"mixedGroup", "any",   "cdata",
                                     "rcdata",     "empty", "elementOnlyGroup"};
const char *const kDeclaredNames[] = {
    "cdata",    "name",     "number",   "nmtoken",  "nutoken",  "entity",
    "idref",    "names",    "numbers",  "nmtokens", "nutokens", "entities",
    "idrefs",   "id",       "notation", "nameTokenGroup"};
const char *const kDefaultNames[] = {"required", "current",   "implied",
                                     "conref",   "defaulted", "fixed"};
// ShowEntity prints these straight against the entity name, so the blank inside "% " is what
// separates the two; kind 0 adds nothing.
const char *const kEntityDeclNames[] = {"", "% ", "{dkt}", "{lkt}"};
const char *const kEntityDataNames[] = {"sgmlText", "pi", "cdata", "sdata", "ndata", "subdoc"};
const char *const kEntityDefnNames[] = {"internal", "unresolved system", "unresolved public",
                                        "resolved"};

// Going through memcpy puts no alignment demand on base + offset. The bytes are taken in the
// host's order, and the caller must keep all four inside the image.
uint32_t Word(const char *base, size_t offset) {
  uint32_t w;
  memcpy(&w, base + offset, sizeof w);
  return w;
}

// A negative code arrives here as a huge unsigned number, so it fails the same test as one past
// the end and prints "?".
const char *Name(const char *const *names, size_t count, unsigned index) {
  return index < count ? names[index] : "?";
}
// The sizeof division counts elements only for a true array; a pointer passed as table would give
// a wrong count.
#define NAME(table, index) Name(table, sizeof(table) / sizeof(table[0]), (index))

void ShowAttribute(const VYL_AttributeSummary_I *a) {
  printf("%s %s", AttributeName(a), NAME(kDeclaredNames, a->declared));
  int n = 0;
  if (const Char **values = GetAttrAllowedValues(a, &n)) {
    fputs(":(", stdout);
    for (int i = 0; i < n; ++i) printf(i ? "|%s" : "%s", values[i]);
    fputs(")", stdout);
    // The array belongs to this function once returned, so it is released here; the strings it
    // points to are not.
    sfree(values);
  }
  printf(" %s", NAME(kDefaultNames, a->defType));
  const Char *def = GetAttrDefVal(a);
  // This compares addresses, not text: the implied value is a marker pointer, and it must not be
  // printed as a default.
  if (def != VYL_Implied_Attribute_Value) printf(":%s", def);
  fputs("\n", stdout);
}

struct DumpContext {
  const VYL_Doctype_I *doctype;
};

int ShowElement(RHashBucket *bucket, char *key, void *arg) {
  const VYL_Doctype_I *d = static_cast<DumpContext *>(arg)->doctype;
  VYL_ElementSummary_I *e = EntryElementSummary(d, bucket);
  printf("<!ELEMENT %s %s %s %s>\n", key, ElementOmitStart(e) ? "o" : "-",
         ElementOmitEnd(e) ? "o" : "-", NAME(kContentNames, e->type));
  int count = 0;
  VYL_AttributeSummary_I **attrs = ElementAttributes(e, d, &count);
  if (!attrs) return 1;
  printf("<!ATTLIST %s ", key);
  int indent = 9 - int(strlen(key));
  for (int i = 0; i < count; ++i) {
    // printf takes a negative width as left-justified padding of that size, so a name longer than
    // nine characters needs the clamp to 0.
    if (i) printf("%*s", indent > 0 ? indent : 0, "");
    ShowAttribute(attrs[i]);
  }
  fputs(">\n", stdout);
  sfree(attrs);
  return 1;
}

void ShowQuoted(const char *text) {
  if (!strchr(text, '\'')) {
    printf("'%s'", text);
  } else if (!strchr(text, '"')) {
    printf("\"%s\"", text);
  } else {
    fputc('\'', stdout);
    for (const char *p = text; *p; ++p) {
      if (*p == '\'')
        fputs("&dq;", stdout);
      else
        fputc(*p, stdout);
    }
    fputc('\'', stdout);
  }
}

int ShowEntity(RHashBucket *bucket, char *key, void *arg) {
  const VYL_Doctype_I *d = static_cast<DumpContext *>(arg)->doctype;
  // The bucket stores a byte offset from entityBase, not a pointer.
  const VYL_EntitySummary_I *s =
      reinterpret_cast<const VYL_EntitySummary_I *>(d->entityBase + bucket->value);
  printf("<!ENTITY %s%s %s:(%s) ", NAME(kEntityDeclNames, s->declKind), key,
         NAME(kEntityDataNames, s->dataType), NAME(kEntityDefnNames, s->defnKind));
  ShowQuoted(GetEntityValue(s));
  fputs(">\n", stdout);
  return 1;
}

}  // namespace

void showddb(const VYL_DdbImage *image) {
  if (!image || !image->base) return;
  // The image has been checked; a doctype record over it gives the lookups.
  VYL_Doctype_I *d = DoctypeFromDdbImage("(dump)", image->base, image->length);
  if (!d) return;
  const char *base = image->base;
  time_t created = time_t(Word(base, 4));
  char when[64];
  // ctime_r ends its text with a newline, so the fallback adds one too and the heading's format
  // has none.
  if (!ctime_r(&created, when)) snprintf(when, sizeof when, "%lu\n", (unsigned long)created);
  printf("DDB file for %s dumped at %s", base + Word(base, 12), when);
  // Offset 0 stands for no external DTD file.
  uint32_t ext = Word(base, 16);
  printf("   DTD: %s, based on %s.\n", d->doctypeName, ext ? base + ext : "<no external dtd file>");
  DumpContext context{d};
  rmaphash(ShowElement, d->elements, &context);
  if (d->entities) rmaphash(ShowEntity, d->entities, &context);
  fflush(stdout);
  // Both walks read through d by way of context, so it is freed after them.
  FreeDoctype(d);
}
