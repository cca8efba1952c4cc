#include "installer/TerminalMode.h"

#include <unistd.h>

namespace pelvor {

namespace {

constexpr int HandledSignals[3] = { SIGINT, SIGTERM, SIGHUP };

// What a signal handler needs to put the terminal back. Only one question
// is open at a time in this single-threaded program.
struct SavedTerminal {
    volatile std::sig_atomic_t armed = 0;
    int fd = -1;
    termios mode {};
};

SavedTerminal& savedTerminal()
{
    static SavedTerminal saved;
    return saved;
}

} // namespace

TerminalMode::TerminalMode(int fd)
    : m_fd(fd)
{
    SavedTerminal& saved = savedTerminal();
    if (tcgetattr(fd, &saved.mode) != 0)
        return;
    saved.fd = fd;
    saved.armed = 1;

    struct sigaction action { };
    action.sa_handler = &TerminalMode::onSignal;
    sigemptyset(&action.sa_mask);
    for (int i = 0; i < 3; ++i)
        sigaction(HandledSignals[i], &action, &m_previous[i]);

    termios raw = saved.mode;
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    m_active = tcsetattr(fd, TCSANOW, &raw) == 0;
}

TerminalMode::~TerminalMode()
{
    SavedTerminal& saved = savedTerminal();
    if (!saved.armed)
        return;
    tcsetattr(m_fd, TCSANOW, &saved.mode);
    saved.armed = 0;
    for (int i = 0; i < 3; ++i)
        sigaction(HandledSignals[i], &m_previous[i], nullptr);
}

void TerminalMode::onSignal(int sig)
{
    SavedTerminal& saved = savedTerminal();
    if (saved.armed) {
        tcsetattr(saved.fd, TCSANOW, &saved.mode);
        saved.armed = 0;
    }
    // The default action ends the process as the signal would have.
    signal(sig, SIG_DFL);
    raise(sig);
}

} // namespace pelvor
