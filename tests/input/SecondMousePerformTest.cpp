/*
 * Checks what one call of Perform does with an event whose state, dx and dy are set by hand, so no
 * serial data is decoded here. The fixture gives a recording mouse two null windows and the bounds
 * of a 1024 by 768 screen. The tests then read back three results: the clamped virtual pointer,
 * the list of posted messages, and the return value, where 1 keeps the reader loop going and 0
 * ends it.
 */
#include "SecondMouseFixture.h"

namespace {

class PerformTest : public SecondMouseTest {
protected:
    void SetUp() override
    {
        SecondMouseTest::SetUp();
        mouse = std::make_unique<RecordingSecondMouse>(ARGV);
        mouse->action = &actionWindow;
        mouse->scroll = &scrollWindow;
        mouse->AttachWindows(&actionWindow, &scrollWindow);
        mouse->ptrX = 100;
        mouse->ptrY = 50;
        mouse->minX = 0;
        mouse->minY = 0;
        mouse->maxX = 1023;
        mouse->maxY = 767;
    }
    void TearDown() override
    {
        // The windows are detached and the mouse destroyed while both windows still exist, and
        // before the base fixture is taken down.
        mouse->AttachWindows(nullptr, nullptr);
        mouse.reset();
        SecondMouseTest::TearDown();
    }
    NullWindow actionWindow;
    NullWindow scrollWindow;
    std::unique_ptr<RecordingSecondMouse> mouse;
};

} // namespace

TEST_F(PerformTest, MotionMovesTheVirtualPointerWithinItsBounds)
{
    struct Row {
        const char* name;
        int ptrX, ptrY, dx, dy, minX, minY, maxX, maxY;
        int wantX, wantY;
    };
    // dy counts downward while ptrY counts upward, so dy is subtracted: 50 - 3 = 47. The result is
    // then clamped to the inclusive bounds, as 1020 + 10 = 1030 stops at 1023 and 60 - 30 = 30
    // stops at a minimum of 50.
    const Row rows[] = {
        { "inside", 100, 50, 5, 3, 0, 0, 1023, 767, 105, 47 },
        { "stops at 0", 2, 1, -5, 4, 0, 0, 1023, 767, 0, 0 },
        { "stops at the screen size minus 1", 1020, 765, 10, -10, 0, 0, 1023, 767, 1023, 767 },
        { "magnifier bounds", 60, 60, -30, 30, 50, 40, 500, 400, 50, 40 },
        { "window-moving bounds", 60, 60, 30, -30, 0, 0, 70, 80, 70, 80 },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        mouse->ptrX = row.ptrX;
        mouse->ptrY = row.ptrY;
        mouse->minX = row.minX;
        mouse->minY = row.minY;
        mouse->maxX = row.maxX;
        mouse->maxY = row.maxY;
        mouse->dx = row.dx;
        mouse->dy = row.dy;
        mouse->state = STATE_MOTION;
        EXPECT_EQ(mouse->Perform(), 1);
        EXPECT_EQ(mouse->ptrX, row.wantX);
        EXPECT_EQ(mouse->ptrY, row.wantY);
    }
}

TEST_F(PerformTest, PostsMotionThenAtMostOneButton)
{
    struct Row {
        const char* name;
        std::uint32_t state;
        int dx, dy;
        std::vector<std::string> posts;
    };
    // In a motion post the low 16 bits hold x and the high 16 bits y. With dx -2 and dy 3 the
    // deltas are FFFE (-2) and FFFD (-3), and the position is 0062 (98) and 002F (47).
    const Row rows[] = {
        { "motion: deltas with y upward, then the position", STATE_MOTION, -2, 3, { "A 1065 FFFDFFFE 002F0062" } },
        { "motion with zero deltas", STATE_MOTION, 0, 0, { "A 1065 00000000 00320064" } },
        { "motion before the click", STATE_MOTION | STATE_BUTTON1_CLICK, 1, 0,
            { "A 1065 00000001 00320065", "A 1064 00000413 00000000" } },
        { "button 1 click wins over button 2", STATE_BUTTON1_CLICK | STATE_BUTTON2_CLICK, 0, 0,
            { "A 1064 00000413 00000000" } },
        { "button 2 click", STATE_BUTTON2_CLICK | STATE_BUTTON1_DBLCLK, 0, 0, { "A 1064 00000416 00000000" } },
        { "button 1 double click", STATE_BUTTON1_DBLCLK | STATE_BUTTON2_DBLCLK, 0, 0, { "A 1064 00000073 00000000" } },
        { "button 2 double click", STATE_BUTTON2_DBLCLK, 0, 0, { "A 1064 00000076 00000000" } },
        { "downs and ups post nothing", STATE_BUTTON1_DOWN | STATE_BUTTON2_UP, 0, 0, {} },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        mouse->posts.clear();
        mouse->ptrX = 100;
        mouse->ptrY = 50;
        mouse->state = row.state;
        mouse->dx = row.dx;
        mouse->dy = row.dy;
        EXPECT_EQ(mouse->Perform(), 1);
        EXPECT_EQ(mouse->posts, row.posts);
    }
}

TEST_F(PerformTest, ChordAndStopRequestEndTheLoopWithoutPosting)
{
    mouse->state = STATE_CHORD | STATE_BUTTON1_CLICK | STATE_MOTION;
    mouse->dx = 5;
    EXPECT_EQ(mouse->Perform(), 0);
    EXPECT_EQ(mouse->ptrX, 100) << "a chord moves nothing";

    // dx is still 5 from above, so the last Perform below moves and posts as usual once the stop
    // request has been cleared.
    mouse->state = STATE_MOTION;
    g_settings.requestStopReader();
    EXPECT_EQ(mouse->Perform(), 0);
    EXPECT_EQ(g_settings.stopReader, 0) << "the request is consumed";
    EXPECT_EQ(mouse->Perform(), 1);
    EXPECT_TRUE(mouse->posts.size() == 1) << "only the last Perform posts";
}

TEST_F(PerformTest, WithoutAnActionWindowOnlyThePointerMoves)
{
    mouse->AttachWindows(nullptr, &scrollWindow);
    mouse->state = STATE_MOTION | STATE_BUTTON1_CLICK;
    mouse->dx = 7;
    mouse->dy = 0;
    EXPECT_EQ(mouse->Perform(), 1);
    EXPECT_EQ(mouse->ptrX, 107);
    EXPECT_TRUE(mouse->posts.empty());
}
