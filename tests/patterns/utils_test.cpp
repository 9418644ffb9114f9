// String and file utilities: splitting, cookies, file names, environment
// expansion, line reading, comparisons, in-place editors and token classes.
#include "patterns/utils.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Frees results with std::free, so Owned fits only functions that return malloc'd memory.
// unique_ptr skips the deleter on null, so a null result can be held without a check.
struct FreeDeleter {
  void operator()(char* p) const { std::free(p); }
};
using Owned = std::unique_ptr<char, FreeDeleter>;

// Building a std::string from a null pointer is undefined, so null gets a visible spelling. In the
// tables below an expected "<null>" therefore means that the function returned a null pointer.
std::string str(const char* s) { return s ? s : "<null>"; }

// Writes the bytes in binary mode, so NULs and line ends reach the file unchanged. The path is
// returned even if the file can't be opened; the caller's own expectations then fail. Removing the
// file is left to the caller.
std::string temp_file(const char* stem, const std::string& content) {
  std::string path = std::string(QX_BINARY_DIR) + "/utils_test_" + stem;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f) {
    std::fwrite(content.data(), 1, content.size(), f);
    std::fclose(f);
  }
  return path;
}

// ---- Splitting -------------------------------------------------------------

TEST(UtilsSplit, WordsBetweenDelimiterRuns) {
  struct Case {
    const char* text;
    const char* delimiters;
    // The most words the call may store, not the length of the array: with 1, "one two three"
    // gives only "one", and with 0 nothing is stored.
    int size;
    std::vector<std::string> words;
  } cases[] = {
      {"  two   words  ", " ", 10, {"two", "words"}},
      {"", " ", 10, {}},
      {"    ", " ", 10, {}},
      {"one two three", " ", 1, {"one"}},
      {"one two three", " ", 0, {}},
      {"a,b;;c", ",;", 10, {"a", "b", "c"}},
      {"tail", " ", 10, {"tail"}},
      {"x\ty\nz\rw", " \t\n\r", 10, {"x", "y", "z", "w"}},
      {"abc", "", 10, {"abc"}},
  };
  for (const Case& c : cases) {
    for (int destructive : {0, 1}) {
      // A fresh copy for each mode, because the destructive one writes into the text.
      std::string buffer = c.text;
      // Two slots more than the largest limit of 10, all null, so array[n] can be read even when
      // the limit is reached and shows a write past the count.
      std::vector<char*> array(12, nullptr);
      int n = tokenize_string_custom(buffer.data(), array.data(), c.size, c.delimiters, destructive);
      // The words are copied out here, before free_char_array releases them in the copying mode.
      std::vector<std::string> got(array.begin(), array.begin() + n);
      EXPECT_EQ(got, c.words) << "\"" << c.text << "\" destructive=" << destructive;
      EXPECT_EQ(array[n], nullptr) << "nothing stored past the count";
      if (destructive) {
        for (int i = 0; i < n; ++i) {
          // Destructive words point into the text itself, so they must not be freed; the extra 1
          // lets a pointer to the closing NUL pass too.
          EXPECT_TRUE(array[i] >= buffer.data() && array[i] < buffer.data() + buffer.size() + 1);
        }
      } else {
        EXPECT_EQ(buffer, c.text) << "copying leaves the text unchanged";
        // Only the copying mode allocates its words.
        free_char_array(array.data(), n);
      }
    }
  }
}

