/*
 * Runs command lines through HxSystem and checks their output and exit status. runCaptured() puts
 * a pipe in place of the standard handles for the length of one call;
 * revisionAsTheInstallerReadsIt() then parses such output as a caller of "ver /r" would. The ver
 * tests rewrite system.ini before a command and leave an empty [System] section behind, so that
 * later tests meet the defaults.
 */
#include "tests/support/TemporaryPrefix.h"
#include <halvix/shell.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cctype>

namespace {

hx::test::TemporaryPrefix g_prefix;

// Runs a command with a pipe dup'ed onto handle 1 (and 2, as the
// installer does), and gives back what it wrote.
std::string runCaptured(const char* command, int* status, bool withStandardError = false)
{
    int fds[2];
    // Close-on-exec keeps the pipe's own descriptors out of child programs; the copies made by
    // dup2 lack the flag and are inherited.
    EXPECT_EQ(pipe2(fds, O_CLOEXEC), 0);
    int saved = dup(1);
    int savedError = dup(2);
    dup2(fds[1], 1);
    if (withStandardError)
        dup2(fds[1], 2);
    // With this end closed, handles 1 and 2 are the only writers left here. Restoring them below
    // closes the last one, and without that the read loop would never see the end. Reading starts
    // after the command has finished, so its output must fit in the pipe's buffer.
    close(fds[1]);
    *status = HxSystem(command);
    dup2(saved, 1);
    dup2(savedError, 2);
    close(saved);
    close(savedError);
    std::string out;
    char buf[256];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0)
        out.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    return out;
}

// The installer's reading of "ver /r": skip leading CR/LF and the first
// line; in the rest, the last run of digits is the low number and the run
// before it the high one.
unsigned revisionAsTheInstallerReadsIt(const std::string& out)
{
    size_t start = out.find_first_not_of("\r\n");
    size_t lf = start == std::string::npos ? std::string::npos : out.find('\n', start);
    // There is no second line to read, as with plain "ver".
    if (lf == std::string::npos || lf + 1 >= out.size())
        return 0;
    std::string rest = out.substr(lf + 1);
    long i = static_cast<long>(rest.size()) - 1;
    // Collects digits from right to left: for "9.29" it adds 9, then 2 * 10, giving 29, and stops
    // at the dot. With no digits left it returns 0.
    auto run = [&] {
        while (i >= 0 && !std::isdigit(static_cast<unsigned char>(rest[static_cast<size_t>(i)])))
            --i;
        unsigned value = 0;
        unsigned scale = 1;
        while (i >= 0 && std::isdigit(static_cast<unsigned char>(rest[static_cast<size_t>(i)]))) {
            value += static_cast<unsigned>(rest[static_cast<size_t>(i)] - '0') * scale;
            scale *= 10;
            --i;
        }
        return value;
    };
    unsigned low = run();
    --i;
    unsigned high = run();
    // The high number goes above the low 16 bits: 10.7 becomes 10 * 65536 + 7 = 655367.
    return high * 65536 + low;
}

TEST(CommandInterpreter, VerPrintsTheVersionAndVerRTheRevision)
{
    struct Case {
        const char* ini;
        const char* command;
        std::string expected;
    };
    // An empty section yields the defaults, 20.45 and 9.29; the padded upper-case row must match
    // the plain one.
    const Case cases[] = {
        { "", "ver", "\r\nThe Halvix Version is 20.45\r\n" },
        { "", "ver /r", "\r\nThe Halvix Version is 20.45\r\nRevision 9.29\r\n" },
        { "", "  VER /R  ", "\r\nThe Halvix Version is 20.45\r\nRevision 9.29\r\n" },
        { "Version=20.40\nRevision=9.28\n", "ver /r", "\r\nThe Halvix Version is 20.40\r\nRevision 9.28\r\n" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        hx::test::TemporaryPrefix::writeSystemIni(std::string("[System]\n") + c.ini);
        int status = -1;
        EXPECT_EQ(runCaptured(c.command, &status), c.expected);
        EXPECT_EQ(status, 0);
    }
    hx::test::TemporaryPrefix::writeSystemIni("[System]\nRevision=10.7\n");
    int status = -1;
    EXPECT_EQ(revisionAsTheInstallerReadsIt(runCaptured("ver /r", &status)), 10u * 65536 + 7);
    EXPECT_EQ(revisionAsTheInstallerReadsIt(runCaptured("ver", &status)), 0u);
    hx::test::TemporaryPrefix::writeSystemIni("[System]\n");
}

// The installer reads "ver /r" through a pipe that is the command's
// standard error too: a bad value's warning would be read as the revision.
TEST(CommandInterpreter, VerWritesNoWarningOfABadValue)
{
    // 4294967316 is 2^32 + 20, so a value cut to 32 bits would pass for a plausible 20.
    for (const char* ini : { "Version=4294967316.39\nRevision=9.x\n", "Version=-1\nRevision=-9.29\n" }) {
        SCOPED_TRACE(ini);
        hx::test::TemporaryPrefix::writeSystemIni(std::string("[System]\n") + ini);
        int status = -1;
        EXPECT_EQ(runCaptured("ver /r", &status, true), "\r\nThe Halvix Version is 20.45\r\nRevision 9.29\r\n");
        EXPECT_EQ(status, 0);
    }
    hx::test::TemporaryPrefix::writeSystemIni("[System]\n");
}

TEST(CommandInterpreter, OtherLinesRunThroughTheShellWithOurHandles)
{
    struct Case {
        const char* command;
        std::string output;
        int status;
    };
    // A shell killed by a signal reports 128 plus its number, here 137. An unknown ver switch
    // fails without writing to standard output.
    const Case cases[] = {
        { "echo hello", "hello\n", 0 },
        { "printf '%s' \"$HALVIX_PREFIX\"", g_prefix.root().string(), 0 },
        { "exit 3", "", 3 },
        { "kill -9 $$", "", 128 + 9 },
        { "ver /x", "", 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        int status = -1;
        EXPECT_EQ(runCaptured(c.command, &status), c.output);
        EXPECT_EQ(status, c.status);
    }
    EXPECT_NE(HxSystem(nullptr), 0);
}

} // namespace
