// FILE16 streams: formatting (checked against the C library for numeric
// conversions), "%S", widths, precisions and "*", bounded string output,
// output conversion to UTF-8 and 16-bit encodings, and string streams.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "io_test_support.h"
#include "xmldoc/parser/stdio16.h"

using iotest::ErrorCapture;

namespace {

// Formats through Vsprintf, which is given no size: the output with its terminator must stay under
// the buffer's 65536 bytes. The returned count must equal strlen of the result, so a format that
// writes a NUL byte (%c with 0) fails here, as does one that returns -1. Tests that expect an
// error therefore call Sprintf directly.
std::string sprintf16(const char *format, ...) {
    std::vector<char> buf(1 << 16);
    va_list args;
    va_start(args, format);
    int r = Vsprintf(buf.data(), InternalCharacterEncoding, format, args);
    va_end(args);
    EXPECT_GE(r, 0) << format;
    EXPECT_EQ(size_t(r), std::strlen(buf.data())) << format;
    return buf.data();
}

// Supplies the expected text for sprintf16 from the same format and arguments. Output beyond 1023
// characters is cut off by vsnprintf, so longer results need a hand-built expected string.
std::string libc(const char *format, ...) {
    char buf[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buf, sizeof buf, format, args);
    va_end(args);
    return buf;
}

// Writes `text` with the given text and file encodings in `pieces` writes,
// closes the stream and returns the bytes of the file.
std::string convert(const std::string &text, CharacterEncoding text_enc, CharacterEncoding file_enc,
                    int pieces = 1) {
    FILE *tmp = std::tmpfile();
    FILE16 *f = MakeFILE16FromFILE(tmp, "w");
    SetFileEncoding(f, file_enc);
    SetFileTextEncoding(f, text_enc);
    // Rounded up, so that at most `pieces` writes cover the text. Three bytes in 2 pieces give a
    // step of 2: "x\xC3\xA9" is written as "x\xC3" and then "\xA9", which cuts the character in
    // two. Empty text gives step 0, but the loop is then never entered.
    size_t step = (text.size() + pieces - 1) / pieces, done = 0;
    while (done < text.size()) {
        size_t n = std::min(step, text.size() - done);
        // Writeu reports success as 0, not as a byte count, even when a write ends in the middle
        // of a character.
        EXPECT_EQ(Writeu(f, reinterpret_cast<const unsigned char *>(text.data()) + done, int(n)), 0);
        done += n;
    }
    // The stream is closed before the file is read back, so that anything it still holds has been
    // written. tmp is used afterwards, which relies on Fclose leaving the system FILE open.
    EXPECT_EQ(Fclose(f), 0);
    std::rewind(tmp);
    std::string bytes;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, tmp)) > 0)
        bytes.append(buf, n);
    std::fclose(tmp);
    return bytes;
}

}  // namespace

TEST(IoPrintf, NumericConversionsMatchTheCLibrary) {
    EXPECT_EQ(sprintf16("%d|%5d|%-5d|%05d|%+d|% d|%i", 42, 42, 42, 42, 42, 42, -7),
              libc("%d|%5d|%-5d|%05d|%+d|% d|%i", 42, 42, 42, 42, 42, 42, -7));
    // In "%08.3x" the precision cancels the zero flag: 17 is hex 11, becomes "011" and is padded
    // with blanks to "     011".
    EXPECT_EQ(sprintf16("%x|%X|%o|%#x|%#o|%u|%08.3x", 255u, 255u, 8u, 255u, 8u, 4000000000u, 17u),
              libc("%x|%X|%o|%#x|%#o|%u|%08.3x", 255u, 255u, 8u, 255u, 8u, 4000000000u, 17u));
    // The values for %ld, %lu and %lx need more than 32 bits, so an argument fetched as int would
    // show up. The short ones arrive promoted to int and must be narrowed again.
    EXPECT_EQ(sprintf16("%ld|%lu|%hd|%hu|%lx", -9000000000L, 9000000000UL, (short)-3, (unsigned short)65535, 1UL << 40),
              libc("%ld|%lu|%hd|%hu|%lx", -9000000000L, 9000000000UL, (short)-3, (unsigned short)65535, 1UL << 40));
    EXPECT_EQ(sprintf16("%lld|%llu", -1234567890123LL, 1234567890123ULL),
              libc("%lld|%llu", -1234567890123LL, 1234567890123ULL));
    EXPECT_EQ(sprintf16("%f|%.3f|%10.2f|%-10.1e|%E|%g|%G|%+.0f", 3.14159, 3.14159, -2.5, 12345.678, 0.00012, 1e-10,
                        1e20, 2.5),
              libc("%f|%.3f|%10.2f|%-10.1e|%E|%g|%G|%+.0f", 3.14159, 3.14159, -2.5, 12345.678, 0.00012, 1e-10, 1e20,
                   2.5));
    EXPECT_EQ(sprintf16("%Lf|%.2Le", 1.5L, 123.456L), libc("%Lf|%.2Le", 1.5L, 123.456L));
    int x = 0;
    // The form of %p is left to each C library, so only a comparison with libc works here, not a
    // fixed string.
    EXPECT_EQ(sprintf16("%p", (void *)&x), libc("%p", (void *)&x));
}

