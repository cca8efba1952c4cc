// The Prf* calls on profile files: values, lists, deletes, bad handles, and
// the file on disk (hand edits, other writers, atomic replacement).
#include "ProfileFixture.h"

#include "tests/support/TemporaryPrefix.h"

#include <halvix/host/Trace.h>
#include <halvix/profile.h>

#include <cstring>
#include <sys/stat.h>

namespace {

// The host (trace settings, the user profile) looks at a prefix of this
// test program's own, never at the user's.
hx::test::TemporaryPrefix s_prefix;

// Gives each test an open handle on the fixture's m_file. Opening does not create the file: it
// comes into being with the first write.
class ProfileCalls : public ProfileFixture {
protected:
    void SetUp() override
    {
        ProfileFixture::SetUp();
        m_hini = PrfOpenProfile(0, m_file.c_str());
        ASSERT_NE(m_hini, 0u);
    }
    void TearDown() override
    {
        // Closes whatever handle m_hini holds by now, which need not be the one SetUp opened.
        PrfCloseProfile(m_hini);
        ProfileFixture::TearDown();
    }

    // Reads a value in two steps, its size first and then exactly that many bytes. An absent value
    // comes back as "<missing>", which keeps it apart from one that is present but empty. A null
    // key gives the list of key names instead.
    std::string data(const char* app, const char* key)
    {
        ULONG size = 0;
        if (!PrfQueryProfileSize(m_hini, app, key, &size))
            return "<missing>";
        std::string bytes(size, '\0');
        // Goes in as the room in the buffer and comes back as the number of bytes copied.
        ULONG read = size;
        EXPECT_TRUE(PrfQueryProfileData(m_hini, app, key, bytes.data(), &read));
        EXPECT_EQ(read, size);
        return bytes;
    }

