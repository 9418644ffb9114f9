// Compiled doctype (DDB) files: the magic-word diagnosis, loading and lookups
// in place, the staleness check, the dump, and damaged or truncated images.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "xmldoc/api/dtdaccess.h"
#include "xmldoc/api/items_ddb_builder.h"
#include "xmldoc/api/items_test_support.h"
#include "xmldoc/api/readddb.h"
#include "xmldoc/api/sgmllib.h"
#include "xmldoc/std/memory.h"

namespace {

namespace fs = std::filesystem;

// Each test gets its own scratch directory and builds images with BuildDdb. They then go either
// through a file (Write, then readddb or DoctypeFromDdb) or through a plain memory buffer
// (CheckExact). An image taken with readddb must be given back with FreeDdb, a doctype with
// FreeDoctype.
class DdbTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The name behaviour is not tied to a doctype, so it is set again before each test. The tests
    // below compare unique names by pointer.
    VYLInitNames(VYL_use_names);
    // Process id and test name together keep test processes running at the same time out of each
    // other's files.
    dir = fs::temp_directory_path() / ("qx_ddb_" + std::to_string(getpid()) + "_" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }

  std::string Write(const std::string &name, const std::vector<char> &bytes) {
    std::string path = (dir / name).string();
    // An EXPECT, because the ASSERT macros need a function returning void. After a failed write
    // the path is still returned and the caller goes on.
    EXPECT_TRUE(WriteFileBytes(path, bytes));
    return path;
  }

  // Checks an image held in a buffer of exactly its size (so that reading
  // past it is caught by the address sanitizer).
  int CheckExact(const std::vector<char> &bytes) {
    // malloc(0) may return null, so an empty image gets one byte. The size passed on below stays
    // 0.
    char *copy = static_cast<char *>(std::malloc(bytes.size() ? bytes.size() : 1));
    // data() of an empty vector may be null, and memcpy must not be given a null pointer even for
    // zero bytes.
    if (!bytes.empty()) std::memcpy(copy, bytes.data(), bytes.size());
    int ok = checkddbimage("image.ddb", copy, bytes.size());
    if (ok) {
      VYL_Doctype_I *d = DoctypeFromDdbImage("image.ddb", copy, bytes.size());
      EXPECT_NE(d, nullptr);
      // Acceptance by the check is a promise that lookups stay inside the image, so an accepted
      // image is read through at once while the exact-size buffer can still expose a stray read.
      LookEverywhere(d);
      FreeDoctype(d);
    }
    // The doctype works on the buffer in place, so the buffer may go only after FreeDoctype.
    std::free(copy);
    return ok;
  }

  // Every lookup the sample's names allow, on whatever the image holds.
  static void LookEverywhere(VYL_Doctype_I *d) {
    // The EXPECT_NE in CheckExact does not stop on a null doctype, so the null arrives here.
    if (!d) return;
    for (const char *e : {"DOC", "P", "W", "BR", "NONE"}) {
      VYL_ElementSummary_I *s = FindElementByName(d, e);
      int n = 0;
      // s is null for a name the image doesn't hold and is passed on unchecked. FindAttrSpec below
      // is called only with a summary and a unique name in hand.
      VYL_AttributeSummary_I **all = ElementAttributes(s, d, &n);
      // strlen runs up to the NUL, so a string that starts or ends outside the image is touched
      // where the sanitizer sees it.
      for (int i = 0; i < n; ++i) {
        (void)strlen(AttributeName(all[i]));
        (void)strlen(GetAttrDefVal(all[i]));
        int k = 0;
        // Only the array is released. The strings it points to stay with the doctype.
        sfree(GetAttrAllowedValues(all[i], &k));
      }
      sfree(all);
      for (const char *a : {"ID", "LANG", "TYPE", "C"}) {
        const Char *u = AttrUniqueName(d, a, 0);
        if (s && u) FindAttrSpec(s, d, u);
      }
    }
    for (const char *en : {"amp", "quot"})
      if (const VYL_EntitySummary_I *s = FindEntitySummary(d, en, 0)) (void)strlen(GetEntityValue(s));
  }

