/*
 * Hands a process's composed screen, as a PNG, to another process over a Unix socket whose name
 * carries the server's pid. On the serving side the listener is bound once and a detached thread
 * accepts connections one after another, reads one request line and replies with "OK <size>" and
 * the PNG bytes. The requesting side finds a pid from the socket names if none is given, connects
 * and reads that reply. Both sides check the peer's user and share socketPath, kRequest and
 * readLine, so a change to the protocol or the naming has to fit both.
 */
#include "ScreenService.h"

#include <halvix/host/LocalSocket.h>
#include <halvix/host/Prefix.h>
#include <halvix/host/ProcessExit.h>
#include <halvix/host/Screenshot.h>
#include <halvix/host/Trace.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

namespace hx::gfx {

namespace {

// More than any screen's PNG; a larger announced size is no screen.
constexpr size_t kMaxAnswer = 256u << 20;

// Reads up to and including the first newline, at most limit bytes.
bool readLine(int fd, std::string& line, size_t limit)
{
    // Reading one byte at a time leaves whatever follows the newline in the socket; readAnswer
    // depends on this, since the PNG bytes come right after the header. The newline stays in the
    // line, which is why kRequest contains one too.
    line.clear();
    char c = 0;
    while (line.size() < limit) {
        ssize_t n = ::recv(fd, &c, 1, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        line += c;
        if (c == '\n')
            return true;
    }
    return false;
}

// Returns a listening descriptor that the caller owns, or -1 with nothing left open. An old file
// at the path is unlinked first, because bind fails on an existing name.
int openListener(const std::filesystem::path& path)
{
    sockaddr_un address;
    if (!hx::unixAddress(path.string(), address))
        return -1;
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    ::unlink(path.c_str());
    // bind creates the socket file with permissions cut by the umask, so 077 leaves access to the
    // owner alone. The umask belongs to the whole process and is put back straight after.
    mode_t old = ::umask(077);
    bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::umask(old);
    if (!bound || ::listen(fd, 4) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

std::filesystem::path ScreenService::socketPath(pid_t pid)
{
    // sockets() parses this name back into a pid, so the prefix and suffix must match there.
    return hx::Prefix::current().runtimePath("screen-" + std::to_string(pid) + ".sock");
}

void ScreenService::ensureStarted()
{
    static std::once_flag once;
    // A failed start returns normally and so uses up the flag: later calls do not try again.
    std::call_once(once, [] {
        // The path reaches the runtime directory the prefix checked.
        std::filesystem::path path = socketPath(::getpid());
        int listener = path.empty() ? -1 : openListener(path);
        if (listener < 0) {
            if (hx::traceEnabled())
                hx::trace("screen-service", "failed %s", path.c_str());
            return;
        }
        // Registered only once the bind has succeeded, so a failed start leaves no path to remove.
        hx::removeAtProcessExit(path.string());
        removeSocketsOfEndedProcesses();
        std::thread(serve, listener).detach();
    });
}

void ScreenService::serve(int listener)
{
    while (true) {
        int connection = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) {
            // An interrupted call or a client that gave up before being accepted is no reason to
            // stop; other errors end the thread.
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            return;
        }
        // Set before the first read, because a client being answered holds up all those behind it.
        hx::limitWaits(connection, 5);
        answer(connection);
        ::close(connection);
    }
}

void ScreenService::answer(int connection)
{
    std::string request;
    // The user is checked before anything is read. A refused client gets no reply, only the closed
    // connection, which its readLine reports as a failure.
    if (!hx::peerIsSameUser(connection) || !readLine(connection, request, 64) || request != kRequest)
        return;
    std::vector<unsigned char> png;
    if (!hx::encodePng(hx::captureScreen(), png)) {
        // readAnswer accepts only a header starting with "OK ", so this line reaches the requester
        // as a failure.
        hx::sendAll(connection, "ERR encoding\n", 13);
        return;
    }
    std::string header = "OK " + std::to_string(png.size()) + "\n";
    if (hx::sendAll(connection, header.data(), header.size()))
        hx::sendAll(connection, png.data(), png.size());
}

std::vector<std::pair<pid_t, std::filesystem::path>> ScreenService::sockets()
{
    std::vector<std::pair<pid_t, std::filesystem::path>> result;
    std::error_code error;
    // Listed and removed through the runtime directory the prefix checked.
    std::filesystem::path dir = hx::Prefix::current().runtimePath("");
    if (dir.empty())
        return result;
    for (const auto& entry : std::filesystem::directory_iterator(dir, error)) {
        std::string name = entry.path().filename().string();
        // "screen-" and ".sock" take 7 + 5 = 12 characters, so a longer name has at least one
        // character between them.
        if (name.rfind("screen-", 0) != 0 || name.size() <= 12 || name.substr(name.size() - 5) != ".sock")
            continue;
        char* end = nullptr;
        long pid = std::strtol(name.c_str() + 7, &end, 10);
        // The number must run right up to the suffix: "screen-12.sock" gives 12, "screen-12x.sock"
        // is skipped. Zero and negative values are refused because kill would take them as process
        // groups.
        if (pid <= 0 || std::string(end) != ".sock")
            continue;
        result.emplace_back(static_cast<pid_t>(pid), entry.path());
    }
    return result;
}

std::vector<pid_t> ScreenService::servingProcesses()
{
    std::vector<pid_t> result;
    for (const auto& [pid, path] : sockets()) {
        // Signal 0 delivers nothing and only tests whether the process exists and may be
        // signalled.
        if (::kill(pid, 0) == 0)
            result.push_back(pid);
    }
    return result;
}

void ScreenService::removeSocketsOfEndedProcesses()
{
    // Only processes that are gone (a killed one could not remove its own);
    // a pid in use again is left alone.
    for (const auto& [pid, path] : sockets()) {
        // Other errors, such as EPERM, mean that the process still exists, so its socket stays.
        if (::kill(pid, 0) != 0 && errno == ESRCH)
            ::unlink(path.c_str());
    }
}

} // namespace hx::gfx

namespace hx {

void startScreenService()
{
    gfx::ScreenService::ensureStarted();
}

namespace {

bool choosePid(pid_t& pid, std::string& error)
{
    // Zero asks for a choice; a pid given by the caller is taken unchecked and fails at connect if
    // nothing listens there.
    if (pid != 0)
        return true;
    std::vector<pid_t> serving = gfx::ScreenService::servingProcesses();
    if (serving.empty()) {
        error = "no running process of this prefix has a desktop";
        return false;
    }
    if (serving.size() > 1) {
        error = "several processes have a desktop; choose one with --pid:";
        for (pid_t p : serving)
            error += " " + std::to_string(p);
        return false;
    }
    pid = serving.front();
    return true;
}

bool readAnswer(int fd, std::vector<unsigned char>& png, std::string& error)
{
    std::string header;
    if (!gfx::readLine(fd, header, 64) || header.rfind("OK ", 0) != 0) {
        error = "the process did not send its screen";
        return false;
    }
    size_t size = std::strtoul(header.c_str() + 3, nullptr, 10);
    // strtoul gives 0 when no digits follow "OK ", so the zero test also catches a malformed
    // header. The upper bound is applied before the memory is reserved.
    if (size == 0 || size > gfx::kMaxAnswer) {
        error = "the process announced no screen";
        return false;
    }
    png.resize(size);
    size_t got = 0;
    while (got < size) {
        // A stream may deliver fewer bytes than asked for, so each call continues at the offset
        // reached so far.
        ssize_t n = ::recv(fd, png.data() + got, size - got, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            error = "the screen arrived incomplete";
            return false;
        }
        got += static_cast<size_t>(n);
    }
    return true;
}

} // namespace

bool requestScreenshot(pid_t pid, std::vector<unsigned char>& png, std::string& error)
{
    if (!choosePid(pid, error))
        return false;
    sockaddr_un address;
    if (!hx::unixAddress(gfx::ScreenService::socketPath(pid).string(), address)) {
        error = "the runtime directory's path is too long";
        return false;
    }
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    hx::limitWaits(fd, 5);
    bool ok = false;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        error = "process " + std::to_string(pid) + " does not serve its screen";
    else if (!hx::peerIsSameUser(fd))
        error = "the socket belongs to another user";
    else if (!hx::sendAll(fd, gfx::ScreenService::kRequest, std::strlen(gfx::ScreenService::kRequest)))
        error = "the request could not be sent";
    else
        ok = readAnswer(fd, png, error);
    ::close(fd);
    return ok;
}

} // namespace hx