    HINI m_hini = 0;
};

TEST_F(ProfileCalls, StringsAndDataRoundTripThroughTheFile)
{
    const char withNul[] = { 'a', 0, 'b' };
    ASSERT_TRUE(PrfWriteProfileString(m_hini, "App", "Text", "hello"));
    ASSERT_TRUE(PrfWriteProfileData(m_hini, "App", "Raw", "xyz", 3));
    ASSERT_TRUE(PrfWriteProfileData(m_hini, "App", "Nul", withNul, sizeof withNul));
    ASSERT_TRUE(PrfWriteProfileData(m_hini, "App", "Empty", "", 0));

    // A second handle re-reads what the file holds.
    HINI other = PrfOpenProfile(0, m_file.c_str());
    ASSERT_NE(other, 0u);
    // The new handle takes the place of the old one, so TearDown closes it and neither is closed
    // twice.
    PrfCloseProfile(m_hini);
    m_hini = other;

    // A length of 6 takes in the literal's own NUL, and the message below relies on the same trick
    // elsewhere in these tests.
    EXPECT_EQ(data("App", "Text"), std::string("hello", 6)) << "a string is stored with its NUL";
    EXPECT_EQ(data("App", "Raw"), "xyz");
    EXPECT_EQ(data("App", "Nul"), std::string(withNul, sizeof withNul));
    EXPECT_EQ(data("App", "Empty"), "");
    // The NUL belongs to the stored value but is not written out in the file's text.
    EXPECT_NE(fileText().find("Text=hello\n"), std::string::npos) << fileText();

    char buffer[16];
    // The count returned includes the NUL: 6 for "hello", and 5 further down for the default
    // "dflt".
    EXPECT_EQ(PrfQueryProfileString(m_hini, "App", "Text", "dflt", buffer, sizeof buffer), 6u);
    EXPECT_STREQ(buffer, "hello");
    EXPECT_EQ(PrfQueryProfileString(m_hini, "App", "Raw", "dflt", buffer, sizeof buffer), 4u);
    EXPECT_STREQ(buffer, "xyz") << "data without NUL is terminated";
    EXPECT_EQ(PrfQueryProfileString(m_hini, "App", "Missing", "dflt", buffer, sizeof buffer), 5u);
    EXPECT_STREQ(buffer, "dflt");
    // Room for 3 bytes holds "he" and the NUL, and the count is of what was stored, not of the
    // full length.
    EXPECT_EQ(PrfQueryProfileString(m_hini, "App", "Text", "dflt", buffer, 3), 3u);
    EXPECT_STREQ(buffer, "he") << "cut to the buffer and terminated";
}

TEST_F(ProfileCalls, IntsListsAndDeletes)
{
    ASSERT_TRUE(PrfWriteProfileString(m_hini, "A", "one", "1"));
    ASSERT_TRUE(PrfWriteProfileString(m_hini, "A", "neg", " -42x"));
    ASSERT_TRUE(PrfWriteProfileString(m_hini, "B", "k", "v"));
    EXPECT_EQ(PrfQueryProfileInt(m_hini, "A", "one", 7), 1);
    // The leading blank is skipped and the number ends at the x, which leaves -42.
    EXPECT_EQ(PrfQueryProfileInt(m_hini, "A", "neg", 7), -42);
    EXPECT_EQ(PrfQueryProfileInt(m_hini, "A", "none", 7), 7);

    char list[64];
    ULONG n = PrfQueryProfileString(m_hini, nullptr, nullptr, nullptr, list, sizeof list);
    // Each name ends in a NUL and one more NUL ends the list: two names of one letter take 2 + 2 +
    // 1 = 5 bytes. The key list below takes 4 + 4 + 1 = 9 in the same way.
    EXPECT_EQ(std::string(list, n), std::string("A\0B\0\0", 5));
    n = PrfQueryProfileString(m_hini, "A", nullptr, nullptr, list, sizeof list);
    EXPECT_EQ(std::string(list, n), std::string("one\0neg\0\0", 9));
    EXPECT_EQ(data("A", nullptr), std::string("one\0neg\0\0", 9)) << "lists come as data too";

    EXPECT_TRUE(PrfWriteProfileString(m_hini, "A", "one", nullptr)) << "a null value removes the key";
    EXPECT_EQ(data("A", "one"), "<missing>");
    EXPECT_TRUE(PrfWriteProfileData(m_hini, "A", "neg", nullptr, 0)) << "null data removes the key";
    EXPECT_EQ(data("A", "neg"), "<missing>");
    EXPECT_TRUE(PrfWriteProfileString(m_hini, "B", nullptr, nullptr)) << "a null key removes the application";
    // A went with its last key and B was removed whole, so no application is left. An empty list
    // counts 0 bytes, yet the buffer is still terminated.
    EXPECT_EQ(PrfQueryProfileString(m_hini, nullptr, nullptr, nullptr, list, sizeof list), 0u);
    EXPECT_EQ(list[0], 0);
    EXPECT_EQ(fileText(), "");
}

TEST_F(ProfileCalls, BadHandlesAndArgumentsFailWithoutCrashing)
{
    // A second handle on the same file, closed at once, gives a value that was good a moment ago;
    // m_hini stays open beside it.
    HINI closed = PrfOpenProfile(0, m_file.c_str());
    ASSERT_TRUE(PrfCloseProfile(closed));
    ULONG size = 99;
    for (HINI bad : { HINI(0), closed, HINI(0x12345678), HINI(0xB0010001) }) {
        SCOPED_TRACE(testing::Message() << "handle " << std::hex << bad);
        EXPECT_FALSE(PrfWriteProfileString(bad, "A", "k", "v"));
        EXPECT_FALSE(PrfQueryProfileSize(bad, "A", "k", &size));
        EXPECT_FALSE(PrfCloseProfile(bad));
        // This call has no way to report failure, so a bad handle yields the caller's default.
        EXPECT_EQ(PrfQueryProfileInt(bad, "A", "k", 5), 5);
    }
    EXPECT_FALSE(PrfWriteProfileString(m_hini, nullptr, "k", "v")) << "no application";
    EXPECT_FALSE(PrfQueryProfileSize(m_hini, "A", "k", nullptr));
    EXPECT_FALSE(PrfQueryProfileData(m_hini, "A", "k", nullptr, &size));
    EXPECT_EQ(PrfQueryProfileString(m_hini, "A", "k", "d", nullptr, 8), 0u);
    EXPECT_EQ(PrfOpenProfile(0, nullptr), 0u);
    EXPECT_EQ(PrfOpenProfile(0, (m_dir / "no-such-dir" / "x.ini").c_str()), 0u);
    EXPECT_EQ(PrfOpenProfile(0, m_dir.c_str()), 0u) << "a directory is no profile";
    // Shows that the refused writes left no trace on disk, and that the open in SetUp made no file
    // either.
    EXPECT_FALSE(std::filesystem::exists(m_file)) << "nothing was written";
}

TEST_F(ProfileCalls, ShortDataBufferGetsWhatFitsAndFails)
{
    ASSERT_TRUE(PrfWriteProfileData(m_hini, "A", "k", "abcdef", 6));
    char buffer[4] = {};
    ULONG size = 3;
    // Unlike the string query, which cuts the text and returns a count, the data query reports a
    // short buffer as failure, though it still fills the 3 bytes.
    EXPECT_FALSE(PrfQueryProfileData(m_hini, "A", "k", buffer, &size));
    EXPECT_EQ(size, 3u);
    EXPECT_EQ(std::string(buffer, 3), "abc");
}

TEST_F(ProfileCalls, ACorruptFileWarnsOnceAndKeepsEveryLine)
{
    writeFileText("[Velmar]\nSource=B\ngarbage here\n[Other]\nx=<1>\nKeep=yes\n");
    testing::internal::CaptureStderr();
    EXPECT_EQ(data("Velmar", "Source"), std::string("B", 2));
    EXPECT_EQ(data("Other", "Keep"), std::string("yes", 4));
    ASSERT_TRUE(PrfWriteProfileString(m_hini, "Velmar", "Func", "M"));
    std::string const warnings = testing::internal::GetCapturedStderr();

    EXPECT_NE(warnings.find("test.ini:3:"), std::string::npos) << warnings;
    EXPECT_NE(warnings.find("test.ini:5:"), std::string::npos) << warnings;
    // Two reads and a write go over the file, yet each bad line is reported once.
    EXPECT_EQ(std::count(warnings.begin(), warnings.end(), '\n'), 2) << warnings;
    // The new key goes to the end of its own section, after the unreadable line, and a blank line
    // then sets off the next section.
    EXPECT_EQ(fileText(), "[Velmar]\nSource=B\ngarbage here\nFunc=M\n\n[Other]\nx=<1>\nKeep=yes\n");
}

// A badly corrupt file: its raw control bytes never reach the terminal,
// and after the first few lines one more says how many were passed over.
TEST_F(ProfileCalls, WarningsQuoteUnprintableBytesAndSummariseTheRest)
{
    std::string text = "[Velmar]\nSource=B\n";
    for (int i = 0; i < 78; ++i)
        text += "bad \x1B[2J\x07 line\r\x9B" + std::to_string(i) + "\n";
    writeFileText(text);
    testing::internal::CaptureStderr();
    EXPECT_EQ(data("Velmar", "Source"), std::string("B", 2));
    std::string const warnings = testing::internal::GetCapturedStderr();
    // Five lines are quoted and one sums up the rest: 78 - 5 = 73.
    EXPECT_EQ(std::count(warnings.begin(), warnings.end(), '\n'), 6) << warnings;
    // The unsigned type makes a byte such as 0x9B compare as 155; as a signed char it would be
    // negative.
    for (unsigned char c : warnings) {
        EXPECT_TRUE(c == '\n' || (c >= 0x20 && c < 0x7F)) << "raw byte " << int(c) << " in " << warnings;
    }
    // Each unprintable byte becomes \x and two hex digits. The 0 after \x9B is the number of the
    // first bad line, not part of the escape.
    EXPECT_NE(
        warnings.find("test.ini:3: cannot read this line, kept as it stands: bad \\x1B[2J\\x07 line\\x0D\\x9B0\n"),
        std::string::npos)
        << warnings;
    EXPECT_NE(warnings.find("test.ini: 73 more lines that cannot be read"), std::string::npos) << warnings;
    EXPECT_EQ(fileText(), text) << "the lines themselves are kept as they are";
}

TEST_F(ProfileCalls, ChangesByAnotherWriterAreSeen)
{
    ASSERT_TRUE(PrfWriteProfileString(m_hini, "A", "k", "old"));
    EXPECT_EQ(data("A", "k"), std::string("old", 4));
    // Another program replaces the file (same size, so only the stamp tells).
    std::filesystem::path const replacement = m_dir / "new.ini";
    // The temporary stream closes at the end of this statement, so the file is complete before it
    // is renamed.
    std::ofstream(replacement) << "[A]\nk=new\n";
    std::filesystem::rename(replacement, m_file);
    // The handle was open all along, so what was read before the rename must not be served again.
    EXPECT_EQ(data("A", "k"), std::string("new", 4));
}

TEST_F(ProfileCalls, WritesReplaceTheFileAtomically)
{
    ASSERT_TRUE(PrfWriteProfileString(m_hini, "A", "k", "first"));
    ::chmod(m_file.c_str(), 0640);
    // A reader that opened the old file keeps reading it whole.
    std::ifstream reader(m_file, std::ios::binary);
    struct stat before { };
    ASSERT_EQ(::stat(m_file.c_str(), &before), 0);

    ASSERT_TRUE(PrfWriteProfileString(m_hini, "A", "k", "second"));
    struct stat after { };
    ASSERT_EQ(::stat(m_file.c_str(), &after), 0);
    // The reader still holds the old file open, so its inode cannot be given to the new one and
    // the two numbers are sure to differ.
    EXPECT_NE(before.st_ino, after.st_ino) << "the file was replaced, not rewritten in place";
    EXPECT_EQ(after.st_mode & 0777, 0640u) << "the replacement keeps the file's mode";
    std::stringstream old;
    old << reader.rdbuf();
    // The stream was opened before the second write and is read only now, so it shows the old
    // content through to its end.
    EXPECT_EQ(old.str(), "[A]\nk=first\n");
    EXPECT_EQ(fileText(), "[A]\nk=second\n");
    for (auto const& entry : std::filesystem::directory_iterator(m_dir)) {
        SCOPED_TRACE(entry.path().string());
        // A lock file may stay behind; any other extra entry counts as a leftover of the write.
        EXPECT_TRUE(entry.path() == m_file || entry.path().extension() == ".lock") << "no temporary file left";
    }
}

} // namespace

