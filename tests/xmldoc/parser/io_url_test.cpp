// URL parsing and resolution: splitting, merging with "." and "..",
// relative URLs with schemes, backslashes, bad bases, the default base, and
// opening of file URLs (plain, gzip, errors).
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <zlib.h>

#include "io_test_support.h"
#include "xmldoc/parser/string16.h"
#include "xmldoc/parser/url.h"
#include "xmldoc/std/memory.h"

using iotest::ErrorCapture;
using iotest::TempDir;

namespace {

std::string take(char8 *s) {
    std::string r = s ? s : "<null>";
    sfree(s);
    return r;
}

// Expected and actual results share this type. A missing string part is written "<null>", as
// take() gives it, and a missing port is -1.
struct Parts {
    std::string scheme, host, path;
    int port;
};

// Splits one URL and takes over the three strings. The port starts at 0, so a -1 in the result was
// put there by parse_url and is not a leftover of the initial value.
Parts parse(const char *url) {
    char8 *scheme = nullptr, *host = nullptr, *path = nullptr;
    int port = 0;
    EXPECT_EQ(parse_url(url, &scheme, &host, &port, &path), 0);
    return {take(scheme), take(host), take(path), port};
}

}  // namespace

TEST(IoUrl, ParseSplitsSchemeHostPortAndPath) {
    struct Case {
        const char *url;
        Parts expected;
    } cases[] = {
        {"http://www.example.org/a/b.xml", {"http", "www.example.org", "/a/b.xml", -1}},
        {"http://h:8080/x", {"http", "h", "/x", 8080}},
        {"http://h:80x/x", {"http", "h", "/x", 80}},  // only the digits count
        {"http://h:/x", {"http", "h", "/x", -1}},
        {"http://h", {"http", "h", "/", -1}},  // empty path becomes "/"
        {"file:/tmp/a.xml", {"file", "<null>", "/tmp/a.xml", -1}},
        {"file:///tmp/a.xml", {"file", "", "/tmp/a.xml", -1}},
        {"a/b:c.xml", {"<null>", "<null>", "a/b:c.xml", -1}},  // a colon after a slash is no scheme
        {"doc.xml", {"<null>", "<null>", "doc.xml", -1}},
        {"//h2/p", {"<null>", "h2", "/p", -1}},
    };
    // The URL is printed with each mismatch, since the line number is the same for every row.
    for (const Case &c : cases) {
        Parts p = parse(c.url);
        EXPECT_EQ(p.scheme, c.expected.scheme) << c.url;
        EXPECT_EQ(p.host, c.expected.host) << c.url;
        EXPECT_EQ(p.path, c.expected.path) << c.url;
        EXPECT_EQ(p.port, c.expected.port) << c.url;
    }
}

// Worked through for the first row: the base loses its file name and leaves /a/b/, the relative
// path is appended to give /a/b/d/../e.xml, and "d/.." drops out to leave /a/b/e.xml. With
// "../../../x" against /a/b only the first ".." finds a directory to remove, so two remain in
// /../../x.
TEST(IoUrl, MergeResolvesRelativeUrls) {
    struct Case {
        const char *url, *base, *merged;
    } cases[] = {
        // A directory and ".." cancel out: the file name replaces the base's file name.
        {"d/../e.xml", "file:/a/b/c.xml", "file:/a/b/e.xml"},
        {"./x.xml", "file:/a/b/c.xml", "file:/a/b/x.xml"},
        {"../x.xml", "http://h/a/b/c", "http://h/a/x.xml"},
        {"a/./b/../../c", "file:/r/s", "file:/r/c"},
        {".", "file:/a/b", "file:/a/"},
        {"..", "file:/a/b/c", "file:/a/"},
        {"x/..", "file:/a/b", "file:/a/"},
        {"../../../x", "file:/a/b", "file:/../../x"},  // leading ".." stay
        {"x", "http://h/a/", "http://h/a/x"},
        {"/abs/./x", "http://h:8080/a/b", "http://h:8080/abs/x"},
        {"//other:81/p", "http://h/a/b", "http://other:81/p"},
        // A resolved path that starts with "//" gets an empty host, so it is not read as one.
        {"/.//b", "file:/a", "file:////b"},
        {"file:////b", "file:/a", "file:////b"},
        // Absolute URLs are used unchanged, whatever the base.
        {"http://other/y/../z", "file:/a", "http://other/y/../z"},
        {"file:/p/q", "http://h/", "file:/p/q"},
    };
    // The capture is made anew for every row, so text printed by one row can't be counted against
    // the next.
    for (const Case &c : cases) {
        ErrorCapture errors;
        // The four null pointers tell url_merge that the separate parts are not wanted; only the
        // merged string comes back and has to be freed.
        EXPECT_EQ(take(url_merge(c.url, c.base, nullptr, nullptr, nullptr, nullptr)), c.merged)
            << c.url << " against " << c.base;
        EXPECT_EQ(errors.text(), "") << c.url;
    }
}