  fs::path dir;
  // Collects error texts and numbers. The tests compare the whole record, so it has to be cleared
  // between cases that share a test.
  ErrorRecorder errors;
};

// The rows show how the word is judged from its high end. 0x04021E with another last byte is old,
// 0x0402 with another third byte has the wrong CHAR_SIZE, and 0x361E in the upper half is the
// swapped order: 0x04021E36 with its bytes reversed is 0x361E0204. Anything else is not a DDB
// file.
TEST_F(DdbTest, MagicWordDiagnosis) {
  struct Case {
    uint32_t magic;
    const char *message;  // after the file name; null when accepted
  } cases[] = {
      {0x04021E36, nullptr},
      {0x04021E35, " is an old incompatible .ddb file --\n"},
      {0x04021EFF, " is an old incompatible .ddb file --\n"},
      {0x04021E00, " is an old incompatible .ddb file --\n"},
      {0x04022036, " is a .ddb file built with the wrong CHAR_SIZE --\n"},
      {0x0402FFFF, " is a .ddb file built with the wrong CHAR_SIZE --\n"},
      {0x361E0204, " is a ddb file with the wrong byte order --\n"},
      {0x361EFFFF, " is a ddb file with the wrong byte order --\n"},
      {0x04031E36, " is not a .ddb file\n"},
      {0x3C3F786D, " is not a .ddb file\n"},  // "<?xm"
  };
  for (const Case &c : cases) {
    errors.Clear();
    DdbSpec spec = SampleDdbSpec();
    // Only the magic word differs from a good image, so the outcome depends on it alone.
    spec.magic = c.magic;
    std::string path = Write("m.ddb", BuildDdb(spec));
    VYL_DdbImage image;
    int ok = readddb(path.c_str(), &image);
    if (!c.message) {
      EXPECT_EQ(ok, 1);
      EXPECT_TRUE(ErrorRecorder::numbers().empty());
      // Only an accepted file leaves an image to free. The refused cases below have nothing to
      // release.
      FreeDdb(&image);
      continue;
    }
    EXPECT_EQ(ok, 0) << std::hex << c.magic;
    // rfind with position 0 can match only at the start, which makes this a "begins with" test.
    EXPECT_EQ(ErrorRecorder::text().rfind(path + c.message, 0), 0u)
        << std::hex << c.magic << ": " << ErrorRecorder::text();
    // The messages ending in "--" go on with advice to remake the file. " is not a .ddb file"
    // stands alone.
    if (strstr(c.message, "--")) {
      EXPECT_EQ(ErrorRecorder::text(), path + c.message +
                                           "remake it (e.g. by deleting and re-running ddbgen) "
                                           "and try again\n");
    }
    EXPECT_EQ(ErrorRecorder::numbers(), std::vector<int>{7});
    // Called after the record has been compared, because whatever it reports would be added to the
    // single 7 expected above.
    EXPECT_EQ(DoctypeFromDdb(path.c_str()), nullptr);
  }
}

TEST_F(DdbTest, ShortAndMissingFiles) {
  std::string empty = Write("empty.ddb", {});
  // These are the first two bytes of a good magic word in little-endian order, so the file is
  // refused for its length and not for wrong content.
  std::string tiny = Write("tiny.ddb", {'\x36', '\x1e'});
  for (const std::string &path : {empty, tiny}) {
    errors.Clear();
    EXPECT_EQ(DoctypeFromDdb(path.c_str()), nullptr);
    EXPECT_EQ(ErrorRecorder::text(), path + " is not a .ddb file\n");
    EXPECT_EQ(ErrorRecorder::numbers(), std::vector<int>{7});
  }
  errors.Clear();
  EXPECT_EQ(DoctypeFromDdb((dir / "absent.ddb").c_str()), nullptr);
  // For a file that can't be opened only the presence of an error is checked, not its number or
  // text.
  EXPECT_FALSE(ErrorRecorder::numbers().empty());
}

