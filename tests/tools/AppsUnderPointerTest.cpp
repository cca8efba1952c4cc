// halvix apps --under-pointer on the embedded desktop of this test program:
// sample applications on their own threads, the ordinary pointer put on a
// window of each depth, and the command, run as a child, naming the class
// a rule is looked up for first and the top-level window's behind it.
#include "tests/tools/HalvixRun.h"

#include <halvix/host/DesktopInput.h>
#include <halvix/host/Scene.h>
#include <halvix/window.h>

#include <gtest/gtest.h>

#include <memory>

namespace {

const bool prefixReady = (testPrefix(), true);

// The middle of a window, in screen coordinates.
POINTL middleOf(HWND window)
{
    RECTL rect {};
    WinQueryWindowRect(window, &rect);
    POINTL middle { (rect.xLeft + rect.xRight) / 2, (rect.yBottom + rect.yTop) / 2 };
    WinMapWindowPoints(window, HWND_DESKTOP, &middle, 1);
    return middle;
}

TEST(AppsUnderPointer, NamesTheDeepestWindowsOwnClassThenItsTopLevelWindowsOnTheEmbeddedDesktop)
{
    ASSERT_TRUE(prefixReady);
    std::unique_ptr<hx::Scene> scene = hx::Scene::startText("viewer 100 100 300 200 Viewer\n"
                                                            "split 450 100 300 200 Split\n",
        "apps-test");
    ASSERT_EQ(scene->size(), 2u);
    HWND viewerFrame = scene->frame(0);
    SWP frame {};
    ASSERT_TRUE(WinQueryWindowPos(viewerFrame, &frame));
    // The split viewer's panes lie in its client, two levels below the
    // frame: the top-level window is the frame, not the pane's parent.
    HWND header = WinWindowFromID(WinQueryWindow(scene->pane(1, 1).window, QW_PARENT), 1);
    ASSERT_NE(header, 0u);

    struct Row {
        const char* name;
        POINTL at;
        int exitCode;
        const char* out;
        const char* err;
    };
    const Row rows[] = {
        { "the viewer's client", middleOf(scene->pane(0, 0).window), 0, "HxSampleText\ntop-level #1\n", "" },
        { "a pane inside the split viewer's client", middleOf(scene->pane(1, 1).window), 0,
            "HxSampleText\ntop-level #1\n", "" },
        { "the split viewer's header", middleOf(header), 0, "HxSampleHeader\ntop-level #1\n", "" },
        { "the viewer's frame border, a top-level window", POINTL { frame.x, frame.y + frame.cy / 2 }, 0, "#1\n", "" },
        { "the bare desktop", POINTL { 900, 600 }, 1, "", "halvix apps: no window under the pointer (900, 600)\n" },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        hx::DesktopInput::instance().movePointer(row.at.x, row.at.y);
        HalvixResult run = runHalvix({ "apps", "--under-pointer" });
        EXPECT_EQ(run.exitCode, row.exitCode) << run.err;
        EXPECT_EQ(run.out, row.out);
        EXPECT_EQ(run.err, row.err);
    }
}

} // namespace
