/*
 * Frames requests onto a Unix stream socket and reads whole messages back. request() and read()
 * hold m_turn for their whole exchange, so the frames of two callers do not mix. Underneath,
 * writeMessage() and readMessage() close the socket when sending or reading fails; from then on
 * calls return nothing, and a new connection is needed.
 */
#include "SwayIpc.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace hx::wayland {

namespace {

constexpr char kMagic[] = { 'i', '3', '-', 'i', 'p', 'c' };
// Six magic bytes, then length and type at 4 bytes each: 14 in all.
constexpr std::size_t kHeader = sizeof kMagic + 8;

} // namespace

std::unique_ptr<SwayIpc> SwayIpc::connect(const std::string& path, std::string& error)
{
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    // A path as long as sun_path is refused too, since the terminating zero needs its byte.
    if (path.empty() || path.size() >= sizeof address.sun_path) {
        error = "sway's IPC socket path is empty or too long";
        return nullptr;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = std::string("cannot make a socket: ") + std::strerror(errno);
        return nullptr;
    }
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        // The reason is taken before close(), which may change errno.
        error = "cannot reach sway's IPC at " + path + ": " + std::strerror(errno);
        ::close(fd);
        return nullptr;
    }
    return std::unique_ptr<SwayIpc>(new SwayIpc(fd));
}

SwayIpc::SwayIpc(int fd)
    : m_fd(fd)
{
}

SwayIpc::~SwayIpc()
{
    close();
}

void SwayIpc::close()
{
    // The exchange lets just one caller get the descriptor, so it is closed once.
    int fd = m_fd.exchange(-1, std::memory_order_relaxed);
    if (fd >= 0)
        ::close(fd);
}

bool SwayIpc::writeMessage(std::uint32_t type, std::string_view payload)
{
    if (m_fd < 0 || payload.size() > kMaxPayload)
        return false;
    std::string frame(kMagic, sizeof kMagic);
    auto length = std::uint32_t(payload.size());
    frame.append(reinterpret_cast<const char*>(&length), 4);
    frame.append(reinterpret_cast<const char*>(&type), 4);
    frame.append(payload);
    std::size_t sent = 0;
    while (sent < frame.size()) {
        // MSG_NOSIGNAL: sway gone is a failed request, not a SIGPIPE.
        ssize_t n = ::send(m_fd, frame.data() + sent, frame.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        // Part of the frame may be out already, and the next one would be read as its rest, so the
        // connection ends.
        if (n <= 0) {
            close();
            return false;
        }
        sent += std::size_t(n);
    }
    return true;
}

bool SwayIpc::readExactly(char* into, std::size_t size, Clock::time_point deadline)
{
    std::size_t got = 0;
    while (got < size) {
        // Recomputed on each pass, so many small pieces cannot stretch the deadline. Less than a
        // millisecond left counts as none.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        pollfd p { m_fd, POLLIN, 0 };
        int r = left > 0 ? ::poll(&p, 1, int(left)) : 0;
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return false;
        ssize_t n = ::read(m_fd, into + got, size - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        got += std::size_t(n);
    }
    return true;
}

std::optional<SwayIpc::Message> SwayIpc::readMessage(Clock::time_point deadline)
{
    if (m_fd < 0)
        return std::nullopt;
    char header[kHeader];
    std::uint32_t length = 0;
    Message m;
    bool ok = readExactly(header, kHeader, deadline) && std::memcmp(header, kMagic, sizeof kMagic) == 0;
    if (ok) {
        std::memcpy(&length, header + sizeof kMagic, 4);
        std::memcpy(&m.type, header + sizeof kMagic + 4, 4);
        // Checked before resize(), so a garbled length cannot ask for up to 4 GiB.
        ok = length <= kMaxPayload;
    }
    if (ok) {
        m.payload.resize(length);
        ok = readExactly(m.payload.data(), length, deadline);
    }
    // A missed deadline closes too, even with nothing received; a late reply therefore cannot be
    // taken for the answer to the next request of the same type.
    if (!ok) {
        close();
        return std::nullopt;
    }
    return m;
}

std::optional<std::string> SwayIpc::request(std::uint32_t type, std::string_view payload, Clock::time_point deadline)
{
    std::lock_guard<std::mutex> guard(m_turn);
    if (!writeMessage(type, payload))
        return std::nullopt;
    for (;;) {
        std::optional<Message> m = readMessage(deadline);
        if (!m)
            return std::nullopt;
        if (m->type == type)
            return std::move(m->payload);
    }
}

std::optional<SwayIpc::Message> SwayIpc::read(Clock::time_point deadline)
{
    std::lock_guard<std::mutex> guard(m_turn);
    return readMessage(deadline);
}

} // namespace hx::wayland
