/*
 * Checks how DosGetMessage finds a message file, picks a text by its number, fills in insertions
 * and reports failures. One message file and one MessagePath are written for the whole suite, and
 * the tests only read them; one test adds a second file for the length of a single call.
 * Successful lookups go through get(), which also checks that the call stays within its buffer,
 * while the bad argument test calls the function directly.
 */
#include "tests/support/TemporaryPrefix.h"

#include <halvix/host/Prefix.h>
#include <halvix/messages.h>

#include <gtest/gtest.h>

#include <fstream>

namespace {

namespace fs = std::filesystem;

hx::test::TemporaryPrefix g_prefix;

// A message file in a directory of the prefix's C: drive, found through
// [System] MessagePath.
class MessageTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        fs::path dir = hx::Prefix::current().drivesDir() / "C" / "HALVIX" / "MSG";
        fs::create_directories(dir);
        // Doubled backslashes reach the file as escapes for the reader to decode. Message 102
        // instead ends in a real CR and LF, neither of which may show up in its text. Numbers
        // count with or without leading zeros.
        std::ofstream(dir / "PELVOR.MSG", std::ios::binary)
            << "# messages of the test\n"
               "\n"
               "0100=Plain text\n"
               "101=Copying %1 to %2.\\r\\n\n"
               "0102=Tab\\there, back\\\\slash, 100%% done, %x stays\r\n"
               "103=Needs %1 and %3\n"
               "104=\n"
               "0105= keeps its blanks \n";
        // The first directory does not exist, so the search has to go on to the second.
        hx::test::TemporaryPrefix::writeSystemIni("[System]\nMessagePath=/nonexistent;C:\\HALVIX\\MSG\n");
    }

    APIRET get(ULONG number, std::vector<const char*> insertions, std::string* text, ULONG size = 512,
        const char* file = "pelvor.msg")
    {
        // One byte more than the call is told about; the '#' in it must survive.
        std::vector<char> buf(size + 1, '#');
        // Larger than the sizes used here, so a call that leaves the length unset fails the check
        // below.
        ULONG length = 12345;
        APIRET rc = DosGetMessage(insertions.empty() ? nullptr : insertions.data(),
            static_cast<ULONG>(insertions.size()), buf.data(), size, number, file, &length);
        EXPECT_LE(length, size);
        // Nothing is written past what the call reports.
        EXPECT_EQ(buf[std::min(length, size)], '#');
        *text = std::string(buf.data(), std::min(length, size));
        return rc;
    }
};

TEST_F(MessageTest, TextsWithInsertionsAndEscapes)
{
    struct Case {
        ULONG number;
        std::vector<const char*> insertions;
        APIRET rc;
        std::string expected;
    };
    // Surplus insertions are ignored. A missing one ends the text at its place: message 103 with
    // one insertion stops after "Needs one and ". An unknown sequence such as %x is copied as it
    // stands.
    const Case cases[] = {
        { 100, {}, NO_ERROR, "Plain text" },
        { 100, { "unused" }, NO_ERROR, "Plain text" },
        { 101, { "A.DLL", "C:\\HALVIX" }, NO_ERROR, "Copying A.DLL to C:\\HALVIX.\r\n" },
        { 102, {}, NO_ERROR, "Tab\there, back\\slash, 100% done, %x stays" },
        { 103, { "one", "two", "three" }, NO_ERROR, "Needs one and three" },
        { 103, { "one" }, ERROR_MR_INV_IVCOUNT, "Needs one and " },
        { 104, {}, NO_ERROR, "" },
        { 105, {}, NO_ERROR, " keeps its blanks " },
        { 106, {}, ERROR_MR_MID_NOT_FOUND, "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        std::string text;
        EXPECT_EQ(get(c.number, c.insertions, &text), c.rc);
        EXPECT_EQ(text, c.expected);
    }
}

TEST_F(MessageTest, ATooSmallBufferGetsTheStartOfTheText)
{
    std::string text;
    EXPECT_EQ(get(100, {}, &text, 5), ERROR_MR_MSG_TOO_LONG);
    EXPECT_EQ(text, "Plain");
    // The text has exactly 10 characters and fits in 10 bytes, so no room is needed for a NUL.
    EXPECT_EQ(get(100, {}, &text, 10), NO_ERROR);
    EXPECT_EQ(text, "Plain text");
}

TEST_F(MessageTest, TheFileIsFoundByNameOrByPath)
{
    struct Case {
        const char* file;
        APIRET rc;
    };
    const std::string linuxPath = (hx::Prefix::current().drivesDir() / "C" / "HALVIX" / "MSG" / "PELVOR.MSG").string();
    // A name with a directory is looked up only there: the last row fails although MessagePath
    // holds a file of that name.
    const Case cases[] = {
        { "pelvor.msg", NO_ERROR },
        { "PELVOR.MSG", NO_ERROR },
        { "c:\\halvix\\msg\\pelvor.msg", NO_ERROR },
        { linuxPath.c_str(), NO_ERROR },
        { "other.msg", ERROR_FILE_NOT_FOUND },
        { "C:\\NOWHERE\\PELVOR.MSG", ERROR_FILE_NOT_FOUND },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::string text;
        EXPECT_EQ(get(100, {}, &text, 512, c.file), c.rc);
    }
}

TEST_F(MessageTest, AFileNextToTheProgramComesFirst)
{
    // The directory of the running test executable, whatever the working directory is.
    fs::path beside = fs::read_symlink("/proc/self/exe").parent_path() / "pelvor.msg";
    std::ofstream(beside, std::ios::binary) << "100=From beside the program\n";
    std::string text;
    APIRET rc = get(100, {}, &text);
    // Removed before the results are checked, as it would hide the suite's own file from later
    // tests.
    fs::remove(beside);
    EXPECT_EQ(rc, NO_ERROR);
    EXPECT_EQ(text, "From beside the program");
}

TEST_F(MessageTest, BadArgumentsAreReturnCodes)
{
    char buf[16];
    ULONG length = 0;
    const char* ten[10] = {};
    // Each of these calls has one bad argument among good ones, so the code returned can be put
    // down to that argument.
    EXPECT_EQ(DosGetMessage(ten, 10, buf, sizeof buf, 100, "pelvor.msg", &length), ERROR_MR_INV_IVCOUNT);
    EXPECT_EQ(DosGetMessage(nullptr, 1, buf, sizeof buf, 100, "pelvor.msg", &length), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(DosGetMessage(nullptr, 0, nullptr, sizeof buf, 100, "pelvor.msg", &length), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(DosGetMessage(nullptr, 0, buf, sizeof buf, 100, nullptr, &length), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(DosGetMessage(nullptr, 0, buf, sizeof buf, 100, "pelvor.msg", nullptr), ERROR_INVALID_PARAMETER);
}

} // namespace
