// Tests of the reporting file helpers and mapped files.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "capture.h"
#include "xmldoc/std/map-safe.h"
#include "xmldoc/std/memory.h"
#include "xmldoc/std/qx-safe.h"

// Large impossible allocations must come back as null here, not abort.
extern "C" const char *__asan_default_options() { return "allocator_may_return_null=1"; }

namespace {

// The process id keeps two simultaneous runs of the test program apart, and the name keeps tests
// within one run apart. Nothing removes the file automatically, so each caller unlinks its path.
std::string temp_path(const char *name) {
    return std::string(QX_BINARY_DIR) + "/xmlstd_" + name + "_" + std::to_string(getpid());
}

// The function returns void because ASSERT_NE needs that. A failed open ends this helper but not
// the calling test, which goes on without the file. Empty content is allowed and leaves a
// zero-length file, which the mapping failure test needs.
void write_file(const std::string &path, const std::string &content) {
    FILE *f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fwrite(content.data(), 1, content.size(), f);
    fclose(f);
}

// The directory itself is absent, so opening or inspecting this path fails with ENOENT.
const char *kMissing = "/nonexistent-dir/none.xml";

TEST(StdMemory, ZeroByteRequestIsReportedButUsable) {
    ErrorCapture capture;
    // A request for nothing leaves a message but no error code, and the returned pointer still has
    // to go back through sfree.
    void *p = salloc(0);
    EXPECT_NE(p, nullptr);
    EXPECT_EQ(capture.text(), "Allocating zero bytes \n");
    EXPECT_TRUE(capture.errors().empty());
    EXPECT_EQ(sfree(p), 1);
    EXPECT_EQ(sfree(nullptr), 1);
}

TEST(StdMemory, ReallocOfNullAllocatesAndKeepsContent) {
    ErrorCapture capture;
    char *p = static_cast<char *>(srealloc(nullptr, 4));
    ASSERT_NE(p, nullptr);
    // Four bytes take the terminating zero along with the three letters, so the string comparison
    // after the block has grown reads a complete string.
    memcpy(p, "abc", 4);
    p = static_cast<char *>(srealloc(p, 4000));
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(p, "abc");
    sfree(p);
    EXPECT_EQ(capture.text(), "");
}

TEST(StdMemory, FailedAllocationsReportErrorThree) {
    ErrorCapture capture;
    // 2^62 bytes is a valid value for a 64-bit size_t but more than any process can map, so the
    // request fails at once without using up real memory.
    const size_t huge = static_cast<size_t>(1) << 62;
    EXPECT_EQ(salloc(huge), nullptr);
    EXPECT_EQ(capture.text(), "Memory Allocation Error(" + std::to_string(huge) + "). Fatal\n");
    EXPECT_EQ(capture.errors(), std::vector<int>{3});
    capture.clear();
    void *p = salloc(8);
    // The result is compared and not assigned to p: a failed reallocation returns null, and
    // overwriting p would lose the one pointer to the eight bytes that are freed below.
    EXPECT_EQ(srealloc(p, huge), nullptr);
    EXPECT_EQ(capture.text(), "Reallocation error --- trying to reallocate " + std::to_string(huge) + " bytes");
    EXPECT_EQ(capture.errors(), std::vector<int>{3});
    sfree(p);  // the old block is still ours
}

TEST(StdMemoryDeathTest, FailedAllocationWithoutHandlerEndsWithErrorThree) {
    // No ErrorCapture is set up here, so the failure takes the default route. With the threshold
    // at 0, an error of severity 1 ends the process, and the error number 3 becomes the exit
    // status.
    QXSTD_errthresh = 0;
    EXPECT_EXIT(salloc(static_cast<size_t>(1) << 62), ::testing::ExitedWithCode(3),
                "Memory Allocation Error\\([0-9]+\\)\\. Fatal\n"
                "Fatal QXSTD error \\(severity 1\\) at .*memory\\.cpp\\.[0-9]+: Malloc failed\n");
}

TEST(StdMemoryDeathTest, RunsThatAskEndAtTheFirstFailureWithTheirStatus) {
    QXSTD_errthresh = 100;  // as the programs set it: errors alone never end the run
    const size_t huge = static_cast<size_t>(1) << 62;
    // Runs inside the child process of a death test. If the allocation returns instead of ending
    // the run, the lambda prints "went on" and exits with 0, so a missed exit shows up both in the
    // status and in the text.
    auto ending = [](auto allocate) {
        // The argument is the exit status to use, here 2, which differs from the error number 3
        // and so shows which of the two routes ended the process. Zero withdraws the request.
        QXSTD_exit_on_allocation_failure(2);
        allocate();
        QXSTD_exit_on_allocation_failure(0);
        std::fputs("went on\n", stderr);
        std::exit(0);
    };
    // The closing $ matters: nothing may follow the message, neither "went on" nor the "Fatal
    // QXSTD error" line of the threshold route.
    EXPECT_EXIT(ending([&] { salloc(huge); }), ::testing::ExitedWithCode(2),
                "Memory Allocation Error\\([0-9]+\\)\\. Fatal\n$");
    // This message has no newline at its end, so the pattern stops right after "bytes". The outer
    // sfree is reached only if the reallocation returns.
    EXPECT_EXIT(ending([&] { sfree(srealloc(salloc(8), huge)); }), ::testing::ExitedWithCode(2),
                "Reallocation error --- trying to reallocate [0-9]+ bytes$");
#if !defined(__SANITIZE_ADDRESS__)  // AddressSanitizer's operator new reports failures itself
    // A failing operator new ends the run in the same way, but its message carries no byte count.
    EXPECT_EXIT(ending([&] { delete[] new char[huge]; }), ::testing::ExitedWithCode(2),
                "Memory Allocation Error\\. Fatal\n$");
#endif
    // Without the request a failure is reported and the caller goes on.
    EXPECT_EXIT(
        {
            salloc(huge);
            std::fputs("went on\n", stderr);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "Fatal\n+went on\n$");
    // The threshold is global to the process, and the children of the death tests above inherited
    // the 100. It goes back to 0 for the tests that run later.
    QXSTD_errthresh = 0;
}

TEST(StdFiles, OpenFailuresNameTheFileAndTheSystemError) {
    ErrorCapture capture;
    EXPECT_EQ(sfopen(kMissing, "r"), nullptr);
    EXPECT_EQ(s_open(kMissing, O_RDONLY, 0), -1);
    // Both openers use the same wording, so the captured text is this line twice, with error 4
    // raised once for each call.
    std::string line = std::string("Couldn't open file ") + kMissing + ": " + strerror(ENOENT) + "\n";
    EXPECT_EQ(capture.text(), line + line);
    EXPECT_EQ(capture.errors(), (std::vector<int>{4, 4}));
}

TEST(StdFiles, ADirectoryIsNotAFileToRead) {
    ErrorCapture capture;
    // On Linux a plain fopen of a directory for reading succeeds and only the later read fails, so
    // EISDIR at this point means that sfopen checks for directories itself.
    EXPECT_EQ(sfopen("/", "r"), nullptr);
    EXPECT_EQ(capture.text(), std::string("Couldn't open file /: ") + strerror(EISDIR) + "\n");
    EXPECT_EQ(capture.errors(), std::vector<int>{4});
}

TEST(StdFiles, StandardStreamNames) {
    ErrorCapture capture;
    struct Case {
        const char *path, *mode;
        FILE *expected;
    };
    // "-" and the empty name take their stream from the mode: "r" gives stdin and "w" gives
    // stdout. The spelled-out name stdout also accepts "a", which the implied names refuse in the
    // next test.
    const Case cases[] = {
        {"stdin", "r", stdin},   {"stdout", "w", stdout}, {"stderr", "w", stderr},
        {"stdout", "a", stdout}, {"-", "r", stdin},       {"-", "w", stdout},
        {"", "r", stdin},        {"", "w", stdout},
    };
    for (const Case &c : cases) EXPECT_EQ(stdsfopen(c.path, c.mode), c.expected) << c.path << c.mode;
    EXPECT_EQ(capture.text(), "");
    EXPECT_EQ(stdfclose(stdout), 0);  // standard streams stay open
    EXPECT_NE(fileno(stdout), -1);
}

TEST(StdFiles, StdsfopenFailures) {
    struct Case {
        const char *path, *mode, *message;
        int error;
    };
    // A null argument raises error 1. An implied stream with a mode other than plain "r" or "w"
    // raises error 4, since "a" or "r+" does not settle which stream is meant.
    const Case cases[] = {
        {nullptr, "r", "Call to stdsfopen made without instantiated filename.\n", 1},
        {"x", nullptr, "Call to stdsfopen made without instantiated mode.\n", 1},
        {"-", "a", "FATAL: std*** implied in illegal mode a\n", 4},
        {"", "r+", "FATAL: std*** implied in illegal mode r+\n", 4},
    };
    for (const Case &c : cases) {
        // A fresh capture for each case keeps the messages and codes of earlier cases out of the
        // comparison.
        ErrorCapture capture;
        EXPECT_EQ(stdsfopen(c.path, c.mode), nullptr);
        EXPECT_EQ(capture.text(), c.message);
        EXPECT_EQ(capture.errors(), std::vector<int>{c.error});
    }
}

TEST(StdFiles, OrdinaryFileThroughStdsfopen) {
    ErrorCapture capture;
    std::string path = temp_path("plain");
    FILE *w = stdsfopen(path.c_str(), "w");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(sfprintf(w, "%s=%d\n", "n", 5), 4);
    EXPECT_EQ(sputc('x', w), 'x');
    EXPECT_GE(sfputs("yz", w), 0);
    EXPECT_EQ(sputw(0x01020304, w), 0);
    EXPECT_EQ(sfwrite("!", 1, 1, w), 1u);
    EXPECT_EQ(sfflush(w), 0);
    // The position adds up what was written: "n=5\n" is 4 bytes, "xyz" is 3, the int from sputw is
    // 4 and "!" is 1, together 12.
    EXPECT_EQ(sftell(w, path.c_str()), 4 + 3 + 4 + 1);
    EXPECT_EQ(stdfclose(w), 0);
    EXPECT_EQ(file_length(path.c_str()), 12);

    int fd = s_open(path.c_str(), O_RDONLY, 0);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(file_len(fd), 12);
    // Offset 4 skips "n=5\n", so the next three bytes are those written by sputc and sfputs.
    EXPECT_EQ(slseek(fd, 4, SEEK_SET, path.c_str()), 4);
    char buf[4];
    EXPECT_EQ(sread(fd, buf, 3), 3);
    EXPECT_EQ(std::string(buf, 3), "xyz");
    close(fd);
    unlink(path.c_str());
    EXPECT_EQ(capture.text(), "");
}

TEST(StdFiles, SeekAndStatFailures) {
    ErrorCapture capture;
    EXPECT_EQ(file_length(kMissing), -1);
    EXPECT_EQ(capture.text(), std::string("Couldn't stat file: ") + strerror(ENOENT));
    capture.clear();
    // Descriptor -1 makes the seek fail with EBADF. The file name serves only the message, so no
    // such file has to exist.
    EXPECT_EQ(slseek(-1, 0, SEEK_SET, "data.ddb"), -1);
    EXPECT_EQ(capture.text(), std::string("Unable to seek data.ddb: ") + strerror(EBADF));
    EXPECT_EQ(capture.errors(), std::vector<int>{4});
    capture.clear();
    int fds[2];
    // A pipe has no position, so seeking on it fails with ESPIPE although the stream itself is
    // valid.
    ASSERT_EQ(pipe(fds), 0);
    FILE *p = fdopen(fds[0], "r");
    EXPECT_EQ(sfseek(p, 10, SEEK_SET, "pipe"), -1);
    EXPECT_EQ(capture.text(), std::string("Unable to fseek pipe: ") + strerror(ESPIPE));
    // Closing the stream also closes fds[0], which leaves just the write end to close by hand.
    fclose(p);
    close(fds[1]);
    capture.clear();
    EXPECT_EQ(sfdopen(-1, "r"), nullptr);
    EXPECT_EQ(capture.text(), "Failed to assign stream to file -1\n");
}

TEST(StdFiles, WriteFailureRaisesErrorEight) {
    // Opened without creating it: where the device is missing, a plain file
    // of that name must not be made (nor written into).
    struct stat device {};
    if (stat("/dev/full", &device) != 0 || !S_ISCHR(device.st_mode))
        GTEST_SKIP() << "/dev/full is not available";
    int fd = open("/dev/full", O_WRONLY);
    FILE *full = fd >= 0 ? fdopen(fd, "w") : nullptr;
    if (!full) GTEST_SKIP() << "/dev/full is not available";
    ErrorCapture capture;
    // Without buffering the three bytes go to the device at once and fail there with ENOSPC. In a
    // buffered stream they would wait in memory, and sfwrite would report success. The call has to
    // come before any other operation on the stream.
    setvbuf(full, nullptr, _IONBF, 0);
    EXPECT_EQ(sfwrite("abc", 1, 3, full), 0u);
    EXPECT_EQ(capture.text(), std::string("sfwrite failed: ") + strerror(ENOSPC) + "\n");
    EXPECT_EQ(capture.errors(), std::vector<int>{8});
    fclose(full);
}

TEST(StdMapped, WholeFileIsMappedReadOnly) {
    ErrorCapture capture;
    std::string path = temp_path("map");
    write_file(path, "mapped contents");
    size_t length = 0;
    void *p = mmapfile(path.c_str(), &length);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(length, 15u);
    // The file holds 15 bytes and no terminating zero, so the string is built from the reported
    // length.
    EXPECT_EQ(std::string(static_cast<char *>(p), length), "mapped contents");
    EXPECT_EQ(smunmap(p, length), 0);
    unlink(path.c_str());
    EXPECT_EQ(capture.text(), "");
}

TEST(StdMapped, Failures) {
    ErrorCapture capture;
    // 99 is a marker: finding 0 afterwards proves that a failed call resets the length.
    size_t length = 99;
    EXPECT_EQ(mmapfile(kMissing, &length), nullptr);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(capture.errors(), std::vector<int>{4});
    capture.clear();

    std::string path = temp_path("empty");
    write_file(path, "");
    // The open succeeds here and the mapping of zero bytes fails with EINVAL, hence error 5 and
    // not the 4 of a failed open.
    EXPECT_EQ(mmapfile(path.c_str(), &length), nullptr);  // an empty file cannot be mapped
    EXPECT_EQ(capture.text(), "Couldn't map in " + path + ": " + strerror(EINVAL));
    EXPECT_EQ(capture.errors(), std::vector<int>{5});
    unlink(path.c_str());
    capture.clear();

    EXPECT_EQ(smunmap(reinterpret_cast<void *>(1), 10), -1);  // not page aligned
    EXPECT_EQ(capture.text(), std::string("Couldn't unmap: ") + strerror(EINVAL) + "\n");
    EXPECT_EQ(capture.errors(), std::vector<int>{5});
}

TEST(StdFiles, StrErrGivesTheSystemText) {
    // Sets errno directly, so the test depends on no real failing call.
    errno = ENOENT;
    EXPECT_STREQ(strErr(), strerror(ENOENT));
}

}  // namespace
