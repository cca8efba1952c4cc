#include "tests/support/XvfbServer.h"

#include "tests/support/Process.h"
#include "tests/support/XcbReply.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <thread>
#include <unistd.h>

namespace hx::test {

namespace {

using Clock = std::chrono::steady_clock;

// Xvfb starts in well under a second; a loaded CI machine gets ample slack.
constexpr auto kStartLimit = std::chrono::seconds(15);

// A program on the display (none for the server itself), its output and
// error on /dev/null, its caches (openbox's log) in our directory, not the
// user's.
ProcessOptions commandFor(const std::vector<std::string>& args, const std::string& display, const std::string& cacheDir)
{
    ProcessOptions options;
    options.args = args;
    options.unset = { "DISPLAY", "XDG_CACHE_HOME" };
    if (!display.empty())
        options.env.push_back("DISPLAY=" + display);
    if (!cacheDir.empty())
        options.env.push_back("XDG_CACHE_HOME=" + cacheDir);
    options.stdoutTo = StdOut::Null;
    options.stderrTo = StdErr::Null;
    return options;
}

// Reads the display number Xvfb writes once it accepts clients.
bool readDisplayNumber(int fd, std::string& number)
{
    auto deadline = Clock::now() + kStartLimit;
    char buffer[32];
    while (Clock::now() < deadline) {
        pollfd p { fd, POLLIN, 0 };
        int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
        // The remaining time can round down to 0 or be negative, and poll takes a negative timeout
        // as waiting for ever, hence at least 1 ms.
        int r = ::poll(&p, 1, std::max(left, 1));
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return false;
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        // End of file means that Xvfb ended without a full line. It arrives at once because
        // startServer() has closed its own copy of the write end.
        if (n <= 0)
            return false;
        // The number may come in pieces: "5" and then "7\n" give "57".
        number.append(buffer, std::size_t(n));
        if (number.find('\n') != std::string::npos) {
            number.erase(number.find('\n'));
            return !number.empty();
        }
    }
    return false;
}

xcb_atom_t internAtom(xcb_connection_t* c, const char* name)
{
    auto r = reply(xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::uint16_t(std::strlen(name)), name), nullptr));
    return r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
}

Reply<xcb_get_property_reply_t> windowProperty(xcb_connection_t* c, xcb_window_t window, xcb_atom_t name)
{
    return reply(xcb_get_property_reply(c, xcb_get_property(c, 0, window, name, XCB_ATOM_WINDOW, 0, 1), nullptr));
}

xcb_window_t firstWindow(const Reply<xcb_get_property_reply_t>& prop)
{
    if (!prop || xcb_get_property_value_length(prop.get()) != 4)
        return XCB_WINDOW_NONE;
    return *static_cast<const xcb_window_t*>(xcb_get_property_value(prop.get()));
}

// The check window a window manager left behind when it ended still stands
// on the root; only a live one that names itself is the manager's.
bool checkWindowSet(xcb_connection_t* c, xcb_window_t root)
{
    xcb_atom_t check = internAtom(c, "_NET_SUPPORTING_WM_CHECK");
    xcb_window_t named = firstWindow(windowProperty(c, root, check));
    return named != XCB_WINDOW_NONE && firstWindow(windowProperty(c, named, check)) == named;
}

// A manager may announce itself before it handles the requests it has
// redirected (openbox drops those that come while it starts): it is ready
// once a window of ours that asks to be mapped is mapped (by the manager,
// since the request went to it).
class ProbeWindow {
public:
    ProbeWindow(xcb_connection_t* c, xcb_window_t root)
        : m_c(c)
        , m_window(xcb_generate_id(c))
    {
        xcb_create_window(c, XCB_COPY_FROM_PARENT, m_window, root, 0, 0, 8, 8, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
            XCB_COPY_FROM_PARENT, 0, nullptr);
        xcb_map_window(c, m_window);
        xcb_flush(c);
    }
    ~ProbeWindow()
    {
        xcb_destroy_window(m_c, m_window);
        xcb_flush(m_c);
    }
    // In a frame of the manager's (its parent is no longer the root) and
    // mapped: a manager without a check window has taken the root's
    // redirection and handles what comes.
    bool framed() const
    {
        auto tree = reply(xcb_query_tree_reply(m_c, xcb_query_tree(m_c, m_window), nullptr));
        return tree && tree->parent != tree->root && mapped();
    }
    // Asks again while it is not: a manager that is still starting may drop
    // the requests that came before it was done.
    bool mapped() const
    {
        auto a = reply(xcb_get_window_attributes_reply(m_c, xcb_get_window_attributes(m_c, m_window), nullptr));
        if (a && a->map_state == XCB_MAP_STATE_VIEWABLE)
            return true;
        xcb_map_window(m_c, m_window);
        xcb_flush(m_c);
        return false;
    }

private:
    xcb_connection_t* m_c;
    xcb_window_t m_window;
};

