// For tests and benchmarks: one way to start a program as a child.
//
//   hx::test::ProcessOptions options;
//   options.args = { "/path/to/program", "arg" };   // args[0]: a path, or a name found on PATH
//   options.env = { "HALVIX_PREFIX=/tmp/p" };       // replaces an inherited HALVIX_PREFIX
//   options.unset = { "HALVIX_*" };                 // drops inherited names (a trailing * matches a stem)
//   options.cwd = dir;                              // empty: the test's own
//   options.input = "typed text\n";                 // with stdinFrom = StdIn::Text
//   hx::test::ProcessResult r = hx::test::runProcess(options, std::chrono::seconds(20));
//   // r.status.exited, r.status.code, r.status.signal, r.out, r.err
//
// or, for a child the test talks to or leaves running:
//
//   hx::test::Process child(options);    // started; child.started() says whether it could be
//   child.write("line\n"); child.readLine(limit); child.output();
//   child.wait(limit);                   // ExitStatus; exited is false while it still runs
//   child.stop();                        // SIGTERM, a grace, SIGKILL, reaped
//
// Every wait has a limit. A Process still running when it goes is killed
// (SIGKILL) and reaped, so that a failing test leaves no child behind.
// Captured output goes to files in a temporary directory of the Process, so
// a child that writes much never blocks on a full pipe, and what it wrote so
// far can be read while it runs.
#pragma once

#include "tests/support/TemporaryDirectory.h"

#include <sys/types.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace hx::test {

enum class StdIn {
    Null, // /dev/null
    Text, // ProcessOptions::input, then end of file
    Pipe, // what write() sends; closeInput() ends it
    Inherit,
};

enum class StdOut {
    Capture, // output()
    Null,
    Pipe, // readLine() / readAll()
    Inherit,
};

enum class StdErr {
    Capture, // errors()
    Null,
    ToStdOut, // wherever standard output goes
    Inherit,
};

struct ProcessOptions {
    std::vector<std::string> args;
    // NAME=value entries; each replaces an inherited variable of that name,
    // and a later entry an earlier one.
    std::vector<std::string> env;
    // Inherited variables to drop; "STEM*" drops every name starting with STEM.
    std::vector<std::string> unset;
    std::filesystem::path cwd;
    StdIn stdinFrom = StdIn::Null;
    std::string input;
    StdOut stdoutTo = StdOut::Capture;
    StdErr stderrTo = StdErr::Capture;
    // Descriptors of ours the child keeps under the same number (all others
    // it does not inherit, as the test opens them close-on-exec).
    std::vector<int> keepFds;
    // Run as this user, with the group of the same number and no other
    // groups (through setpriv, which needs root); exit code 127 then also
    // says that the user could not be taken.
    std::optional<uid_t> user;
    // At most this many descriptors (through prlimit), 0 for the test's
    // own limit; the child then also inherits no descriptor above the
    // standard three that the test was given from outside, as from a shell
    // (unless keepFds names some).
    unsigned descriptorLimit = 0;
    // All three standard streams on a new pseudo-terminal, the child in a
    // session of its own with that terminal as its controlling one; the
    // stream settings above are then ignored. terminal() is the master.
    bool onTerminal = false;
    // In a process group of its own, for a child the test stops (SIGSTOP):
    // in the test's group a stop can be ended behind the test's back, as
    // the kernel sends a hangup and SIGCONT to a group with a stopped member
    // once the group has no parent outside it left in its session (the
    // shell that started the test runner has gone). The test is its link
    // here, and when the test ends first that same rule ends the child.
    bool ownGroup = false;
};

struct ExitStatus {
    bool exited = false; // false: still running (or never started)
    int code = -1; // the exit code when it exited by itself, else -1
    int signal = 0; // the signal that ended it, if one did
};

struct ProcessResult {
    // exited false: it was still running at the limit and has been killed.
    ExitStatus status;
    std::string out;
    std::string err;
};

class Process {
public:
    explicit Process(const ProcessOptions& options);
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    bool started() const { return m_pid > 0; }
    // Why it did not start.
    const std::string& error() const { return m_error; }
    pid_t pid() const { return m_pid; }

    // Standard input as a pipe (or the terminal): false when the child no
    // longer reads.
    bool write(const std::string& text);
    void closeInput();

    // Standard output as a pipe (or the terminal): the next line without
    // its end; at the output's end what is left of an unfinished one; empty
    // when none came within the limit or nothing is left.
    std::string readLine(std::chrono::milliseconds limit);
    // Everything until the output ends or the limit passes.
    std::string readAll(std::chrono::milliseconds limit);
    // The pseudo-terminal's master (onTerminal), -1 otherwise.
    int terminal() const { return m_terminal; }

    // What a captured stream holds so far.
    std::string output() const;
    std::string errors() const;

    // Waits up to `limit` for it to end, reaping it; then (and ever after)
    // its status. A zero limit only looks.
    ExitStatus wait(std::chrono::milliseconds limit);
    bool running() { return started() && !wait(std::chrono::milliseconds(0)).exited; }
    void signal(int number);
    // SIGTERM, up to `grace` for it to end, then SIGKILL; reaped.
    ExitStatus stop(std::chrono::milliseconds grace = std::chrono::milliseconds(2000));
    // SIGKILL, reaped.
    ExitStatus kill();

private:
    bool spawn(const ProcessOptions& options);
    int source() const { return m_fromChild >= 0 ? m_fromChild : m_terminal; }

    pid_t m_pid = -1;
    std::string m_error;
    ExitStatus m_status;
    int m_toChild = -1;
    int m_fromChild = -1;
    int m_terminal = -1;
    // Readable once the child has ended; -1 where the kernel has none.
    int m_pidfd = -1;
    std::string m_pending;
    std::unique_ptr<TemporaryDirectory> m_files;
};

// The program with standard input and output on pipes (write, readLine)
// and standard error the test's: a helper the test talks to.
ProcessOptions onPipes(std::vector<std::string> args);

// Runs the program to its end, or kills it at the limit.
ProcessResult runProcess(const ProcessOptions& options, std::chrono::milliseconds limit);

// A program of the build (HX_BUILD_DIR, or the current directory).
std::filesystem::path builtProgram(const std::string& relative);

} // namespace hx::test
