// The plumbing of the host's Unix sockets in the runtime directory (the
// window system's cross-process posts, the screen service): whole reads and
// writes, bounded waits, and the check that the peer is our own user.
#pragma once

#include <halvix/host/Descriptor.h>

#include <sys/socket.h>
#include <sys/types.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <string>

namespace hx {

// Sends all of it; a peer that has gone is a failure, never SIGPIPE.
inline bool sendAll(int fd, const void* data, std::size_t size)
{
    return transferAll(static_cast<const char*>(data), size,
        [fd](const char* p, std::size_t n) { return ::send(fd, p, n, MSG_NOSIGNAL); });
}

inline bool receiveAll(int fd, void* data, std::size_t size)
{
    return transferAll(static_cast<char*>(data), size, [fd](char* p, std::size_t n) { return ::recv(fd, p, n, 0); });
}

// A peer that connects and then says nothing must not hold the other end.
inline void limitWaits(int fd, long seconds)
{
    timeval limit { seconds, 0 };
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
}

// The runtime directory is private already; the peer's user is checked as
// well, so that nobody else's process is served or trusted.
inline bool peerIsSameUser(int fd)
{
    ucred peer {};
    socklen_t length = sizeof peer;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 && peer.uid == ::geteuid();
}

// False when the path does not fit a socket address.
inline bool unixAddress(const std::string& path, sockaddr_un& address)
{
    address = {};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

} // namespace hx
