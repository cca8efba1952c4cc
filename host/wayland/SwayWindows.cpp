#include "SwayWindows.h"

#include <halvix/host/Trace.h>
#include <halvix/host/WarningText.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <set>
#include <unistd.h>

namespace hx::wayland {

namespace {

// sway answers within a millisecond; a loaded machine gets ample slack.
constexpr auto kReplyLimit = std::chrono::seconds(2);
constexpr ULONG kResync = 1;
constexpr ULONG kRefresh = 2;
// A refresh is one GET_TREE (well under a millisecond); a lookup waits no
// longer than this for it and finds the windows as they were known.
constexpr auto kRefreshLimit = std::chrono::milliseconds(250);

SwayIpc::Clock::time_point replyDeadline()
{
    return SwayIpc::Clock::now() + kReplyLimit;
}

// RUN_COMMAND's reply: one object per command, each with "success".
bool allSucceeded(const std::optional<std::string>& reply)
{
    std::optional<JsonValue> doc = reply ? JsonValue::parse(*reply) : std::nullopt;
    if (!doc || doc->items().empty())
        return false;
    for (const JsonValue& result : doc->items())
        if (!result["success"].asBool())
            return false;
    return true;
}

} // namespace

std::unique_ptr<SwayWindows> SwayWindows::connect(WindowDisplay& display, const std::string& socket, std::string& error)
{
    std::unique_ptr<SwayIpc> commands = SwayIpc::connect(socket, error);
    if (!commands)
        return nullptr;
    std::optional<std::string> version = commands->request(SwayIpc::kGetVersion, "", replyDeadline());
    std::optional<JsonValue> v = version ? JsonValue::parse(*version) : std::nullopt;
    if (!v || !v->find("major")) {
        error = socket + " does not answer as sway's IPC";
        return nullptr;
    }
    std::unique_ptr<SwayIpc> events = SwayIpc::connect(socket, error);
    std::optional<std::string> subscribed = events
        ? events->request(SwayIpc::kSubscribe, R"(["window", "workspace", "shutdown"])", replyDeadline())
        : std::nullopt;
    std::optional<JsonValue> s = subscribed ? JsonValue::parse(*subscribed) : std::nullopt;
    if (!s || !(*s)["success"].asBool()) {
        if (events)
            error = "sway's IPC at " + socket + " refused to send window events";
        return nullptr;
    }
    return std::unique_ptr<SwayWindows>(new SwayWindows(display, std::move(commands), std::move(events)));
}

SwayWindows::SwayWindows(WindowDisplay& display, std::unique_ptr<SwayIpc> commands, std::unique_ptr<SwayIpc> events)
    : m_display(display)
    , m_commands(std::move(commands))
    , m_events(std::move(events))
    , m_ops(std::make_shared<DetachableOps>(*this))
{
}

SwayWindows::~SwayWindows()
{
    // No call of the core reaches this object from here on.
    m_ops->detach();
    if (m_wake[1] >= 0)
        while (::write(m_wake[1], "x", 1) < 0 && errno == EINTR) { }
    if (m_reader.joinable())
        m_reader.join();
    if (m_thread)
        m_thread->stop([this] { destroyAll(); });
    for (int fd : m_wake)
        if (fd >= 0)
            ::close(fd);
}

void SwayWindows::start()
{
    if (m_thread)
        return;
    m_thread = std::make_unique<WindowsThread>([this] { resync(); },
        [this](ULONG code) {
            if (code == kRefresh) {
                refresh();
                return;
            }
            m_resyncAsked.store(false);
            resync();
        });
    if (::pipe2(m_wake, O_CLOEXEC) == 0)
        m_reader = std::thread(&SwayWindows::readEvents, this);
    else
        std::fprintf(stderr, "%s: cannot follow sway's window events: no pipe\n", hx::programName());
}

void SwayWindows::layoutChanged()
{
    askForResync();
}

void SwayWindows::askForResync()
{
    if (m_thread && !m_resyncAsked.exchange(true))
        m_thread->post(kResync);
}

std::uint64_t SwayWindows::askRefresh()
{
    if (!m_thread)
        return 0;
    std::uint64_t ticket;
    {
        std::lock_guard<std::mutex> guard(m_refreshLock);
        ticket = ++m_refreshAsked;
    }
    // Not coalesced with the events' resync: one asked for already may have
    // read the tree before this ask.
    return m_thread->post(kRefresh) ? ticket : 0;
}

void SwayWindows::awaitRefresh(std::uint64_t ticket)
{
    // The windows' own thread would wait for itself (it runs the refresh
    // once it is back in its queue).
    if (ticket == 0 || !m_thread || m_thread->onThread())
        return;
    std::unique_lock<std::mutex> guard(m_refreshLock);
    m_refreshed.wait_for(guard, kRefreshLimit, [&] { return m_refreshDone >= ticket; });
}

// On the windows' thread: every ask made before this reading began is
// answered by it.
void SwayWindows::refresh()
{
    std::uint64_t answers;
    {
        std::lock_guard<std::mutex> guard(m_refreshLock);
        answers = m_refreshAsked;
    }
    resync();
    {
        std::lock_guard<std::mutex> guard(m_refreshLock);
        m_refreshDone = std::max(m_refreshDone, answers);
    }
    m_refreshed.notify_all();
}

// Waits for sway's events and nothing else: an idle desktop costs no
// wake-up.
void SwayWindows::readEvents()
{
    for (;;) {
        pollfd p[2] = { { m_events->fd(), POLLIN, 0 }, { m_wake[0], POLLIN, 0 } };
        int r = ::poll(p, 2, -1);
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0 || p[1].revents)
            return;
        std::optional<SwayIpc::Message> m = m_events->read(replyDeadline());
        if (!m) {
            // sway itself going away ends the Wayland connection as well,
            // which is the display's shutdown and says so.
            trace("wayland", "sway's IPC closed");
            return;
        }
        if (m->type == SwayIpc::kShutdownEvent)
            return;
        askForResync();
    }
}