TEST_F(DdbTest, LoadedDoctypeAnswersInPlace) {
  std::string path = Write("doc.ddb", BuildDdb(SampleDdbSpec()));
  VYL_Doctype_I *d = DoctypeFromDdb(path.c_str());
  ASSERT_NE(d, nullptr);
  EXPECT_TRUE(ErrorRecorder::numbers().empty()) << ErrorRecorder::text();
  EXPECT_EQ(d->XMLMode, 0);
  EXPECT_EQ(d->dtdRead, 1);
  EXPECT_EQ(d->standalone, 0);
  EXPECT_EQ(d->docEncoding, CE_UTF_8);
  EXPECT_EQ(d->declaredEncoding, CE_unknown);
  EXPECT_STREQ(d->doctypeName, "DOC");
  EXPECT_STREQ(d->ddbFilename, path.c_str());

  VYL_ElementSummary_I *p = FindElementByName(d, "P");
  VYL_ElementSummary_I *w = FindElementByName(d, "W");
  ASSERT_TRUE(p && w);
  // Names and summaries point into the mapping.
  const Char *pname = ElementUniqueNameI(d, "P", 0);
  EXPECT_GE(pname, d->ddb);
  EXPECT_LT(pname, d->ddb + d->ddbLength);
  EXPECT_EQ(p->type, VYL_Content_mixed);
  EXPECT_EQ(ElementOmitStart(w), 1);
  EXPECT_EQ(ElementOmitEnd(p), 1);
  EXPECT_EQ(ElementOmitStart(p), 0);

  const Char *type = AttrUniqueName(d, "TYPE", 0);
  ASSERT_NE(type, nullptr);
  VYL_AttributeSummary_I *t = FindAttrSpec(p, d, type);
  ASSERT_NE(t, nullptr);
  // Equality of pointers, not of text: the summary holds the very unique name that AttrUniqueName
  // returns.
  EXPECT_EQ(AttributeName(t), type);
  EXPECT_EQ(GetAttrDeclaredValue(t), VYL_Dec_nameTokenGroup);
  EXPECT_STREQ(GetAttrDefVal(t), "NORMAL");
  int n = 0;
  const Char **values = GetAttrAllowedValues(t, &n);
  ASSERT_EQ(n, 3);
  EXPECT_STREQ(values[2], "NOTE");
  sfree(values);
  // The preset 9 shows that the call really stores a result. W lists C and then ID, so ID has
  // number 1.
  int number = 9;
  const Char *id = AttrUniqueName(d, "ID", 0);
  EXPECT_NE(FindAttrSpecAndNumber(w, d, id, &number), nullptr);
  EXPECT_EQ(number, 1);

  // DDB doctypes never grow.
  EXPECT_EQ(AttrUniqueName(d, "NEW", 0), nullptr);
  // Name and element are passed by address because a successful call replaces the name with its
  // unique pointer, as the "TYPE" lookup below shows.
  const Char *name = "NEW";
  VYL_ElementSummary_I *element = p;
  EXPECT_EQ(FindAttrSumAndName(d, &element, &name, 0), nullptr);
  name = "SECTION";
  EXPECT_EQ(FindElementAndName(d, &name, 0), nullptr);
  EXPECT_EQ(DeclareElement(d, "SECTION", 0, VYL_Content_any), nullptr);
  // The record has not been cleared since loading, so the four refused attempts above left exactly
  // one error number between them.
  EXPECT_EQ(ErrorRecorder::numbers(), std::vector<int>{42});
  name = "TYPE";
  EXPECT_EQ(FindAttrSumAndName(d, &element, &name, 0), t);
  EXPECT_EQ(name, type);
  EXPECT_TRUE(AttrExists(d, "TYPE", 0, p));
  EXPECT_FALSE(AttrExists(d, "TYPE", 0, w));

  const VYL_EntitySummary_I *amp = FindEntitySummary(d, "amp", 0);
  ASSERT_NE(amp, nullptr);
  EXPECT_EQ(GetEntityDataType(amp), VYL_Ent_cdata);
  EXPECT_STREQ(GetEntityValue(amp), "&#38;");
  EXPECT_EQ(FindEntitySummary(d, "lt", 0), nullptr);

  char *spec = MakeSpec(d);
  // The path is followed by a 0. The text is allocated for the caller, who frees it with sfree.
  EXPECT_EQ(std::string(spec), "<?VYL DDB " + path + " 0>\n");
  sfree(spec);

  // Items typed against the compiled doctype.
  VYL_Item *item = NewNullVYLItem(d, "P", 0);
  ASSERT_NE(item, nullptr);
  // The new item carries no attribute values yet, so TYPE yields the default from the compiled
  // summary. P declares no ID, so that lookup gives null.
  EXPECT_STREQ(GetAttrStringVal(item, type), "NORMAL");
  EXPECT_EQ(GetAttrStringVal(item, id), nullptr);
  // Five characters and the NUL. The value comes from salloc and is not freed here once NewAttrVal
  // has taken it.
  Char *v = static_cast<Char *>(salloc(6));
  strcpy(v, "TITLE");
  EXPECT_EQ(NewAttrVal(item, type, v), 1);
  // The kind of value follows from the declaration of TYPE as a name token group, not from the
  // string.
  EXPECT_EQ(item->attr->valuetype, VYL_attr_token);
  EXPECT_STREQ(GetAttrStringVal(item, type), "TITLE");
  // The item was typed against the doctype, so it goes first.
  FreeItem(item);
  EXPECT_EQ(FreeDoctype(d), 1);
}