// The parts handed back describe the merged URL, not the relative one: scheme, host and port come
// from the base, and the path is the resolved /a/q.xml. Each is a string of its own that the
// caller frees, apart from the merged string.
TEST(IoUrl, MergeHandsBackTheParts) {
    char8 *scheme = nullptr, *host = nullptr, *path = nullptr;
    int port = 0;
    std::string merged = take(url_merge("../q.xml", "http://h:99/a/b/c.xml", &scheme, &host, &port, &path));
    EXPECT_EQ(merged, "http://h:99/a/q.xml");
    EXPECT_EQ(take(scheme), "http");
    EXPECT_EQ(take(host), "h");
    EXPECT_EQ(port, 99);
    EXPECT_EQ(take(path), "/a/q.xml");
}

TEST(IoUrl, RelativeUrlWithScheme) {
    ErrorCapture errors;
    // Same scheme: resolved, with a warning.
    EXPECT_EQ(take(url_merge("http:rel/x", "http://h/a/b", nullptr, nullptr, nullptr, nullptr)), "http://h/a/rel/x");
    EXPECT_EQ(errors.text(), "Warning: relative URL <http:rel/x> contains scheme, contrary to RFC 1808\n");
    EXPECT_EQ(QXSTD_errno, 4);
    // Without this the comparison after the second merge would still see the warning of the first.
    errors.clear();
    // Different scheme: an error.
    EXPECT_EQ(take(url_merge("ftp:rel", "http://h/a", nullptr, nullptr, nullptr, nullptr)), "<null>");
    EXPECT_EQ(errors.text(), "Error: relative URL <ftp:rel> has scheme different from base <http://h/a>\n");
}

// Each base fails for want of something a base must have: "nobase" and "/no/scheme" have no
// scheme, and "file:relative/path" has a path that does not start with a slash.
TEST(IoUrl, BadBaseIsAnError) {
    const char *bases[] = {"nobase", "file:relative/path", "/no/scheme"};
    for (const char *base : bases) {
        ErrorCapture errors;
        // All three outputs point at the same old string. This works only because url_merge
        // overwrites its outputs without freeing what they held; freeing them would release one
        // block three times.
        char8 *scheme = strdup8("stale"), *host = scheme, *path = scheme;
        int port = 7;
        // Keeps the only pointer to the old string, since the call sets the other three to null.
        char8 *stale = scheme;
        EXPECT_EQ(take(url_merge("x.xml", base, &scheme, &host, &port, &path)), "<null>") << base;
        EXPECT_EQ(errors.text(), std::string("Error: bad base URL <") + base + ">\n");
        EXPECT_EQ(scheme, nullptr);  // outputs are cleared on failure
        EXPECT_EQ(host, nullptr);
        EXPECT_EQ(path, nullptr);
        EXPECT_EQ(port, -1);
        sfree(stale);
    }
}

