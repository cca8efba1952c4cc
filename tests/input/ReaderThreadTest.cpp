// The reader thread with the real window system: a server-like test thread
// with a queue and recorder windows, the driver reader delivering to them,
// and the end of the reader.
#include "input/DeviceMessages.h"
#include "input/SecondMouse.h"
#include "lite/LiteWindow.h"
#include "lite/LiteWindowResources.h"
#include "lite/MessageLoop.h"
#include "settings/Settings.h"
#include "tests/host/devices/DevicePrefix.h"
#include "tests/support/Eventually.h"
#include "tests/support/PointerWords.h"

#include <halvix/host/SerialMouseLine.h>
#include <halvix/window.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

namespace {

// Runs the mouse's reader on a thread of its own and records what reaches real windows on the test
// thread. A helper thread plays the user, the reader posts, and messageLoop() on the test thread
// dispatches to the recorders until the reader's end quits the queue. Teardown has an order: join
// the helper, detach the windows, stop the reader, then delete the mouse. One test instead freezes
// the reader inside a post to see what a detach does meanwhile.
class RecorderWindow : public LiteWindow {
public:
    MRESULT wndProc(HWND window, ULONG msg, MPARAM mp1, MPARAM mp2) override
    {
        if (msg == UM_DEVICE_MOTION || msg == UM_DEVICE_BUTTON) {
            std::lock_guard guard(m_lock);
            m_seen.push_back({ msg, static_cast<ULONG>(mp1), static_cast<ULONG>(mp2) });
            // Counted after the message is stored. Other threads poll the count without the lock,
            // and relaxed order is enough because the records themselves are read under the lock.
            count.fetch_add(1, std::memory_order_relaxed);
        }
        return WinDefWindowProc(window, msg, mp1, mp2);
    }
    struct Seen {
        ULONG msg, mp1, mp2;
    };
    std::vector<Seen> seen()
    {
        std::lock_guard guard(m_lock);
        return m_seen;
    }
    std::atomic<int> count { 0 };

private:
    std::mutex m_lock;
    std::vector<Seen> m_seen;
};

// A device whose posts wait, inside the post, until the test lets them go:
// the reader thread holding a window reference while the server detaches.
class HeldPostMouse : public SecondMouse {
public:
    using SecondMouse::SecondMouse;
    std::atomic<bool> inPost { false };
    // Until this is set the posting thread stays inside PostTo(), so a test must set it before
    // joining that thread.
    std::atomic<bool> release { false };

protected:
    bool PostTo(LiteWindow*, ULONG, MPARAM, MPARAM) override
    {
        inPost = true;
        while (!release)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // Reports success although no message is sent, so the recorders stay empty in this test.
        return true;
    }
};

class ReaderThreadTest : public DevicePrefixTest {
protected:
    void SetUp() override
    {
        useDevices("SecondPointer=feed");
        g_settings.twoEnabled = 1;
        g_settings.func = Settings::FuncScroll;
        g_settings.source = Settings::SourceDriverB;
        g_settings.useLMScroll = 1;
        g_settings.stopReader = 0;
        ASSERT_TRUE(LiteWindowResources::threadInit(true));
    }
    void TearDown() override
    {
        // Messages still queued are cleared while the thread's window resources exist.
        flushMessages();
        LiteWindowResources::threadTerm();
    }
    static constexpr const char* ARGV[] = { "velmar", nullptr };
};

} // namespace