// checkddb takes the DTD's file name from the external reference stored in the image and compares
// the two files' modification times. It returns 0 only for a newer DTD. Other trouble with the DTD
// gives a warning at most, and the result stays 1.
TEST_F(DdbTest, StaleCompiledDoctype) {
  std::string dtd = (dir / "doc.dtd").string();
  ASSERT_TRUE(WriteFileBytes(dtd, {'<', '!', '-', '-', '>'}));
  DdbSpec spec = SampleDdbSpec();
  // The full path makes the file reachable whatever the current directory is.
  spec.externalRef = "SYSTEM \"" + dtd + "\"";
  std::string path = Write("doc.ddb", BuildDdb(spec));
  // Fixed times make the result independent of how fast the test runs and how finely the file
  // system keeps time. The ASSERT inside leaves only the lambda, not the test.
  auto set_mtime = [](const std::string &p, time_t t) {
    struct timeval tv[2] = {{t, 0}, {t, 0}};
    ASSERT_EQ(utimes(p.c_str(), tv), 0);
  };
  // Set after both files are written, because writing renews the time. The DTD at 2000000 is then
  // newer than the image at 1000000.
  set_mtime(path, 1000000);
  set_mtime(dtd, 2000000);
  std::string newer = "Warning: external DTD file " + dtd + " is newer than DDB file " + path + ".\n";

  VYL_DdbImage image;
  ASSERT_EQ(readddb(path.c_str(), &image), 1);
  EXPECT_EQ(checkddb(path.c_str(), &image, 1), 0);  // quiet: result only
  EXPECT_TRUE(ErrorRecorder::text().empty());
  EXPECT_TRUE(ErrorRecorder::numbers().empty());
  EXPECT_EQ(checkddb(path.c_str(), &image, 0), 0);
  EXPECT_EQ(ErrorRecorder::text(), newer);
  EXPECT_EQ(ErrorRecorder::numbers(), std::vector<int>{15});
  FreeDdb(&image);

  // The doctype is loaded all the same.
  errors.Clear();
  VYL_Doctype_I *d = DoctypeFromDdb(path.c_str());
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(ErrorRecorder::text(), newer);
  FreeDoctype(d);

  // An older DTD, a missing DTD, a name too long.
  set_mtime(dtd, 500000);
  // With the DTD at 500000 and the image still at 1000000 the compiled file is up to date, and
  // nothing is reported.
  ASSERT_EQ(readddb(path.c_str(), &image), 1);
  errors.Clear();
  EXPECT_EQ(checkddb(path.c_str(), &image, 0), 1);
  EXPECT_TRUE(ErrorRecorder::text().empty());
  FreeDdb(&image);

  // Three references that give no date to compare. A missing file and an overlong name are
  // reported, and the latter message keeps the closing quote of the reference. A PUBLIC identifier
  // without a file name passes silently. The lower-case "system" shows that the keyword may be in
  // either case.
  struct Case {
    std::string ref;
    std::string message;
  } cases[] = {
      {"SYSTEM 'missing.dtd'", "Warning: stat() couldn't access external DTD file 'missing.dtd'\n"
                               "referenced from DDB file " + path + ".\n"},
      {"system \"" + std::string(300, 'x') + "\"",
       "Warning: external DTD filename too long " + std::string(300, 'x') + "\".\n"},
      {"PUBLIC \"-//x//y\"", ""},
  };
  for (const Case &c : cases) {
    spec.externalRef = c.ref;
    std::string p2 = Write("case.ddb", BuildDdb(spec));
    ASSERT_EQ(readddb(p2.c_str(), &image), 1);
    errors.Clear();
    EXPECT_EQ(checkddb(p2.c_str(), &image, 0), 1);
    std::string expected = c.message;
    // The table was written with the name of the first file, but these cases live in case.ddb, so
    // the name is exchanged where it occurs. Only the first row contains it.
    if (size_t at = expected.find(path); at != std::string::npos) expected.replace(at, path.size(), p2);
    EXPECT_EQ(ErrorRecorder::text(), expected);
    errors.Clear();
    EXPECT_EQ(checkddb(p2.c_str(), &image, 1), 1);
    EXPECT_TRUE(ErrorRecorder::text().empty());
    FreeDdb(&image);
  }
}

