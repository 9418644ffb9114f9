// Every valid case of the shared XML test suite, read as a document file and
// printed in canonical style, must give exactly its expected canonical
// output.  The cases that differ on purpose are listed below with the
// reason (see docs/xml-canonical.md); the list is checked both ways.
#include <gtest/gtest.h>

#include <stdio.h>
#include <sys/stat.h>

#include <map>
#include <set>
#include <string>

#include "xmldoc/api/files_test_support.h"

namespace {

using files_test::CapturedErrors;
using files_test::StringOutput;

// QX_SHARED_DIR has to be a string literal set by the build. The catalogue path, every document
// path and every expected-output path start from this directory.
const std::string kSuite = std::string(QX_SHARED_DIR) + "/xmltest";

// Cases whose output differs on purpose.
const std::map<std::string, const char *> kDifferOnPurpose = {
    {"valid-sa-049", "UTF-16 document: 16-bit encodings are not read"},
    {"valid-sa-050", "UTF-16 document: 16-bit encodings are not read"},
    {"valid-sa-051", "UTF-16 document: 16-bit encodings are not read"},
    {"valid-ext-sa-007", "UTF-16 external entity: 16-bit encodings are not read"},
    {"valid-ext-sa-008", "UTF-16 external entity: 16-bit encodings are not read"},
    {"valid-ext-sa-014", "UTF-16 external entity: 16-bit encodings are not read"},
    {"valid-sa-069", "notation declarations are not written (no DOCTYPE in canonical output)"},
    {"valid-sa-076", "notation declarations are not written (no DOCTYPE in canonical output)"},
    {"valid-sa-090", "notation declarations are not written (no DOCTYPE in canonical output)"},
    {"valid-sa-091", "notation declarations are not written (no DOCTYPE in canonical output)"},
};

// Binary mode matters because the text is compared byte for byte with the printed output. False
// means the file could not be opened. An empty file gives true and an empty string.
bool ReadFile(const std::string &path, std::string *text) {
  FILE *f = fopen(path.c_str(), "rb");
  if (!f) return false;
  char buf[4096];
  size_t n;
  text->clear();
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) text->append(buf, n);
  fclose(f);
  return true;
}

// The canonical form of a document: every bit after the prolog's doctype,
// printed in canonical style.  Empty with *ok false when reading failed.
std::string Canonical(const std::string &path, bool *ok) {
  *ok = false;
  // All bits are asked for so that comments and processing instructions, which plain reading
  // drops, reach the output. Without reading the prolog at open, those standing before the root
  // element also arrive as bits.
  VYL_File in = SFopen(path.c_str(), nullptr, VYL_read | VYL_read_all_bits | VYL_read_no_prolog);
  if (!in) return "";
  std::string text;
  {
    // The output uses the input's doctype, so this block ends its life before SFrelease gives up
    // the input.
    StringOutput out(DoctypeFromFile(in), VYL_write | VYL_write_canonical | VYL_write_no_header);
    bool bad = false;
    while (VYL_Bit *b = GetNextBit(in)) {
      if (b->type == VYL_bad) {
        bad = true;
        break;
      }
      // Canonical output has no DOCTYPE, so this bit is dropped while the rest of the prolog is
      // kept.
      if (b->type != VYL_doctype_bit) PrintBit(out.file(), b);
      FreeBit(b);
    }
    // Text printed before a bad bit is still returned with *ok false, and the test shows it in its
    // failure message.
    text = out.Close();
    *ok = !bad && !VYLFileError(in);
  }
  SFrelease(in, 1);
  return text;
}

struct Case {
  std::string id, uri;
};

// Only elements directly below the catalogue's root are looked at, and only those whose TYPE is
// exactly "valid". The attribute values are copied into strings, so the cases outlive the freed
// tree.
std::vector<Case> ValidCases() {
  std::vector<Case> cases;
  VYL_File catalogue = SFopen((kSuite + "/xmltest.xml").c_str(), nullptr, VYL_read);
  if (!catalogue) return cases;
  VYL_Item *root = GetNextItem(catalogue);
  for (VYL_Data *d = root ? root->data : nullptr; d; d = d->next) {
    if (d->type != VYL_item_data) continue;
    VYL_Item *t = static_cast<VYL_Item *>(d->first);
    const Char *type = GetAttrSVal(t, "TYPE");
    if (type && std::string(type) == "valid")
      cases.push_back({GetAttrSVal(t, "ID"), GetAttrSVal(t, "URI")});
  }
  FreeItem(root);
  SFrelease(catalogue, 1);
  return cases;
}

TEST(CanonicalXmltest, ValidCasesGiveTheirCanonicalOutput) {
  struct stat st;
  if (stat((kSuite + "/xmltest.xml").c_str(), &st) != 0) GTEST_SKIP() << "no " << kSuite;
  CapturedErrors errors;
  std::vector<Case> cases = ValidCases();
  // ValidCases returns an empty list when the catalogue cannot be opened, and this floor also
  // catches one that was read only in part.
  ASSERT_GT(cases.size(), 100u);
  std::set<std::string> differing;
  for (const Case &c : cases) {
    std::string path = kSuite + "/" + c.uri;
    // The expected output lies in an "out" directory beside the document: "valid/sa/001.xml" gives
    // "valid/sa" + "/out" + "/001.xml". The URI must therefore contain a slash.
    size_t slash = c.uri.rfind('/');
    std::string expected_path =
        kSuite + "/" + c.uri.substr(0, slash) + "/out" + c.uri.substr(slash);
    std::string expected;
    ASSERT_TRUE(ReadFile(expected_path, &expected)) << expected_path;
    bool ok = false;
    std::string got = Canonical(path, &ok);
    if (ok && got == expected) continue;
    // Listed cases are recorded too, since the check after the loop needs them.
    differing.insert(c.id);
    if (!kDifferOnPurpose.count(c.id))
      ADD_FAILURE() << c.id << " (" << c.uri << ")" << (ok ? "" : " read with an error")
                    << "\n got:      " << got << "\n expected: " << expected;
  }
  // A listed case that now matches fails here, and so does an id that is no longer among the valid
  // cases, so the list cannot go stale.
  for (const auto &[id, reason] : kDifferOnPurpose)
    EXPECT_TRUE(differing.count(id)) << id << " now gives its output: " << reason;
}

}  // namespace
