#include "input/ConsoleKeys.h"

#include <poll.h>
#include <unistd.h>

namespace {

// Only the terminal's foreground job may change its mode or read it: the
// terminal stops a background job that tries (a server started with '&').
bool foregroundTerminal()
{
    return ::isatty(STDIN_FILENO) && ::tcgetpgrp(STDIN_FILENO) == ::getpgrp();
}

} // namespace

ConsoleKeys::ConsoleKeys()
{
    if (!foregroundTerminal() || ::tcgetattr(STDIN_FILENO, &m_saved) != 0)
        return;
    termios raw = m_saved;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    m_terminal = ::tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0;
}

ConsoleKeys::~ConsoleKeys()
{
    if (m_terminal)
        ::tcsetattr(STDIN_FILENO, TCSANOW, &m_saved);
}

bool ConsoleKeys::keyWaiting() const
{
    if (!m_terminal || !foregroundTerminal())
        return false;
    pollfd in { STDIN_FILENO, POLLIN, 0 };
    return ::poll(&in, 1, 0) > 0 && (in.revents & POLLIN);
}

int ConsoleKeys::readKey()
{
    unsigned char c = 0;
    if (!m_terminal || ::read(STDIN_FILENO, &c, 1) != 1)
        return -1;
    return c;
}
