// Nothing is lost when a host call fails: every file call that a remote
// install makes fails in turn, each in a fresh copy of the drive; after each
// run every original file is at its place or under a backup name that a
// list file records, and a restore from those lists brings every original
// back byte for byte.
#include "FaultScenario.h"

#include <gtest/gtest.h>

namespace pelvor::test {
namespace {

TEST(Fault, EveryFailingCallLosesNothingAndTheListRestoresEverything)
{
    expectInstallStoppedAtAnyCallLosesNothing(StopModes[0]);
}

} // namespace
} // namespace pelvor::test
