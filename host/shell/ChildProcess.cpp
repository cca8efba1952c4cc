/*
 * Runs programs through posix_spawn() and turns their wait status into one number. Both entry
 * points build an argument array, spawn argv[0] as a path without a PATH search and collect the
 * child with waitFor(); the detached start adds null handles and a new session.
 */
#include "ChildProcess.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <fcntl.h>

extern char** environ;

namespace hx {

namespace {

// The pointers borrow the strings' storage, so argv must stay alive and unchanged until the spawn
// returns.
std::vector<char*> argvPointers(const std::vector<std::string>& argv)
{
    std::vector<char*> pointers;
    for (const std::string& arg : argv)
        pointers.push_back(const_cast<char*>(arg.c_str()));
    pointers.push_back(nullptr);
    return pointers;
}

int waitFor(pid_t pid)
{
    int status = 0;
    // A signal handler may interrupt the wait; giving up then would leave the child uncollected.
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    // Signal 9, for example, gives 137.
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return -1;
}

} // namespace

int ChildProcess::run(const std::vector<std::string>& argv)
{
    if (argv.empty())
        return -1;
    auto pointers = argvPointers(argv);
    pid_t pid = 0;
    if (::posix_spawn(&pid, argv[0].c_str(), nullptr, nullptr, pointers.data(), environ) != 0)
        return -1;
    return waitFor(pid);
}

bool ChildProcess::startDetached(const std::vector<std::string>& argv)
{
    if (argv.empty())
        return false;
    auto pointers = argvPointers(argv);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (int fd = 0; fd <= 2; ++fd)
        posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
    pid_t pid = 0;
    int rc = ::posix_spawn(&pid, argv[0].c_str(), &actions, &attr, pointers.data(), environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return false;
    // Waits for the spawned program to exit with 0, so argv must put long work in the background
    // itself, as a shell command ending in & does.
    return waitFor(pid) == 0;
}

} // namespace hx
