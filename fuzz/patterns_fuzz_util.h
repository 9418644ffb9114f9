// Shared by the element-definition and extended-query fuzz targets: the
// document library set up once with its error output and error handler
// silenced (library errors are expected here and must not end the run), and
// a sample element parsed from a text.
#pragma once

#include <cstddef>

#include "xmldoc/std/qx-safe.h"
#include "xmldoc/api/sgmlfiles.h"

namespace patterns_fuzz {

inline void Quiet(int) {}

// Call once (from a function-local static): sets the library up and parses xml.
inline VYL_Item *QuietSample(const char *xml) {
  VYLInit(100);
  VYLInitNames(VYL_use_strings);
  QXSTD_set_error_writer([](const char *, size_t, void *) {}, nullptr);
  VYLSetErrorHandler(Quiet);
  return GetItemFromString(xml, nullptr);
}

}  // namespace patterns_fuzz
