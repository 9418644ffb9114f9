// Loads arbitrary bytes as a compiled doctype (DDB) image and, when the
// loader accepts them, exercises every lookup the image offers: elements and
// their attribute summaries, attribute and entity names, items typed against
// the doctype, and the dump.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <initializer_list>

#include "xmldoc/api/dtdaccess.h"
#include "xmldoc/api/readddb.h"
#include "xmldoc/api/sgmllib.h"
#include "xmldoc/std/memory.h"
#include "xmldoc/std/qx-safe.h"

namespace {

void IgnoreError(int) {}
void DiscardText(const char *, size_t, void *) {}

int VisitElement(RHashBucket *bucket, char *key, void *arg) {
  VYL_Doctype_I *d = static_cast<VYL_Doctype_I *>(arg);
  VYL_ElementSummary_I *e = FindElementByName(d, key);
  if (!e || e != EntryElementSummary(d, bucket)) return 1;  // duplicate keys shadow each other
  int n = 0;
  VYL_AttributeSummary_I **all = ElementAttributes(e, d, &n);
  VYL_Item *item = NewNullVYLItem(d, key, 0);
  for (int i = 0; i < n; ++i) {
    const Char *name = AttributeName(all[i]);
    const Char *unique = AttrUniqueName(d, name, 0);
    if (unique) FindAttrSpec(e, d, unique);
    int k = 0;
    const Char **values = GetAttrAllowedValues(all[i], &k);
    for (int j = 0; j < k; ++j) (void)strlen(values[j]);
    sfree(values);
    if (item) (void)GetAttrStringVal(item, unique ? unique : name);
  }
  sfree(all);
  FreeItem(item);
  return 1;
}

int VisitEntity(RHashBucket *, char *key, void *arg) {
  const VYL_EntitySummary_I *s = FindEntitySummary(static_cast<VYL_Doctype_I *>(arg), key, 0);
  if (s) (void)strlen(GetEntityValue(s));
  return 1;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  QXSTD_install_library_errors();
  QXSTD_set_error_handler(IgnoreError);
  QXSTD_set_error_writer(DiscardText, nullptr);
  if (!freopen("/dev/null", "w", stdout)) return 0;  // the dump goes nowhere
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  // An exact-size copy, so that any read past the image is caught.
  char *image = static_cast<char *>(malloc(size ? size : 1));
  if (size) memcpy(image, data, size);
  VYL_Doctype_I *d = DoctypeFromDdbImage("fuzz.ddb", image, size);
  if (d) {
    rmaphash(VisitElement, d->elements, d);
    if (d->entities) rmaphash(VisitEntity, d->entities, d);
    for (const char *name : {"DOC", "P", "ID", "A"}) {
      (void)FindElementByName(d, name);
      (void)AttrUniqueName(d, name, 0);
      (void)FindEntitySummary(d, name, 0);
    }
    VYL_DdbImage view = {image, size};
    showddb(&view);
    FreeDoctype(d);
  }
  free(image);
  return 0;
}
