// Named event semaphores and shared program memory between processes: the
// other process is kernel_helper, started with posix_spawn.
#include "tests/support/TemporaryPrefix.h"
#include <halvix/kernel.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

namespace {

hx::test::TemporaryPrefix g_prefix;

// A helper process with its stdin and stdout on pipes.
class Helper {
public:
    explicit Helper(std::vector<std::string> args)
    {
        int in[2];
        int out[2];
        if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        args.insert(args.begin(), KERNEL_HELPER);
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&m_pid, KERNEL_HELPER, &actions, nullptr, argv.data(), environ) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(in[0]);
        close(out[1]);
        m_stdin = in[1];
        m_stdout = out[0];
    }
    ~Helper()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            finish();
        }
        closeStdin();
        if (m_stdout >= 0)
            close(m_stdout);
    }

    bool started() const { return m_pid > 0; }

    // One line of its output, without the newline; empty at its end.
    std::string readLine()
    {
        std::string line;
        char c;
        while (read(m_stdout, &c, 1) == 1 && c != '\n')
            line += c;
        return line;
    }

    void closeStdin()
    {
        if (m_stdin >= 0)
            close(m_stdin);
        m_stdin = -1;
    }

    void killHard() { kill(m_pid, SIGKILL); }

    // Its exit code; 128 plus the signal when killed.
    int finish()
    {
        int status = 0;
        if (m_pid <= 0 || waitpid(m_pid, &status, 0) != m_pid)
            return -1;
        m_pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

private:
    pid_t m_pid = -1;
    int m_stdin = -1;
    int m_stdout = -1;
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
