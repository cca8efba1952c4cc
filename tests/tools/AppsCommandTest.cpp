// halvix apps: rules written, listed and removed in the user profile, a
// malformed one refused before anything is written; the window under the
// pointer asked of a prefix where no program has a desktop.
#include "tests/tools/HalvixRun.h"

#include <gtest/gtest.h>

namespace {

TEST(AppsCommand, SetListAndUnsetRoundTripAndABadRuleIsRefused)
{
    EXPECT_EQ(runHalvix({ "apps", "set", "x11:XTerm", "scroll=2" }).exitCode, 0);
    EXPECT_EQ(runHalvix({ "apps", "set", "wayland:foo*", "invert=1 move=0" }).exitCode, 0);
    HalvixResult bad = runHalvix({ "apps", "set", "x11:XLogo", "scroll=fast" });
    EXPECT_EQ(bad.exitCode, 2);
    EXPECT_NE(bad.err.find("\"scroll=fast\""), std::string::npos) << bad.err;
    HalvixResult listed = runHalvix({ "apps" });
    EXPECT_EQ(listed.exitCode, 0) << listed.err;
    EXPECT_EQ(listed.out,
        "wayland:foo* scroll=1 page=1 invert=1 move=0\n"
        "x11:XTerm scroll=2 page=1 invert=0 move=1\n");
    EXPECT_EQ(runHalvix({ "apps", "unset", "x11:XTerm" }).exitCode, 0);
    EXPECT_EQ(runHalvix({ "apps" }).out, "wayland:foo* scroll=1 page=1 invert=1 move=0\n");
    HalvixResult gone = runHalvix({ "apps", "unset", "x11:XTerm" });
    EXPECT_EQ(gone.exitCode, 1);
    EXPECT_EQ(gone.err, "halvix apps: no rule for x11:XTerm\n");
    EXPECT_EQ(runHalvix({ "apps", "frobnicate" }).exitCode, 2);
}

// Nothing of this program makes a window: no process of the prefix has a
// desktop to ask.
TEST(AppsCommand, UnderPointerWithoutARunningDesktopSaysSo)
{
    HalvixResult run = runHalvix({ "apps", "--under-pointer" });
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "halvix apps: no running program has a desktop (is velmar running?)\n");
}

} // namespace
