// The window under a resting pointer, as both scrolling classes remember it:
// a window closed and replaced at the same place is found anew, while a
// window that still exists stays the one scrolled until the pointer moves.
#include "tests/actions/ScrollFixture.h"

#include "actions/ScrollCmdWindow.h"
#include "actions/ScrollWindow.h"

#include <functional>

namespace {

using PointerCacheTest = ScrollFixture;

struct ScrollClass {
    const char* name;
    std::function<std::unique_ptr<LiteWindow>()> make;
    ULONG msg;
    MPARAM mp1;
    int times;
    LONG lines; // lines down that one delivery scrolls
};

const ScrollClass kClasses[] = {
    { "ScrollWindow", [] { return std::make_unique<ScrollWindow>(); }, UM_DEVICE_MOTION,
        MPFROM2SHORT(0, static_cast<USHORT>(-4)), 5, 1 },
    { "ScrollCmdWindow", [] { return std::make_unique<ScrollCmdWindow>(); }, UM_DEVICE_BUTTON, MPARAM(SCROLLCMD_DOWN),
        1, 5 },
};

// The viewer's place in the fixture's scene.
constexpr const char* kSamePlace = "viewer 100 100 300 200 Again\n";

TEST_F(PointerCacheTest, WindowReplacedUnderTheRestingPointerIsScrolled)
{
    for (const ScrollClass& row : kClasses) {
        SCOPED_TRACE(row.name);
        SetUp();
        HWND first = pane(kViewer).window;
        pointAt(first);
        std::unique_ptr<LiteWindow> window = row.make();
        deliver(*window, row.msg, row.mp1, 0, row.times);
        ASSERT_EQ(pane(kViewer).firstLine, kStart + row.lines);

        ASSERT_TRUE(scene->close(kViewer));
        ASSERT_FALSE(WinIsWindow(0, first));
        auto again = hx::Scene::startText(kSamePlace, "again");
        ASSERT_EQ(again->size(), 1u);
        POINTL at;
        WinQueryPointerPos(HWND_DESKTOP, &at);
        ASSERT_EQ(WinWindowFromPoint(HWND_DESKTOP, &at, TRUE), again->pane(0, 0).window);

        deliver(*window, row.msg, row.mp1, 0, row.times);
        ASSERT_TRUE(again->sync());
        EXPECT_EQ(again->pane(0, 0).firstLine, row.lines);
        EXPECT_TRUE(hx::recentBeeps().empty());
        window.reset();
        again.reset();
        TearDown();
    }
}

TEST_F(PointerCacheTest, WindowCoveredUnderTheRestingPointerKeepsBeingScrolled)
{
    for (const ScrollClass& row : kClasses) {
        SCOPED_TRACE(row.name);
        SetUp();
        pointAt(pane(kViewer).window);
        std::unique_ptr<LiteWindow> window = row.make();
        deliver(*window, row.msg, row.mp1, 0, row.times);
        auto cover = hx::Scene::startText(kSamePlace, "cover");
        ASSERT_EQ(cover->size(), 1u);

        deliver(*window, row.msg, row.mp1, 0, row.times);
        ASSERT_TRUE(cover->sync());
        EXPECT_EQ(pane(kViewer).firstLine, kStart + 2 * row.lines);
        EXPECT_EQ(cover->pane(0, 0).firstLine, 0);
        window.reset();
        cover.reset();
        TearDown();
    }
}

} // namespace