TEST_F(ReaderThreadTest, DriverReaderDeliversToTheWindowsUntilAChord)
{
    RecorderWindow action;
    RecorderWindow scroll;
    action.objectWindowInit();
    scroll.objectWindowInit();
    secondMouse = new SecondMouse(ARGV);
    ASSERT_TRUE(secondMouse->Ok());
    // Attached before the reader starts, so that its first event already has a window to go to.
    secondMouse->AttachWindows(&action, &scroll);
    secondMouse->StartReader(&SecondMouse::DriverReaderThread);
    ASSERT_NE(secondMouse->readerTid, 0u);
    EXPECT_TRUE(hx::test::feed("move 3 -2 scroll down"));

    // A separate thread is needed because messageLoop() occupies this one, and the counts rise
    // only while it dispatches.
    std::thread user([&] {
        // The chord only once the motion and the scroll command have arrived,
        // or it would end the cycle in the same poll.
        if (hx::test::eventually([&] { return action.count >= 1 && scroll.count >= 1; }))
            EXPECT_TRUE(hx::test::feed("chord"));
        else {
            auto snap = hx::MouseDriver::shared().snapshot();
            ADD_FAILURE() << "no events delivered; driver reads " << snap.reads << ", pending " << snap.pendingDx;
            // Without this a failed delivery would leave the reader running and messageLoop()
            // waiting for good.
            g_settings.requestStopReader();
        }
    });
    messageLoop();
    user.join();
    EXPECT_FALSE(secondMouse->ReaderRunning());
    EXPECT_EQ(secondMouse->finished, 1);
    secondMouse->AttachWindows(nullptr, nullptr);
    // The reader has already ended by itself; this call clears its thread id.
    secondMouse->StopReader();
    EXPECT_EQ(secondMouse->readerTid, 0u);
    delete secondMouse;
    secondMouse = nullptr;

    auto seen = action.seen();
    // The number of messages is left open, since an end-of-motion marker may follow the motion.
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen[0].msg, UM_DEVICE_MOTION);
    // The high word is dy and the low word dx, with the sign of y turned: 3 and -2 become 0x0002
    // and 0x0003.
    EXPECT_EQ(seen[0].mp1, 0x00020003u) << "y upward";
    auto scrolls = scroll.seen();
    ASSERT_EQ(scrolls.size(), 1u);
    EXPECT_EQ(scrolls[0].msg, UM_DEVICE_BUTTON);
    EXPECT_EQ(scrolls[0].mp1, SCROLLCMD_DOWN);
    EXPECT_EQ(hx::MouseDriver::shared().snapshot().mode, 0) << "the destructor cleared the mode";
}

TEST_F(ReaderThreadTest, StopReaderKillsARunningReader)
{
    RecorderWindow action;
    action.objectWindowInit();
    secondMouse = new SecondMouse(ARGV);
    secondMouse->AttachWindows(&action, nullptr);
    secondMouse->StartReader(&SecondMouse::DriverReaderThread);
    // The reader must be seen running first, or the stop would prove nothing.
    ASSERT_TRUE(secondMouse->ReaderRunning());
    secondMouse->StopReader();
    EXPECT_EQ(secondMouse->readerTid, 0u);
    EXPECT_EQ(secondMouse->finished, 0) << "a killed reader never finished its loop";
    secondMouse->AttachWindows(nullptr, nullptr);
    delete secondMouse;
    secondMouse = nullptr;
}

TEST_F(ReaderThreadTest, ReaderFinishedWithoutAWindowQuitsTheCallersQueue)
{
    SecondMouse mouse(ARGV);
    mouse.ReaderFinished();
    EXPECT_EQ(mouse.finished, 1);
    QMSG qmsg {};
    // The peek does not wait, so the quit message must be queued when ReaderFinished() returns.
    // Removing it keeps it from ending a later loop on this thread.
    ASSERT_TRUE(WinPeekMsg(LiteWindowResources::anchorBlock(), &qmsg, 0, 0, 0, PM_REMOVE));
    EXPECT_EQ(qmsg.msg, WM_QUIT);
}

