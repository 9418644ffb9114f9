// Input sources: characters, carriage returns and line ends, byte offsets
// and line positions (checked against a simple reference reader, also
// across the read buffer's end and with streams that deliver a few bytes at
// a time), SourceTell/SourceSeek, encoding detection, internal entities,
// I/O errors and entity URLs.
#include <gtest/gtest.h>

#include <algorithm>

#include <cstring>
#include <list>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "io_test_support.h"
#include "xmldoc/parser/input.h"
#include "xmldoc/parser/url.h"
#include "xmldoc/std/memory.h"

using iotest::ErrorCapture;
using iotest::read_all;
using iotest::TestEntity;

namespace {

struct Char1 {
    int c;
    long offset;
    int line, column;
    bool operator==(const Char1 &o) const {
        return c == o.c && offset == o.offset && line == o.line && column == o.column;
    }
};

std::ostream &operator<<(std::ostream &os, const Char1 &x) {
    return os << "{c=" << x.c << " offset=" << x.offset << " line=" << x.line << " col=" << x.column << "}";
}

// What a reader must deliver: a carriage return is a newline, a newline
// right after it is dropped; lines and columns count from 0.
std::vector<Char1> reference(const std::string &bytes, size_t start = 0) {
    std::vector<Char1> out;
    int line = 0, column = 0;
    for (size_t i = start; i < bytes.size();) {
        unsigned char b = bytes[i];
        if (b == '\r' || b == '\n') {
            out.push_back({'\n', long(i), line, column});
            i += (b == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ? 2 : 1;
            line++;
            column = 0;
        } else {
            out.push_back({b, long(i), line, column});
            i++;
            column++;
        }
    }
    return out;
}

// Reads everything, with the offset before and the position after each get.
std::vector<Char1> deliver(InputSource s, bool with_lines = true) {
    std::vector<Char1> out;
    for (;;) {
        long offset = SourceTell(s);
        int c = get(s);
        if (c == XEOE)
            break;
        int line = -1, column = -1;
        if (with_lines) {
            EXPECT_EQ(SourceLineAndChar(s, &line, &column), 1);
            column--;  // the position reported is that of the next character
        }
        out.push_back({c, offset, line, column});
    }
    return out;
}

// A string stream that hands out at most 7 bytes per read, as a socket may.
ReadProc *string_read = nullptr;
int trickle_read(FILE16 *f, unsigned char *buf, int max) { return string_read(f, buf, max < 7 ? max : 7); }

// A source on a copy of `bytes` (kept until the end of the test program).
InputSource string_source(const std::string &bytes, bool trickle = false, CharacterEncoding preset = CE_unknown) {
    static std::list<std::string> kept;
    kept.push_back(bytes);
    FILE16 *f = MakeFILE16FromString(kept.back().data(), long(bytes.size()), "r");
    if (trickle) {
        string_read = f->read;
        f->read = trickle_read;
    }
    InputSource s = SourceFromFILE16("test-input", f);
    s->entity->encoding = preset;
    return s;
}

std::string repeat(char c, size_t n) { return std::string(n, c); }

std::vector<std::string> line_end_inputs() {
    std::vector<std::string> inputs = {
        "a\r\nb\rc\n\nd",
        "",
        "\r",
        "\n\r\n\r\r\n",
        "no newline at end",
        "\xC3\xA9t\xC3\xA9\n\xFF\x80",  // bytes from 128 up are ordinary characters
        // Carriage returns at and around the end of the 64 KB read buffer.
        repeat('x', 65535) + "\r\nrest",
        repeat('x', 65535) + "\rrest",
        "ab\n" + repeat('x', 65532) + "\r\nz",
        "ab\n" + repeat('x', 65532) + "\r",
        repeat('x', 131071) + "\r\ny",   // a line longer than the buffer, CR at a refill
        repeat('y', 200000),            // one long line without an end
        repeat('\n', 70000) + "end",
        // Lines of megabytes, handed out in pieces: cut after blanks and
        // '>', and in a run with neither, where no delimiter or UTF-8
        // sequence is split.
        repeat(' ', 3000000) + "\r\nnext",
        "<a>" + repeat('t', 70000) + "<b/>" + repeat('u', 70000) + " v\r" + repeat('w', 9),
        repeat('z', 2500000) + "\r" + repeat('\xC3', 1) + "\xA9",
        "x" + repeat('-', 1048575) + repeat('\xE2', 1) + "\x82\xAC" + repeat('q', 1048576),
    };
    std::mt19937 rng(12345);
    for (int k = 0; k < 3; k++) {
        std::string s;
        for (int i = 0; i < 150000; i++)
            s += "ab\r\n"[rng() % 4];
        inputs.push_back(s);
    }
    return inputs;
}

}  // namespace

TEST(IoInput, LineEndsOffsetsAndPositionsMatchTheReference) {
    for (const std::string &bytes : line_end_inputs()) {
        for (bool trickle : {false, true}) {
            if (trickle && bytes.size() > 20000 && bytes.find('\n', 20000) == std::string::npos)
                continue;  // trickling a huge line is only slow, not different
            InputSource s = string_source(bytes, trickle, CE_unspecified_ascii_superset);
            std::vector<Char1> got = deliver(s), want = reference(bytes);
            ASSERT_EQ(got.size(), want.size()) << "input of " << bytes.size() << " bytes, trickle " << trickle;
            for (size_t i = 0; i < want.size(); i++)
                ASSERT_EQ(got[i], want[i]) << "character " << i << " of an input of " << bytes.size() << " bytes";
            EXPECT_EQ(SourceTell(s), long(bytes.size()));
            EXPECT_EQ(get(s), XEOE);  // the end stays the end
            SourceClose(s);
        }
    }
}

TEST(IoInput, LongLinesStreamInBoundedPiecesThatSplitNoToken) {
    // 6 MB on one line: blanks, tags, runs of letters, and "]]" followed by
    // a UTF-8 character right where a forced cut would fall.
    std::string bytes = repeat(' ', 2000000) + "<p>" + repeat('a', 2000000) + "</p>" +
                        repeat('c', 1048572) + "]]\xE2\x82\xAC" + repeat('b', 1000000);
    InputSource s = string_source(bytes, false, CE_unspecified_ascii_superset);
    size_t read = 0, longest = 0;
    std::string last_piece_end;
    for (;;) {
        int c = get(s);
        if (c == XEOE) break;
        ASSERT_EQ((unsigned char)bytes[read], c) << read;
        read++;
        if (s->next == s->line_length) {  // the last character of a piece
            longest = std::max(longest, size_t(s->line_length));
            if (read < bytes.size()) {
                unsigned char after = bytes[read];
                EXPECT_NE(after & 0xC0, 0x80) << "cut inside a UTF-8 character at " << read;
                EXPECT_EQ(std::string("<&]-?!/").find(char(c)), std::string::npos)
                    << "cut after a delimiter byte at " << read;
            }
        }
    }
    EXPECT_EQ(read, bytes.size());
    EXPECT_LE(longest, (size_t(1) << 20) + 65536);  // the longest piece and one read
    int line = -1, column = -1;
    EXPECT_EQ(SourceLineAndChar(s, &line, &column), 1);
    EXPECT_EQ(line, 0);
    EXPECT_EQ(column, int(bytes.size()));
    SourceClose(s);
}

TEST(IoInput, UngetStepsBackOverCharactersAndTheEnd) {
    InputSource s = string_source("ab\ncd", false, CE_unspecified_ascii_superset);
    EXPECT_EQ(get(s), 'a');
    unget(s);
    EXPECT_EQ(get(s), 'a');
    EXPECT_EQ(get(s), 'b');
    EXPECT_EQ(get(s), '\n');
    EXPECT_EQ(get(s), 'c');  // first character of a new line
    unget(s);
    EXPECT_EQ(SourceTell(s), 3);
    EXPECT_EQ(get(s), 'c');
    EXPECT_EQ(get(s), 'd');
    EXPECT_EQ(at_eoe(s), 1);
    EXPECT_EQ(get(s), XEOE);
    unget(s);
    unget(s);  // back over the end and over the last character
    EXPECT_EQ(get(s), 'd');
    EXPECT_EQ(get(s), XEOE);
    SourceClose(s);
}

TEST(IoInput, SeekReturnsToRecordedOffsets) {
    std::string bytes = "line one\r\nline two\rline three\n" + repeat('z', 70000) + "\r\nlast\r\n";
    InputSource s = string_source(bytes, false, CE_unspecified_ascii_superset);
    std::vector<Char1> all = deliver(s);
    for (size_t index : {size_t(0), size_t(5), size_t(8), size_t(9), size_t(18), size_t(19), size_t(30),
                         all.size() - 6, all.size() - 1}) {
        ASSERT_LT(index, all.size());
        ASSERT_EQ(SourceSeek(s, all[index].offset), 0);
        int line = 0, column = 0;
        EXPECT_EQ(SourceLineAndChar(s, &line, &column), -1);  // lines are unknown after a seek
        EXPECT_EQ(SourceTell(s), all[index].offset);
        std::vector<Char1> rest = deliver(s, false);
        ASSERT_EQ(rest.size(), all.size() - index) << "seek to " << all[index].offset;
        for (size_t i = 0; i < rest.size(); i++) {
            EXPECT_EQ(rest[i].c, all[index + i].c);
            EXPECT_EQ(rest[i].offset, all[index + i].offset);
        }
    }
    SourceClose(s);
}

TEST(IoInput, SeekOnAFileAndOnAnUnseekableStream) {
    iotest::TempDir dir;
    std::string path = dir.write("seek.xml", "<a>\r\n<b/>\r\n</a>\r\n");
    FILE *fp = std::fopen(path.c_str(), "rb");
    InputSource s = SourceFromStream("seek.xml", fp);
    ASSERT_NE(s, nullptr);
    std::string text = read_all(s);
    EXPECT_EQ(text, "<a>\n<b/>\n</a>\n");
    ASSERT_EQ(SourceSeek(s, 5), 0);
    EXPECT_EQ(read_all(s), "<b/>\n</a>\n");
    EXPECT_EQ(SourceClose(s), 0);
    std::fclose(fp);  // SourceFromStream leaves the system stream open

    FILE16 *sock = MakeFILE16FromSocket(dup(0), "a socket", 1);
    InputSource t = SourceFromFILE16("socket", sock);
    EXPECT_EQ(SourceSeek(t, 3), -1);
    SourceClose(t);
}

TEST(IoInput, EncodingDetectionFromTheFirstBytes) {
    using std::string;
    struct Case {
        string bytes;
        CharacterEncoding enc;
        long first_offset;
    } cases[] = {
        {string("\xFE\xFF\0<", 4), CE_UTF_16B, 2},
        {string("\xFF\xFE<\0", 4), CE_UTF_16L, 2},
        {string("\0<\0?", 4), CE_UTF_16B, 0},
        {string("<\0?\0", 4), CE_UTF_16L, 0},
        {"\xEF\xBB\xBF<doc/>", CE_UTF_8, 3},
        {"<?xml version='1.0'?>", CE_unspecified_ascii_superset, 0},
        {"<", CE_unspecified_ascii_superset, 0},
        {"", CE_unspecified_ascii_superset, 0},
        {"\xFE", CE_unspecified_ascii_superset, 0},
    };
    for (const Case &c : cases) {
        for (bool trickle : {false, true}) {
            InputSource s = string_source(c.bytes, trickle);
            determine_character_encoding(s);
            EXPECT_EQ(s->entity->encoding, c.enc) << c.bytes.size() << " bytes";
            EXPECT_EQ(SourceTell(s), c.first_offset);
            if (c.first_offset < long(c.bytes.size())) {
                EXPECT_EQ(get(s), (unsigned char)c.bytes[c.first_offset]);
            }
            SourceClose(s);
        }
    }
    // A preset encoding is kept and nothing is skipped.
    InputSource s = string_source("\xFE\xFFz", false, CE_ISO_8859_1);
    determine_character_encoding(s);
    EXPECT_EQ(s->entity->encoding, CE_ISO_8859_1);
    EXPECT_EQ(get(s), 0xFE);
    SourceClose(s);
    // The first get detects when nobody asked before.
    InputSource t = string_source("\xEF\xBB\xBFok");
    EXPECT_EQ(read_all(t), "ok");
    EXPECT_EQ(t->entity->encoding, CE_UTF_8);
    SourceClose(t);
}

TEST(IoInput, InternalEntitiesReadTheirTextAndKnowWhereTheyAre) {
    TestEntity parent("file:/doc.xml");
    struct entity e {};
    e.type = ET_internal;
    e.name = "ent";
    e.text = "ab\r\ncd";  // no translation: the text was normalised when declared
    e.parent = parent.get();
    e.line_offset = 3;
    e.line1_char_offset = 5;
    e.matches_parent_text = 1;
    InputSource s = EntityOpen(&e);
    ASSERT_NE(s, nullptr);
    int line = 0, column = 0;
    EXPECT_EQ(get(s), 'a');
    EXPECT_EQ(SourceLineAndChar(s, &line, &column), 1);
    EXPECT_EQ(line, 3);
    EXPECT_EQ(column, 6);
    for (int i = 0; i < 4; i++)
        get(s);  // b \r \n c
    EXPECT_EQ(SourceLineAndChar(s, &line, &column), 1);
    EXPECT_EQ(line, 4);
    EXPECT_EQ(column, 1);
    EXPECT_EQ(SourceTell(s), 5);
    EXPECT_EQ(get(s), 'd');
    EXPECT_EQ(get(s), XEOE);
    EXPECT_EQ(SourceTell(s), 6);
    EXPECT_EQ(SourceSeek(s, 1), 0);
    EXPECT_EQ(read_all(s), "b\r\ncd");
    EXPECT_EQ(SourceSeek(s, 7), -1);
    EXPECT_STREQ(EntityDescription(&e), "file:/doc.xml");  // described by where it was defined
    SourceClose(s);

    e.matches_parent_text = 0;  // defined in a known place, text not verbatim
    s = EntityOpen(&e);
    get(s);
    EXPECT_EQ(SourceLineAndChar(s, &line, &column), 0);
    EXPECT_EQ(line, 3);
    EXPECT_EQ(column, 5);
    SourceClose(s);

    e.line_offset = -1;  // nothing known
    s = EntityOpen(&e);
    EXPECT_EQ(SourceLineAndChar(s, &line, &column), -1);
    SourceClose(s);
}

TEST(IoInput, ReadErrorsEndTheEntityWithAMessage) {
    ErrorCapture errors;
    char text[] = "first line\nsecond";
    FILE16 *f = MakeFILE16FromString(text, -1, "r");
    static int calls;
    calls = 0;
    f->read = [](FILE16 *, unsigned char *buf, int) -> int {
        if (calls++ == 0) {
            std::memcpy(buf, "first line\n", 11);
            return 11;
        }
        return -1;
    };
    InputSource s = SourceFromFILE16("broken-stream", f);
    EXPECT_EQ(read_all(s), "first line\n");
    const std::string message = "I/O error on stream <broken-stream>, ignore further errors\n";
    EXPECT_EQ(errors.text(), message);
    EXPECT_EQ(QXSTD_errno, 41);
    EXPECT_EQ(get(s), XEOE);
    EXPECT_EQ(errors.text(), message);  // reported once
    SourceClose(s);
}

TEST(IoInput, EntityUrlsResolveAgainstTheParent) {
    TestEntity doc("file:/a/b/doc.xml");
    TestEntity dtd("../dtd/x.dtd");
    dtd.e.parent = doc.get();
    EXPECT_STREQ(EntityURL(dtd.get()), "file:/a/dtd/x.dtd");
    EXPECT_STREQ(EntityDescription(dtd.get()), "file:/a/dtd/x.dtd");
    EXPECT_STREQ(EntityBaseURL(dtd.get()), "file:/a/dtd/x.dtd");
    ASSERT_EQ(EntitySetBaseURL(doc.get(), "http://h/base/"), 0);
    TestEntity other("y.ent");
    other.e.parent = doc.get();
    EXPECT_STREQ(EntityURL(other.get()), "http://h/base/y.ent");

    // A stream source named without "/" resolves against the current directory.
    FILE16 *f = MakeFILE16FromString(const_cast<char *>("x"), 1, "r");
    InputSource s = SourceFromFILE16("<stdin>", f);
    EXPECT_STREQ(EntityDescription(s->entity), "<stdin>");
    char8 *base = default_base_url();
    EXPECT_STREQ(EntityBaseURL(s->entity), base);
    sfree(base);
    SourceClose(s);
}

TEST(IoInput, EntityOpenReadsExternalEntitiesThroughTheirUrl) {
    iotest::TempDir dir;
    dir.write("ext.ent", "external\r\ntext");
    std::string base = "file:" + dir.file("doc.xml");
    TestEntity doc(base.c_str());
    TestEntity ext("ext.ent");
    ext.e.parent = doc.get();
    InputSource s = EntityOpen(ext.get());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(read_all(s), "external\ntext");
    SourceClose(s);

    ErrorCapture errors;
    TestEntity missing("missing.ent");
    missing.e.parent = doc.get();
    EXPECT_EQ(EntityOpen(missing.get()), nullptr);
    EXPECT_NE(errors.text().find("Couldn't open file " + dir.file("missing.ent")), std::string::npos);
}