// With no delimiters given, blanks, tabs, carriage returns and line feeds all separate words. Four
// words exactly fill the four slots.
TEST(UtilsSplit, TokenizeStringCopiesAndBufferCutsInPlace) {
  const char* text = "COMPILED_FSA  NUM\tWORD\r\nPUNCT";
  char* names[4] = {};
  ASSERT_EQ(tokenize_string(text, names, 4), 4);
  EXPECT_EQ(str(names[3]), "PUNCT");
  free_char_array(names, 4);
  for (char* p : names) EXPECT_EQ(p, nullptr);

  char buffer[] = "a:b::c";
  char* parts[3];
  ASSERT_EQ(tokenize_buffer(buffer, parts, 3, ":"), 3);
  EXPECT_EQ(parts[2], buffer + 5);
  // Compared with an explicit length because of the NULs. Only the colon right after a word is
  // overwritten, at offsets 1 and 3; the second colon of the run, at offset 4, is skipped and
  // stays.
  EXPECT_EQ(std::string(buffer, 6), std::string("a\0b\0:c", 6));
}

TEST(UtilsSplit, FreeCharArrayFreesSharedPointersOnce) {
  char* shared = static_cast<char*>(std::malloc(4));
  // The same block stands in slots 0 and 2 with a null between them, so a repeat must be
  // recognised even when it is not adjacent.
  char* array[4] = {shared, nullptr, shared, static_cast<char*>(std::malloc(2))};
  free_char_array(array, 4);  // a double free would stop the sanitizer build here
  for (char* p : array) EXPECT_EQ(p, nullptr);
}

// ---- Files -----------------------------------------------------------------

TEST(UtilsFiles, CookieNeedsTextAndItsNul) {
  struct Case {
    const char* stem;
    // A std::string with a given length where the content holds a NUL: 13 letters and blank, the
    // NUL and "rest" make 18 bytes. A file with just the 13 bytes fails, since the NUL must be in
    // the file too.
    std::string content;
    int expected;
  } cases[] = {
      {"cookie_exact", std::string("COMPILED TRIE\0rest", 18), 1},
      {"cookie_no_nul", "COMPILED TRIE\nrest", 0},
      {"cookie_short", "COMPILED TRIE", 0},
      {"cookie_other", std::string("COMPILED_FSA\0", 13), 0},
      {"cookie_empty", "", 0},
  };
  for (const Case& c : cases) {
    std::string path = temp_file(c.stem, c.content);
    EXPECT_EQ(is_cookie_file(path.c_str(), "COMPILED TRIE"), c.expected) << c.stem;
    std::remove(path.c_str());
  }
  EXPECT_EQ(is_cookie_file("/nonexistent-dir/x", "COMPILED TRIE"), 0);
}

TEST(UtilsFiles, LoadFileWholeWithNulsAndLength) {
  // 15 bytes with a NUL at offset 11, where strlen would stop; only the reported length shows that
  // the rest was loaded.
  std::string content("line 1\nline\0 2\n", 15);
  std::string path = temp_file("load", content);
  std::size_t length = 0;
  Owned text(load_file(path.c_str(), &length));
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(length, content.size());
  EXPECT_EQ(std::string(text.get(), length), content);
  // The terminator lies beyond the reported length, so the result also works as a C string.
  EXPECT_EQ(text.get()[length], '\0');
  std::remove(path.c_str());
  EXPECT_EQ(load_file("/nonexistent-dir/x"), nullptr);
  EXPECT_EQ(load_file(QX_BINARY_DIR), nullptr) << "a directory opens but cannot be read";
  EXPECT_EQ(is_cookie_file(QX_BINARY_DIR, "X"), 0);
  std::string empty_path = temp_file("empty", "");
  Owned empty(load_file(empty_path.c_str()));
  // An empty file gives an empty string, not null, which keeps it apart from a file that can't be
  // read.
  ASSERT_NE(empty, nullptr);
  EXPECT_STREQ(empty.get(), "");
  std::remove(empty_path.c_str());
}

