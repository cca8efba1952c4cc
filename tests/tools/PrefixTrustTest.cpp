// Every program refuses a prefix it cannot trust or use, before it acts on
// anything in it, and the runtime files are never reached through links.
#include "ProgramRun.h"
#include "tests/support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>

namespace {

namespace fs = std::filesystem;

class PrefixTrust : public ::testing::Test {
protected:
    // Declared before m_dir, which is a reference into it: members are initialised in declaration
    // order, so swapping the two would call path() on an object not yet built.
    hx::test::TemporaryDirectory m_temp { "hx-trust" };
    const fs::path& m_dir = m_temp.path();
};

// A prefix someone else could have filled: its [Objects] entry runs a
// command, which the victim's velmar must never start.
void plantObject(const fs::path& prefix, const fs::path& marker)
{
    // The directory has to exist first, because an ofstream does not create missing parents. The
    // stream on the next line is a temporary, closed at the end of its statement, so the file is
    // complete before a case changes its mode or a child reads it.
    fs::create_directories(prefix);
    std::ofstream(prefix / "system.ini") << "[Objects]\n<DKPAIR_MOUSE>=touch " << marker.string() << "\n";
}

// Runs each program against each kind of prefix and checks the status, the single error line, the
// path and reason in that line, and that the planted object left no marker.
TEST_F(PrefixTrust, EveryProgramRefusesAnUnusablePrefixWithOneLineAndStatusOne)
{
    struct Case {
        const char* what;
        std::function<void(const fs::path& prefix, const fs::path& marker)> make;
        std::string named; // relative to the scratch directory
        const char* reason;
        // Set where the setup gives files to another user id, which takes root; for an ordinary
        // user the case is passed over.
        bool needsRoot;
    };
    const Case cases[] = {
        { "world-writable prefix",
            [](const fs::path& p, const fs::path& marker) {
                plantObject(p, marker);
                fs::permissions(p, fs::perms::all);
            },
            "prefix", "writable by every user", false },
        { "prefix in a directory every user can write",
            [](const fs::path& p, const fs::path& marker) {
                plantObject(p, marker);
                fs::permissions(p.parent_path(), fs::perms::all);
            },
            "prefix", "is inside", false },
        { "settings file every user can write",
            [](const fs::path& p, const fs::path& marker) {
                plantObject(p, marker);
                fs::permissions(p / "system.ini", fs::perms::all);
            },
            "prefix/system.ini", "writable by every user", false },
        { "runtime directory a link to an open one",
            [](const fs::path& p, const fs::path& marker) {
                plantObject(p, marker);
                // The open directory stands beside the prefix, so a program that went through the
                // link would leave its state file there, which the last check of the loop looks
                // for.
                fs::create_directories(p.parent_path() / "open");
                fs::permissions(p.parent_path() / "open", fs::perms::all);
                fs::create_directory_symlink(p.parent_path() / "open", p / "run");
            },
            "prefix/run", "symbolic link", false },
        { "runtime directory open to others",
            [](const fs::path& p, const fs::path& marker) {
                plantObject(p, marker);
                fs::create_directories(p / "run");
                fs::permissions(p / "run", fs::perms::all);
            },
            "prefix/run", "open to group or others", false },
        { "prefix a regular file", [](const fs::path& p, const fs::path&) { std::ofstream(p) << "x"; }, "prefix",
            "Not a directory", false },
        { "prefix of another user",
            [](const fs::path& p, const fs::path& marker) {
                plantObject(p, marker);
                ASSERT_EQ(::chown(p.c_str(), 12345, 12345), 0);
                ASSERT_EQ(::chown((p / "system.ini").c_str(), 12345, 12345), 0);
            },
            "prefix", "owned by another user", true },
    };
    const std::vector<std::vector<std::string>> programs = {
        { "server/main/velmar" },
        { "server/main/velmar", "-q" },
        { "installer/main/pelvor", "/x" },
        { "tools/halvix", "prf", "list" },
        { "tools/halvix", "mouse", "move", "1", "1" },
    };
    for (const Case& c : cases) {
        if (c.needsRoot && ::geteuid() != 0)
            continue;
        for (const auto& program : programs) {
            SCOPED_TRACE(std::string(c.what) + ": " + program[0] + " " + (program.size() > 1 ? program[1] : ""));
            fs::path scratch = m_dir / "case";
            // Starts from nothing for each program as well as each case, so modes, links and
            // marker files of the previous run cannot carry over. remove_all deletes a link itself
            // and not what it points to.
            fs::remove_all(scratch);
            fs::create_directories(scratch);
            fs::path prefix = scratch / "prefix";
            fs::path marker = scratch / "object-ran";
            c.make(prefix, marker);
            // runProgram kills a child after 30 seconds and reports -1, so status 1 also shows
            // that velmar without arguments ended by itself and did not stay running.
            ProgramResult result = runProgram(program, { "HALVIX_PREFIX=" + prefix.string() }, scratch);
            EXPECT_EQ(result.exitCode, 1) << result.err;
            EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
            // The trailing space ends the path: for a case naming "prefix" the text sought is
            // ".../case/prefix ", which a message about ".../case/prefix/system.ini" does not
            // contain.
            EXPECT_NE(result.err.find((scratch / c.named).string() + " "), std::string::npos) << result.err;
            EXPECT_NE(result.err.find(c.reason), std::string::npos) << result.err;
            EXPECT_FALSE(fs::exists(marker)) << "the prefix's desktop object was started";
            EXPECT_FALSE(fs::exists(scratch / "open" / "mouse-driver.state"));
        }
    }
}

// Runtime files planted as links, or left open to others, are not used:
// the driver state is mapped only from a private file of our own.
TEST_F(PrefixTrust, RuntimeFilesAreNeitherFollowedNorSharedWithOthers)
{
    fs::path prefix = m_dir / "prefix";
    // create_directory leaves a mode that depends on the umask, so the next line fixes it at 0700.
    fs::create_directory(prefix);
    ::chmod(prefix.c_str(), 0700);
    // A first run on a good prefix makes the real state file. It must succeed, or the refusals
    // below could come from the prefix instead of the planted file.
    ProgramResult first
        = runProgram({ "tools/halvix", "mouse", "reset" }, { "HALVIX_PREFIX=" + prefix.string() }, m_dir);
    ASSERT_EQ(first.exitCode, 0) << first.err;
    fs::path state = prefix / "run" / "mouse-driver.state";
    ASSERT_TRUE(fs::exists(state));

    const std::string victimText = "someone's file, not a driver state\n";
    fs::path victim = m_dir / "victim";
    std::ofstream(victim) << victimText;

    struct Case {
        const char* what;
        std::function<void()> plant;
        // Null where the wording is left open; the exit status and the unchanged victim file are
        // still checked.
        const char* reason;
    };
    const Case cases[] = {
        { "state a link to another file",
            [&] {
                fs::remove(state);
                fs::create_symlink(victim, state);
            },
            nullptr },
        { "state open to everybody",
            [&] {
                // After the first case, state is a link to victim. fs::remove takes away the link
                // itself; without it the ofstream below would open victim through the link and
                // empty it.
                fs::remove(state);
                std::ofstream(state) << "";
                fs::permissions(state,
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read | fs::perms::others_write
                        | fs::perms::group_read | fs::perms::group_write);
            },
            "open to group or others" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.plant();
        ProgramResult result
            = runProgram({ "tools/halvix", "mouse", "move", "3", "4" }, { "HALVIX_PREFIX=" + prefix.string() }, m_dir);
        EXPECT_EQ(result.exitCode, 1) << result.err;
        if (c.reason) {
            EXPECT_NE(result.err.find(c.reason), std::string::npos) << result.err;
        }
        std::ifstream in(victim);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(text, victimText) << "the link was followed";
        EXPECT_EQ(fs::file_size(victim), victimText.size());
    }
}

} // namespace
