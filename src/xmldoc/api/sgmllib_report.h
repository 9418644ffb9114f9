// Private to the item and doctype code: print a message on the library's
// error output, then raise the error with its number and severity.
#ifndef QX_XMLDOC_API_SGMLLIB_REPORT_H
#define QX_XMLDOC_API_SGMLLIB_REPORT_H

#include <string.h>

#include "xmldoc/std/qx-safe.h"

#define VYL_REPORT(number, severity, ...)                  \
  do {                                                     \
    QXSTD_eprintf(__VA_ARGS__);                            \
    QXSTDError((number), (severity), __FILE__, __LINE__);  \
  } while (0)

// Error numbers of the document library used here.
enum {
  VYL_ERR_APP_WARNING = 15,
  VYL_ERR_INTERNAL = 16,
  VYL_ERR_NOT_IN_DOCTYPE = 17,
  VYL_ERR_BAD_ATTR_TYPE = 21,
  VYL_ERR_MISSING_DOCTYPE = 22,
  VYL_ERR_NOT_SUPPORTED = 27,
  VYL_ERR_ALREADY_FREE = 28,
  VYL_ERR_MEMORY = 29,
  VYL_ERR_NULL_POINTER = 40,
  VYL_ERR_XML_NSGML_MIXUP = 42
};

// A name and its length; a length of 0 or less means NUL-terminated.
inline int VYLNameLength(const char *name, int length) {
  return length > 0 ? length : (name ? (int)strlen(name) : 0);
}

#endif
