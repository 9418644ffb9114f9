// Test-side DDB writer (see items_ddb_builder.h).  Tables are made with the
// support layer's relative hash tables and copied into the image.
#include "xmldoc/api/items_ddb_builder.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>

#include "xmldoc/std/rhash.h"

namespace {

// Overwrites bytes that already exist, in the machine's own byte order; the image is not grown, so
// at + 4 must not pass its end.
void Put32(std::vector<char> &img, size_t at, uint32_t v) { std::memcpy(&img[at], &v, 4); }

size_t Align4(size_t n) { return (n + 3) & ~size_t(3); }

// Returns an offset, not a pointer, because a later append can move the vector's storage.
size_t AppendString(std::vector<char> &img, const std::string &s) {
  size_t at = img.size();
  img.insert(img.end(), s.begin(), s.end());
  img.push_back('\0');
  return at;
}

void PadTo4(std::vector<char> &img) { img.resize(Align4(img.size()), '\0'); }

}  // namespace

// Lays the image out front to back and fills the header slots as offsets become known: 12 source,
// 16 external reference, 20 attribute names, 24 elements, 28 entities. A slot whose part is left
// out stays 0. The doctype name has no slot, so it has to be the first string, at offset 32.
std::vector<char> BuildDdb(const DdbSpec &spec, DdbLayout *layout) {
  DdbLayout local;
  DdbLayout &L = layout ? *layout : local;
  std::vector<char> img(32, '\0');
  Put32(img, 0, spec.magic);
  Put32(img, 4, spec.created);
  AppendString(img, spec.doctypeName);
  Put32(img, 12, uint32_t(AppendString(img, spec.source)));
  if (spec.externalRef) Put32(img, 16, uint32_t(AppendString(img, *spec.externalRef)));
  PadTo4(img);

  // Attribute name table.
  std::set<std::string> names;
  // The set keeps one entry per name, so an ID attribute on two elements shares one key string.
  for (const auto &e : spec.elements)
    for (const auto &a : e.attrs) names.insert(a.name);
  RHashTableHeader *attrs = rcreate(int(names.size()), 0);
  std::map<std::string, uint32_t> attrKey;  // name -> key offset in the table
  for (const auto &n : names) {
    RHashBucket *b = rinsert(n.c_str(), int(n.size()), attrs, 0);
    // The key is an offset from the table's start, so it still holds once the table is copied into
    // the image.
    attrKey[n] = b->key;
  }
  L.attrTable = uint32_t(img.size());
  Put32(img, 20, L.attrTable);
  img.insert(img.end(), reinterpret_cast<char *>(attrs), reinterpret_cast<char *>(attrs) + attrs->size);
  std::free(attrs);
  PadTo4(img);

  // Element table and summary area.
  RHashTableHeader *elts = rcreate(int(spec.elements.size()), 0);
  std::vector<uint32_t> relative;
  uint32_t areaSize = 0;
  for (const auto &e : spec.elements) {
    // The table stores where each summary starts within the area, at 8 bytes plus 16 per
    // attribute. In the sample DOC takes 40 bytes, so P starts at 40, W at 64 and BR at 104.
    relative.push_back(areaSize);
    rinsert(e.name.c_str(), int(e.name.size()), elts, int(areaSize));
    areaSize += 8 + 16 * uint32_t(e.attrs.size());
  }
  L.eltTable = uint32_t(img.size());
  Put32(img, 24, L.eltTable);
  img.insert(img.end(), reinterpret_cast<char *>(elts), reinterpret_cast<char *>(elts) + elts->size);
  std::free(elts);
  L.eltArea = uint32_t(img.size());
  // Only reserved here: the summaries need offsets of strings that are appended later.
  img.resize(img.size() + areaSize, '\0');

  // Entity table and summaries.
  if (spec.withEntityTable) {
    PadTo4(img);
    RHashTableHeader *ents = rcreate(int(spec.entities.size()), 0);
    uint32_t offset = 0;
    for (const auto &en : spec.entities) {
      rinsert(en.name.c_str(), int(en.name.size()), ents, int(offset));
      // Must match what the loop below writes: three kind bytes, the text and its NUL. "&#38;"
      // takes 9 bytes, so the next entity starts at 9.
      offset += 3 + uint32_t(en.text.size()) + 1;
    }
    L.entTable = uint32_t(img.size());
    Put32(img, 28, L.entTable);
    img.insert(img.end(), reinterpret_cast<char *>(ents), reinterpret_cast<char *>(ents) + ents->size);
    std::free(ents);
    L.entArea = uint32_t(img.size());
    for (const auto &en : spec.entities) {
      img.push_back(char(en.declKind));
      img.push_back(char(en.dataType));
      img.push_back(char(en.defnKind));
      AppendString(img, en.text);
    }
  }

  // Strings, then the attribute summaries that point at them.
  L.strings = uint32_t(img.size());
  L.elementSummaries.clear();
  for (size_t i = 0; i < spec.elements.size(); ++i) {
    const auto &e = spec.elements[i];
    uint32_t at = L.eltArea + relative[i];
    L.elementSummaries.push_back(at);
    int32_t count = int32_t(e.attrs.size());
    std::memcpy(&img[at], &count, 4);
    img[at + 4] = char(e.content);
    img[at + 5] = char(e.omitStart);
    img[at + 6] = char(e.omitEnd);
    for (size_t k = 0; k < e.attrs.size(); ++k) {
      const auto &a = e.attrs[k];
      uint32_t s = at + 8 + 16 * uint32_t(k);
      // Offsets in a summary count from its own start s. The name's is negative, since the name
      // table lies earlier; 0 stands for no default or no allowed values.
      int32_t nameOff = int32_t(L.attrTable + attrKey[a.name]) - int32_t(s);
      int32_t defOff = 0, allowedOff = 0;
      if (a.def) defOff = int32_t(AppendString(img, *a.def)) - int32_t(s);
      if (!a.allowed.empty()) {
        allowedOff = int32_t(img.size()) - int32_t(s);
        // The values lie back to back and only the first has an offset, so the count stored at s +
        // 12 is needed to find the last.
        for (const auto &v : a.allowed) AppendString(img, v);
      }
      std::memcpy(&img[s], &nameOff, 4);
      std::memcpy(&img[s + 4], &defOff, 4);
      std::memcpy(&img[s + 8], &allowedOff, 4);
      uint16_t n = uint16_t(a.allowed.size());
      std::memcpy(&img[s + 12], &n, 2);
      img[s + 14] = char(a.declared);
      img[s + 15] = char(a.defType);
    }
  }
  PadTo4(img);
  // The total size is known only after the last append and the padding, which it includes.
  Put32(img, 8, uint32_t(img.size()));
  return img;
}

bool WriteFileBytes(const std::string &path, const std::vector<char> &bytes) {
  FILE *f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose comes first so that the file is closed even after a short write; a failed final flush
  // also gives false.
  return std::fclose(f) == 0 && ok;
}

DdbSpec SampleDdbSpec() {
  DdbSpec s;
  s.created = 1000000000;
  s.doctypeName = "DOC";
  s.source = "doc.dtd";
  s.elements = {
      {"DOC", 5, false, false,
       {{"ID", 13, 2, std::nullopt, {}}, {"LANG", 3, 4, std::string("EN"), {}}}},
      {"P", 0, false, true,
       {{"TYPE", 15, 4, std::string("NORMAL"), {"NORMAL", "TITLE", "NOTE"}}}},
      {"W", 0, true, true, {{"C", 0, 2, std::nullopt, {}}, {"ID", 13, 0, std::nullopt, {}}}},
      {"BR", 4, false, true, {}},
  };
  s.entities = {{"amp", 0, 2, 0, "&#38;"}, {"quot", 0, 2, 0, "it's"}};
  return s;
}
