// RCDATA of nSGML doctypes: entity texts by name, and the expansion of
// entity and character references in replaceable character data.
#include <stdlib.h>
#include <string.h>

#include <string>

#include "xmldoc/api/dtdaccess.h"
#include "xmldoc/api/sgmlfiles.h"
#include "xmldoc/api/sgmlfiles_internal.h"
#include "xmldoc/api/sgmllib_report.h"
#include "xmldoc/parser/ctype16.h"
#include "xmldoc/parser/string16.h"

namespace {

// Looks up entity texts in nSGML doctypes and expands references in replaceable character data.
// ParseRCData makes one left-to-right pass, gathering literal characters and replacements in a
// string, and returns a copy of it. References that can't be resolved stay in the text as written,
// but an overlong name ends the whole call with null.
enum { kMaxEntityName = 255, kEntityInternal = 0 };

}  // namespace

const Char *GetEntity(VYL_Doctype_I *doctype, const Char *name) {
  if (!doctype || !name) return nullptr;
  if (doctype->XMLMode) {
    VYL_REPORT(VYL_ERR_NOT_SUPPORTED, QXSTD_WARNING, "Can't get entity summaries for XML file yet\n");
    return nullptr;
  }
  const VYL_EntitySummary_I *e = FindEntitySummary(doctype, name, 0);
  return e ? GetEntityValue(e) : nullptr;
}

Char *ParseRCData(VYL_Doctype_I *doctype, const Char *text,
                  const Char *(*expander)(const Char *entity_text)) {
  if (!text) return nullptr;
  // Without a doctype, or in XML mode, references stay unexpanded, yet the caller still gets its
  // own copy.
  if (!doctype || doctype->XMLMode) return Strdup(text);
  std::string out;
  out.reserve(strlen(text) + 80);
  for (const Char *p = text; *p;) {
    if (*p != '&') {
      out += *p++;
      continue;
    }
    const Char *start = p;
    if (p[1] == '#' && p[2] >= '0' && p[2] <= '9') {
      const Char *q = p + 2;
      unsigned value = 0;
      while (*q >= '0' && *q <= '9' && value < 256) value = value * 10 + unsigned(*q++ - '0');
      // "&#65;" appends character 65. For "&#300;" the value is out of range, so only the '&' is
      // copied and "#300;" follows as ordinary text.
      if (*q == ';' && value > 0 && value < 256) {
        out += Char(value);
        p = q + 1;
      } else {
        out += *p++;
      }
      continue;
    }
    const Char *q = p + 1;
    while (is_xml_namechar((unsigned char)*q)) q++;
    if (q == p + 1 || *q != ';') {
      out += *p++;
      continue;
    }
    size_t length = size_t(q - p - 1);
    // Keeps the copy below, with its terminating zero, within name.
    if (length > kMaxEntityName) {
      VYL_REPORT(VYL_ERR_NOT_SUPPORTED, QXSTD_ERROR,
                 "Entity name longer than %d characters in RCDATA: %.40s...\n", kMaxEntityName,
                 p + 1);
      return nullptr;
    }
    char name[kMaxEntityName + 1];
    memcpy(name, p + 1, length);
    name[length] = 0;
    const VYL_EntitySummary_I *e = FindEntitySummary(doctype, name, int(length));
    if (!e) {
      VYL_REPORT(VYL_ERR_NOT_IN_DOCTYPE, QXSTD_ERROR, "Reference to undefined entity: %s\n", name);
      // q is at the ';', so "&foo;" is copied back as all five characters.
      out.append(start, size_t(q + 1 - start));
    } else if (e->defnKind != kEntityInternal) {
      VYL_REPORT(VYL_ERR_NOT_SUPPORTED, QXSTD_ERROR, "external sdata not implemented %s\n", name);
      out.append(start, size_t(q + 1 - start));
    } else {
      const Char *value = GetEntityValue(e);
      const Char *replacement = expander ? expander(value) : value;
      // Replacement text isn't scanned again, so references inside it stay as they are; a null
      // from the expander drops the reference.
      if (replacement) out += replacement;
    }
    p = q + 1;
  }
  return Strdup(out.c_str());
}
