// Sends one fuzz input to a Unix stream socket of this process's own host
// service, ends the sending side and collects the answer: the service sees
// the input exactly as another process's request would reach it.
#pragma once

#include "FuzzSupport.h"

#include <halvix/host/LocalSocket.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>

namespace fuzz {

inline std::string askService(const std::string& path, const std::uint8_t* data, std::size_t size)
{
    sockaddr_un address {};
    FUZZ_CHECK(hx::unixAddress(path, address));
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    FUZZ_CHECK(fd >= 0);
    int connected;
    while ((connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address)) != 0 && errno == EINTR) {
    }
    FUZZ_CHECK(connected == 0);
    // The service may answer and close before it has read everything.
    (void)hx::sendAll(fd, data, size);
    ::shutdown(fd, SHUT_WR);
    // libFuzzer's timer interrupts reads now and then.
    std::string answer;
    char buffer[4096];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        answer.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return answer;
}

} // namespace fuzz
