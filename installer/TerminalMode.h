// Puts a terminal into single-key mode (no echo, no line editing) for the
// lifetime of the object. The saved mode is restored by the destructor and
// by handlers of SIGINT, SIGTERM and SIGHUP, which then re-raise the signal
// with its default action, so the process still ends as the signal says.
#pragma once

#include <csignal>
#include <termios.h>

namespace pelvor {

class TerminalMode {
public:
    explicit TerminalMode(int fd);
    ~TerminalMode();
    TerminalMode(const TerminalMode&) = delete;
    TerminalMode& operator=(const TerminalMode&) = delete;

    bool active() const { return m_active; }

private:
    static void onSignal(int sig);

    int m_fd;
    bool m_active = false;
    struct sigaction m_previous[3] {};
};

} // namespace pelvor
