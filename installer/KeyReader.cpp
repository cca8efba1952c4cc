#include "installer/KeyReader.h"

#include "installer/TerminalMode.h"

#include <cerrno>
#include <poll.h>
#include <unistd.h>

namespace pelvor {

namespace {

constexpr unsigned char Esc = 27;

bool isFinalByte(unsigned char byte)
{
    return byte >= 0x40 && byte <= 0x7E;
}

} // namespace

Key KeyReader::read()
{
    return isatty(m_fd) ? readFromTerminal() : readPlain();
}

bool KeyReader::readByte(unsigned char& byte, bool onlyIfWaiting)
{
    if (onlyIfWaiting) {
        pollfd pfd { m_fd, POLLIN, 0 };
        if (poll(&pfd, 1, 0) != 1 || (pfd.revents & POLLIN) == 0)
            return false;
    }
    for (;;) {
        ssize_t n = ::read(m_fd, &byte, 1);
        if (n == 1)
            return true;
        if (n < 0 && errno == EINTR)
            continue;
        return false;
    }
}

Key KeyReader::readPlain()
{
    unsigned char byte = 0;
    if (!readByte(byte, false))
        return Key { 0, false, true };
    if (byte != 0)
        return Key { byte, false, false };
    if (!readByte(byte, false))
        return Key { 0, false, true };
    return Key { byte, true, false };
}

Key KeyReader::readFromTerminal()
{
    TerminalMode mode(m_fd);
    unsigned char byte = 0;
    if (!readByte(byte, false))
        return Key { 0, false, true };
    if (byte == 0) {
        if (!readByte(byte, false))
            return Key { 0, false, true };
        return Key { byte, true, false };
    }
    if (byte != Esc)
        return Key { byte, false, false };

    // A terminal sends a function or cursor key as Esc and a sequence that
    // arrives with it; such a key is what other consoles deliver as code 0
    // followed by a second code: here the sequence's final byte.
    unsigned char next = 0;
    if (!readByte(next, true))
        return Key { Esc, false, false };
    if (next != '[' && next != 'O')
        return Key { next, true, false };
    while (readByte(next, true)) {
        if (isFinalByte(next))
            return Key { next, true, false };
    }
    return Key { Esc, true, false };
}

} // namespace pelvor
