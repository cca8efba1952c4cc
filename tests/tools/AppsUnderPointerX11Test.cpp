// halvix apps --under-pointer on the X11 display side of this test program,
// on a private Xvfb: the X pointer over the tests' recorder client names
// its class as the display side does, over the bare root nothing.
#include "tests/host/x11/X11World.h"
#include "tests/tools/HalvixRun.h"

#include <gtest/gtest.h>

namespace {

using x11test::X11World;

const bool prefixReady = (testPrefix(), true);

TEST(AppsUnderPointerOnX11, NamesTheClassOfTheOtherClientsWindowUnderTheXPointer)
{
    ASSERT_TRUE(prefixReady);
    X11World& world = X11World::instance();
    if (!world.ready())
        GTEST_SKIP() << world.reason();
    world.startRecorder(200, 150, 300, 200, "3366cc");
    ASSERT_NE(X11World::foreignWindow("x11:HxRecorder"), 0u);

    struct Row {
        const char* name;
        int x, y; // X's coordinates: y downward
        int exitCode;
        const char* out;
        const char* err;
    };
    const Row rows[] = {
        { "over the recorder", 350, 250, 0, "x11:HxRecorder\n", "" },
        { "over the root", 700, 550, 1, "", "halvix apps: no window under the pointer (700, 49)\n" },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        hx::displaySide().setPointerPosition(POINTL { row.x, world.height() - 1 - row.y });
        HalvixResult run = runHalvix({ "apps", "--under-pointer" });
        EXPECT_EQ(run.exitCode, row.exitCode) << run.err;
        EXPECT_EQ(run.out, row.out);
        EXPECT_EQ(run.err, row.err);
    }
}

} // namespace