// The pixel of the root at a point; none (an impossible value) when it
// cannot be read.
constexpr std::uint32_t kNoPixel = 0xFFFFFFFF;

std::uint32_t rootPixel(xcb_connection_t* c, xcb_window_t root, std::int16_t x, std::int16_t y)
{
    auto image
        = reply(xcb_get_image_reply(c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, root, x, y, 1, 1, ~0u), nullptr));
    if (!image || xcb_get_image_data_length(image.get()) < 4)
        return kNoPixel;
    return *reinterpret_cast<const std::uint32_t*>(xcb_get_image_data(image.get())) & 0xFFFFFF;
}

// A compositing manager owns its selection before it has redirected the
// windows and painted the screen (picom, loaded, took longer than the half
// second of a still screen that a test waited for); meanwhile the server
// draws every window itself, and what a test takes of the screen is not
// what the manager then shows (no shadows, the server's own root). A white
// window of half opacity shows blended with what lay under it only once the
// manager composes the screen: the server alone draws it white, and until
// the manager paints, the screen keeps what lay there before.
class BlendProbe {
public:
    BlendProbe(xcb_connection_t* c, xcb_window_t root)
        : m_c(c)
        , m_root(root)
        , m_window(xcb_generate_id(c))
        , m_under(rootPixel(c, root, kAt, kAt))
    {
        std::uint32_t values[] = { 0xFFFFFF, 1 };
        xcb_create_window(c, XCB_COPY_FROM_PARENT, m_window, root, 0, 0, 8, 8, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
            XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
        std::uint32_t half = 0x7FFFFFFF;
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, m_window, internAtom(c, "_NET_WM_WINDOW_OPACITY"),
            XCB_ATOM_CARDINAL, 32, 1, &half);
        xcb_map_window(c, m_window);
        xcb_flush(c);
    }
    ~BlendProbe()
    {
        xcb_destroy_window(m_c, m_window);
        xcb_flush(m_c);
    }
    BlendProbe(const BlendProbe&) = delete;
    BlendProbe& operator=(const BlendProbe&) = delete;

    bool blended() const
    {
        std::uint32_t now = rootPixel(m_c, m_root, kAt, kAt);
        return now != kNoPixel && m_under != kNoPixel && now != 0xFFFFFF && now != m_under;
    }

private:
    static constexpr std::int16_t kAt = 4;
    xcb_connection_t* m_c;
    xcb_window_t m_root;
    xcb_window_t m_window;
    std::uint32_t m_under;
};

bool selectionOwned(xcb_connection_t* c, const char* selection)
{
    auto owner = reply(xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, internAtom(c, selection)), nullptr));
    return owner && owner->owner != XCB_WINDOW_NONE;
}

// No bar, no applets, nothing of the user's; the socket in our directory.
// The outer gap leaves tiled windows smaller than the screen, as a bar
// would.
std::string i3Config(const std::filesystem::path& dir)
{
    std::filesystem::path config = dir / "i3.config";
    std::ofstream out(config, std::ios::trunc);
    out << "# i3 config file (v4)\n"
        << "ipc-socket " << (dir / "i3.sock").string() << "\n"
        << "font -misc-fixed-medium-r-normal--13-120-75-75-C-70-iso10646-1\n"
        << "focus_follows_mouse no\n"
        << "gaps outer 10\n"
        << "for_window [class=\"^HxFloating$\"] floating enable\n";
    return config.string();
}

// A window without a place of its own is put somewhere at once: twm's
// default is to wait for the user to drag out its outline.
std::string twmConfig(const std::filesystem::path& dir)
{
    std::filesystem::path config = dir / "twmrc";
    std::ofstream out(config, std::ios::trunc);
    out << "RandomPlacement\n"
        << "NoGrabServer\n";
    return config.string();
}

} // namespace

// Indexed by the enumerations' values.
constexpr const char* kWindowManagerNames[] = { "no window manager", "openbox", "i3", "dwm", "twm" };
constexpr const char* kCompositorNames[] = { "no compositing manager", "picom -c", "picom -f -c", "xcompmgr -c" };

const char* nameOf(WindowManager wm)
{
    return kWindowManagerNames[int(wm)];
}

const char* nameOf(Compositor cm)
{
    return kCompositorNames[int(cm)];
}

XvfbServer::XvfbServer(Options options)
{
    if (!startServer(options))
        return;
    if (options.withWindowManager && startWindowManager(WindowManager::Openbox) <= 0) {
        kill();
        m_pid = -1;
    }
}

XvfbServer::XvfbServer()
    : XvfbServer(Options {})
{
}

XvfbServer::~XvfbServer()
{
    for (auto it = m_clients.rbegin(); it != m_clients.rend(); ++it)
        (*it)->stop();
    m_clients.clear();
    for (const auto& [pid, c] : m_held)
        xcb_disconnect(c);
    m_held.clear();
    if (m_server)
        m_server->stop();
}

