// Windows across processes of one prefix, and the system shutdown that
// SIGTERM brings.
#include "tests/support/Eventually.h"
#include "tests/support/Process.h"
#include "tests/host/window/WindowChild.h"
#include "tests/host/window/WindowTestPrefix.h"

#include <halvix/window.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <future>
#include <optional>
#include <pwd.h>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

// Checks what a second process can do with this one's window handles, and how SIGTERM reaches the
// message queues. runChild starts WINDOW_CHILD with a command and one argument; handles travel as
// hexadecimal text, out on the command line or back through a file, and the exit code carries the
// child's answer. The signal tests stay in this process: a second thread owns another queue, and
// promises keep its check behind the signal it is about.
const bool prefixReady = wintest::install();

using wintest::UM_REMOTE;

MRESULT plainProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

// Runs window_child as a second process of the prefix with the given
// command and argument; returns its exit code. Given a user, the child runs
// as that user (which needs root); it cannot become the user: NotThatUser.
constexpr int NotThatUser = 127;
// Waits for the child's end, with a limit of 60 seconds, so whatever the child posted is already
// queued when this returns. Its output goes to the test's own streams.
int runChild(const std::string& command, const std::string& argument, std::optional<uid_t> asUser = std::nullopt)
{
    hx::test::ProcessOptions options;
    options.args = { WINDOW_CHILD, command, argument };
    options.user = asUser;
    options.stdoutTo = hx::test::StdOut::Inherit;
    options.stderrTo = hx::test::StdErr::Inherit;
    return hx::test::runProcess(options, std::chrono::seconds(60)).status.code;
}

class ProcessTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(prefixReady);
        hab = WinInitialize(0);
        hmq = WinCreateMsgQueue(hab, 0);
        ASSERT_TRUE(WinRegisterClass(hab, "Plain", plainProc, 0, 0));
    }
    void TearDown() override
    {
        WinDestroyMsgQueue(hmq);
        WinTerminate(hab);
    }
    static std::string hex(HWND h)
    {
        // A 32-bit handle needs at most eight digits and the terminator.
        char buf[16];
        std::snprintf(buf, sizeof buf, "%x", h);
        return buf;
    }
    HAB hab = 0;
    HMQ hmq = 0;
};

TEST_F(ProcessTest, AnotherProcessPostsToOurWindow)
{
    HWND w = WinCreateWindow(HWND_OBJECT, "Plain", "", 0, 0, 0, 0, 0, 0, HWND_TOP, 0, nullptr, nullptr);
    ASSERT_NE(w, 0u);
    EXPECT_EQ(runChild("post", hex(w)), 3) << "seen as a window and the post was queued";
    QMSG q;
    ASSERT_TRUE(WinPeekMsg(hab, &q, w, 0, 0, PM_REMOVE));
    EXPECT_EQ(q.msg, UM_REMOTE);
    EXPECT_EQ(q.mp1, wintest::RemoteMp1);
    EXPECT_EQ(q.mp2, wintest::RemoteMp2);

    ASSERT_TRUE(WinDestroyWindow(w));
    EXPECT_EQ(runChild("post", hex(w)), 0) << "a gone window of a live process";
}

TEST_F(ProcessTest, AnotherUserCannotReachOurWindows)
{
    const passwd* other = ::getpwnam("nobody");
    // Without root, or without a second user to switch to, the case cannot be set up, so it is
    // skipped and does not fail.
    if (::geteuid() != 0 || !other || other->pw_uid == ::geteuid())
        GTEST_SKIP() << "needs root to run a process as another user";
    HWND w = WinCreateWindow(HWND_OBJECT, "Plain", "", 0, 0, 0, 0, 0, 0, HWND_TOP, 0, nullptr, nullptr);
    ASSERT_NE(w, 0u);
    // Three outcomes: 127 means the child never became the other user and nothing was tested, 1 is
    // the refusal wanted, and anything else fails.
    int code = runChild("post", hex(w), other->pw_uid);
    if (code == NotThatUser)
        GTEST_SKIP() << "this program cannot run as " << other->pw_name;
    // Our prefix is not theirs: their process refuses it before it could
    // see or post to any window of ours.
    EXPECT_EQ(code, 1) << "the other user's process must refuse our prefix";
    QMSG q;
    EXPECT_FALSE(WinPeekMsg(hab, &q, w, 0, 0, PM_REMOVE));
    EXPECT_TRUE(WinDestroyWindow(w));
}