// Two backslashes are replaced but one warning is given, and it quotes the URL as it was before
// the replacement.
TEST(IoUrl, BackslashesBecomeSlashesWithOneWarning) {
    ErrorCapture errors;
    EXPECT_EQ(take(url_merge("a\\b\\c.xml", "file:/d/", nullptr, nullptr, nullptr, nullptr)), "file:/d/a/b/c.xml");
    EXPECT_EQ(errors.text(), "Warning: illegal backslashes in URL path \"a\\b\\c.xml\"replaced by slashes\n");
}

// The base must end in a slash, or merging would drop the last directory as if it were a file
// name. The root directory already ends in one, so it gives "file:/", while /tmp gives
// "file:/tmp/".
TEST(IoUrl, DefaultBaseIsTheCurrentDirectory) {
    char dir[PATH_MAX];
    ASSERT_NE(getcwd(dir, sizeof dir), nullptr);
    EXPECT_EQ(take(default_base_url()), std::string("file:") + dir + (std::strcmp(dir, "/") ? "/" : ""));
    // Without a base, relative URLs resolve against it.
    EXPECT_EQ(take(url_merge("x/../y.xml", nullptr, nullptr, nullptr, nullptr, nullptr)),
              std::string("file:") + dir + (std::strcmp(dir, "/") ? "/" : "") + "y.xml");
}

TEST(IoUrl, OpenFileUrlsForReadingAndWriting) {
    TempDir dir;
    std::string path = dir.write("doc.xml", "<doc/>\n");
    char8 *merged = nullptr;
    // dir.file("") yields the directory with a trailing slash, so doc.xml is placed inside it and
    // does not replace the directory's own name.
    FILE16 *f = url_open("doc.xml", ("file:" + dir.file("")).c_str(), "r", &merged);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(take(merged), "file:" + path);
    unsigned char buf[64];
    // Readu returns the number of bytes read. The seven bytes of the file fit in one call, and the
    // test on n below keeps a negative result from turning into a huge length.
    int n = Readu(f, buf, sizeof buf);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(buf), n > 0 ? n : 0), "<doc/>\n");
    EXPECT_EQ(Fclose(f), 0);

    FILE16 *out = url_open(("file:" + dir.file("out.xml")).c_str(), nullptr, "w", nullptr);
    ASSERT_NE(out, nullptr);
    EXPECT_GT(Fprintf(out, "<%s/>", "out"), 0);
    // Closing comes before the file is read back, so that output still held in a buffer has
    // reached the disk.
    EXPECT_EQ(Fclose(out), 0);
    EXPECT_EQ(TempDir::read(dir.file("out.xml")), "<out/>");
}

// Nothing in the call asks for compression: the open differs from the plain write above only in
// the .gz ending of the name.
TEST(IoUrl, GzipFilesAreWrittenAndReadThroughZlib) {
    TempDir dir;
    std::string text;
    for (int i = 0; i < 2000; i++)
        text += "<w n='" + std::to_string(i) + "'>\xC3\xA9t\xC3\xA9</w>\n";
    std::string url = "file:" + dir.file("doc.xml.gz");
    FILE16 *out = url_open(url.c_str(), nullptr, "w", nullptr);
    ASSERT_NE(out, nullptr);
    // Writeu reports success as 0, not as a byte count as Readu does.
    ASSERT_EQ(Writeu(out, reinterpret_cast<const unsigned char *>(text.data()), int(text.size())), 0);
    ASSERT_EQ(Fclose(out), 0);

    std::string raw = TempDir::read(dir.file("doc.xml.gz"));
    // Guards the two index accesses that follow.
    ASSERT_GE(raw.size(), 2u);
    // The casts matter where char is signed: 0x8B would otherwise compare as a negative number.
    EXPECT_EQ((unsigned char)raw[0], 0x1F);  // gzip magic
    EXPECT_EQ((unsigned char)raw[1], 0x8B);
    EXPECT_LT(raw.size(), text.size());

    // zlib itself reads back what we wrote...
    gzFile gz = gzopen(dir.file("doc.xml.gz").c_str(), "rb");
    ASSERT_NE(gz, nullptr);
    // Ten bytes more than expected, so that surplus output would show up as a difference and not
    // be cut off unseen.
    std::string back(text.size() + 10, '\0');
    int n = gzread(gz, back.data(), unsigned(back.size()));
    gzclose(gz);
    EXPECT_EQ(back.substr(0, n > 0 ? n : 0), text);

    // ...and an input source reads a file zlib wrote.
    std::string url2 = "file:" + dir.file("z.xml.gz");
    gz = gzopen(dir.file("z.xml.gz").c_str(), "wb");
    ASSERT_NE(gz, nullptr);
    gzwrite(gz, text.data(), unsigned(text.size()));
    gzclose(gz);
    // The entity keeps the bare pointer to the URL's characters, so url2 has to outlive it.
    iotest::TestEntity e(url2.c_str());
    InputSource s = EntityOpen(e.get());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(iotest::read_all(s), text);
    EXPECT_EQ(SourceClose(s), 0);
}

