// A restore that fails or is killed at any host file call loses nothing:
// the backups stay where they are, every original is at its place or under
// its listed backup, and the restore run again brings every original back
// byte for byte.
#include "FaultScenario.h"

#include <gtest/gtest.h>

namespace pelvor::test {
namespace {

const std::vector<std::string> Restore { "/x", "/a:d", "/r:E:\\R.RSP", "/s:E:\\HALVIX\\pelvlst.000" };

// The fault drive after a complete install; its originals as they were
// before it.
std::map<std::string, std::string> installed(PelvorHarness& h)
{
    prepareFaultDrive(h);
    auto originals = PelvorHarness::snapshot(h.drive('E'));
    RunResult r = h.run(RemoteInstall);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    return originals;
}

TEST(RestoreFault, EveryFailingOrKilledCallLosesNothingAndARestoreAgainFinishes)
{
    std::vector<HostCall> calls;
    {
        PelvorHarness h;
        installed(h);
        calls = callsOfARun(h, Restore);
    }
    ASSERT_FALSE(calls.empty()) << "the fault log names no call";

    for (const StopMode& mode : StopModes) {
        for (const HostCall& call : calls) {
            SCOPED_TRACE(std::string(mode.variable) + "=" + call.entry());
            PelvorHarness h;
            const auto originals = installed(h);
            RunResult r = h.run(Restore, "", { { mode.variable, call.entry() } });
            ASSERT_EQ(r.signal, mode.signal) << r.output;
            if (mode.signal == 0) {
                ASSERT_TRUE(r.exitCode == 0 || r.exitCode == 1) << r.output;
            }
            expectNothingLost(h, originals, r.output);
            expectRestoreBringsBack(h, { "E:\\HALVIX\\pelvlst.000" }, originals);
        }
    }
}

// What an install killed between writing a list line and making its backup
// leaves: a line whose backup does not exist, the installed file in place.
TEST(RestoreFault, ALineWhoseBackupWasNeverMadeIsReportedAndPassedOver)
{
    PelvorHarness h;
    PelvorHarness::writeFile(h.drive('E') / "R.RSP", "DRIVE = E:\n");
    PelvorHarness::writeFile(h.onDrive("E:\\A\\ONE.000"), "one");
    PelvorHarness::writeFile(h.onDrive("E:\\A\\ONE.DLL"), "new one");
    PelvorHarness::writeFile(h.onDrive("E:\\A\\KEPT.DLL"), "kept");
    PelvorHarness::writeFile(h.onDrive("E:\\A\\TWO.000"), "two");
    PelvorHarness::writeFile(h.onDrive("E:\\A\\TWO.DLL"), "new two");
    PelvorHarness::writeFile(h.onDrive("E:\\HALVIX\\pelvlst.000"),
        "E:\\A\\ONE.000 E:\\A\\ONE.DLL\nE:\\A\\KEPT.000 E:\\A\\KEPT.DLL\nE:\\A\\TWO.000 E:\\A\\TWO.DLL\n");
    RunResult r = h.run(Restore);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("Cannot open E:\\A\\KEPT.000.\n"), std::string::npos) << r.output;
    EXPECT_EQ(PelvorHarness::readFile(h.onDrive("E:\\A\\ONE.DLL")), "one");
    EXPECT_EQ(PelvorHarness::readFile(h.onDrive("E:\\A\\KEPT.DLL")), "kept");
    EXPECT_EQ(PelvorHarness::readFile(h.onDrive("E:\\A\\TWO.DLL")), "two") << "the lines after it are restored";
}

} // namespace
} // namespace pelvor::test