TEST_F(DdbTest, DumpShowsDeclarations) {
  DdbSpec spec;
  // One year of 365 days after the epoch, 31536000 seconds. Fixing it makes the dump's date line
  // predictable.
  spec.created = 86400 * 365;
  spec.doctypeName = "DOC";
  spec.source = "doc.dtd";
  spec.externalRef = "SYSTEM \"doc.dtd\"";
  // In the dump 5 shows as elementOnlyGroup, the flags false and true as "- o", 13 and 2 as "id
  // implied", and 15 and 4 as a nameTokenGroup that is defaulted. A missing default is nullopt,
  // which differs from an empty string.
  spec.elements = {{"DOC", 5, false, true,
                    {{"ID", 13, 2, std::nullopt, {}},
                     {"TYPE", 15, 4, std::string("A"), {"A", "B"}}}}};
  // The text holds both kinds of quote, so neither can enclose it unchanged. The dump encloses it
  // in single quotes and writes the inner one as a reference.
  spec.entities = {{"q", 1, 2, 3, "a'b\"c"}};
  std::string path = Write("dump.ddb", BuildDdb(spec));
  VYL_DdbImage image;
  ASSERT_EQ(readddb(path.c_str(), &image), 1);
  // showddb writes to standard output, so capturing must begin before the call and end before the
  // text is compared.
  testing::internal::CaptureStdout();
  showddb(&image);
  std::string out = testing::internal::GetCapturedStdout();
  time_t created = spec.created;
  char when[64];
  // ctime_r formats in local time, so the expected date is made here and not written out. Its
  // result ends with a newline, which is why the expected text has none after the date.
  ctime_r(&created, when);
  EXPECT_EQ(out, std::string("DDB file for doc.dtd dumped at ") + when +
                     "   DTD: DOC, based on SYSTEM \"doc.dtd\".\n"
                     "<!ELEMENT DOC - o elementOnlyGroup>\n"
                     "<!ATTLIST DOC ID id implied\n"
                     "      TYPE nameTokenGroup:(A|B) defaulted:A\n"
                     ">\n"
                     "<!ENTITY % q cdata:(resolved) 'a&dq;b\"c'>\n");
  FreeDdb(&image);

  // Quoting of entity texts, and a file without external DTD.
  struct Case {
    // Single quotes are the default, also for an empty text. Double quotes are used when the text
    // contains a single one.
    std::string text, shown;
  } quotes[] = {{"plain", "'plain'"}, {"it's", "\"it's\""}, {"", "''"}};
  for (const Case &c : quotes) {
    DdbSpec s2;
    // Doctype name and external reference are left to DdbSpec's defaults, which the dump shows as
    // DOC and as no external DTD.
    s2.elements = {{"BR", 4, false, false, {}}};
    s2.entities = {{"e", 0, 0, 0, c.text}};
    path = Write("q.ddb", BuildDdb(s2));
    ASSERT_EQ(readddb(path.c_str(), &image), 1);
    testing::internal::CaptureStdout();
    showddb(&image);
    out = testing::internal::GetCapturedStdout();
    // A search and not a full comparison, because the first line with source and date is left open
    // here.
    EXPECT_NE(out.find("   DTD: DOC, based on <no external dtd file>.\n"
                       "<!ELEMENT BR - - empty>\n"
                       "<!ENTITY e sgmlText:(internal) " + c.shown + ">\n"),
              std::string::npos)
        << out;
    // The image is released before the next round writes the same file again.
    FreeDdb(&image);
  }
}