bool XvfbServer::startServer(const Options& options)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        m_reason = "cannot make a pipe";
        return false;
    }
    std::string screen
        = std::to_string(options.width) + "x" + std::to_string(options.height) + "x" + std::to_string(options.depth);
    ProcessOptions command = commandFor(
        { "Xvfb", "-displayfd", std::to_string(fds[1]), "-nolisten", "tcp", "-noreset", "-screen", "0", screen }, "",
        "");
    command.keepFds = { fds[1] };
    auto server = std::make_unique<Process>(command);
    ::close(fds[1]);
    std::string number;
    bool ready = server->started() && readDisplayNumber(fds[0], number);
    ::close(fds[0]);
    if (!ready) {
        m_reason = "Xvfb is not installed or did not start (scripts/deps.sh installs it)";
        server->stop();
        return false;
    }
    m_server = std::move(server);
    m_pid = m_server->pid();
    m_display = ":" + number;
    return true;
}

pid_t XvfbServer::startWindowManager(WindowManager wm)
{
    std::vector<std::vector<std::string>> commands { {}, { "openbox", "--sm-disable" },
        { "i3", "-c", i3Config(m_cache.path()) }, { "dwm" }, { "twm", "-s", "-f", twmConfig(m_cache.path()) } };
    if (wm == WindowManager::None)
        return -1;
    return startManager(
        commands[std::size_t(wm)], nameOf(wm), wm == WindowManager::Twm ? Readiness::Framed : Readiness::CheckWindow);
}

pid_t XvfbServer::startCompositor(Compositor cm)
{
    // No user's configuration file is read.
    const std::vector<std::string> picom { "picom", "--config", "/dev/null", "--backend", "xrender" };
    std::vector<std::vector<std::string>> commands { {}, picom, picom, { "xcompmgr", "-c" } };
    commands[std::size_t(Compositor::PicomShadows)].push_back("-c");
    commands[std::size_t(Compositor::PicomFades)].insert(
        commands[std::size_t(Compositor::PicomFades)].end(), { "-f", "-c" });
    if (cm == Compositor::None)
        return -1;
    return startManager(commands[std::size_t(cm)], nameOf(cm), Readiness::CompositorSelection);
}

pid_t XvfbServer::startManager(const std::vector<std::string>& argv, const char* name, Readiness readiness)
{
    pid_t pid = startClient(argv);
    if (pid <= 0) {
        m_reason = std::string(name) + " could not be started";
        return -1;
    }
    xcb_connection_t* c = xcb_connect(m_display.c_str(), nullptr);
    bool ready = false;
    if (!xcb_connection_has_error(c)) {
        xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        std::unique_ptr<ProbeWindow> probe;
        std::unique_ptr<BlendProbe> blend;
        auto isReady = [&] {
            if (readiness == Readiness::CompositorSelection) {
                if (!blend && selectionOwned(c, "_NET_WM_CM_S0"))
                    blend = std::make_unique<BlendProbe>(c, root);
                return blend && blend->blended();
            }
            if (readiness == Readiness::Framed) {
                if (!probe)
                    probe = std::make_unique<ProbeWindow>(c, root);
                return probe->framed();
            }
            if (!probe && checkWindowSet(c, root))
                probe = std::make_unique<ProbeWindow>(c, root);
            return probe && probe->mapped();
        };
        auto deadline = Clock::now() + kStartLimit;
        while (!(ready = isReady()) && Clock::now() < deadline && m_clients.back()->running())
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (ready) {
        // The probe is gone, but its connection stays open while the
        // manager runs: a client that connects next would be given the same
        // window ids, and a manager still busy with the probe takes the new
        // window for it (openbox gives it the probe's size, dwm never maps
        // it).
        m_held.emplace_back(pid, c);
        return pid;
    }
    xcb_disconnect(c);
    m_reason = std::string(name) + " is not installed or did not take the screen (scripts/deps.sh installs it)";
    stopClient(pid);
    return -1;
}

void XvfbServer::kill()
{
    if (!m_server)
        return;
    m_server->kill();
    m_pid = 0;
}

pid_t XvfbServer::startClient(const std::vector<std::string>& argv)
{
    if (argv.empty() || m_display.empty())
        return -1;
    auto client = std::make_unique<Process>(commandFor(argv, m_display, m_cache.path().string()));
    if (!client->started())
        return -1;
    m_clients.push_back(std::move(client));
    return m_clients.back()->pid();
}

void XvfbServer::stopClient(pid_t pid)
{
    auto it = std::find_if(m_clients.begin(), m_clients.end(), [&](const auto& c) { return c->pid() == pid; });
    if (it == m_clients.end())
        return;
    (*it)->stop();
    m_clients.erase(it);
    releaseProbe(pid);
}

void XvfbServer::releaseProbe(pid_t pid)
{
    auto held = std::find_if(m_held.begin(), m_held.end(), [&](const auto& h) { return h.first == pid; });
    if (held == m_held.end())
        return;
    xcb_disconnect(held->second);
    m_held.erase(held);
}

} // namespace hx::test
