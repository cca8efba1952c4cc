// The console key sequences, typed into a pseudo-terminal: the installer's
// KeyReader turns any bytes into keys (a cursor or function key's escape
// sequence into one extended key), consuming at least one byte per key;
// the serial reader's ConsoleKeys hands over every byte as it came. The
// first input byte chooses which of them reads.
#include "FuzzSupport.h"

#include "input/ConsoleKeys.h"
#include "installer/KeyReader.h"

#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

namespace {

int g_master = -1;
int g_slave = -1;
bool g_ownTerminal = false;

int waiting()
{
    int count = 0;
    FUZZ_CHECK(::ioctl(g_slave, FIONREAD, &count) == 0);
    return count;
}

void type(const std::uint8_t* data, std::size_t size)
{
    // libFuzzer's timer interrupts a write now and then, before or after
    // part of it went in.
    for (std::size_t sent = 0; sent < size;) {
        ssize_t n = ::write(g_master, data + sent, size - sent);
        FUZZ_CHECK(n > 0 || (n < 0 && errno == EINTR));
        if (n > 0)
            sent += static_cast<std::size_t>(n);
    }
    // The bytes reach the reading side a moment later; a loaded machine
    // may take a while to get there.
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (waiting() < static_cast<int>(size) && std::chrono::steady_clock::now() < deadline)
        ::usleep(10);
    FUZZ_CHECK(waiting() == static_cast<int>(size));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::usePrivatePrefix();
    termios raw {};
    ::cfmakeraw(&raw);
    FUZZ_CHECK(::openpty(&g_master, &g_slave, nullptr, &raw, nullptr) == 0);
    // ConsoleKeys reads its standard input only as the terminal's
    // foreground job: the pseudo-terminal becomes this process's own.
    // A process group's leader (a run straight from an interactive shell)
    // cannot start a session; its standard input is then no terminal at
    // all, rather than one the run does not type into.
    g_ownTerminal = ::setsid() >= 0 && ::ioctl(g_slave, TIOCSCTTY, 0) == 0;
    int const in = g_ownTerminal ? g_slave : ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    FUZZ_CHECK(in >= 0 && ::dup2(in, STDIN_FILENO) == STDIN_FILENO);
    if (!g_ownTerminal)
        std::fprintf(stderr, "keys_fuzz: no terminal of its own; ConsoleKeys is fuzzed without one\n");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2 || size > 1024)
        return 0;
    const bool console = data[0] & 1;
    std::string typed(reinterpret_cast<const char*>(data + 1), size - 1);
    // A NUL announces a second code; at the very end it would wait for it.
    if (typed.back() == '\0')
        typed += 'x';
    type(reinterpret_cast<const std::uint8_t*>(typed.data()), typed.size());

    if (console) {
        ConsoleKeys keys;
        std::string got;
        while (keys.keyWaiting()) {
            int key = keys.readKey();
            FUZZ_CHECK(key >= 0 && key <= 255);
            got += static_cast<char>(key);
        }
        // Without the terminal as its own, nothing is read at all.
        FUZZ_CHECK(got == (g_ownTerminal ? typed : std::string()));
    } else {
        pelvor::KeyReader reader(g_slave);
        for (int left = waiting(); left > 0;) {
            pelvor::Key key = reader.read();
            FUZZ_CHECK(!key.endOfInput);
            FUZZ_CHECK(key.code >= 0 && key.code <= 255);
            int const now = waiting();
            FUZZ_CHECK(now < left);
            left = now;
        }
    }
    // Nothing is left for the next input.
    ::tcflush(g_slave, TCIFLUSH);
    return 0;
}
