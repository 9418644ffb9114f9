// A copy round trip over the documents in tests/data/docs: reading them,
// writing them in normal style and reading the copy gives the same item
// trees; and their canonical output agrees with `xmllint --c14n` (W3C
// Canonical XML) wherever the escaping does not differ on purpose.
#include <gtest/gtest.h>

#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>

#include <string.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "xmldoc/api/files_test_support.h"

namespace {

using files_test::CapturedErrors;
using files_test::StringOutput;

const std::string kDocs = std::string(QX_TEST_DATA_DIR) + "/docs";

std::vector<std::string> Documents() {
  std::vector<std::string> names;
  if (DIR *d = opendir(kDocs.c_str())) {
    while (dirent *e = readdir(d)) {
      std::string n = e->d_name;
      if (n.size() > 4 && n.compare(n.size() - 4, 4, ".xml") == 0) names.push_back(n);
    }
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// A dump of an item tree; adjacent texts are joined and empty ones dropped,
// since how text is cut into nodes is not part of the document.
void Dump(const VYL_Item *item, std::string *out) {
  *out += "<" + std::string(item->label) + " t" + std::to_string(item->type);
  for (const VYL_Attr *a = item->attr; a; a = a->next)
    *out += " " + std::string(a->name) + "=[" + (a->value ? a->value : "") + "]";
  *out += ">";
  std::string text;
  auto flush = [&] {
    if (!text.empty()) *out += "T[" + text + "]";
    text.clear();
  };
  for (const VYL_Data *d = item->data; d; d = d->next) {
    const char *s = static_cast<const char *>(d->first);
    switch (d->type) {
      case VYL_text_data: text += s; break;
      case VYL_item_data: flush(); Dump(static_cast<const VYL_Item *>(d->first), out); break;
      case VYL_pi_data: flush(); *out += "P[" + std::string(s) + "]"; break;
      case VYL_comment_data: flush(); *out += "K[" + std::string(s) + "]"; break;
      case VYL_cdata_data: flush(); *out += "C[" + std::string(s) + "]"; break;
      default: flush(); *out += "?"; break;
    }
  }
  flush();
  *out += "</>";
}

struct Read {
  std::string trees;
  std::string copy;   // the items written in normal style
  bool ok = false;
};

Read ReadAndCopy(VYL_File in) {
  Read r;
  StringOutput out(DoctypeFromFile(in), VYL_write);
  while (VYL_Item *item = GetNextItem(in)) {
    if (item->type == VYL_bad) {
      FreeItem(item);
      return r;
    }
    Dump(item, &r.trees);
    PrintItem(out.file(), item);
    FreeItem(item);
  }
  r.copy = out.Close();
  r.ok = !VYLFileError(in);
  return r;
}

TEST(FilesRoundTrip, CopyReadsBackToTheSameItems) {
  CapturedErrors errors;
  std::vector<std::string> docs = Documents();
  ASSERT_GE(docs.size(), 8u);
  for (int flags : {int(VYL_read), VYL_read | VYL_read_all_bits}) {
    for (const std::string &name : docs) {
      SCOPED_TRACE(name + " flags " + std::to_string(flags));
      VYL_File in = SFopen((kDocs + "/" + name).c_str(), nullptr, flags);
      ASSERT_NE(in, nullptr);
      // With all bits, white space in element-only content is kept, and
      // normal style adds its newlines there: such documents grow on each
      // copy, so only documents without a DTD take part.
      if ((flags & VYL_read_all_bits) && DoctypeFromFile(in)->doctypeText) {
        SFrelease(in, 1);
        continue;
      }
      Read first = ReadAndCopy(in);
      SFrelease(in, 1);
      ASSERT_TRUE(first.ok);
      VYL_File again = OpenString(const_cast<Char *>(first.copy.c_str()), nullptr, flags);
      ASSERT_NE(again, nullptr);
      Read second = ReadAndCopy(again);
      SFrelease(again, 1);
      ASSERT_TRUE(second.ok);
      EXPECT_EQ(second.trees, first.trees);
      // Copying is idempotent: the copy of the copy is the copy.
      EXPECT_EQ(second.copy, first.copy);
    }
  }
  EXPECT_EQ(errors.text(), "");
}

std::string Canonical(const std::string &path) {
  VYL_File in = SFopen(path.c_str(), nullptr, VYL_read | VYL_read_all_bits | VYL_read_no_prolog);
  if (!in) return "(open failed)";
  std::string text;
  {
    StringOutput out(DoctypeFromFile(in), VYL_write | VYL_write_canonical | VYL_write_no_header);
    while (VYL_Bit *b = GetNextBit(in)) {
      if (b->type == VYL_bad) break;
      if (b->type != VYL_doctype_bit) PrintBit(out.file(), b);
      FreeBit(b);
    }
    text = out.Close();
  }
  SFrelease(in, 1);
  return text;
}

// W3C canonical XML written with our escapes: in text a tab, a newline and a
// double quote become references; in attribute values ">" does; "&#xD;",
// "&#x9;", "&#xA;" are written in decimal; a PI without data gets a blank.
std::string OurEscapes(const std::string &c14n) {
  std::string out;
  enum { kText, kTag, kValue, kPi } state = kText;
  size_t pi_start = 0;
  for (size_t i = 0; i < c14n.size(); i++) {
    char c = c14n[i];
    auto hexref = [&](const char *hex, const char *dec) {
      size_t n = strlen(hex);
      if (c14n.compare(i, n, hex) != 0) return false;
      out += dec;
      i += n - 1;
      return true;
    };
    if (hexref("&#xD;", "&#13;") || hexref("&#x9;", "&#9;") || hexref("&#xA;", "&#10;")) continue;
    switch (state) {
      case kText:
        if (c == '<' && i + 1 < c14n.size() && c14n[i + 1] == '?') {
          state = kPi;
          pi_start = out.size();
          out += c;
        } else if (c == '<') {
          state = kTag;
          out += c;
        } else if (c == '\t') {
          out += "&#9;";
        } else if (c == '\n') {
          out += "&#10;";
        } else if (c == '"') {
          out += "&quot;";
        } else {
          out += c;
        }
        break;
      case kTag:
        out += c;
        if (c == '"') state = kValue;
        if (c == '>') state = kText;
        break;
      case kValue:
        if (c == '>')
          out += "&gt;";
        else
          out += c;
        if (c == '"') state = kTag;
        break;
      case kPi:
        if (c == '>' && out.back() == '?') {
          if (out.find(' ', pi_start) == std::string::npos) out.insert(out.size() - 1, " ");
          state = kText;
        }
        out += c;
        break;
    }
  }
  return out;
}

bool RunXmllint(const std::string &path, std::string *out) {
  std::string cmd = "xmllint --c14n '" + path + "' 2>/dev/null";
  FILE *p = popen(cmd.c_str(), "r");
  if (!p) return false;
  char buf[4096];
  size_t n;
  out->clear();
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out->append(buf, n);
  return pclose(p) == 0;
}

TEST(FilesRoundTrip, CanonicalOutputAgreesWithXmllint) {
  if (system("xmllint --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "xmllint not installed";
  // Documents whose canonical forms differ on purpose.
  const std::map<std::string, const char *> differ = {
      {"dtd.xml", "has a DTD"},
      {"comments.xml", "xmllint --c14n keeps comments; canonical style drops them"},
      {"latin1.xml", "xmllint writes UTF-8; the printer keeps the document's encoding"},
      {"namespaces.xml", "W3C canonical XML puts namespace declarations before other attributes"},
  };
  CapturedErrors errors;
  int compared = 0;
  for (const std::string &name : Documents()) {
    if (differ.count(name)) continue;
    SCOPED_TRACE(name);
    std::string path = kDocs + "/" + name, theirs;
    ASSERT_TRUE(RunXmllint(path, &theirs));
    EXPECT_EQ(Canonical(path), OurEscapes(theirs));
    compared++;
  }
  EXPECT_GE(compared, 6);
}

}  // namespace
