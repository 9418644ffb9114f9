// Test-side writer of compiled doctype (DDB) images in the layout the loader
// reads: header, attribute name table, element table with the element
// summary area behind it, entity table with the entity summaries behind it,
// and a pool of default and allowed-value strings at the end.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct DdbAttrSpec {
  std::string name;
  int declared = 0;                 // VYL_Attr_Dec_Value
  int defType = 2;                  // VYL_ADefType (implied)
  std::optional<std::string> def;   // default value
  std::vector<std::string> allowed;
};

struct DdbElementSpec {
  std::string name;
  int content = 0;                  // VYL_Element_Content
  bool omitStart = false, omitEnd = false;
  std::vector<DdbAttrSpec> attrs;
};

struct DdbEntitySpec {
  std::string name;
  int declKind = 0, dataType = 0, defnKind = 0;
  std::string text;
};

struct DdbSpec {
  uint32_t magic = 0x04021E36;
  uint32_t created = 0;
  std::string doctypeName = "DOC";
  std::string source = "doc.dtd";
  std::optional<std::string> externalRef;
  std::vector<DdbElementSpec> elements;
  std::vector<DdbEntitySpec> entities;
  bool withEntityTable = true;
};

// Offsets of the parts of a built image, for tests that damage them.
struct DdbLayout {
  uint32_t attrTable = 0, eltTable = 0, eltArea = 0, entTable = 0, entArea = 0, strings = 0;
  std::vector<uint32_t> elementSummaries;   // absolute offsets, in spec order
};

std::vector<char> BuildDdb(const DdbSpec &spec, DdbLayout *layout = nullptr);
// Writes bytes to a file; true on success.
bool WriteFileBytes(const std::string &path, const std::vector<char> &bytes);
// A small doctype with attributes of several kinds and a few entities.
DdbSpec SampleDdbSpec();