TEST_F(DdbTest, DumpListsEveryElement) {
  std::string path = Write("doc.ddb", BuildDdb(SampleDdbSpec()));
  VYL_DdbImage image;
  ASSERT_EQ(readddb(path.c_str(), &image), 1);
  testing::internal::CaptureStdout();
  showddb(&image);
  std::string out = testing::internal::GetCapturedStdout();
  // Each declaration is looked for separately, so the test does not depend on the order in which
  // the dump walks the tables.
  for (const char *line : {"<!ELEMENT DOC - - elementOnlyGroup>\n<!ATTLIST DOC ID id implied\n"
                           "      LANG nmtoken defaulted:EN\n>\n",
                           "<!ELEMENT P - o mixedGroup>\n"
                           "<!ATTLIST P TYPE nameTokenGroup:(NORMAL|TITLE|NOTE) defaulted:NORMAL\n>\n",
                           "<!ELEMENT W o o mixedGroup>\n<!ATTLIST W C cdata implied\n"
                           "        ID id required\n>\n",
                           "<!ELEMENT BR - o empty>\n", "<!ENTITY amp cdata:(internal) '&#38;'>\n",
                           "<!ENTITY quot cdata:(internal) \"it's\">\n"})
    EXPECT_NE(out.find(line), std::string::npos) << line << "\nin\n" << out;
  FreeDdb(&image);
}