TEST_F(ReaderThreadTest, SerialReaderDecodesTheEmulatedMouseUntilAChord)
{
    // Replaces the device chosen in SetUp() and has to come before the mouse is made, as its
    // constructor settles on the port.
    useDevices("COM1=mouse");
    g_settings.source = Settings::SerialSource;
    RecorderWindow action;
    action.objectWindowInit();
    const char* const argv[] = { "velmar", "/Q", nullptr };
    secondMouse = new SecondMouse(argv);
    ASSERT_TRUE(secondMouse->Ok());
    EXPECT_STREQ(secondMouse->portName, "COM1");
    secondMouse->AttachWindows(&action, nullptr);
    secondMouse->StartReader(&SecondMouse::SerialReaderThread);
    auto line = hx::SerialMouseLine::forPort(1);
    ASSERT_TRUE(line->inject(hx::PointerEvent::motion(4, -3)));
    // The button stays down on purpose, so that button 2 alone completes the chord later.
    ASSERT_TRUE(line->inject(hx::PointerEvent::press(1)));
    std::thread user([&] {
        // Button 2 joins the held button 1: a chord, which ends the reader.
        bool delivered = hx::test::eventually([&] { return action.count >= 1; });
        // Sent after the motion has arrived, since a chord in the same cycle could end the reader
        // before it posted.
        if (delivered)
            line->inject(hx::PointerEvent::press(2));
        // Both waits lead to the same way out: the stop request ends the reader, so that
        // messageLoop() can return.
        if (!delivered || !hx::test::eventually([&] { return secondMouse->finished == 1; })) {
            ADD_FAILURE() << "the serial events did not end the reader";
            g_settings.requestStopReader();
        }
    });
    messageLoop();
    user.join();
    EXPECT_EQ(secondMouse->finished, 1);
    secondMouse->AttachWindows(nullptr, nullptr);
    secondMouse->StopReader();
    delete secondMouse;
    secondMouse = nullptr;

    auto seen = action.seen();
    ASSERT_EQ(seen.size(), 1u) << "a press posts nothing and the chord ends the cycle unposted";
    EXPECT_EQ(seen[0].msg, UM_DEVICE_MOTION);
    EXPECT_EQ(seen[0].mp1, 0x00030004u) << "4 right, 3 up";
}

TEST_F(ReaderThreadTest, DetachingWaitsForAPostThatHoldsTheWindow)
{
    RecorderWindow action;
    RecorderWindow scroll;
    action.objectWindowInit();
    scroll.objectWindowInit();
    struct Case {
        const char* name;
        // The three cases are the ways by which a reader comes to post: an event performed, a
        // scroll command met while polling, and the reader's end.
        std::function<void(HeldPostMouse&)> deliver;
    };
    const Case cases[] = {
        { "motion event",
            [](HeldPostMouse& m) {
                m.state = STATE_MOTION;
                m.dx = 1;
                m.dy = 0;
                m.Perform();
            } },
        { "scroll command",
            [](HeldPostMouse& m) {
                EXPECT_TRUE(hx::test::feed("scroll down"));
                m.PollDriver();
            } },
        { "end of the reader", [](HeldPostMouse& m) { m.ReaderFinished(); } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_settings.stopReader = 0;
        HeldPostMouse mouse(ARGV);
        mouse.AttachWindows(&action, &scroll);
        std::thread reader([&] { c.deliver(mouse); });
        // The detach may start only once the post is under way; if it came first, there would be
        // nothing for it to wait for.
        EXPECT_TRUE(hx::test::eventually([&] { return mouse.inPost.load(); }));
        std::atomic<bool> detached { false };
        // The detach is expected to block, so it gets a thread of its own and this one stays free
        // to release the post.
        std::thread server([&] {
            mouse.AttachWindows(nullptr, nullptr);
            detached = true;
        });
        // The server destroys what it detached as soon as the detach returns.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        // The 200 ms give a detach that does not wait the time to return and be caught. A slow
        // machine can hide that mistake here but cannot fail a correct detach.
        EXPECT_FALSE(detached) << "the detach returned while a post still held the window";
        // Set before the release, so that the polling case ends after its held post and does not
        // go on reading.
        g_settings.requestStopReader();
        mouse.release = true;
        EXPECT_TRUE(hx::test::eventually([&] { return detached.load(); }));
        server.join();
        reader.join();
    }
    // A case that never looks at the request leaves it set, and the settings are shared with later
    // tests.
    g_settings.stopReader = 0;
}
