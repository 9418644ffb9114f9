// Writes the seed images of the DDB fuzz target into the directory given as
// the only argument: the sample doctype and variants of it.
#include <cstdio>
#include <string>

#include "xmldoc/api/items_ddb_builder.h"

// Builds four specs in memory and writes their images under fixed names into a directory that must
// already exist. The specs differ in which optional parts they have, so the images differ in
// layout and not just in content. The first failed write ends the run with status 1 and leaves
// earlier images in place.
int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s directory\n", argv[0]);
    return 1;
  }
  std::string dir = argv[1];
  DdbSpec sample = SampleDdbSpec();
  DdbSpec external = sample;
  external.externalRef = "SYSTEM \"doc.dtd\"";
  DdbSpec bare;
  bare.elements = {{"DOC", 1, false, false, {}}};
  bare.withEntityTable = false;
  DdbSpec wide;
  for (int i = 0; i < 70; ++i) {
    DdbElementSpec e{"E" + std::to_string(i), i % 6, i % 2 == 0, i % 3 == 0, {}};
    // Elements get 0 to 4 attributes; A1 and A3 have a default, and only A3 has allowed values.
    for (int k = 0; k < i % 5; ++k)
      e.attrs.push_back({"A" + std::to_string(k), k * 3 % 16, k % 6,
                         k % 2 ? std::optional<std::string>("V" + std::to_string(k)) : std::nullopt,
                         k == 3 ? std::vector<std::string>{"X", "Y"} : std::vector<std::string>{}});
    wide.elements.push_back(e);
  }
  wide.entities = {{"lt", 0, 2, 0, "&#60;"}, {"mix", 3, 5, 3, "a'b\"c"}};
  struct {
    const char *name;
    const DdbSpec *spec;
  } seeds[] = {{"sample.ddb", &sample}, {"external.ddb", &external}, {"bare.ddb", &bare},
               {"wide.ddb", &wide}};
  for (const auto &s : seeds)
    if (!WriteFileBytes(dir + "/" + s.name, BuildDdb(*s.spec))) return 1;
  return 0;
}