TEST(UtilsFiles, MkFullFilename) {
  struct Case {
    const char* dir;
    const char* name;
    // With url set, backslashes in both parts become slashes and a drive letter gets a slash in
    // front: "C:\data\" and "sub\m.txt" give "/C:/data/sub/m.txt". Without it, the separator added
    // follows the style of the directory, and a name that starts with a slash, a backslash or a
    // drive is returned alone.
    int url;
    const char* expected;
  } cases[] = {
      {"/data", "model.txt", 0, "/data/model.txt"},
      {"/data/", "model.txt", 0, "/data/model.txt"},
      {"/data", "/abs/model.txt", 0, "/abs/model.txt"},
      {"/data", "\\abs", 0, "\\abs"},
      {"/data", "C:model", 0, "C:model"},
      {nullptr, "model.txt", 0, "model.txt"},
      {"", "model.txt", 0, "model.txt"},
      {"C:\\data", "m.txt", 0, "C:\\data\\m.txt"},
      {"C:\\data\\", "m.txt", 0, "C:\\data\\m.txt"},
      {"C:\\data", "m.txt", 1, "/C:/data/m.txt"},
      {"C:\\data\\", "sub\\m.txt", 1, "/C:/data/sub/m.txt"},
      {"C:", "m.txt", 1, "/C:/m.txt"},
      {"dir\\sub", "m", 1, "dir/sub/m"},
      {"d", "", 0, "d/"},
  };
  for (const Case& c : cases) {
    Owned got(MkFullFilename(c.dir, c.name, c.url));
    EXPECT_EQ(str(got.get()), c.expected) << str(c.dir) << " + " << c.name << " url=" << c.url;
  }
  EXPECT_EQ(MkFullFilename("/d", nullptr, 0), nullptr);
}

TEST(UtilsFiles, ExpandEnv) {
  setenv("QX_UTILS_A", "alpha", 1);
  // Set but empty, unlike the unset variable below; both expand to nothing. The name ends at the
  // first character that can't belong to it, such as "/", "." or "-", and a "$" with no name after
  // it is dropped.
  setenv("QX_UTILS_B2", "", 1);
  unsetenv("QX_UTILS_UNSET");
  struct Case {
    const char* text;
    const char* expected;
  } cases[] = {
      {"$QX_UTILS_A/x", "alpha/x"},
      {"pre$QX_UTILS_A.$QX_UTILS_A", "prealpha.alpha"},
      {"[$QX_UTILS_UNSET]", "[]"},
      {"[$QX_UTILS_B2]", "[]"},
      {"a$/b", "a/b"},
      {"end$", "end"},
      {"$QX_UTILS_A-", "alpha-"},
      {"$1$2$3$4$5$6$7$8$9$0$QX_UTILS_A", "$QX_UTILS_A"},  // ten expansions, then literal
  };
  for (const Case& c : cases) {
    std::string text = c.text;
    char* got = expand_env(text.data());
    // Must be an ASSERT: if the argument itself came back, the free below would be given the
    // string's own storage.
    ASSERT_NE(got, text.data()) << c.text;
    EXPECT_EQ(str(got), c.expected) << c.text;
    std::free(got);
  }
  char plain[] = "no dollar";
  // Without a "$" the argument itself is returned, not a copy, so a caller has to compare the
  // pointers before freeing the result.
  EXPECT_EQ(expand_env(plain), plain);
}

TEST(UtilsFiles, GetAttr) {
  // Blanks and "=" between name and value are skipped, and the value ends at white space, so "two
  // three" gives "two". Of several fitting lines the first counts. A name with nothing after it
  // gives an empty string, a name not found gives null.
  const char* text = "first = one\nname=two three\n  name 4\nnamed   five\nlast";
  struct Case {
    const char* name;
    const char* expected;
  } cases[] = {
      {"first", "one"}, {"name", "two"}, {"named", "five"}, {"last", ""}, {"missing", "<null>"},
      {"nam", "e=two"},  // a line beginning with the name, even inside a longer word
  };
  for (const Case& c : cases) {
    Owned got(get_attr(text, c.name));
    EXPECT_EQ(str(got.get()), c.expected) << c.name;
  }
}

