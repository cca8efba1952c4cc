/*
 * Runs a helper process that keeps a file of the prefix open, and talks to it through two pipes.
 * The constructor returns once the helper has answered with a line or ended. Closing the pipe to
 * its input in release() tells it to finish, and what it then prints is the result. The destructor
 * kills a helper that was not released.
 */
#include "HeldFile.h"

#include <cerrno>
#include <cstdlib>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace pelvor::test {

namespace {

std::string readAll(int fd)
{
    std::string text;
    char buffer[4096];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0)
            text.append(buffer, static_cast<std::size_t>(n));
        else if (n < 0 && errno == EINTR)
            continue;
        else
            return text;
    }
}

} // namespace

HeldFile::HeldFile(const std::filesystem::path& prefix, const std::string& hostPath)
{
    int in[2];
    int out[2];
    if (pipe(in) != 0 || pipe(out) != 0)
        return;
    const char* build = std::getenv("HX_BUILD_DIR");
    std::string holder = std::string(build ? build : ".") + "/tests/installer/pelvor_file_holder";
    m_pid = fork();
    if (m_pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        // The child drops its copy of the write end, or its standard input would not end when the
        // parent closes its own.
        close(in[1]);
        close(out[0]);
        setenv("HALVIX_PREFIX", prefix.c_str(), 1);
        execl(holder.c_str(), holder.c_str(), hostPath.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(in[0]);
    // With this end still open in the parent, the read below would wait forever if the helper died
    // early.
    close(out[1]);
    m_toHolder = in[1];
    m_fromHolder = out[0];
    // The holder says "held" once the file is open; a read blocks until
    // then, so no timing is involved.
    std::string first;
    char c = 0;
    while (::read(m_fromHolder, &c, 1) == 1 && c != '\n')
        first.push_back(c);
    m_held = first == "held";
}

std::string HeldFile::release()
{
    if (m_toHolder < 0)
        return {};
    close(m_toHolder);
    m_toHolder = -1;
    std::string rest = readAll(m_fromHolder);
    close(m_fromHolder);
    m_fromHolder = -1;
    int status = 0;
    waitpid(m_pid, &status, 0);
    m_pid = -1;
    return rest;
}

HeldFile::~HeldFile()
{
    if (m_pid > 0) {
        kill(m_pid, SIGKILL);
        release();
    }
}

} // namespace pelvor::test
