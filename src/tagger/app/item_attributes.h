// Reading an attribute of a document element by its name text (the
// library's own look-up compares unique-name pointers), without copying.
#pragma once

#include <strings.h>

#include <cstring>

#include "xmldoc/api/sgmllib.h"

// The value the element itself carries for that attribute, or null.  The
// exact name first, then, under string names (which the library compares
// without letter case), one that differs only in letter case.
inline const char* attribute_text(const VYL_Item* element, const char* name) {
  if (!element || !name) return nullptr;
  for (const VYL_Attr* a = element->attr; a; a = a->next)
    if (a->name && std::strcmp(a->name, name) == 0) return a->value;
  if (VYL_Global_Names == VYL_use_strings)
    for (const VYL_Attr* a = element->attr; a; a = a->next)
      if (a->name && strcasecmp(a->name, name) == 0) return a->value;
  return nullptr;
}