TEST(UtilsFiles, FgetsFromString) {
  char text[] = "one\ntwo\nlast";
  char* cursor = text;
  char buffer[64];
  std::vector<std::string> lines;
  while (fgets_from_s(buffer, sizeof buffer, &cursor)) lines.emplace_back(buffer);
  EXPECT_EQ(lines, (std::vector<std::string>{"one\n", "two\n", "last"}));
  // The cursor is the only state between calls. It turns null when the text is used up, here after
  // a last line without a line feed.
  EXPECT_EQ(cursor, nullptr);

  char ends_in_lf[] = "a\n";
  cursor = ends_in_lf;
  ASSERT_NE(fgets_from_s(buffer, sizeof buffer, &cursor), nullptr);
  // A closing line feed does not produce an extra empty line.
  EXPECT_EQ(fgets_from_s(buffer, sizeof buffer, &cursor), nullptr);
  EXPECT_EQ(cursor, nullptr);

  // A small buffer gets the line in pieces instead of an overflow.
  char longer[] = "abcdefgh\nij";
  cursor = longer;
  // Room for three characters and the NUL, so "abcdefgh" and its line feed arrive as "abc", "def"
  // and "gh" with the line feed. A piece without a line feed is thus not necessarily the end of a
  // line.
  char small[4];
  lines.clear();
  while (fgets_from_s(small, sizeof small, &cursor)) lines.emplace_back(small);
  EXPECT_EQ(lines, (std::vector<std::string>{"abc", "def", "gh\n", "ij"}));
  cursor = longer;
  // One byte holds only the NUL. Null is returned instead of an empty piece, which would keep a
  // loop like the one above running without progress.
  EXPECT_EQ(fgets_from_s(small, 1, &cursor), nullptr);
}

// ---- Comparison and case ---------------------------------------------------

TEST(UtilsCompare, PrefixSuffixAndMatches) {
  struct Case {
    const char* a;
    const char* b;
    // super ignores case, blanks and hyphens, so "New-York" matches "new york". comp keeps them:
    // the hyphen is the greater byte there, which gives 1. An empty prefix or suffix fits any
    // text, while a null on either side fits nothing and sorts before a text.
    int ends, iends, starts, istarts, imatch, super, comp;
  } cases[] = {
      {"Hello", "llo", 1, 1, 0, 0, 0, 0, -1},
      {"Hello", "LLO", 0, 1, 0, 0, 0, 0, -1},
      {"Hello", "he", 0, 0, 0, 1, 0, 0, 1},
      {"Hello", "Hello", 1, 1, 1, 1, 1, 1, 0},
      {"Hello", "hELLO", 0, 1, 0, 1, 1, 1, 0},
      {"lo", "Hello", 0, 0, 0, 0, 0, 0, 1},
      {"", "", 1, 1, 1, 1, 1, 1, 0},
      {"abc", "", 1, 1, 1, 1, 0, 0, 1},
      {"New-York", "new york", 0, 0, 0, 0, 0, 1, 1},
      {"a - b", "AB", 0, 0, 0, 0, 0, 1, -1},
      {"ab-", "abc", 0, 0, 0, 0, 0, 0, -1},
      {"a\xe9", "A\xe9", 0, 1, 0, 1, 1, 1, 0},
      {"a\xe9", "a\x41", 0, 0, 0, 0, 0, 0, 1},  // bytes compare unsigned
      {nullptr, "a", 0, 0, 0, 0, 0, 0, -1},
      {"a", nullptr, 0, 0, 0, 0, 0, 0, 1},
  };
  for (const Case& c : cases) {
    // Names the row in a failure of any of the seven checks.
    SCOPED_TRACE(str(c.a) + " / " + str(c.b));
    EXPECT_EQ(EndsWith(c.a, c.b), c.ends);
    EXPECT_EQ(InsensitiveEndsWith(c.a, c.b), c.iends);
    EXPECT_EQ(StartsWith(c.a, c.b), c.starts);
    EXPECT_EQ(InsensitiveStartsWith(c.a, c.b), c.istarts);
    EXPECT_EQ(InsensitiveMatch(c.a, c.b), c.imatch);
    EXPECT_EQ(SuperInsensitiveMatch(c.a, c.b), c.super);
    EXPECT_EQ(InsensitiveComp(c.a, c.b), c.comp);
  }
}