namespace {

TEST_F(ProfileCalls, WritesAndDeletesAreTraced)
{
    std::filesystem::path const trace = m_dir / "trace.log";
    ::setenv("HALVIX_TRACE", trace.c_str(), 1);
    // Makes the trace code take up the path just set; the reset after the unset keeps later tests
    // from writing to this file.
    hx::traceReset();
    PrfWriteProfileString(m_hini, "Velmar", "Source", "B");
    // A null value is traced as a delete, not as a write; the null key in the next call shows up
    // as a dash in the trace.
    PrfWriteProfileString(m_hini, "Velmar", "Source", nullptr);
    PrfWriteProfileData(m_hini, "Velmar", nullptr, nullptr, 0);
    ::unsetenv("HALVIX_TRACE");
    hx::traceReset();
    std::ifstream in(trace);
    std::stringstream lines;
    lines << in.rdbuf();
    // The match begins at the blank before the event name, so the fields ahead of it are left
    // open. The profile appears by its file name, without its directory.
    EXPECT_NE(lines.str().find(" prf-write test.ini Velmar Source ok\n"), std::string::npos) << lines.str();
    EXPECT_NE(lines.str().find(" prf-delete test.ini Velmar Source ok\n"), std::string::npos) << lines.str();
    EXPECT_NE(lines.str().find(" prf-delete test.ini Velmar - ok\n"), std::string::npos) << lines.str();
}

} // namespace