TEST(IoPrintf, StringsCharactersWidthsAndStars) {
    const Char *name = "elem";
    // The `got` strings are made while the array is initialised, so a failed check inside
    // sprintf16 is reported before the loop below compares anything.
    struct Case {
        std::string got, expected;
    } cases[] = {
        {sprintf16("<%S>", name), "<elem>"},
        {sprintf16("%S|%s", (const Char *)nullptr, (const char *)nullptr), "(null)|(null)"},
        {sprintf16("[%8S][%-8s][%.2S][%6.3s]", name, "ab", name, "abcdef"), "[    elem][ab      ][el][   abc]"},
        {sprintf16("[%*d][%-*d][%*d]", 5, 1, 4, 2, -4, 3), "[    1][2   ][3   ]"},  // a negative "*" width left-justifies
        {sprintf16("[%.*S][%*.*s]", 3, name, 6, 2, "xyz"), "[ele][    xy]"},
        {sprintf16("[%.*f]", -1, 1.5), "[1.500000]"},  // a negative precision counts as none
        {sprintf16("%c%3c%-3c|%%", 'a', 'b', 'c'), "a  bc  |%"},
        {sprintf16("%s", "\xC3\xA9t\xC3\xA9"), "\xC3\xA9t\xC3\xA9"},  // bytes >= 128 untouched
        {sprintf16("no conversions"), "no conversions"},
        {sprintf16(""), ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.got, c.expected);
}

// Each %n stores the number of characters produced up to its place, padding included: "abc" gives
// 3, the five columns of %5d make it 8, and the bar 9. The length modifier must match the
// pointer's type, since it decides how many bytes are stored. Starting from -1 makes a missing
// store visible.
TEST(IoPrintf, PercentNStoresTheCountSoFar) {
    int n = -1;
    long ln = -1;
    short sn = -1;
    EXPECT_EQ(sprintf16("abc%n%5d%ln|%hn", &n, 7, &ln, &sn), "abc    7|");
    EXPECT_EQ(n, 3);
    EXPECT_EQ(ln, 8);
    EXPECT_EQ(sn, 9);
}

TEST(IoPrintf, OutputLongerThanOneChunkIsComplete) {
    std::string big(10000, 'q');
    // The two markers sit on either side of offset 4096 in the argument, so that bytes swapped or
    // repeated there differ from the q's around them.
    big[4095] = 'A';
    big[4096] = 'B';
    EXPECT_EQ(sprintf16("<%s>%s", big.c_str(), big.c_str()), "<" + big + ">" + big);
    // Here padding alone exceeds a chunk: 8999 blanks and the digit fill the width of 9000.
    EXPECT_EQ(sprintf16("%9000d|", 5), std::string(8999, ' ') + "5|");
}

TEST(IoPrintf, BadFormatsAreReported) {
    ErrorCapture errors;
    char buf[256];
    EXPECT_EQ(Sprintf(buf, InternalCharacterEncoding, "ok %y", 1), -1);
    EXPECT_EQ(errors.text(), "unknown format character y\n");
    // The captured text accumulates, so it is cleared before the second message is compared for
    // equality.
    errors.clear();
    std::string longspec = "%" + std::string(120, '0') + "d";
    EXPECT_EQ(Sprintf(buf, InternalCharacterEncoding, longspec.c_str(), 1), -1);
    EXPECT_EQ(errors.text(), "Printf: format specifier too long");
}

// Unlike the C library's snprintf, a result that does not fit gives -1 and not the length needed.
// The size includes the terminator: with 8, seven characters fit and return 7, while ten are cut
// to "0123456" and return -1.
TEST(IoPrintf, SnprintfNeverWritesPastItsBuffer) {
    struct Case {
        long size;
        const char *arg;
        int result;
        const char *text;
    } cases[] = {
        {8, "0123456789", -1, "0123456"},
        {8, "0123456", 7, "0123456"},
        {1, "abc", -1, ""},
        {4, "", 0, ""},
    };
    for (const Case &c : cases) {
        char buf[32];
        std::memset(buf, '#', sizeof buf);
        EXPECT_EQ(Snprintf(buf, c.size, InternalCharacterEncoding, "%s", c.arg), c.result) << c.arg;
        EXPECT_STREQ(buf, c.text) << c.arg;
        // Bytes from c.size on must still hold the fill character, which also catches a terminator
        // placed one byte too far.
        for (long i = c.size; i < long(sizeof buf); i++)
            EXPECT_EQ(buf[i], '#') << "byte " << i << " written for size " << c.size;
    }
    char tiny[4] = "zzz";
    // With size 0 there is no room even for a terminator, so the buffer must stay as it was.
    EXPECT_EQ(Snprintf(tiny, 0, InternalCharacterEncoding, "x"), -1);
    EXPECT_STREQ(tiny, "zzz");
}

// The result counts characters, not bytes: "Ab" returns 2 though it takes four bytes plus the two
// zero bytes. The 0xAA that ends `expected` shows that nothing follows the terminator.
TEST(IoPrintf, SprintfInASixteenBitEncodingEndsWithTwoZeroBytes) {
    unsigned char buf[16];
    std::memset(buf, 0xAA, sizeof buf);
    EXPECT_EQ(Sprintf(buf, CE_UTF_16B, "A%c", 'b'), 2);
    const unsigned char expected[] = {0, 'A', 0, 'b', 0, 0, 0xAA};
    EXPECT_EQ(std::memcmp(buf, expected, sizeof expected), 0);
}

TEST(IoPrintf, FprintfConvertsFormattedText) {
    unsigned char buf[64] = {};
    FILE16 *f = MakeFILE16FromString(buf, sizeof buf, "w");
    SetFileEncoding(f, CE_UTF_8);
    SetFileTextEncoding(f, CE_ISO_8859_1);
    // The count is taken before conversion: four Latin-1 characters return 4, while the buffer
    // receives five bytes because 0xE9 becomes C3 A9.
    EXPECT_EQ(Fprintf(f, "%S\xE9", "caf"), 4);
    Fclose(f);
    EXPECT_STREQ(reinterpret_cast<char *>(buf), "caf\xC3\xA9");
}

TEST(IoConversion, EightBitTextToUtf8) {
    struct Case {
        std::string text;
        CharacterEncoding text_enc;
        std::string file;
    } cases[] = {
        {"A\xE9\xFF", CE_ISO_8859_1, "A\xC3\xA9\xC3\xBF"},  // each byte >= 128 becomes two bytes
        {"\x80", CE_ISO_8859_1, "\xC2\x80"},
        {"\xA1", CE_ISO_8859_2, "\xC4\x84"},                  // ISO-8859-2 through its table
        {"\xE1", CE_ISO_8859_7, "\xCE\xB1"},                  // Greek alpha
        {"\xA5", CE_ISO_8859_3, "?"},                          // no such character in the set
        {"\xC3\xA9 \xE2\x82\xAC", CE_UTF_8, "\xC3\xA9 \xE2\x82\xAC"},  // UTF-8 text is written back unchanged
        {"\xC3\xA9\xFF", CE_unspecified_ascii_superset, "\xC3\xA9\xFF"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(convert(c.text, c.text_enc, CE_UTF_8), c.file) << c.text;
    // Latin-1 text converts in chunks without losing anything.
    std::string text(10000, '\xE9');
    // The output is twice as long as the input, 20000 bytes for 10000, so space for a converted
    // chunk cannot be reckoned from the input length.
    std::string expected;
    for (int i = 0; i < 10000; i++)
        expected += "\xC3\xA9";
    EXPECT_EQ(convert(text, CE_ISO_8859_1, CE_UTF_8), expected);
}

TEST(IoConversion, TextToSixteenBitFiles) {
    using std::string;
    // The expected strings carry explicit lengths because they contain NUL bytes, at which a plain
    // literal would end. For the surrogate pair, U+1F600 less 0x10000 is 0xF600; its upper ten
    // bits, 0x3D, give D83D and its lower ten, 0x200, give DE00. A lone \xC3 at the end of the
    // text could still be completed by another write, so it has to come out by the time the stream
    // is closed.
    struct Case {
        string text;
        CharacterEncoding text_enc, file_enc;
        string file;
    } cases[] = {
        {"A\xE9", CE_ISO_8859_1, CE_UTF_16B, string("\0A\0\xE9", 4)},
        {"A\xE9", CE_ISO_8859_1, CE_UTF_16L, string("A\0\xE9\0", 4)},
        {"\xC3\xA9", CE_UTF_8, CE_UTF_16L, string("\xE9\0", 2)},
        {"\xE2\x82\xAC", CE_unspecified_ascii_superset, CE_UTF_16B, string("\x20\xAC", 2)},
        {"\xF0\x9F\x98\x80", CE_UTF_8, CE_UTF_16B, string("\xD8\x3D\xDE\x00", 4)},  // surrogate pair
        {"\xF0\x9F\x98\x80", CE_UTF_8, CE_ISO_10646_UCS_2B, string("\0?", 2)},     // beyond UCS-2
        {"\xFF\xC3", CE_UTF_8, CE_UTF_16B, string("\0\xFF\0\xC3", 4)},             // not UTF-8: taken as Latin-1
        {"\xED\xA0\x80", CE_UTF_8, CE_UTF_16B, string("\0\xED\0\xA0\0\x80", 6)},   // encoded surrogate is invalid
    };
    for (const Case &c : cases)
        EXPECT_EQ(convert(c.text, c.text_enc, c.file_enc), c.file) << c.text << " -> " << c.file_enc;
    // A sequence across the end of an internal 4096-byte chunk stays whole.
    EXPECT_EQ(convert(std::string(4095, 'a') + "\xE2\x82\xAC", CE_UTF_8, CE_UTF_16B).substr(8190),
              string("\x20\xAC", 2));
    // A UTF-8 sequence cut between two writes is completed by the second.
    EXPECT_EQ(convert("x\xC3\xA9", CE_UTF_8, CE_UTF_16L, 2), string("x\0\xE9\0", 4));
    // Four writes of one byte each: the unfinished sequence has to be carried over three calls
    // before the pair can be written.
    EXPECT_EQ(convert("\xF0\x9F\x98\x80", CE_UTF_8, CE_UTF_16B, 4), string("\xD8\x3D\xDE\x00", 4));
}

// SetFileEncoding takes the encoding without a check here; the refusal comes with the first
// Writeu, as -1, a message and the error number. ErrorCapture is created inside the loop so that
// each encoding starts with no captured text.
TEST(IoConversion, UnwritableEncodingsAreRefused) {
    for (CharacterEncoding enc : {CE_ISO_646, CE_unknown}) {
        ErrorCapture errors;
        unsigned char buf[8];
        FILE16 *f = MakeFILE16FromString(buf, sizeof buf, "w");
        SetFileEncoding(f, enc);
        EXPECT_EQ(Writeu(f, reinterpret_cast<const unsigned char *>("a"), 1), -1);
        EXPECT_EQ(errors.text(), "Bad output character encoding " + std::to_string(int(enc)) + " (" +
                                     CharacterEncodingName[enc] + ")\n");
        EXPECT_EQ(QXSTD_errno, 41);
        Fclose(f);
    }
}

// Readu returns the number of bytes delivered, which may be less than asked for, and 0 at the end.
// A seek beyond the text fails with -1.
TEST(IoStreams, StringStreamsReadWriteAndSeek) {
    char text[] = "hello world";
    FILE16 *in = MakeFILE16FromString(text, -1, "r");  // -1: up to the NUL
    unsigned char buf[32];
    EXPECT_EQ(Readu(in, buf, 5), 5);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(buf), 5), "hello");
    EXPECT_EQ(Fseek(in, 6, SEEK_SET), 0);
    EXPECT_EQ(Readu(in, buf, sizeof buf), 5);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(buf), 5), "world");
    EXPECT_EQ(Readu(in, buf, sizeof buf), 0);
    EXPECT_EQ(Fseek(in, 100, SEEK_SET), -1);
    EXPECT_EQ(Writeu(in, buf, 1), -1);  // not open for writing
    EXPECT_EQ(GetFILE(in), nullptr);
    Fclose(in);

    char out[6];
    std::memset(out, '#', sizeof out);
    // The stream is told of 4 bytes in an array of 6, so the last two show any overrun. A write
    // that does not fit returns -1 but still stores the part that does.
    FILE16 *w = MakeFILE16FromString(out, 4, "w");
    EXPECT_EQ(Writeu(w, reinterpret_cast<const unsigned char *>("abcdef"), 6), -1);  // only 4 fit
    Fclose(w);
    EXPECT_EQ(std::string(out, 6), "abcd##");  // no terminator without room for it
}

