// A directory that HALVIX_PREFIX names by mistake (HALVIX_PREFIX=/etc) is
// not filled with a prefix: an existing directory that is not empty and
// holds nothing of a prefix is refused by every program with one line,
// until "halvix prefix init" makes it one on purpose. A prefix's system.ini
// naming sections or keys that nothing reads (most often a typing mistake)
// gets one warning for each at the start of a program.
#include "ProgramRun.h"
#include "tests/support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

std::string slurpFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::vector<std::string> entries(const fs::path& dir)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(PrefixAdopt, AnotherDirectoryIsRefusedUntilInitMakesItAPrefix)
{
    hx::test::TemporaryDirectory temp("hx-adopt");
    fs::path const other = temp.path() / "other";
    fs::create_directories(other);
    std::ofstream(other / "notes.txt") << "mine\n";
    std::vector<std::string> const env { "HALVIX_PREFIX=" + other.string(), "HALVIX_BEEP_DELAY=0" };
    const std::vector<std::vector<std::string>> refused {
        { "tools/halvix", "prf", "list" },
        { "tools/halvix", "prefix", "path" },
        { "server/main/velmar", "-q" },
        { "installer/main/pelvor", "/x" },
    };
    for (const auto& args : refused) {
        SCOPED_TRACE(args[0] + " " + args[1]);
        ProgramResult r = runProgram(args, env, temp.path());
        EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_NE(r.err.find(other.string() + " is not empty and holds nothing of a prefix"), std::string::npos)
            << r.err;
        EXPECT_EQ(entries(other), std::vector<std::string> { "notes.txt" }) << "something was made in it";
    }
    // An empty directory is a new prefix's place, as a missing one is.
    fs::path const empty = temp.path() / "empty";
    fs::create_directories(empty);
    ProgramResult made
        = runProgram({ "tools/halvix", "prf", "list" }, { "HALVIX_PREFIX=" + empty.string() }, temp.path());
    EXPECT_EQ(made.exitCode, 0) << made.err;
    EXPECT_TRUE(fs::exists(empty / "system.ini"));

    // By name or through HALVIX_PREFIX, init makes it one and keeps what was there.
    fs::path const named = temp.path() / "named";
    fs::create_directories(named);
    std::ofstream(named / "notes.txt") << "mine\n";
    for (const auto& [args, dir] :
        std::vector<std::pair<std::vector<std::string>, fs::path>> { { { "tools/halvix", "prefix", "init" }, other },
            { { "tools/halvix", "prefix", "init", named.string() }, named } }) {
        SCOPED_TRACE(dir.string());
        ProgramResult init = runProgram(args, env, temp.path());
        EXPECT_EQ(init.exitCode, 0) << init.err;
        EXPECT_NE(slurpFile(dir / "system.ini").find("[Devices]"), std::string::npos) << "what a new prefix gets";
        EXPECT_TRUE(fs::is_directory(dir / "drives/C/HALVIX"));
        EXPECT_EQ(slurpFile(dir / "notes.txt"), "mine\n");
        ProgramResult after
            = runProgram({ "tools/halvix", "prf", "list" }, { "HALVIX_PREFIX=" + dir.string() }, temp.path());
        EXPECT_EQ(after.exitCode, 0) << after.err;
        EXPECT_EQ(after.err, "");
    }
}

TEST(PrefixAdopt, KeysAndSectionsThatNothingReadsAreNamedOnceAtTheStart)
{
    hx::test::TemporaryDirectory temp("hx-unread");
    fs::path const prefix = temp.path() / "prefix";
    fs::create_directories(prefix / "drives");
    std::ofstream(prefix / "system.ini") << "[System]\nBootDrive=C\nBootDrvie=D\nbootdrvie=E\n"
                                         << "[Dispaly]\nBackend=x11\n"
                                         << "[display]\nbackend=embedded\nWheelClicksPerPage=4\n"
                                         << "[Devices]\nCOM3=mouse\nCOM10=mouse\nReadWait=500\n"
                                         << "[Objects]\n<ANYTHING>=true\n";
    ProgramResult r
        = runProgram({ "tools/halvix", "prf", "list" }, { "HALVIX_PREFIX=" + prefix.string() }, temp.path());
    EXPECT_EQ(r.exitCode, 0);
    std::string const me = "halvix: system.ini ";
    EXPECT_EQ(r.err,
        me + "[System] BootDrvie is a key that nothing reads; ignored\n" + me
            + "[Dispaly] is a section that nothing reads; ignored\n" + me
            + "[Devices] COM10 is a key that nothing reads; ignored\n");

    // A value read only when it is needed (a beep's) is named at the start
    // all the same, with its range and the value used.
    std::ofstream(prefix / "system.ini", std::ios::trunc) << "[System]\nBeepDelay=maybe\n";
    ProgramResult server = runProgram(
        { "server/main/velmar", "-i" }, { "HALVIX_PREFIX=" + prefix.string(), "HALVIX_BEEP_DELAY=" }, temp.path());
    EXPECT_EQ(server.exitCode, 0);
    EXPECT_NE(server.err.find("velmar: system.ini [System] BeepDelay=maybe is not valid (0 to 1); using 1\n"),
        std::string::npos)
        << server.err;
}

} // namespace
