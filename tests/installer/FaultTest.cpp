// Nothing is lost when a host call fails or the run is killed: every file
// call that a remote install makes fails in turn, and the run is killed at
// every one in turn (SIGKILL before the call acts, as a power cut would
// leave it), each in a fresh copy of the drive. After each run every
// original file is at its place or under a backup name that a list file
// records, and a restore from those lists brings every original back byte
// for byte.
#include "FaultScenario.h"

#include <gtest/gtest.h>

namespace pelvor::test {
namespace {

TEST(Fault, EveryFailingOrKilledCallLosesNothingAndTheListRestoresEverything)
{
    std::vector<HostCall> calls;
    {
        PelvorHarness h;
        prepareFaultDrive(h);
        calls = callsOfARun(h, RemoteInstall);
    }
    ASSERT_FALSE(calls.empty()) << "the fault log names no call";
    bool sawCopy = false;
    for (const HostCall& call : calls)
        sawCopy = sawCopy || call.name == "DosCopy";
    EXPECT_TRUE(sawCopy);

    for (const StopMode& mode : StopModes) {
        for (const HostCall& call : calls) {
            SCOPED_TRACE(std::string(mode.variable) + "=" + call.entry());
            PelvorHarness h;
            prepareFaultDrive(h);
            const auto originals = PelvorHarness::snapshot(h.drive('E'));
            RunResult r = h.run(RemoteInstall, "", { { mode.variable, call.entry() } });
            ASSERT_EQ(r.signal, mode.signal) << r.output;
            if (mode.signal == 0) {
                ASSERT_TRUE(r.exitCode == 0 || r.exitCode == 1) << r.output;
            }
            expectNothingLost(h, originals, r.output);
            std::vector<std::string> lists;
            listedBackups(h, lists);
            expectRestoreBringsBack(h, lists, originals);
        }
    }
}

} // namespace
} // namespace pelvor::test
