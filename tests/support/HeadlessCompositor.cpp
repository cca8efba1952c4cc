/*
 * Runs a wlroots compositor without a screen as a child process, in a temporary runtime directory,
 * and starts clients on it with an environment cut off from the user's own session. launch()
 * builds the command and starts it, after which stillRunning() and socketName() tell how far the
 * start has come. Steps that go wrong end in fail(), which keeps the reason, drops the process and
 * returns false for the caller to pass on. Clients are owned here and are stopped before the
 * compositor.
 */
#include "tests/support/HeadlessCompositor.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace hx::test {

namespace {

// nobody: sway and cage refuse root, and this user exists on every Debian
// system.
constexpr uid_t kUnprivilegedId = 65534;

// What would lead a child to another display or compositor, or write into
// the user's own directories.
const std::vector<std::string> kUnset
    = { "DISPLAY", "WAYLAND_*", "XDG_RUNTIME_DIR", "SWAYSOCK", "I3SOCK", "WLR_*", "XDG_CACHE_HOME" };

// Gives the directory and all it holds to the user `id`, who could not write there otherwise.
// False as soon as one entry cannot be changed or the walk breaks off.
bool handTo(const std::filesystem::path& dir, uid_t id)
{
    if (::chown(dir.c_str(), id, id) != 0)
        return false;
    std::error_code error;
    // lchown changes a symbolic link itself, not the file it points to, which may lie outside the
    // directory.
    for (auto& entry : std::filesystem::recursive_directory_iterator(dir, error))
        if (::lchown(entry.path().c_str(), id, id) != 0)
            return false;
    return !error;
}

} // namespace

HeadlessCompositor::HeadlessCompositor(const std::string& program)
    : m_program(program)
    , m_own("hx-" + program + "-own")
    , m_runtime("hx-" + program + "-run")
{
}

HeadlessCompositor::~HeadlessCompositor()
{
    // The newest client goes first, and all go while the compositor still runs, so that none loses
    // its display under it.
    for (auto it = m_clients.rbegin(); it != m_clients.rend(); ++it)
        (*it)->stop();
    m_clients.clear();
    if (m_process)
        m_process->stop();
}

bool HeadlessCompositor::installed(const std::string& program)
{
    // Looks for an executable file in each directory of PATH, or in the two usual ones when PATH
    // is not set.
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':'))
        if (::access((dir + "/" + program).c_str(), X_OK) == 0)
            return true;
    return false;
}

bool HeadlessCompositor::fail(const std::string& reason)
{
    // The reason comes in ready made: stillRunning() has put the last log line into it before the
    // process that holds the log is dropped here.
    m_reason = reason;
    if (m_process)
        m_process->stop();
    m_process.reset();
    return false;
}

bool HeadlessCompositor::writeRuntimeFile(const std::string& name, const std::string& text)
{
    std::ofstream out(m_runtime.path() / name);
    out << text;
    return out ? true : fail("cannot write " + m_program + "'s " + name);
}