TEST(UtilsCompare, CaseEditors) {
  struct Case {
    const char* text;
    const char* allcap;
    const char* upper;
    const char* normal;
    const char* zapped;
  } cases[] = {
      {"Hello, World 42 \t\n", "HELLO, WORLD 42 \t\n", "HELLO, WORLD 42 \t\n", "helloworld42", "Hello, World 42"},
      {"caf\xe9 ", "CAF\xe9 ", "CAF\xe9 ", "caf", "caf\xe9"},
      {"", "", "", "", ""},
      {"   ", "   ", "   ", "", ""},
  };
  for (const Case& c : cases) {
    // One copy for each function, since all four edit their argument in place.
    std::string a = c.text, u = c.text, n = c.text, z = c.text;
    EXPECT_EQ(str(MakeAllcap(a.data())), c.allcap);
    EXPECT_EQ(str(uppercaseStr(u.data())), c.upper);
    EXPECT_EQ(str(NormalizeLower(n.data())), c.normal);
    char* end = ZapTrailingWhite(z.data());
    // Read through c_str(), because the string object still has its old size after the cut.
    EXPECT_EQ(str(z.c_str()), c.zapped);
    // The returned pointer is the new end, the address of the NUL; for a text of blanks only, that
    // is the start of the buffer.
    EXPECT_EQ(end, z.data() + std::strlen(c.zapped));
  }
}

// ---- Editing in place ------------------------------------------------------

TEST(UtilsEdit, StrdelAndStrdelchar) {
  struct Case {
    const char* text;
    const char* pattern;
    const char* expected;
  } dels[] = {{"abcabcx", "bc", "aax"}, {"aaaa", "aa", ""}, {"abc", "", "abc"}, {"abc", "z", "abc"}};
  for (const Case& c : dels) {
    std::string s = c.text;
    EXPECT_EQ(str(strdel(s.data(), c.pattern)), c.expected) << c.text;
  }
  // A count that runs past the end is cut short: 4,10 removes just "ef". A position outside the
  // text, 6 or -1 here, changes nothing.
  struct CharCase {
    int position, count;
    const char* expected;
  } chars[] = {{1, 2, "adef"}, {0, 6, ""}, {4, 10, "abcd"}, {6, 1, "abcdef"}, {-1, 1, "abcdef"}, {2, 0, "abcdef"}};
  for (const CharCase& c : chars) {
    char s[] = "abcdef";
    EXPECT_EQ(str(strdelchar(s, c.position, c.count)), c.expected) << c.position << "," << c.count;
  }
}

TEST(UtilsEdit, StrinsertPositions) {
  struct Case {
    // Negative positions count back from the end, with -1 behind the last character. For "abc", -2
    // means offset 2 and -4 means offset 0; -5 and 4 lie outside and are refused.
    int position;
    const char* expected;  // null: refused
  } cases[] = {
      {0, "XYabc"}, {1, "aXYbc"}, {3, "abcXY"}, {-1, "abcXY"}, {-2, "abXYc"},
      {-4, "XYabc"}, {-5, nullptr}, {4, nullptr},
  };
  for (const Case& c : cases) {
    using Insert = char* (*)(char*, const char*, int);
    // The casts select the overload without a size, as strinsert also has one that takes the
    // buffer size. Both functions must give the same results.
    for (Insert insert : {static_cast<Insert>(strinsert), static_cast<Insert>(strinsert_local_version)}) {
      char buffer[16] = "abc";
      char* r = insert(buffer, "XY", c.position);
      EXPECT_EQ(r ? std::string(r) : std::string("<null>"), str(c.expected)) << c.position;
      if (!r) {
        EXPECT_STREQ(buffer, "abc") << "a refused insert changes nothing";
      }
    }
  }
  char tight[6] = "abc";  // room for two more bytes and the NUL
  // Three old bytes, three new ones and the NUL need 7 of the 6 available. "XY" below needs
  // exactly 6.
  EXPECT_EQ(strinsert(tight, sizeof tight, "XYZ", 0), nullptr);
  EXPECT_STREQ(tight, "abc");
  EXPECT_EQ(str(strinsert(tight, sizeof tight, "XY", 0)), "XYabc");
}

