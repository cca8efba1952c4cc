// Named event semaphores and shared program memory between processes: the
// other process is kernel_helper.
#include "tests/support/Process.h"
#include "tests/support/TemporaryPrefix.h"
#include <halvix/kernel.h>

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

namespace {

hx::test::TemporaryPrefix g_prefix;

// kernel_helper with its stdin and stdout on pipes; every wait is bounded
// far beyond what the helper needs.
class Helper {
public:
    explicit Helper(std::vector<std::string> args)
        : m_process(options(std::move(args)))
    {
    }

    bool started() const { return m_process.started(); }
    // One line of its output, without the newline; empty at its end.
    std::string readLine() { return m_process.readLine(Limit); }
    void closeStdin() { m_process.closeInput(); }
    void killHard() { m_process.kill(); }
    // Its exit code; 128 plus the signal when killed.
    int finish()
    {
        hx::test::ExitStatus status = m_process.wait(Limit);
        return status.signal ? 128 + status.signal : status.code;
    }

private:
    static constexpr std::chrono::seconds Limit { 60 };
    static hx::test::ProcessOptions options(std::vector<std::string> args)
    {
        args.insert(args.begin(), KERNEL_HELPER);
        return hx::test::onPipes(std::move(args));
    }

    hx::test::Process m_process;
};

int runHelper(std::vector<std::string> args)
{
    Helper helper(std::move(args));
    return helper.started() ? helper.finish() : -1;
}

TEST(TwoProcesses, ANamedEventSemaphoreIsSharedByTheProcessesOfThePrefix)
{
    HEV hev = 0;
    ASSERT_EQ(DosCreateEventSem("\\SEM32\\TWO\\SETTINGS", &hev, 0, FALSE), NO_ERROR);
    // The other process posts; we see the count.
    EXPECT_EQ(runHelper({ "post", "\\sem32\\two\\settings" }), 0);
    ULONG count = 0;
    EXPECT_EQ(DosQueryEventSem(hev, &count), NO_ERROR);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(DosResetEventSem(hev, &count), NO_ERROR);

    // It waits; our post ends its wait.
    Helper waiter({ "wait", "\\SEM32\\TWO\\SETTINGS", "60000" });
    ASSERT_TRUE(waiter.started());
    EXPECT_EQ(DosPostEventSem(hev), NO_ERROR);
    EXPECT_EQ(waiter.finish(), 0);

    EXPECT_EQ(DosResetEventSem(hev, &count), NO_ERROR);
    EXPECT_EQ(runHelper({ "wait", "\\SEM32\\TWO\\SETTINGS", "10" }), 1);
    EXPECT_EQ(DosCloseEventSem(hev), NO_ERROR);
    EXPECT_EQ(runHelper({ "post", "\\SEM32\\TWO\\SETTINGS" }), 2);
}

TEST(TwoProcesses, AProcessKilledInAWaitLeavesTheSemaphoreUsable)
{
    HEV hev = 0;
    ASSERT_EQ(DosCreateEventSem("\\SEM32\\TWO\\KILLED", &hev, 0, FALSE), NO_ERROR);
    {
        Helper blocked({ "block", "\\SEM32\\TWO\\KILLED" });
        ASSERT_EQ(blocked.readLine(), "ready");
        blocked.killHard();
        EXPECT_EQ(blocked.finish(), 128 + SIGKILL);
    }
    Helper waiter({ "wait", "\\SEM32\\TWO\\KILLED", "60000" });
    ASSERT_TRUE(waiter.started());
    EXPECT_EQ(DosPostEventSem(hev), NO_ERROR);
    EXPECT_EQ(waiter.finish(), 0);
    EXPECT_EQ(DosCloseEventSem(hev), NO_ERROR);
}

TEST(TwoProcesses, SharedProgramMemoryLivesAsLongAsOneOfItsProcesses)
{
    // This process stays out of it: its own use would keep the memory alive.
    const std::string name = "VELMAR_TEST_BLOCK";
    Helper first({ "hold", name });
    ASSERT_EQ(first.readLine(), "0"); // zero-filled for the first process
    ASSERT_EQ(first.readLine(), "ready");

    Helper second({ "hold", name });
    EXPECT_EQ(second.readLine(), "171"); // 0xAB: kept while the first lives
    ASSERT_EQ(second.readLine(), "ready");

    // Both die without any clean-up; the next start begins afresh.
    first.killHard();
    second.killHard();
    first.finish();
    second.finish();
    Helper third({ "peek", name });
    EXPECT_EQ(third.readLine(), "0");
    EXPECT_EQ(third.finish(), 0);

    // An orderly end frees it just the same.
    Helper fourth({ "hold", name });
    ASSERT_EQ(fourth.readLine(), "0");
    ASSERT_EQ(fourth.readLine(), "ready");
    fourth.closeStdin();
    EXPECT_EQ(fourth.finish(), 0);
    Helper fifth({ "peek", name });
    EXPECT_EQ(fifth.readLine(), "0");
}

TEST(TwoProcesses, SharedProgramMemoryIsFreeOnceItsKilledProcessIsReapedThoughItsMemoryLivesOn)
{
    // A killed process's address space can outlive it (another process
    // reading it holds it); the memory's users are the living processes.
    const std::string name = "VELMAR_TEST_LENT";
    Helper killed({ "lend", name });
    ASSERT_EQ(killed.readLine(), "0");
    ASSERT_EQ(killed.readLine(), "ready");
    killed.killHard();
    ASSERT_EQ(killed.finish(), 128 + SIGKILL);
    Helper next({ "peek", name });
    EXPECT_EQ(next.readLine(), "0") << "a reaped process still counted as a user";
    EXPECT_EQ(next.finish(), 0);
    killed.closeStdin(); // the keeper of its memory ends too
}

TEST(TwoProcesses, ExitProcessFromAnyThreadEndsItWithTheCodeAndFlushesOutput)
{
    Helper helper({ "exit", "unfinished line" });
    ASSERT_TRUE(helper.started());
    EXPECT_EQ(helper.readLine(), "unfinished line");
    EXPECT_EQ(helper.finish(), 7);
}

TEST(SharedProgramMemory, OneProcessGetsTheSameMemoryEachTime)
{
    PVOID a = nullptr;
    PVOID b = nullptr;
    ASSERT_EQ(DosGetSharedProgramMem("SELF_BLOCK", 64, &a), NO_ERROR);
    ASSERT_EQ(DosGetSharedProgramMem("self_block", 64, &b), NO_ERROR);
    EXPECT_EQ(a, b);
    EXPECT_EQ(static_cast<unsigned char*>(a)[63], 0);
    PVOID c = nullptr;
    EXPECT_EQ(DosGetSharedProgramMem("SELF_BLOCK", 128, &c), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(DosGetSharedProgramMem("", 64, &c), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(DosGetSharedProgramMem("X", 0, &c), ERROR_INVALID_PARAMETER);
}

} // namespace