TEST(IoStreams, SystemStreamsAndTheStandardOnes) {
    // Stdout and Stderr are used only after init_stdio16, and calling it again in another test
    // must also return 0.
    ASSERT_EQ(init_stdio16(), 0);
    ASSERT_NE(Stdout, nullptr);
    EXPECT_EQ(GetFILE(Stdout), stdout);
    EXPECT_EQ(GetFILE(Stderr), stderr);
    EXPECT_EQ(GetFileEncoding(Stdout), InternalCharacterEncoding);

    FILE *tmp = std::tmpfile();
    ASSERT_NE(tmp, nullptr);
    FILE16 *f = MakeFILE16FromFILE(tmp, "w");
    EXPECT_EQ(sFprintf(f, "%d-%S", 12, "ab"), 5);
    EXPECT_EQ(sPutc('!', f), '!');
    EXPECT_EQ(sFputs("end", f), 0);
    EXPECT_EQ(sFflush(f), 0);
    EXPECT_EQ(Fclose(f), 0);  // the system stream stays open
    std::rewind(tmp);
    char buf[32] = {};
    // The nine bytes are 5 from sFprintf, 1 from sPutc and 3 from sFputs, in call order. Reading
    // one byte less than the zeroed buffer holds keeps it terminated.
    ASSERT_EQ(std::fread(buf, 1, sizeof buf - 1, tmp), 9u);
    EXPECT_STREQ(buf, "12-ab!end");
    std::fclose(tmp);
}

TEST(IoStreams, LibraryErrorTextGoesThroughStderr) {
    ASSERT_EQ(init_stdio16(), 0);
    // Stderr is a global shared with other tests, so it is put back at the end. The checks in
    // between use EXPECT, which does not leave the function, so a failure cannot skip the restore.
    FILE16 *saved = Stderr;
    char buf[64] = {};
    Stderr = MakeFILE16FromString(buf, sizeof buf - 1, "w");
    SetFileEncoding(Stderr, CE_UTF_16B);
    QXSTD_eprintf("E%d", 1);
    // The bytes are compared before Fclose, so the error text must reach the buffer without a
    // flush by the caller. It also follows the stream's encoding: "E1" takes four bytes in
    // UTF-16B.
    EXPECT_EQ(std::memcmp(buf, "\0E\0\x31", 4), 0);
    Fclose(Stderr);
    Stderr = saved;
    QXSTD_set_error_writer(nullptr, nullptr);
}
