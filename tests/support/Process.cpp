/*
 * Starts a child through posix_spawn, feeds and reads its standard streams, and ends it with its
 * status recorded. The constructor runs spawn(), which queues the child's stream set-up as file
 * actions, builds arguments and environment, and leaves the test's ends in the descriptor members.
 * Writing and reading use those ends, while captured streams are read back from files. Ending goes
 * through m_status: once it says exited, the pid is neither signalled nor waited for again, as the
 * kernel may have given it to another process. runProcess() strings these steps together for a
 * program that needs no conversation.
 */
#include "tests/support/Process.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>

extern char** environ;

namespace hx::test {

namespace {

using Clock = std::chrono::steady_clock;

// Tells whether an inherited entry stays out of the child's environment, either because
// options.env sets the same name or because options.unset names it.
bool dropped(const std::string& entry, const ProcessOptions& options)
{
    const std::string name = entry.substr(0, entry.find('='));
    for (const std::string& set : options.env)
        if (set.substr(0, set.find('=')) == name)
            return true;
    for (const std::string& gone : options.unset) {
        bool stem = !gone.empty() && gone.back() == '*';
        // compare() cuts its range to the name's length, so a name shorter than the stem does not
        // match. "HX_PROCESS_*" drops HX_PROCESS_A, "HX_PROCESS_" drops only a variable of exactly
        // that name, and "*" alone drops all that is inherited.
        if (stem ? name.compare(0, gone.size() - 1, gone, 0, gone.size() - 1) == 0 : name == gone)
            return true;
    }
    return false;
}

// The unset list is applied to inherited entries only, so a name that is both unset and given
// reaches the child with the given value.
std::vector<std::string> environmentFor(const ProcessOptions& options)
{
    std::vector<std::string> environment;
    // environ is read anew for each child, so a setenv() in the test shows in the next one
    // started.
    for (char** e = environ; *e; ++e)
        if (!dropped(*e, options))
            environment.emplace_back(*e);
    auto name = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
    // Of entries with the same name only the last is kept: with C=first and C=second, the first
    // finds a later C and is skipped. Passing both on would leave the choice to the child.
    for (auto it = options.env.begin(); it != options.env.end(); ++it) {
        bool givenAgain = std::any_of(
            std::next(it), options.env.end(), [&](const std::string& later) { return name(later) == name(*it); });
        if (!givenAgain)
            environment.push_back(*it);
    }
    return environment;
}

// The array posix_spawn wants, ended by a null pointer. It points into the strings themselves, so
// they must neither change nor go away while it is in use.
std::vector<char*> pointers(std::vector<std::string>& strings)
{
    std::vector<char*> all;
    for (std::string& s : strings)
        all.push_back(s.data());
    all.push_back(nullptr);
    return all;
}

// Sets the descriptor to -1, so closing twice does nothing and cannot hit a number that has since
// been reused.
void closeFd(int& fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

// Translates waitpid's raw status. Only one of code and signal is filled in: "exit 3" gives code 3
// and signal 0, a SIGKILL gives code -1 and signal 9.
ExitStatus statusOf(int raw)
{
    ExitStatus status;
    status.exited = true;
    if (WIFEXITED(raw))
        status.code = WEXITSTATUS(raw);
    if (WIFSIGNALED(raw))
        status.signal = WTERMSIG(raw);
    return status;
}

// The child's file actions and attributes, undone whatever way spawn ends.
struct SpawnSetUp {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    // The test's copies of the ends meant for the child, closed once spawn() returns. If the test
    // kept a pipe's write end, its own reads would never see the end of the output.
    std::vector<int> childEnds;
    SpawnSetUp()
    {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attributes);
    }
    ~SpawnSetUp()
    {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
        for (int& fd : childEnds)
            closeFd(fd);
    }
    SpawnSetUp(const SpawnSetUp&) = delete;
    SpawnSetUp& operator=(const SpawnSetUp&) = delete;
};

} // namespace

Process::Process(const ProcessOptions& options)
{
    if (options.args.empty())
        m_error = "no program given";
    else if (!spawn(options))
        m_pid = -1;
}

// The child is killed and reaped here in the body, before the members go, so the directory with
// its captured output outlives it.
Process::~Process()
{
    closeInput();
    closeFd(m_fromChild);
    if (started() && !m_status.exited)
        kill();
    closeFd(m_terminal);
    closeFd(m_pidfd);
}

bool Process::spawn(const ProcessOptions& options)
{
    SpawnSetUp setUp;
    posix_spawn_file_actions_t* actions = &setUp.actions;
    bool capture = !options.onTerminal
        && (options.stdinFrom == StdIn::Text || options.stdoutTo == StdOut::Capture
            || options.stderrTo == StdErr::Capture);
    if (capture)
        m_files = std::make_unique<TemporaryDirectory>("hx-process");
    // Valid only with m_files set, which `capture` ensures for each stream setting that names a
    // file.
    auto file = [&](const char* name) { return (m_files->path() / name).string(); };

    if (options.onTerminal) {
        // O_NOCTTY keeps the new terminal from becoming the test's own controlling one.
        m_terminal = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        char slave[128];
        if (m_terminal < 0 || ::grantpt(m_terminal) != 0 || ::unlockpt(m_terminal) != 0
            || ::ptsname_r(m_terminal, slave, sizeof slave) != 0) {
            m_error = std::string("no pseudo-terminal: ") + std::strerror(errno);
            return false;
        }
        // In a session of its own, the first terminal the child opens
        // becomes its controlling terminal.
        posix_spawnattr_setflags(
            &setUp.attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
        posix_spawn_file_actions_addopen(actions, 0, slave, O_RDWR, 0);
        posix_spawn_file_actions_adddup2(actions, 0, 1);
        posix_spawn_file_actions_adddup2(actions, 0, 2);
    } else {
        short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
        if (options.ownGroup) {
            flags |= POSIX_SPAWN_SETPGROUP;
            // Group 0 stands for a new group numbered like the child's pid.
            posix_spawnattr_setpgroup(&setUp.attributes, 0);
        }
        posix_spawnattr_setflags(&setUp.attributes, flags);
        switch (options.stdinFrom) {
        case StdIn::Null:
            posix_spawn_file_actions_addopen(actions, 0, "/dev/null", O_RDONLY, 0);
            break;
        case StdIn::Text:
            // The whole input is on disk before the child starts, so nobody has to feed it while
            // it runs.
            writeFile(file("in"), options.input);
            posix_spawn_file_actions_addopen(actions, 0, file("in").c_str(), O_RDONLY, 0);
            break;
        case StdIn::Pipe: {
            // A socket rather than a pipe: a write after the child has gone
            // fails instead of raising SIGPIPE in the test.
            int ends[2];
            if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
                m_error = std::string("no socket pair: ") + std::strerror(errno);
                return false;
            }
            ::shutdown(ends[0], SHUT_RD);
            m_toChild = ends[0];
            setUp.childEnds.push_back(ends[1]);
            posix_spawn_file_actions_adddup2(actions, ends[1], 0);
            break;
        }
        case StdIn::Inherit:
            break;
        }
        switch (options.stdoutTo) {
        case StdOut::Capture:
            posix_spawn_file_actions_addopen(actions, 1, file("out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            break;
        case StdOut::Null:
            posix_spawn_file_actions_addopen(actions, 1, "/dev/null", O_WRONLY, 0);
            break;
        case StdOut::Pipe: {
            int ends[2];
            if (::pipe2(ends, O_CLOEXEC) != 0) {
                m_error = std::string("no pipe: ") + std::strerror(errno);
                return false;
            }
            m_fromChild = ends[0];
            setUp.childEnds.push_back(ends[1]);
            posix_spawn_file_actions_adddup2(actions, ends[1], 1);
            break;
        }
        case StdOut::Inherit:
            break;
        }
        switch (options.stderrTo) {
        case StdErr::Capture:
            posix_spawn_file_actions_addopen(actions, 2, file("err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            break;
        case StdErr::Null:
            posix_spawn_file_actions_addopen(actions, 2, "/dev/null", O_WRONLY, 0);
            break;
        case StdErr::ToStdOut:
            // File actions run in the order they were added, so descriptor 1 already leads to its
            // final place. Both streams then share one file offset and their output interleaves as
            // written.
            posix_spawn_file_actions_adddup2(actions, 1, 2);
            break;
        case StdErr::Inherit:
            break;
        }
    }
    // A descriptor duplicated onto itself loses its close-on-exec flag.
    for (int fd : options.keepFds)
        posix_spawn_file_actions_adddup2(actions, fd, fd);
    // By now the streams are duplicated onto 0 to 2, so everything from 3 up can go. It would also
    // close the descriptors of keepFds, hence the condition.
    if (options.descriptorLimit && options.keepFds.empty())
        posix_spawn_file_actions_addclosefrom_np(actions, 3);
    if (!options.cwd.empty())
        posix_spawn_file_actions_addchdir_np(actions, options.cwd.c_str());
    // The child starts with no signal blocked and every handler at its
    // default, whatever the test's thread had.
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&setUp.attributes, &none);
    posix_spawnattr_setsigdefault(&setUp.attributes, &all);

    std::vector<std::string> args = options.args;
    // setpriv and prlimit replace themselves with the program, so m_pid is the program's own pid.
    // A successful start then only says that the wrapper could be run.
    if (options.user) {
        const std::string id = std::to_string(*options.user);
        args.insert(args.begin(), { "setpriv", "--reuid=" + id, "--regid=" + id, "--clear-groups" });
    }
    // Put in front last and so run first: with both options the line reads prlimit, setpriv,
    // program. Soft and hard limit are set alike, as in --nofile=16:16.
    if (options.descriptorLimit) {
        const std::string limit = std::to_string(options.descriptorLimit);
        args.insert(args.begin(), { "prlimit", "--nofile=" + limit + ":" + limit, "--" });
    }
    std::vector<std::string> environment = environmentFor(options);
    std::vector<char*> argv = pointers(args);
    std::vector<char*> envp = pointers(environment);
    bool onPath = args[0].find('/') == std::string::npos;
    int failed = onPath ? ::posix_spawnp(&m_pid, argv[0], actions, &setUp.attributes, argv.data(), envp.data())
                        : ::posix_spawn(&m_pid, argv[0], actions, &setUp.attributes, argv.data(), envp.data());
    // posix_spawn returns the error number instead of setting errno.
    if (failed != 0) {
        m_error = "cannot start " + args[0] + ": " + std::strerror(failed);
        return false;
    }
    // The child is not reaped yet, so the pid still is its own. On failure this is -1 and wait()
    // falls back to sleeping.
    m_pidfd = int(::syscall(SYS_pidfd_open, m_pid, 0));
    return true;
}

// Goes on after partial writes until all the text is out. Without an input, or after closeInput(),
// it returns false, even for empty text.
bool Process::write(const std::string& text)
{
    std::size_t done = 0;
    const int sink = m_toChild >= 0 ? m_toChild : m_terminal;
    while (sink >= 0 && done < text.size()) {
        // MSG_NOSIGNAL turns a vanished reader into an error, but send() works on sockets only, so
        // the terminal gets a plain write().
        ssize_t n = sink == m_terminal ? ::write(sink, text.data() + done, text.size() - done)
                                       : ::send(sink, text.data() + done, text.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += std::size_t(n);
    }
    return sink >= 0;
}

void Process::closeInput()
{
    closeFd(m_toChild);
}

// Reads in chunks and keeps what follows the line in m_pending: if "a\nb\n" arrives at once, this
// call returns "a" and the next returns "b" without reading. Buffered lines are looked for before
// the limit, so they come back even with a zero limit. When time runs out, an unfinished line
// stays buffered for the next call.
std::string Process::readLine(std::chrono::milliseconds limit)
{
    const auto deadline = Clock::now() + limit;
    for (;;) {
        std::size_t end = m_pending.find('\n');
        if (end != std::string::npos) {
            std::string line = m_pending.substr(0, end);
            m_pending.erase(0, end + 1);
            return line;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (source() < 0 || left <= 0)
            return {};
        pollfd p { source(), POLLIN, 0 };
        int ready = ::poll(&p, 1, int(left));
        // Neither a timeout nor an interrupted poll ends the loop here; the time left is worked
        // out again at the top.
        if (ready <= 0)
            continue;
        char buffer[512];
        ssize_t n = ::read(source(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        // A terminal's master reports an error rather than end of file once the child's side is
        // closed, so both count as the end. The exchange empties the buffer, and a further call
        // returns an empty string.
        if (n <= 0)
            return std::exchange(m_pending, std::string());
        m_pending.append(buffer, std::size_t(n));
    }
}

std::string Process::readAll(std::chrono::milliseconds limit)
{
    const auto deadline = Clock::now() + limit;
    std::string text;
    // Starts with what readLine() had read beyond its last line, which would otherwise be missing.
    text.swap(m_pending);
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (source() < 0 || left <= 0)
            return text;
        pollfd p { source(), POLLIN, 0 };
        if (::poll(&p, 1, int(left)) <= 0)
            continue;
        char buffer[4096];
        ssize_t n = ::read(source(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return text;
        text.append(buffer, std::size_t(n));
    }
}

std::string Process::output() const
{
    return m_files ? readFile(m_files->path() / "out") : std::string();
}

std::string Process::errors() const
{
    return m_files ? readFile(m_files->path() / "err") : std::string();
}

// Looks with waitpid before checking the time, so a zero limit still reaps a child that has ended.
ExitStatus Process::wait(std::chrono::milliseconds limit)
{
    if (!started() || m_status.exited)
        return m_status;
    const auto deadline = Clock::now() + limit;
    auto pause = std::chrono::milliseconds(1);
    for (;;) {
        int raw = 0;
        pid_t r = ::waitpid(m_pid, &raw, WNOHANG);
        if (r == m_pid) {
            m_status = statusOf(raw);
            return m_status;
        }
        // Reaped behind our back (a waitpid of the test's own): gone, with
        // its status unknown; its pid may already be another process's.
        if (r < 0 && errno == ECHILD) {
            m_status.exited = true;
            return m_status;
        }
        // Rounded up, so that a last 0.4 ms counts as 1 ms instead of ending the wait early.
        auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if ((r < 0 && errno != EINTR) || left.count() <= 0)
            return m_status;
        // The pid's descriptor turns readable the moment the child ends, so
        // a benchmark timing a child sees no sleep's overshoot.
        pollfd p { m_pidfd, POLLIN, 0 };
        if (m_pidfd < 0 || ::poll(&p, 1, int(left.count())) < 0) {
            // Without a usable descriptor it polls by sleeping 1, 2, 4, 8, then 10 ms at a time,
            // never beyond the time left.
            std::this_thread::sleep_for(std::min(pause, left));
            pause = std::min(pause * 2, std::chrono::milliseconds(10));
        }
    }
}

void Process::signal(int number)
{
    if (started() && !m_status.exited)
        ::kill(m_pid, number);
}

ExitStatus Process::stop(std::chrono::milliseconds grace)
{
    signal(SIGTERM);
    if (!wait(grace).exited)
        kill();
    return m_status;
}

// If the child ended by itself just before, SIGKILL changes nothing and the status recorded is its
// own.
ExitStatus Process::kill()
{
    if (!started() || m_status.exited)
        return m_status;
    ::kill(m_pid, SIGKILL);
    int raw = 0;
    pid_t r;
    // This wait has no limit of its own, since SIGKILL can be neither caught nor ignored.
    while ((r = ::waitpid(m_pid, &raw, 0)) < 0 && errno == EINTR) { }
    if (r == m_pid)
        m_status = statusOf(raw);
    return m_status;
}

ProcessOptions onPipes(std::vector<std::string> args)
{
    ProcessOptions options;
    options.args = std::move(args);
    options.stdinFrom = StdIn::Pipe;
    options.stdoutTo = StdOut::Pipe;
    // The helper's complaints appear in the test's own log.
    options.stderrTo = StdErr::Inherit;
    return options;
}

ProcessResult runProcess(const ProcessOptions& options, std::chrono::milliseconds limit)
{
    ProcessResult result;
    Process child(options);
    if (!child.started()) {
        result.err = child.error();
        return result;
    }
    // This copy of the status is not updated by the kill below, so exited stays false and tells
    // the caller that the limit was reached.
    result.status = child.wait(limit);
    if (!result.status.exited)
        child.kill();
    // Read only after the child has ended or been killed, so what it wrote before the limit is
    // included.
    result.out = child.output();
    result.err = child.errors();
    return result;
}

std::filesystem::path builtProgram(const std::string& relative)
{
    const char* build = std::getenv("HX_BUILD_DIR");
    // An absolute argument replaces the build directory, as the path's / operator has it.
    return std::filesystem::path(build ? build : ".") / relative;
}

} // namespace hx::test