RECTL SwayWindows::toHost(const SwayView& v) const
{
    Layout l = m_display.layout();
    LONG left = v.x - l.x;
    LONG top = l.y + l.height - v.y;
    return RECTL { left, top - v.height, left + v.width, top };
}

void SwayWindows::resync()
{
    std::optional<std::string> reply = m_commands->request(SwayIpc::kGetTree, "", replyDeadline());
    std::optional<JsonValue> doc = reply ? JsonValue::parse(*reply) : std::nullopt;
    std::optional<std::vector<SwayView>> views = doc ? SwayTree::views(*doc) : std::nullopt;
    if (!views)
        return;
    std::vector<HWND> topFirst;
    std::set<std::int64_t> present;
    for (const SwayView& v : *views) {
        present.insert(v.id);
        RECTL place = toHost(v);
        HWND hwnd = 0;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            auto known = m_views.find(v.id);
            if (known != m_views.end()) {
                known->second.view = v;
                hwnd = known->second.hwnd;
            }
        }
        if (hwnd) {
            updateForeignWindow(hwnd, place, v.visible);
        } else if ((hwnd = createForeignWindow(v.className, m_ops, place, v.visible))) {
            std::lock_guard<std::mutex> guard(m_lock);
            m_views[v.id] = Known { hwnd, v };
        }
        if (hwnd)
            topFirst.push_back(hwnd);
    }
    std::vector<HWND> gone;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        for (auto it = m_views.begin(); it != m_views.end();) {
            if (present.count(it->first)) {
                ++it;
                continue;
            }
            gone.push_back(it->second.hwnd);
            it = m_views.erase(it);
        }
    }
    for (HWND hwnd : gone)
        WinDestroyWindow(hwnd);
    restackDesktop(topFirst);
}

void SwayWindows::destroyAll()
{
    std::map<std::int64_t, Known> all;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        all.swap(m_views);
    }
    for (const auto& [id, known] : all)
        WinDestroyWindow(known.hwnd);
}

std::optional<SwayView> SwayWindows::viewOf(HWND hwnd) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    for (const auto& [id, known] : m_views)
        if (known.hwnd == hwnd)
            return known.view;
    return std::nullopt;
}

// sway's views are rectangles, which the host's hit test has already.
bool SwayWindows::takesPointerAt(HWND hwnd, POINTL)
{
    return viewOf(hwnd).has_value();
}

bool SwayWindows::scroll(HWND, WheelAxis axis, int clicks)
{
    return m_display.wheel(axis, clicks);
}

bool SwayWindows::click(HWND, POINTL at, int button)
{
    return m_display.click(at, button);
}

bool SwayWindows::movable(HWND hwnd) const
{
    std::optional<SwayView> v = viewOf(hwnd);
    return v && v->floating && !v->fullscreen;
}

bool SwayWindows::place(HWND hwnd, LONG x, LONG y, ULONG flags)
{
    std::optional<SwayView> v = viewOf(hwnd);
    if (!v)
        return false;
    std::string criteria = "[con_id=" + std::to_string(v->id) + "] ";
    std::string command;
    if (flags & SWP_MOVE) {
        // The host's corner is the frame's lower left; sway's is its top
        // left, in layout coordinates.
        Layout l = m_display.layout();
        long left = long(x) + l.x;
        long top = long(l.y) + l.height - (long(y) + v->height);
        command = criteria + "move absolute position " + std::to_string(left) + " " + std::to_string(top);
    }
    if (flags & SWP_ZORDER)
        command += (command.empty() ? "" : "; ") + criteria + "focus";
    if (command.empty())
        return true;
    bool done = allSucceeded(m_commands->request(SwayIpc::kRunCommand, command, replyDeadline()));
    // sway sends no event for a floating window's move.
    askForResync();
    return done;
}

} // namespace hx::wayland
