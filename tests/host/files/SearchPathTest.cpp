// DosSearchPath with literal directory lists.
#include "FilesPrefix.h"

namespace fs = std::filesystem;

namespace {

// Builds a small tree of files before each test and checks which path DosSearchPath returns for a
// directory list, a file name and a set of flags. Paths from linux() go to the file system calls,
// and paths from host() go to the call under test. Expected results carry the spelling found on
// disk, whatever case the request used.
class SearchPathTest : public FilesTest {
protected:
    void SetUp() override
    {
        FilesTest::SetUp();
        // The program gemel.exe lies in three directories, and its spelling differs between Tools
        // and Tools2, so the returned string tells which entry of the list won.
        writeFile(linux("Halvix/Dll/DkSetup.Dll"), "dll");
        writeFile(linux("Tools/gemel.exe"), "exe");
        writeFile(linux("Tools2/GEMEL.EXE"), "exe2");
        fs::create_directories(linux("Halvix/Help/PELVOR.HLP")); // a directory, not a file
        writeFile(FilesPrefix::instance().drive('D') / "Bin" / "gemel.exe", "d");
    }
};

TEST_F(SearchPathTest, FirstMatchOfTheListInTheCaseOnDisk)
{
    // Swapping tools and tools2 swaps the result, so list order decides. Empty entries from
    // leading, doubled or trailing semicolons are passed over.
    struct Case {
        std::string list;
        const char* file;
        APIRET rc;
        std::string found;
    } const cases[] = {
        { host("HALVIX\\DLL\\"), "DKSETUP.DLL", NO_ERROR, host("Halvix\\Dll\\DkSetup.Dll") },
        { host("halvix\\dll"), "dksetup.dll", NO_ERROR, host("Halvix\\Dll\\DkSetup.Dll") },
        { host("tools2") + ";" + host("tools"), "GEMEL.EXE", NO_ERROR, host("Tools2\\GEMEL.EXE") },
        { host("tools") + ";" + host("tools2"), "GEMEL.EXE", NO_ERROR, host("Tools\\gemel.exe") },
        { ";;" + host("tools") + ";", "GEMEL.EXE", NO_ERROR, host("Tools\\gemel.exe") },
        { "Q:\\BIN;" + host("nodir") + ";D:\\BIN", "GEMEL.EXE", NO_ERROR, "D:\\Bin\\gemel.exe" },
        { host("HALVIX\\HELP"), "PELVOR.HLP", ERROR_FILE_NOT_FOUND, "" },
        { "", "GEMEL.EXE", ERROR_FILE_NOT_FOUND, "" },
        { ";", "GEMEL.EXE", ERROR_FILE_NOT_FOUND, "" },
        { host("tools") + ";", "OTHER.EXE", ERROR_FILE_NOT_FOUND, "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list + " / " + c.file);
        char buf[512] = "untouched";
        EXPECT_EQ(DosSearchPath(SEARCH_IGNORENETERRS, c.list.c_str(), c.file, buf, sizeof buf), c.rc);
        // After a failure the buffer's content is left unchecked.
        if (c.rc == NO_ERROR) {
            EXPECT_EQ(std::string(buf), c.found);
        }
    }
}

TEST_F(SearchPathTest, ResultMustFitTheBuffer)
{
    std::string expected = host("Tools\\gemel.exe");
    std::vector<char> buf(expected.size() + 1);
    // The size passed is one short, leaving no room for the terminating zero.
    EXPECT_EQ(DosSearchPath(SEARCH_IGNORENETERRS, host("tools").c_str(), "gemel.exe", buf.data(),
                  static_cast<ULONG>(expected.size())),
        ERROR_BUFFER_OVERFLOW);
    ASSERT_EQ(DosSearchPath(
                  SEARCH_IGNORENETERRS, host("tools").c_str(), "gemel.exe", buf.data(), static_cast<ULONG>(buf.size())),
        NO_ERROR);
    EXPECT_EQ(std::string(buf.data()), expected);
}

TEST_F(SearchPathTest, CurrentDirectoryAndEnvironmentOnlyWhenAsked)
{
    fs::current_path(linux("Tools"));
    char buf[512];
    // Tools is the current directory and holds the file, yet without the flag nothing is found.
    EXPECT_EQ(DosSearchPath(SEARCH_IGNORENETERRS, "", "gemel.exe", buf, sizeof buf), ERROR_FILE_NOT_FOUND);
    ASSERT_EQ(DosSearchPath(SEARCH_CUR_DIRECTORY, "", "GEMEL.EXE", buf, sizeof buf), NO_ERROR);
    EXPECT_EQ(std::string(buf), host("Tools\\gemel.exe"));
    ::setenv("HX_SEARCH_TEST", (";" + host("tools2")).c_str(), 1);
    // The second argument now names the variable that holds the list. The match comes from Tools2
    // although the current directory has one too.
    ASSERT_EQ(DosSearchPath(SEARCH_ENVIRONMENT, "HX_SEARCH_TEST", "gemel.exe", buf, sizeof buf), NO_ERROR);
    EXPECT_EQ(std::string(buf), host("Tools2\\GEMEL.EXE"));
    ::unsetenv("HX_SEARCH_TEST");
    // An unset variable ends as a plain miss.
    EXPECT_EQ(DosSearchPath(SEARCH_ENVIRONMENT, "HX_SEARCH_TEST", "gemel.exe", buf, sizeof buf), ERROR_FILE_NOT_FOUND);
}

} // namespace