TEST(UtilsEdit, Replacestr) {
  struct Case {
    const char* text;
    const char* from;
    const char* to;
    // Zero or a negative number means no limit. Inserted text is not searched again, so "aaa" with
    // "a" to "aa" ends after 3 replacements.
    int max;
    int count;
    const char* expected;
  } cases[] = {
      {"a.b.c", ".", "::", 0, 2, "a::b::c"},   {"a.b.c", ".", "::", 1, 1, "a::b.c"},
      {"aaa", "a", "aa", 0, 3, "aaaaaa"},       {"abab", "ab", "", -1, 2, ""},
      {"xyz", "q", "r", 0, 0, "xyz"},           {"xyz", "", "r", 0, 0, "xyz"},
  };
  for (const Case& c : cases) {
    char buffer[64];
    std::strcpy(buffer, c.text);
    EXPECT_EQ(replacestr(buffer, c.from, c.to, c.max), c.count) << c.text;
    EXPECT_STREQ(buffer, c.expected) << c.text;
  }
  char tight[7] = "a.b.c";  // room for six bytes and the NUL: one replacement only
  // The first replacement makes 6 bytes and the NUL, the second would need 8 in all. What was
  // already replaced stays, unlike in replacech below, which changes nothing when the result
  // doesn't fit.
  EXPECT_EQ(replacestr(tight, sizeof tight, ".", "::", 0), 1);
  EXPECT_STREQ(tight, "a::b.c");
}

TEST(UtilsEdit, Replacech) {
  struct Case {
    const char* text;
    // A set of single bytes, not a text to search for: " -" replaces each blank and each hyphen.
    const char* set;
    const char* replacement;
    const char* expected;
  } cases[] = {
      {"'a'b'", "'", "\\'", "'a\\'b\\'"},  // the first byte is not examined
      {"a b-c", " -", "_", "a_b_c"},
      {"xx", "x", "", "x"},
      {"", "x", "y", ""},
      {"a", "a", "zz", "a"},
  };
  for (const Case& c : cases) {
    char buffer[64];
    std::strcpy(buffer, c.text);
    EXPECT_EQ(str(replacech(buffer, c.set, c.replacement)), c.expected) << c.text;
  }
  char tight[6] = "a b c";
  // The full result "a__b__c" needs 8 bytes with its NUL, so the call is refused as a whole.
  EXPECT_EQ(replacech(tight, sizeof tight, " ", "__"), nullptr);
  EXPECT_STREQ(tight, "a b c");
  EXPECT_EQ(str(replacech(tight, sizeof tight, " ", "_")), "a_b_c");
}

