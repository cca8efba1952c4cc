/*
 * Runs PollDriver() on the test's own thread with a mouse that records its posts and pauses, and
 * compares both with what the events should give. Events go in before the loop starts or from a
 * step run inside a pause, so the order is fixed without a second thread. A loop that nothing else
 * ends stops at the first pause with no step left, which is why such cases list one pause more
 * than steps.
 */
#include "SecondMouseFixture.h"
#include "tests/input/DriverSources.h"

#include <halvix/kernel.h>
#include <halvix/mousedriver.h>
#include <halvix/profile.h>

namespace {

class PollDriverTest : public SecondMouseTest {
protected:
    void SetUp() override
    {
        SecondMouseTest::SetUp();
        selectSource(1, 2, 3);
    }
    // The starting position of 100, 50 shows up in the expected posts. The tests detach the
    // windows again before the mouse is destroyed.
    std::unique_ptr<RecordingSecondMouse> make(bool withScrollWindow)
    {
        auto mouse = std::make_unique<RecordingSecondMouse>(ARGV);
        mouse->ptrX = 100;
        mouse->ptrY = 50;
        mouse->action = &actionWindow;
        mouse->scroll = withScrollWindow ? &scrollWindow : nullptr;
        mouse->AttachWindows(mouse->action, mouse->scroll);
        return mouse;
    }
    NullWindow actionWindow;
    NullWindow scrollWindow;
};

// An empty list gives an empty string, which is how a row says that the loop never paused.
std::string joined(const std::vector<ULONG>& v)
{
    std::string out;
    for (ULONG x : v) {
        if (!out.empty())
            out += ' ';
        out += std::to_string(x);
    }
    return out;
}

} // namespace

// Every source the driver has, as far as this machine can drive it: the
// same cases give the same messages, or none for a driver without a device.
TEST_F(PollDriverTest, PollsTurnDriverPacketsIntoMessagesForEverySource)
{
    struct Row {
        const char* name;
        const char* first; // events before the loop starts
        std::vector<const char*> steps; // events fed in each pause
        bool scrollWindow;
        std::vector<std::string> posts;
        const char* sleeps;
    };
    // A post is written as the window's letter, the message number and both parameters in hex.
    // `move 5 3` from 100, 50 gives FFFD0005, which is -3 and 5 with y turned upward, and
    // 002F0069, which is y 47 and x 105. In the slow-mode row x ends at 0x66, 102, so the first
    // move of 4 was indeed dropped.
    const Row rows[] = {
        { "chord in one poll ends the loop at once", "chord", {}, false, {}, "" },
        { "button 1 then button 2 in one poll is a chord", "press 1 press 2", {}, false, {}, "" },
        { "a motion is followed by an end-of-motion marker", "move 5 3", { "", "" }, false,
            { "A 1065 FFFD0005 002F0069", "A 1065 00000000 002F0069" }, "30 30 500" },
        { "the first event after the slow mode keeps its buttons but loses its motion", "",
            { "move 4 4 click 1", "move 2 0", "" }, false,
            { "A 1064 00000413 00000000", "A 1065 00000002 00320066", "A 1065 00000000 00320066" }, "500 30 30 30" },
        { "scroll commands go to the scroll window", "scroll up scroll right", {}, true,
            { "S 1064 0000109D 00000000", "S 1064 0000109C 00000000" }, "500" },
        { "without a scroll window they are dropped", "scroll up", {}, false, {}, "500" },
        { "button 2 click", "click 2", {}, false, { "A 1064 00000416 00000000" }, "30" },
    };
    std::vector<std::string> ran;
    for (const auto& source : DriverSource::all()) {
        if (std::string why = source->unavailable(); !why.empty()) {
            std::printf("source %s not run: %s\n", source->name().c_str(), why.c_str());
            continue;
        }
        ran.push_back(source->name());
        useDevices(source->devices() + "\nReadWait=0");
        for (const Row& row : rows) {
            SCOPED_TRACE(source->name() + ": " + row.name);
            // The driver is shared by all rows, and some leave it in an odd state: the second
            // never releases its two buttons.
            hx::MouseDriver::shared().reset();
            auto mouse = make(row.scrollWindow);
            ASSERT_TRUE(source->perform(row.first));
            // The words are captured by value because the loop variable is gone when the step
            // runs. Empty words make a pause in which nothing new arrives.
            for (const char* words : row.steps)
                mouse->steps.push_back([&source, words] { EXPECT_TRUE(source->perform(words)); });
            mouse->PollDriver();
            EXPECT_EQ(mouse->posts, source->delivers() ? row.posts : std::vector<std::string> {});
            if (source->delivers()) {
                EXPECT_EQ(joined(mouse->sleeps), row.sleeps);
            }
            // A request left set would end the next row's loop before it posted anything.
            EXPECT_EQ(g_settings.stopReader, 0);
            mouse->AttachWindows(nullptr, nullptr);
        }
    }
    std::string names;
    for (const auto& n : ran)
        names += " " + n;
    std::printf("sources run:%s\n", names.c_str());
    // These two keep the base class's empty unavailable(), so they cannot be skipped.
    EXPECT_GE(ran.size(), 2u) << "none and feed run everywhere";
}

