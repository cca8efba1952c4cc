// Interactive runs of the built pelvor: on a pseudo-terminal, keys typed
// without echo and the terminal's mode put back however the run ends;
// without a terminal, one byte of input per key.
#include "PelvorHarness.h"

#include <gtest/gtest.h>

#include <csignal>

namespace pelvor::test {
namespace {

// The terminal runs wait for exactly this text before they type, so it must match the program's
// question to the last blank.
constexpr const char* Confirm = "Go ahead (y = yes, n = no, q = quit)? ";
constexpr const char* NewerQuestion = "The installed file E:\\TOOLS\\GEMEL.EXE is newer than the package's copy. "
                                      "Replace it (y/n/q)? ";

// Yes and no are accepted in either case, and Esc ends the run like q. A cursor key also begins
// with the Esc byte, so in "x\x1b[Ay" the whole sequence must be read as one unknown key; taking
// its first byte alone would cancel the run before the y.
TEST(Interactive, ConfirmationOnATerminal)
{
    struct Case {
        const char* what;
        std::string keys;
        int exitCode;
        std::string echoed;
    };
    const Case cases[] = {
        { "y", "y", 0, "y\r\n" },
        { "Y", "Y", 0, "Y\r\n" },
        { "n", "n", 1, "n\r\n" },
        { "Q", "Q", 1, "Q\r\n" },
        { "Esc", "\x1b", 1, "\x1b\r\n" },
        { "other keys and a cursor key beep again", "x\x1b[Ay", 0, "y\r\n" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PelvorHarness h;
        RunResult r = h.runOnTerminal({ "/d:E:" }, { { Confirm, c.keys } });
        EXPECT_EQ(r.exitCode, c.exitCode) << r.output;
        EXPECT_TRUE(r.terminalRestored);
        // Nothing is echoed by the terminal: after the typed keys the output
        // goes on with the one answer pelvor prints itself.
        std::size_t typed = r.output.find("<<typed>>");
        // Without the marker the position would be npos, and adding to it would wrap around.
        ASSERT_NE(typed, std::string::npos) << r.output;
        // The marker "<<typed>>" has nine characters, so the comparison starts right behind it. An
        // echo by the terminal would put the typed keys before the answer and fail here.
        EXPECT_EQ(r.output.substr(typed + 9, c.echoed.size()), c.echoed) << r.output;
        bool installed = fs::exists(h.onDrive("E:\\HALVIX\\GEMEL.EXE"));
        EXPECT_EQ(installed, c.exitCode == 0);
        EXPECT_EQ(r.output.find("Cancelled: nothing more was changed.") != std::string::npos, c.exitCode != 0)
            << r.output;
    }
}

// This question comes during the scan, before the general confirmation. Answering n keeps just
// this file and lets the rest be installed, so the exit code is still 0; q ends the run at once.
TEST(Interactive, NewerInstalledFileAsksWithBothDates)
{
    struct Case {
        const char* key;
        int exitCode;
        const char* gemel;
    };
    const Case cases[] = {
        { "y", 0, "new GEMEL.EXE\n" },
        { "n", 0, "installed" },
        { "q", 1, "installed" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        PelvorHarness h;
        PelvorHarness::writeFile(h.onDrive("E:\\TOOLS\\GEMEL.EXE"), "installed", PelvorHarness::newerTime());
        std::vector<TerminalStep> steps { { NewerQuestion, c.key } };
        // After q the confirmation is never shown, so no step may wait for it.
        if (c.exitCode == 0)
            steps.push_back({ Confirm, "y" });
        RunResult r = h.runOnTerminal({ "/d:E:" }, steps);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.output;
        // The package's date stands on the left and the later one, of the installed file, on the
        // right.
        EXPECT_NE(r.output.find("  01-06-2010 10:00:00  -->  01-01-2020 09:30:00\r\n"), std::string::npos) << r.output;
        EXPECT_EQ(PelvorHarness::readFile(h.onDrive("E:\\TOOLS\\GEMEL.EXE")), c.gemel);
        if (c.exitCode != 0) {
            EXPECT_FALSE(fs::exists(h.onDrive("E:\\HALVIX\\GEMEL.EXE"))) << "quit at the scan copies nothing";
        }
    }
}

// The run must still end by the signal itself and not by an ordinary exit, after the terminal's
// mode has been put back.
TEST(Interactive, SignalAtTheQuestionRestoresTheTerminal)
{
    for (int sig : { SIGTERM, SIGINT, SIGHUP }) {
        SCOPED_TRACE(strsignal(sig));
        PelvorHarness h;
        // Typing nothing leaves pelvor waiting in single-key mode; the
        // signal comes once the question has been shown.
        RunResult r = h.runOnTerminal({ "/d:E:" }, { { Confirm, "" } }, sig);
        EXPECT_EQ(r.signal, sig) << r.output;
        EXPECT_TRUE(r.terminalRestored);
    }
}

TEST(Interactive, WithoutTerminalEachByteIsAKeyAndTheEndOfInputQuits)
{
    struct Case {
        const char* what;
        std::string input;
        int exitCode;
    };
    // A zero byte introduces an extended key. With y it counts as yes, with n it is ignored. The
    // explicit length of 2 is needed because a string built from the literal alone would end at
    // the zero.
    const Case cases[] = {
        { "y", "y", 0 },
        { "extended y", std::string("\0y", 2), 0 },
        { "extended n is no answer, then the input ends", std::string("\0n", 2), 1 },
        { "empty input", "", 1 },
        { "unknown keys, then the input ends", "abc", 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PelvorHarness h;
        RunResult r = h.run({ "/d:E:" }, c.input);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.output;
        EXPECT_EQ(fs::exists(h.onDrive("E:\\HALVIX\\GEMEL.EXE")), c.exitCode == 0);
    }
}

// Without a drive option the target is C:, so the directories and the boot configuration are first
// made there; E: must stay untouched.
TEST(Interactive, NoArgumentsInstallOntoTheSystemDriveAfterAYes)
{
    PelvorHarness h;
    for (const char* dir : { "HALVIX/BOOT", "HALVIX/DLL", "HALVIX/HELP" })
        fs::create_directories(h.drive('C') / dir);
    PelvorHarness::writeFile(h.drive('C') / "CONFIG.SYS", "SET PATH=C:\\HALVIX\r\n");
    RunResult r = h.run({}, "y");
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(PelvorHarness::readFile(h.onDrive("C:\\HALVIX\\GEMEL.EXE")), "new GEMEL.EXE\n");
    EXPECT_FALSE(fs::exists(h.onDrive("E:\\HALVIX\\GEMEL.EXE")));
    EXPECT_TRUE(fs::exists(h.onDrive("C:\\HALVIX\\pelvlst.000")));
}

// Both runs use the same prefix: the refused one must leave backup and list as they were, or the
// second could not bring the DLL back.
TEST(Interactive, RestoreAsksFirst)
{
    PelvorHarness h;
    PelvorHarness::writeFile(h.onDrive("E:\\HALVIX\\DLL\\DKSETUP.000"), "saved");
    PelvorHarness::writeFile(
        h.onDrive("E:\\HALVIX\\pelvlst.000"), "E:\\HALVIX\\DLL\\DKSETUP.000 E:\\HALVIX\\DLL\\DKSETUP.DLL\n");
    RunResult no = h.run({ "/a:d", "/d:E:" }, "n");
    EXPECT_EQ(no.exitCode, 1);
    EXPECT_FALSE(fs::exists(h.onDrive("E:\\HALVIX\\DLL\\DKSETUP.DLL")));
    RunResult yes = h.runOnTerminal({ "/a:d", "/d:E:" }, { { Confirm, "y" } });
    EXPECT_EQ(yes.exitCode, 0) << yes.output;
    EXPECT_EQ(PelvorHarness::readFile(h.onDrive("E:\\HALVIX\\DLL\\DKSETUP.DLL")), "saved");
}

} // namespace
} // namespace pelvor::test
