// Element definitions from arbitrary text: the parser must either give a
// definition or the pattern message, never crash; a definition that parses
// is applied to a small element.
#include <cstddef>
#include <cstdint>
#include <string>

#include "patterns/eldef.h"
#include "patterns_fuzz_util.h"

namespace {

VYL_Item *Sample() {
  static VYL_Item *item = patterns_fuzz::QuietSample(
      "<P><W p='NN'>book</W>x<W p='VB'>run</W></P>");
  return item;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  VYL_Item *sample = Sample();
  std::string text(reinterpret_cast<const char *>(data), size);
  if (text.find('\0') != std::string::npos) return 0;
  std::string error;
  KORB_ParsedElementSpec eldef = TryParseElementSpec(text.c_str(), &error);
  if (!eldef) return 0;
  for (const AttrDefinition *d = eldef->attr; d; d = d->next) AttrDefinitionValue(d, sample);
  VYL_Item *made = MakeFullItem(sample->doctype, eldef, "t");
  if (made) FreeItem(made);
  free_ParsedElementSpec(eldef);
  return 0;
}