TEST_F(PollDriverTest, ScrollCommandsBeyondRightAreIgnoredButKeepTheLoopFast)
{
    auto mouse = make(true);
    hx::MouseDriver::shared().setScrollMode(1);
    ASSERT_TRUE(hx::MouseDriver::shared().inject(hx::PointerEvent::wheel(5)));
    // The second command arrives in the first pause, so its post shows that the ignored command 5
    // did not end the loop.
    mouse->steps.push_back([] { hx::MouseDriver::shared().inject(hx::PointerEvent::wheel(2)); });
    mouse->PollDriver();
    EXPECT_EQ(mouse->posts, std::vector<std::string> { "S 1064 0000109E 00000000" });
    EXPECT_EQ(joined(mouse->sleeps), "500 500");
    mouse->AttachWindows(nullptr, nullptr);
}

TEST_F(PollDriverTest, StopRequestEndsTheLoopAtTheFirstPerform)
{
    auto mouse = make(false);
    ASSERT_TRUE(hx::test::feed("move 1 1"));
    g_settings.requestStopReader();
    mouse->PollDriver();
    // The motion was already waiting, yet the stop request wins over it.
    EXPECT_TRUE(mouse->posts.empty());
    EXPECT_TRUE(mouse->sleeps.empty());
    EXPECT_EQ(g_settings.stopReader, 0);
    mouse->AttachWindows(nullptr, nullptr);
}

TEST_F(PollDriverTest, SemaphorePostReloadsTheSettingsAndEndsTheLoop)
{
    // Made outside the server: by the driver once a test has opened it,
    // else here.
    HEV hev = 0;
    APIRET rc = DosCreateEventSem(DRIVER_EVENT_SEM_NAME, &hev, DC_SEM_SHARED, FALSE);
    if (rc == ERROR_DUPLICATE_NAME)
        rc = DosOpenEventSem(DRIVER_EVENT_SEM_NAME, &hev);
    ASSERT_EQ(rc, 0u);
    ULONG stale = 0;
    // A post left from earlier would end the loop before the step has run. The returned count is
    // not needed.
    DosResetEventSem(hev, &stale);
    ASSERT_TRUE(PrfWriteProfileString(HINI_USERPROFILE, "Velmar", "TwoEnabled", "1"));
    ASSERT_TRUE(PrfWriteProfileString(HINI_USERPROFILE, "Velmar", "Func", "S"));
    ASSERT_TRUE(PrfWriteProfileString(HINI_USERPROFILE, "Velmar", "Source", "B"));
    g_settings.load();
    auto mouse = make(false);
    EXPECT_EQ(hx::MouseDriver::shared().snapshot().mode, 0x04);
    mouse->steps.push_back([hev] {
        // The test itself does not load the changed profile, so the new source seen below can only
        // come from the loop's own reload.
        PrfWriteProfileString(HINI_USERPROFILE, "Velmar", "Source", "2");
        DosPostEventSem(hev);
    });
    ASSERT_TRUE(hx::test::feed("click 1"));
    mouse->PollDriver();
    EXPECT_EQ(joined(mouse->sleeps), "30") << "the loop ended after the first pause";
    EXPECT_EQ(g_settings.source, 5);
    EXPECT_NE(hx::MouseDriver::shared().snapshot().semaphore, 0u) << "handed to the driver";
    EXPECT_EQ(hx::MouseDriver::shared().snapshot().mode, 0x08) << "the driver was fully applied again";
    // The 99 shows that the query really wrote the count. Zero then means that the loop reset the
    // semaphore after taking the post.
    ULONG posts = 99;
    EXPECT_EQ(DosQueryEventSem(hev, &posts), 0u);
    EXPECT_EQ(posts, 0u);
    mouse->AttachWindows(nullptr, nullptr);
    DosCloseEventSem(hev);
}

TEST_F(PollDriverTest, StopRequestInTheIdleRunGoesToPerformWithoutReadingOn)
{
    auto mouse = make(false);
    ASSERT_TRUE(hx::test::feed("move 2 0"));
    // The motion, its end marker, then the stop arrives in the pause before
    // the idle run.
    mouse->steps.push_back([] {});
    mouse->steps.push_back([] { g_settings.requestStopReader(); });
    // The driver's read count keeps running, so the difference is what matters. Read 1 gives the
    // motion and read 2 its end marker, each followed by a pause of 30; the second pause sets the
    // stop, and read 3 is the last.
    std::uint32_t before = hx::MouseDriver::shared().snapshot().reads;
    mouse->PollDriver();
    EXPECT_EQ(hx::MouseDriver::shared().snapshot().reads - before, 3u)
        << "motion, end marker, and one read of the idle run";
    EXPECT_EQ(mouse->posts.size(), 2u);
    EXPECT_EQ(joined(mouse->sleeps), "30 30");
    EXPECT_EQ(g_settings.stopReader, 0) << "Perform took the request";
    mouse->AttachWindows(nullptr, nullptr);
}