TEST_F(ProcessTest, HandleOfAnEndedProcessIsNoWindow)
{
    std::string file = (wintest::root() / "child-window.txt").string();
    // The child has ended by the time runChild returns, so the handle in the file belongs to a
    // process that is gone.
    ASSERT_EQ(runChild("make", file), 0);
    std::ifstream in(file);
    std::string text;
    in >> text;
    HWND theirs = HWND(std::stoul(text, nullptr, 16));
    ASSERT_NE(theirs, 0u);
    HWND ours = WinCreateWindow(HWND_OBJECT, "Plain", "", 0, 0, 0, 0, 0, 0, HWND_TOP, 0, nullptr, nullptr);
    // The slot is the top byte of a handle: 0xFB010001 below belongs to slot 0xFB.
    EXPECT_NE(theirs >> 24, ours >> 24) << "each live process has its own slot";
    EXPECT_FALSE(WinIsWindow(hab, theirs));
    EXPECT_FALSE(WinPostMsg(theirs, UM_REMOTE, 0, 0));
    EXPECT_FALSE(WinIsWindow(hab, 0xFB010001u)) << "no process owns that slot";
}

TEST(ProcessScene, TheConfiguredSceneStartsWithTheFirstQueue)
{
    std::string file = (wintest::root() / "one-frame.scene").string();
    std::ofstream(file) << "frame 100 100 200 100 red Plain\n";
    EXPECT_EQ(runChild("scene", file), 0);
}

TEST_F(ProcessTest, TerminationSignalQuitsEveryQueueThatDidNotCancel)
{
    // The thread uses these by reference, so they must outlive it; join at the end sees to that.
    std::promise<void> cancelledReady, checkNow;
    std::promise<bool> cancelledSawQuit;
    auto checkSignal = checkNow.get_future();
    std::thread cancelled([&] {
        HAB h = WinInitialize(0);
        HMQ q = WinCreateMsgQueue(h, 0);
        WinCancelShutdown(q, TRUE);
        // Told only after WinCancelShutdown, so the signal cannot arrive before the queue has
        // opted out.
        cancelledReady.set_value();
        checkSignal.wait();
        QMSG m;
        // The filter leaves other messages alone, and a peek does not wait, so a missing quit
        // gives FALSE at once.
        cancelledSawQuit.set_value(WinPeekMsg(h, &m, 0, WM_QUIT, WM_QUIT, PM_REMOVE) != FALSE);
        WinDestroyMsgQueue(q);
        WinTerminate(h);
    });
    cancelledReady.get_future().wait();
    QMSG m;
    // Two signals: the second quit on our queue shows that the first round
    // over all queues is complete.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(::raise(SIGTERM), 0);
        // Waits until the quit arrives; WinGetMsg returns FALSE for WM_QUIT alone, which makes
        // FALSE the expected result.
        EXPECT_FALSE(WinGetMsg(hab, &m, 0, 0, 0));
        EXPECT_EQ(m.msg, WM_QUIT);
    }
    checkNow.set_value();
    EXPECT_FALSE(cancelledSawQuit.get_future().get());
    cancelled.join();
}

TEST_F(ProcessTest, TerminationSignalQuitsAFullQueueToo)
{
    std::promise<bool> filled;
    std::promise<void> checkNow;
    std::promise<bool> sawQuit;
    auto check = checkNow.get_future();
    std::thread full([&] {
        HAB h = WinInitialize(0);
        HMQ q = WinCreateMsgQueue(h, 1);
        // Proves the queue is full before the signal: the first post fills the single place and
        // the second is refused.
        bool onlyOneFits = WinPostQueueMsg(q, UM_REMOTE, 0, 0) && !WinPostQueueMsg(q, UM_REMOTE, 0, 0);
        filled.set_value(onlyOneFits);
        check.wait();
        QMSG m;
        // Polls, because the quit on the main queue does not show that this queue has been reached
        // yet; there is only one signal here.
        sawQuit.set_value(
            hx::test::eventually([&] { return WinPeekMsg(h, &m, 0, WM_QUIT, WM_QUIT, PM_REMOVE) != FALSE; }));
        WinDestroyMsgQueue(q);
        WinTerminate(h);
    });
    ASSERT_TRUE(filled.get_future().get()) << "the queue holds one message";
    ASSERT_EQ(::raise(SIGTERM), 0);
    QMSG m;
    EXPECT_FALSE(WinGetMsg(hab, &m, 0, 0, 0));
    checkNow.set_value();
    EXPECT_TRUE(sawQuit.get_future().get()) << "the system's quit is not refused by a full queue";
    full.join();
}

} // namespace
