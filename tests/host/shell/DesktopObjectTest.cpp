/*
 * Tests looking up and opening desktop objects registered in the [Objects] section of the prefix's
 * ini. The fixture registers one object whose command line writes facts about its own process to a
 * file; the tests get a handle by name, open it, and in one case wait for that file. Directory and
 * ini are set up afresh for each test, and both are reset afterwards.
 */
#include "tests/support/TemporaryPrefix.h"

#include <halvix/host/Prefix.h>
#include <halvix/host/Trace.h>
#include <halvix/shell.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

namespace fs = std::filesystem;

std::string readFile(const fs::path& path)
{
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Polls for up to 20 seconds, as the view runs in a process of its own.
bool appears(const fs::path& path)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The view writes the file elsewhere and moves it in place, so it is
    // complete once it is there.
    while (!fs::exists(path)) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

class DesktopObjectTest : public ::testing::Test {
protected:
    // The command writes field 6 of its stat line, the session id, and then the target of its
    // handle 0.
    void SetUp() override
    {
        m_dir = hx::Prefix::current().root() / "objects-test";
        fs::create_directories(m_dir);
        // The view records its session, its standard input and its argument.
        hx::test::TemporaryPrefix::writeSystemIni("[Objects]\n"
                                                  "<DKPAIR_MOUSE>=cut -d' ' -f6 /proc/$$/stat > "
            + (m_dir / "session.part").string() + "; readlink /proc/$$/fd/0 >> " + (m_dir / "session.part").string()
            + "; mv " + (m_dir / "session.part").string() + " " + (m_dir / "session").string() + "\n");
    }
    void TearDown() override
    {
        fs::remove_all(m_dir);
        hx::test::TemporaryPrefix::writeSystemIni("[System]\n");
    }
    fs::path m_dir;
};

TEST_F(DesktopObjectTest, OnlyRegisteredObjectsExist)
{
    EXPECT_EQ(WinQueryObject("<DK_MOUSE>"), 0u);
    EXPECT_EQ(WinQueryObject(""), 0u);
    EXPECT_EQ(WinQueryObject(nullptr), 0u);
    HOBJECT object = WinQueryObject("<DKPAIR_MOUSE>");
    EXPECT_NE(object, 0u);
    EXPECT_EQ(WinQueryObject("<dkpair_mouse>"), object);
    EXPECT_EQ(WinOpenObject(0, 0, TRUE), FALSE);
    EXPECT_EQ(WinOpenObject(object + 1, 0, TRUE), FALSE);
    EXPECT_EQ(WinOpenObject(object, 2, TRUE), FALSE);
}

TEST_F(DesktopObjectTest, OpeningStartsTheViewDetached)
{
    fs::path trace = m_dir / "trace.log";
    // The trace goes to a file of this test; traceReset follows the change of the variable here
    // and again after its removal.
    setenv("HALVIX_TRACE", trace.c_str(), 1);
    hx::traceReset();
    HOBJECT object = WinQueryObject("<DKPAIR_MOUSE>");
    ASSERT_NE(object, 0u);
    ASSERT_EQ(WinOpenObject(object, 0, TRUE), TRUE);
    ASSERT_TRUE(appears(m_dir / "session"));
    std::istringstream lines(readFile(m_dir / "session"));
    long session = 0;
    std::string stdinTarget;
    lines >> session >> stdinTarget;
    // A session id other than the test's own shows that the view was detached, and /dev/null that
    // it does not share our input.
    EXPECT_NE(session, static_cast<long>(getsid(0)));
    EXPECT_EQ(stdinTarget, "/dev/null");
    EXPECT_NE(readFile(trace).find(" object-open <DKPAIR_MOUSE>\n"), std::string::npos) << readFile(trace);
    unsetenv("HALVIX_TRACE");
    hx::traceReset();
}

TEST_F(DesktopObjectTest, AnObjectRemovedFromTheRegistryNoLongerOpens)
{
    HOBJECT object = WinQueryObject("<DKPAIR_MOUSE>");
    ASSERT_NE(object, 0u);
    // The handle was good until now; without the entry both it and the name have to fail.
    hx::test::TemporaryPrefix::writeSystemIni("[Objects]\n");
    EXPECT_EQ(WinOpenObject(object, 0, TRUE), FALSE);
    EXPECT_EQ(WinQueryObject("<DKPAIR_MOUSE>"), 0u);
}

} // namespace
