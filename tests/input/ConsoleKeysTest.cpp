// The serial reader's console keys on a real terminal: a server started as a
// background job of that terminal must neither be stopped by it nor change
// its mode, while the foreground job reads keys without echo.
#include "input/ConsoleKeys.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Exit codes of the job process.
constexpr int JOB_STOPPED = 70;
constexpr int JOB_FAILED = 71;

// Runs in a new session whose controlling terminal is the pty's slave; the
// job is a child in the foreground group or in a group of its own.
[[noreturn]] void runSession(const char* slaveName, bool background)
{
    if (::setsid() < 0)
        ::_exit(JOB_FAILED);
    int slave = ::open(slaveName, O_RDWR);
    if (slave < 0)
        ::_exit(JOB_FAILED);
    pid_t job = ::fork();
    if (job == 0) {
        if (background)
            ::setpgid(0, 0);
        ::signal(SIGTTOU, SIG_DFL);
        ::signal(SIGTTIN, SIG_DFL);
        ::dup2(slave, STDIN_FILENO);
        int status = 0;
        {
            ConsoleKeys keys;
            termios mode {};
            ::tcgetattr(STDIN_FILENO, &mode);
            bool echo = (mode.c_lflag & ECHO) != 0;
            // The foreground job turns echo off; a background job leaves it.
            status = echo == background ? 0 : JOB_FAILED;
            if (keys.keyWaiting() && background)
                status = JOB_FAILED;
        }
        ::_exit(status);
    }
    int status = 0;
    if (job < 0 || ::waitpid(job, &status, WUNTRACED) != job)
        ::_exit(JOB_FAILED);
    if (WIFSTOPPED(status)) {
        ::kill(job, SIGKILL);
        ::waitpid(job, &status, 0);
        ::_exit(JOB_STOPPED);
    }
    ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : JOB_FAILED);
}

} // namespace

TEST(ConsoleKeysTest, OnlyTheForegroundJobTakesTheTerminal)
{
    for (bool background : { false, true }) {
        SCOPED_TRACE(background ? "background job" : "foreground job");
        int master = ::posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(master, 0);
        ASSERT_EQ(::grantpt(master), 0);
        ASSERT_EQ(::unlockpt(master), 0);
        const char* slaveName = ::ptsname(master);
        ASSERT_NE(slaveName, nullptr);
        pid_t session = ::fork();
        ASSERT_GE(session, 0);
        if (session == 0)
            runSession(slaveName, background);
        int status = 0;
        ASSERT_EQ(::waitpid(session, &status, 0), session);
        ::close(master);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_NE(WEXITSTATUS(status), JOB_STOPPED) << "the terminal stopped the job";
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
}
