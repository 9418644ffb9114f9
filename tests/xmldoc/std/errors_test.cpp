// Tests of the error mechanism: threshold, handler, message table and output redirection.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "capture.h"
#include "xmldoc/std/qx-safe.h"

namespace {

// Restores the process-wide error state after each test.
class StdErrors : public ::testing::Test {
protected:
    // The null arguments bring back the defaults, which later tests rely on: the built-in table,
    // no handler, and stderr for output. The error count is not reset here, so a test that checks
    // it has to reset it first.
    void TearDown() override {
        QXSTD_errthresh = 0;
        QXSTD_errno = 0;
        QXSTD_set_errlist(nullptr, 0);
        QXSTD_set_error_handler(nullptr);
        QXSTD_set_error_writer(nullptr, nullptr);
        QXSTD_set_error_file(nullptr);
    }
};

using StdErrorsDeathTest = StdErrors;

TEST_F(StdErrorsDeathTest, ErrorAboveThresholdPrintsFatalLineAndExitsWithNumber) {
    QXSTD_errthresh = 0;
    // EXPECT_EXIT runs the call in a child process, so the exit leaves this program running.
    // Severity 1 is above threshold 0, and the error number 3 becomes the exit status.
    EXPECT_EXIT(QXSTDError(3, 1, "memory.c", 42), ::testing::ExitedWithCode(3),
                "^Fatal QXSTD error \\(severity 1\\) at memory\\.c\\.42: Malloc failed\n$");
    EXPECT_EXIT(QXSTDError(11, 2, "regexp.c", 7), ::testing::ExitedWithCode(11),
                "Fatal QXSTD error \\(severity 2\\) at regexp\\.c\\.7: Regexp failure\n");
}

TEST_F(StdErrorsDeathTest, FatalErrorForLibraryNumberBeforeInstallHasNoMessage) {
    // Number 20 is beyond the built-in table, which ends at 12, so a placeholder naming the number
    // is printed and the exit status is still 20.
    EXPECT_EXIT(QXSTDError(20, 1, "x.c", 1), ::testing::ExitedWithCode(20),
                "\\(severity 1\\) at x\\.c\\.1: \\[no message for QXSTD_errno: 20\\]\n");
}

TEST_F(StdErrors, ErrorsAtOrBelowThresholdOnlyRecordTheNumber) {
    ErrorCapture capture;
    // The capture's constructor installed a handler, which would take the errors before the
    // threshold is consulted. Its text writer stays in place, so any printed line would still be
    // seen.
    QXSTD_set_error_handler(nullptr);  // the capture only collects text here
    QXSTD_errthresh = 100;
    QXSTDError(4, 1, "file.c", 3);
    EXPECT_EQ(QXSTD_errno, 4);
    // Checks the boundary: severity 1 equals the threshold and is still not fatal; only a greater
    // severity is.
    QXSTD_errthresh = 1;
    QXSTDError(9, 1, "file.c", 4);
    EXPECT_EQ(QXSTD_errno, 9);
    QXSTDError(8, 0, "file.c", 5);
    EXPECT_EQ(QXSTD_errno, 8);
    EXPECT_EQ(capture.text(), "");
}

TEST_F(StdErrors, HandlerReceivesEveryErrorAndNothingElseHappens) {
    ErrorCapture capture;
    QXSTD_errthresh = 0;
    QXSTDError(5, 2, "map.c", 10);  // would be fatal without the handler
    // Number 0 with severity 0 reaches the handler as well, and it overwrites the 5 recorded just
    // before, which is why QXSTD_errno is expected to be 0 below.
    QXSTDError(0, 0, "map.c", 11);
    EXPECT_EQ(capture.errors(), (std::vector<int>{5, 0}));
    EXPECT_EQ(QXSTD_errno, 0);
    EXPECT_EQ(capture.text(), "");
}

TEST_F(StdErrors, SetErrorHandlerReturnsThePreviousOne) {
    auto first = [](int) {};
    QXSTDErrorHandler h = first;
    // The null result depends on no handler being left over from an earlier test, which TearDown
    // ensures.
    EXPECT_EQ(QXSTD_set_error_handler(h), nullptr);
    EXPECT_EQ(QXSTD_get_error_handler(), h);
    EXPECT_EQ(QXSTD_set_error_handler(nullptr), h);
}

TEST_F(StdErrors, ErrorsOfSeverityOneOrMoreAreCountedWithOrWithoutAHandler) {
    // With no handler installed yet, the high threshold keeps the severity 1 error below from
    // ending the program.
    QXSTD_errthresh = 100;
    QXSTD_reset_error_count();
    QXSTDError(15, 0, "x.c", 1);  // a warning does not count
    EXPECT_EQ(QXSTD_error_count(), 0);
    QXSTDError(4, 1, "x.c", 2);
    EXPECT_EQ(QXSTD_error_count(), 1);
    // With a handler in place the count goes on from 1: severities 1 and 2 bring it to 3, and the
    // severity 0 call adds nothing.
    QXSTD_set_error_handler([](int) {});
    QXSTDError(41, 1, "x.c", 3);
    QXSTDError(16, 2, "x.c", 4);
    QXSTDError(15, 0, "x.c", 5);
    EXPECT_EQ(QXSTD_error_count(), 3);
    QXSTD_reset_error_count();
    EXPECT_EQ(QXSTD_error_count(), 0);
}

TEST_F(StdErrors, PerrorPrintsPrefixAndMessage) {
    struct Case {
        int number;
        const char *prefix;
        bool library_installed;
        const char *expected;
    };
    // A null or empty prefix also drops the colon, and number 0 has an empty message, so only the
    // newline remains. Number 13 appears twice because its text exists only once the library table
    // is installed; 43 and -1 lie just outside that table at either end.
    const Case cases[] = {
        {3, "salloc", false, "salloc: Malloc failed\n"},
        {6, "", false, "(U)free failed\n"},
        {0, nullptr, false, "\n"},
        {12, "x", false, "x: DDB failure\n"},
        {13, "x", false, "x: [no message for QXSTD_errno: 13]\n"},
        {13, "x", true, "x: Application-level catastrophe\n"},
        {36, nullptr, true, "IO error: trying to write to an input file\n"},
        {42, nullptr, true, "XML/nSGML mixup\n"},
        {43, nullptr, true, "[no message for QXSTD_errno: 43]\n"},
        {-1, nullptr, true, "[no message for QXSTD_errno: -1]\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.expected);
        ErrorCapture capture;
        // The table is process-wide and would carry over from the previous row, so each row sets
        // the one it needs.
        if (c.library_installed)
            QXSTD_install_library_errors();
        else
            QXSTD_set_errlist(nullptr, 0);
        // QXSTD_perror takes no number; it looks up the message for the current QXSTD_errno.
        QXSTD_errno = c.number;
        QXSTD_perror(c.prefix);
        EXPECT_EQ(capture.text(), c.expected);
    }
}

TEST_F(StdErrors, InstallingLibraryErrorsRaisesHighestNumber) {
    // QXSTD_nerr is the highest valid number, not a count of entries: 12 has a message and 13
    // gives null. After the install the same edge lies between 42 and 43.
    EXPECT_EQ(QXSTD_nerr, 12);
    EXPECT_EQ(QXSTD_error_text(13), nullptr);
    QXSTD_install_library_errors();
    EXPECT_EQ(QXSTD_nerr, 42);
    EXPECT_STREQ(QXSTD_error_text(31), "Required VYL_File arg't not supplied");
    EXPECT_STREQ(QXSTD_error_text(32), "m(un)map failed");
    EXPECT_EQ(QXSTD_error_text(43), nullptr);
}

TEST_F(StdErrors, ReplacementTableIsUsed) {
    static const char *const table[] = {"", "one", "two"};
    // The second argument is the highest index, so a table of three entries is passed with 2.
    QXSTD_set_errlist(table, 2);
    EXPECT_STREQ(QXSTD_error_text(2), "two");
    EXPECT_EQ(QXSTD_error_text(3), nullptr);
}

TEST_F(StdErrors, ErrorOutputGoesToTheChosenFile) {
    FILE *f = tmpfile();
    ASSERT_NE(f, nullptr);
    QXSTD_set_error_file(f);
    EXPECT_EQ(QXSTD_error_file(), f);
    // The result is the number of characters written: "value 7 and text" is 16, and the newline
    // makes 17.
    EXPECT_EQ(QXSTD_eprintf("value %d and %s\n", 7, "text"), 17);
    QXSTD_eputs("plain");
    // C requires repositioning between writing to a stream and reading from it; this also returns
    // to the start of the text.
    rewind(f);
    char buf[64] = {};
    size_t n = fread(buf, 1, sizeof buf - 1, f);
    EXPECT_EQ(std::string(buf, n), "value 7 and text\nplain");
    // Null selects stderr again. This comes before fclose so that error output never refers to a
    // closed file.
    QXSTD_set_error_file(nullptr);
    EXPECT_EQ(QXSTD_error_file(), stderr);
    fclose(f);
}

TEST_F(StdErrors, LongMessagesAreNotTruncated) {
    ErrorCapture capture;
    // Long enough to outgrow a typical fixed formatting buffer. The capture appends each piece it
    // gets, so the check holds however the text is split up.
    std::string word(3000, 'w');
    QXSTD_eprintf("<%s>", word.c_str());
    EXPECT_EQ(capture.text(), "<" + word + ">");
}

}  // namespace
