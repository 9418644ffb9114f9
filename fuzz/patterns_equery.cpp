// Extended queries and views from arbitrary text: parsing, the text test,
// the search below an element and view rendering must never crash.
#include <cstddef>
#include <cstdint>
#include <string>

#include "patterns/equery.h"
#include "patterns_fuzz_util.h"

namespace {

VYL_Item *Sample() {
  static VYL_Item *item = patterns_fuzz::QuietSample(
      "<S><W p='NN'>The</W> x <W>cat<b/>Sat</W><X><W q=''>12</W></X></S>");
  return item;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  VYL_Item *sample = Sample();
  std::string text(reinterpret_cast<const char *>(data), size);
  if (text.find('\0') != std::string::npos) return 0;
  RenderView(sample, text.c_str(), 0);
  RenderView(sample, text.c_str(), 1);
  std::string error;
  KORB_EQuery eq = KORB_TryParseEQuery(sample->doctype, text.c_str(), &error);
  if (!eq) return 0;
  int found = 0;
  for (VYL_Item *i = RetrieveEQueryItem(sample, eq, nullptr); i && found < 100;
       i = RetrieveEQueryItem(sample, eq, i))
    found += match_ch_data(i, eq);
  KORB_EQuery copy = CopyEQuery(eq);
  FreeEQuery(copy);
  FreeEQuery(eq);
  return 0;
}