TEST(IoUrl, OpenFailuresAreReported) {
    TempDir dir;
    struct Case {
        std::string url;
        const char *mode;
        std::string message;
    } cases[] = {
        {"ftp://h/x.xml", "r", "Error: scheme \"ftp\" not implemented\n"},
        {"http://h/x.xml", "w", "Error: can't open http URL \"http://h/x.xml\" for writing\n"},
        {"http:/x.xml", "r", "Error: no host part in http URL \"http:/x.xml\"\n"},
        {"file:" + dir.file("missing.xml"), "r", "Couldn't open file " + dir.file("missing.xml")},
    };
    // Only the start of the output is compared, because the message for a missing file goes on
    // after the path.
    for (const Case &c : cases) {
        ErrorCapture errors;
        EXPECT_EQ(url_open(c.url.c_str(), nullptr, c.mode, nullptr), nullptr) << c.url;
        EXPECT_EQ(errors.text().substr(0, c.message.size()), c.message) << c.url;
    }
}

TEST(IoUrl, HostPartOfFileUrlIsIgnoredWithAWarning) {
    TempDir dir;
    std::string path = dir.write("a.xml", "x");
    // The path begins with a slash, so the host name ends exactly where the path starts.
    std::string url = "file://somehost" + path;
    ErrorCapture errors;
    FILE16 *f = url_open(url.c_str(), nullptr, "r", nullptr);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(errors.text(), "Warning: ignoring host part in file URL \"" + url + "\"\n");
    Fclose(f);
}

// Half a gzip file still has its header and opens normally; the damage shows only while reading.
// The data decoded up to that point is delivered, then the entity ends as if it were complete, and
// the message is the sole sign of trouble.
TEST(IoUrl, TruncatedGzipFileEndsTheEntityWithAMessage) {
    TempDir dir;
    std::string text(50000, 'x');
    for (size_t i = 0; i < text.size(); i += 7)
        text[i] = char('a' + i % 26);
    gzFile gz = gzopen(dir.file("cut.xml.gz").c_str(), "wb");
    ASSERT_NE(gz, nullptr);
    gzwrite(gz, text.data(), unsigned(text.size()));
    gzclose(gz);
    std::string raw = TempDir::read(dir.file("cut.xml.gz"));
    dir.write("cut.xml.gz", raw.substr(0, raw.size() / 2));

    std::string url = "file:" + dir.file("cut.xml.gz");
    iotest::TestEntity e(url.c_str());
    // Set up before the entity is opened, so that messages from opening and from reading both land
    // in it.
    ErrorCapture errors;
    InputSource s = EntityOpen(e.get());
    ASSERT_NE(s, nullptr);
    std::string got = iotest::read_all(s);
    EXPECT_LT(got.size(), text.size());
    EXPECT_EQ(got, text.substr(0, got.size()));  // what was read is right
    // The whole text is compared, so the failure has to be reported exactly once, however often
    // the source is asked for more.
    EXPECT_EQ(errors.text(), "Error: gzip read failed: unexpected end of file\nI/O error on stream <" + url +
                                 ">, ignore further errors\n");
    SourceClose(s);
}