bool HeadlessCompositor::launch(const std::vector<std::string>& argv, const std::vector<std::string>& env)
{
    bool root = ::geteuid() == 0;
    if (root && !installed("setpriv"))
        return fail(m_program + " refuses root and setpriv is missing to start it as nobody");
    // Only what is in the directory by now changes hands, so files from writeRuntimeFile() have to
    // be written before the launch.
    if (root && !handTo(m_runtime.path(), kUnprivilegedId))
        return fail("cannot hand " + m_program + "'s runtime directory to nobody");
    // A test killed outright (a CTest timeout) must not leave its compositor
    // behind: it gets SIGTERM when the thread that started it ends, set after
    // the change of user, which would clear it.
    std::vector<std::string> args;
    // As root, "sway" becomes "setpriv --pdeathsig=TERM --reuid=65534 --regid=65534 --clear-groups
    // sway". An ordinary user without setpriv starts the program directly, with no signal tied to
    // the thread's end.
    if (installed("setpriv"))
        args = { "setpriv", "--pdeathsig=TERM" };
    if (root)
        args.insert(args.end(),
            { "--reuid=" + std::to_string(kUnprivilegedId), "--regid=" + std::to_string(kUnprivilegedId),
                "--clear-groups" });
    args.insert(args.end(), argv.begin(), argv.end());
    ProcessOptions options;
    options.args = args;
    // Without the headless backend a wlroots compositor waits for a seat's
    // session for ever.
    options.env = { "WLR_BACKENDS=headless", "WLR_RENDERER=pixman", "WLR_LIBINPUT_NO_DEVICES=1",
        "XDG_RUNTIME_DIR=" + m_runtime.path().string(), "HOME=" + m_runtime.path().string() };
    options.env.insert(options.env.end(), env.begin(), env.end());
    options.unset = kUnset;
    options.stdoutTo = StdOut::Null;
    // Captured, since lastLogLine() takes the reason for a failed start from it.
    options.stderrTo = StdErr::Capture;
    m_process = std::make_unique<Process>(options);
    if (!m_process->started())
        return fail("cannot start " + m_program + ": " + m_process->error());
    return true;
}

bool HeadlessCompositor::stillRunning()
{
    if (m_process && m_process->running())
        return true;
    return fail(m_program + " ended while starting: " + lastLogLine());
}

std::string HeadlessCompositor::socketName() const
{
    std::error_code error;
    for (auto& entry : std::filesystem::directory_iterator(m_runtime.path(), error)) {
        std::string name = entry.path().filename().string();
        // The lock file beside the socket, such as wayland-0.lock, has a dot in its name and is
        // passed over. Until the socket exists the result is an empty string.
        if (name.rfind("wayland-", 0) == 0 && name.find('.') == std::string::npos)
            return name;
    }
    return "";
}

std::string HeadlessCompositor::lastLogLine() const
{
    std::stringstream log(m_process ? m_process->errors() : "");
    std::string line, last;
    // Blank lines are skipped, so a log that ends in one still gives its last message.
    while (std::getline(log, line))
        if (!line.empty())
            last = line;
    return last.empty() ? "(" + m_program + " wrote nothing)" : last;
}

void HeadlessCompositor::kill()
{
    // Clients stay in the list after this, to be stopped by stopClient() or the destructor.
    if (m_process)
        m_process->kill();
    m_process.reset();
}

std::vector<std::string> HeadlessCompositor::clientEnvironment() const
{
    return { "XDG_RUNTIME_DIR=" + m_runtime.path().string(), "WAYLAND_DISPLAY=" + m_waylandDisplay };
}

pid_t HeadlessCompositor::startClientWith(const std::vector<std::string>& argv, std::vector<std::string> env)
{
    // Without a command or a running compositor there is nothing to start; -1 also stands for a
    // client that failed to start.
    if (argv.empty() || !running())
        return -1;
    std::vector<std::string> all = clientEnvironment();
    // Clients keep their caches in our directory, not the user's.
    all.push_back("XDG_CACHE_HOME=" + m_own.path().string());
    all.insert(all.end(), env.begin(), env.end());
    ProcessOptions options;
    options.args = argv;
    options.env = std::move(all);
    options.unset = kUnset;
    options.stdoutTo = StdOut::Null;
    options.stderrTo = StdErr::Null;
    auto client = std::make_unique<Process>(options);
    if (!client->started())
        return -1;
    // The list owns the client from here on; the pid returned is what stopClient() finds it by.
    m_clients.push_back(std::move(client));
    return m_clients.back()->pid();
}

void HeadlessCompositor::stopClient(pid_t pid)
{
    // A pid that is not in the list, such as one already stopped, is ignored.
    auto it = std::find_if(m_clients.begin(), m_clients.end(), [&](auto& c) { return c->pid() == pid; });
    if (it == m_clients.end())
        return;
    (*it)->stop();
    m_clients.erase(it);
}

} // namespace hx::test
