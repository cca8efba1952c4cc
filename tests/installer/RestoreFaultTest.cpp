// A restore that fails at any host file call loses nothing: the backups
// stay where they are, every original is at its place or under its listed
// backup, and the restore run again brings every original back byte for
// byte. A list line whose backup was never made is passed over.
#include "FaultScenario.h"

#include <gtest/gtest.h>

namespace pelvor::test {
namespace {

TEST(RestoreFault, EveryFailingCallLosesNothingAndARestoreAgainFinishes)
{
    expectRestoreStoppedAtAnyCallLosesNothing(StopModes[0]);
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
    RunResult r = h.run(RestoreFirstList);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("Cannot open E:\\A\\KEPT.000.\n"), std::string::npos) << r.output;
    EXPECT_EQ(PelvorHarness::readFile(h.onDrive("E:\\A\\ONE.DLL")), "one");
    EXPECT_EQ(PelvorHarness::readFile(h.onDrive("E:\\A\\KEPT.DLL")), "kept");
    EXPECT_EQ(PelvorHarness::readFile(h.onDrive("E:\\A\\TWO.DLL")), "two") << "the lines after it are restored";
}

} // namespace
} // namespace pelvor::test