// One 32-bit word of a good image is overwritten at a time, at a place that DdbLayout gives, and
// the complaint must name the damaged part. The untouched image has to pass first, or the refusals
// would prove nothing.
TEST_F(DdbTest, DamagedImagesAreRefused) {
  DdbLayout L;
  std::vector<char> good = BuildDdb(SampleDdbSpec(), &L);
  ASSERT_EQ(CheckExact(good), 1);
  // memcpy writes the word at any offset, without asking for alignment in the byte buffer.
  auto put = [](std::vector<char> &img, size_t at, uint32_t v) { std::memcpy(&img[at], &v, 4); };
  // An element summary starts with 8 bytes of its own, attribute count and content kind, and the
  // attribute summaries follow. Within one of those the name offset is at 0, the default value at
  // 4 and the kinds word at 12.
  uint32_t first_attr = L.elementSummaries[0] + 8;
  // Several values sit just on the wrong side of a limit. An offset equal to the image size is the
  // first one outside, size + 4 is one word too long, and table + 2 is inside but misaligned.
  // Values with the top bit set are negative when read as signed.
  struct Case {
    const char *what;
    size_t at;
    uint32_t value;
    const char *message;
  } cases[] = {
      {"length word 0", 8, 0, "DDB file is an out of date version. Delete it and run ddbgen again.\n"},
      {"negative length word", 8, 0x80000000u, "out of date version"},
      {"length beyond file", 8, uint32_t(good.size() + 4), "shorter than its length word"},
      {"source name offset", 12, 0x00FFFFFFu, "DTD source name"},
      {"external reference offset", 16, uint32_t(good.size()), "external DTD reference"},
      {"attribute table offset", 20, 0x7FFFFFF0u, "attribute name table"},
      {"element table misaligned", 24, L.eltTable + 2, "element table"},
      {"entity table offset", 28, uint32_t(good.size()), "entity table"},
      {"bucket count", L.attrTable, 100, "attribute name table"},
      {"mask", L.eltTable + 4, 3, "element table"},
      {"table size", L.eltTable + 12, 0x10000000u, "element table"},
      {"attribute count", L.elementSummaries[0], 1000000, "element summary"},
      {"negative attribute count", L.elementSummaries[1], 0xFFFFFFFFu, "element summary"},
      {"content kind", L.elementSummaries[1] + 4, 9, "element summary"},
      {"attribute name offset", first_attr, 0x7FFFFFFFu, "attribute name"},
      {"attribute default offset", first_attr + 4, 0x80000000u, "attribute default value"},
      {"attribute kinds", first_attr + 12, 0x63000000u, "attribute summary kinds"},
      {"allowed values", L.elementSummaries[1] + 8 + 12, 0x0400FFFFu, "attribute allowed values"},
      {"entity kinds", L.entArea, 0x00000009u, "entity summary kinds"},
  };
  for (const Case &c : cases) {
    errors.Clear();
    // A fresh copy each time, so that damage does not add up and hide which word was refused.
    std::vector<char> bad = good;
    put(bad, c.at, c.value);
    EXPECT_EQ(CheckExact(bad), 0) << c.what;
    EXPECT_NE(ErrorRecorder::text().find(c.message), std::string::npos)
        << c.what << ": " << ErrorRecorder::text();
    EXPECT_EQ(ErrorRecorder::numbers(), std::vector<int>{7}) << c.what;
  }
  // A key offset that leaves its table: find a used bucket of the element table.
  std::vector<char> bad = good;
  uint32_t nbuckets;
  std::memcpy(&nbuckets, &bad[L.eltTable], 4);
  for (uint32_t i = 0; i < nbuckets; ++i) {
    // The buckets follow a 16-byte table header and take 8 bytes each, key offset first. Bucket 3
    // thus lies at table + 40. A zero key marks an empty bucket, where damage would not be
    // noticed.
    size_t b = L.eltTable + 16 + 8 * i;
    uint32_t key;
    std::memcpy(&key, &bad[b], 4);
    if (key) {
      put(bad, b, 0x00FFFFF0u);
      break;
    }
  }
  errors.Clear();
  EXPECT_EQ(CheckExact(bad), 0);
  EXPECT_NE(ErrorRecorder::text().find("a key of the element table"), std::string::npos);
}