TEST(UtilsEdit, AppendString) {
  char buffer[12];
  char* end = buffer;
  *end = '\0';
  end = appendString(buffer, end, "ab", sizeof buffer, 3);  // no blanks at the start
  EXPECT_STREQ(buffer, "ab");
  end = appendString(buffer, end, "cd", sizeof buffer, 2);
  EXPECT_STREQ(buffer, "ab  cd");
  // A negative count of blanks adds none, the same as zero.
  end = appendString(buffer, end, "e", sizeof buffer, -1);
  EXPECT_STREQ(buffer, "ab  cde");
  EXPECT_EQ(end, buffer + 7);
  end = appendString(buffer, end, "fgh", sizeof buffer, 1);  // 11 bytes and the NUL: fits exactly
  EXPECT_STREQ(buffer, "ab  cde fgh");
  testing::internal::CaptureStderr();
  char* failed = appendString(buffer, end, "i", sizeof buffer, 0);
  // The message has no line feed. Failure is reported by returning the start of the buffer instead
  // of the new end, with the text as it was.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "value too long");
  EXPECT_EQ(failed, buffer);
  EXPECT_STREQ(buffer, "ab  cde fgh");
}

TEST(UtilsEdit, Sanitize2xml) {
  struct Case {
    const char* text;
    // References that are already complete, such as "&amp;", "&#x26;" and "%pe;", are kept; a bare
    // "&" or "%" is escaped.
    const char* expected;  // null: nothing to escape
  } cases[] = {
      {"a<b", "a&lt;b"},
      {"R&D 50%", "R&amp;D 50&#37;"},
      {"&amp; &#38; &#x26; &bad &#; &#xg; %pe; %", "&amp; &#38; &#x26; &amp;bad &amp;#; &amp;#xg; %pe; &#37;"},
      {"plain text", nullptr},
      {"", nullptr},
  };
  for (const Case& c : cases) {
    char buffer[128];
    EXPECT_EQ(str(sanitize2xml(c.text, buffer)), str(c.expected)) << c.text;
  }
  char small[8];
  std::memset(small, 'Z', sizeof small);
  EXPECT_EQ(sanitize2xml("<<", small, sizeof small), nullptr);  // needs 9 bytes
  // The size is checked before the first byte is written.
  EXPECT_EQ(small[0], 'Z');
  EXPECT_EQ(str(sanitize2xml("<", small, 5)), "&lt;");
}

// ---- Token classes ---------------------------------------------------------

TEST(UtilsTokenClass, FormBits) {
  struct Case {
    const char* text;
    // A sum of bits. Bit 1 is set for any text, even an empty one; only null gives 0. The sums
    // overlap: 27 for "THE" contains all of 11 for "The", so a test for those bits accepts both.
    // One apostrophe inside a word is allowed, but two make "a'b'c" 513.
    int bits;
  } cases[] = {
      {"the", 7},      {"The", 11},       {"THE", 27},      {"aBc", 35},      {"1,000", 65},
      {"A4", 129},     {".", 257},        {"don't", 7},     {"a'b'c", 513},   {"", 1},
      {"U.S.", 11},    {"well-known", 7}, {"12:30", 65},    {"-5", 65},       {"'", 257},
      {"e-mail!", 513}, {"4x4", 129},     {"caf\xe9", 513}, {".com", 513},    {"A", 27},
      {"x", 7},        {"3.14", 65},      {"'s", 7},        {"iPhone", 35},   {"''", 257},
  };
  for (const Case& c : cases) EXPECT_EQ(getTokenClass(c.text), c.bits) << c.text;
  EXPECT_EQ(getTokenClass(nullptr), 0);
}

// Every byte on its own classes as the C locale's character tests say: only
// ASCII digits and letters count, bytes from 128 up are "other".
TEST(UtilsTokenClass, EveryByteAlone) {
  // Starts at 1, because a zero byte would make the text empty.
  for (int b = 1; b < 256; ++b) {
    const char text[2] = {static_cast<char>(b), '\0'};
    // b is an int from 1 to 255, the range these functions accept, where a negative char would not
    // be. A byte from 128 up gives 257 when alone, though inside "caf\xe9" above it gives 513.
    int expected = std::isdigit(b) ? 65 : std::islower(b) ? 7 : std::isupper(b) ? 27 : 257;
    EXPECT_EQ(getTokenClass(text), expected) << "byte " << b;
  }
}

}  // namespace
