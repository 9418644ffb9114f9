// Shared by the fuzz targets that read whole documents: the library set up
// once with every error output silenced (errors are expected here and must
// not end the run, nor flood the log), and an entity opener that refuses
// external entities and DTDs, so that no file or network is touched.
#pragma once

#include <stddef.h>
#include <stdio.h>

#include "xmldoc/api/sgmlfiles.h"
#include "xmldoc/parser/stdio16.h"
#include "xmldoc/parser/xmlparser.h"
#include "xmldoc/std/qx-safe.h"

namespace document_fuzz {

inline FILE *Null() {
  static FILE *null = fopen("/dev/null", "w");
  return null;
}

// Call from each input; sets the library up on the first call.
inline void QuietLibrary() {
  static bool ready = [] {
    VYLInit(100);
    VYLInitNames(VYL_use_strings);
    VYLSetErrorHandler([](int) {});
    static FILE16 *original_stderr = Stderr;  // kept reachable
    (void)original_stderr;
    Stderr = MakeFILE16FromFILE(Null(), "w");
    QXSTD_set_error_writer([](const char *, size_t, void *) {}, nullptr);
    return true;
  }();
  (void)ready;
}

inline InputSource RefuseEntity(Entity, void *) { return nullptr; }

}  // namespace document_fuzz
