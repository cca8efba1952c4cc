// Nothing is lost when the installer is killed: an install, and a restore
// after it, end by SIGKILL at each of their file calls in turn (before the
// call acts, as a power cut would leave them). Every original file is then
// at its place or under a backup that a list file names, and restoring
// brings every original back byte for byte.
#include "FaultScenario.h"

#include <gtest/gtest.h>

namespace pelvor::test {
namespace {

TEST(Kill, AnInstallKilledAtAnyCallLosesNothingAndTheListRestoresEverything)
{
    expectInstallStoppedAtAnyCallLosesNothing(StopModes[1]);
}

TEST(Kill, ARestoreKilledAtAnyCallLosesNothingAndFinishesWhenRunAgain)
{
    expectRestoreStoppedAtAnyCallLosesNothing(StopModes[1]);
}

} // namespace
} // namespace pelvor::test