TEST_F(DdbTest, EveryTruncationIsRefusedCleanly) {
  std::vector<char> good = BuildDdb(SampleDdbSpec());
  // The image ends with the NUL of its last string and padding.
  size_t content_end = good.size();
  while (content_end > 0 && good[content_end - 1] == 0) --content_end;
  // Stripping the zeros also removed the NUL that ends the last string, so one byte is given back.
  // If the last non-zero byte is at index 99, the content ends at 101.
  ++content_end;
  for (size_t n = 0; n < good.size(); ++n) {
    // The length word still names the full size here, so each prefix falls short of it or is too
    // small to hold it.
    std::vector<char> cut(good.begin(), good.begin() + n);
    errors.Clear();
    EXPECT_EQ(CheckExact(cut), 0) << n;
    EXPECT_EQ(ErrorRecorder::numbers(), std::vector<int>{7}) << n;
    // The same prefix claiming to be complete must be refused by the deeper checks.
    if (n >= 12) {
      // The length word occupies bytes 8 to 11, so a prefix needs at least 12 bytes before it can
      // be rewritten.
      uint32_t len = uint32_t(n);
      std::memcpy(&cut[8], &len, 4);
      errors.Clear();
      // A cut that takes only padding leaves a complete image and is accepted. One byte less loses
      // the last NUL and must be refused.
      EXPECT_EQ(CheckExact(cut), n >= content_end ? 1 : 0) << "length word " << n;
    }
  }
}

TEST_F(DdbTest, RandomDamageNeverCrashes) {
  std::vector<char> good = BuildDdb(SampleDdbSpec());
  // With a fixed seed the standard generator gives the same sequence everywhere, so a failing
  // round can be repeated.
  std::mt19937 random(12345);
  int accepted = 0;
  for (int round = 0; round < 3000; ++round) {
    std::vector<char> bad = good;
    int flips = 1 + int(random() % 4);
    // The right side of an assignment is evaluated first since C++17, so the value is drawn before
    // the position. A round may hit one byte twice or write the value already there, leaving the
    // image less damaged than the count suggests.
    for (int f = 0; f < flips; ++f) bad[random() % bad.size()] = char(random());
    errors.Clear();
    accepted += CheckExact(bad);
    if (!ErrorRecorder::numbers().empty()) {
      EXPECT_EQ(ErrorRecorder::numbers().back(), 7);
    }
  }
  // Damage in unused bytes (padding, empty buckets) is harmless; most is refused.
  EXPECT_LT(accepted, 3000);
}

TEST_F(DdbTest, FreeDdbOutOfDateImage) {
  size_t size = 4096;
  // FreeDdb unmaps the image, so the memory must come from mmap and not from malloc. Anonymous
  // pages start as zeros, which supplies the zero length word.
  void *p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(p, MAP_FAILED);
  uint32_t magic = VYL_DDB_MAGIC;
  std::memcpy(p, &magic, 4);  // length word stays 0
  VYL_DdbImage image = {static_cast<char *>(p), size};
  // A result of 0 reports the bad length word, but the mapping is released even so, and the test
  // must not unmap it again.
  EXPECT_EQ(FreeDdb(&image), 0);
  EXPECT_EQ(ErrorRecorder::text(),
            "DDB file is an out of date version. Delete it and run ddbgen again.\n");
  EXPECT_EQ(ErrorRecorder::numbers(), std::vector<int>{7});
  EXPECT_EQ(image.base, nullptr);  // unmapped all the same
}

TEST_F(DdbTest, DoctypeWithoutEntityTable) {
  DdbSpec spec = SampleDdbSpec();
  spec.withEntityTable = false;
  std::string path = Write("noent.ddb", BuildDdb(spec));
  VYL_Doctype_I *d = DoctypeFromDdb(path.c_str());
  ASSERT_NE(d, nullptr);
  // Without the table the pointer is null, and an entity lookup answers "not found". Elements are
  // found as usual.
  EXPECT_EQ(d->entities, nullptr);
  EXPECT_EQ(FindEntitySummary(d, "amp", 0), nullptr);
  EXPECT_NE(FindElementByName(d, "BR"), nullptr);
  FreeDoctype(d);
}

}  // namespace
