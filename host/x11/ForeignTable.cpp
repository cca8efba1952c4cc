#include "ForeignTable.h"

#include <xcb/shape.h>

#include <cstring>
#include <set>

namespace hx::x11 {

namespace {

// The class of a window that names no application.
constexpr const char* kUnnamed = "x11:window";

} // namespace

ForeignTable::ForeignTable(const XConnection& x, const OwnWindows& own, std::shared_ptr<ForeignWindowOps> ops)
    : m_x(x)
    , m_own(own)
    , m_ops(std::move(ops))
{
}

// InputOnly windows never show and never take a point; our own windows are
// the host's already.
std::vector<ForeignTable::Seen> ForeignTable::readTree() const
{
    xcb_connection_t* c = m_x.get();
    std::vector<Seen> out;
    auto tree = reply(xcb_query_tree_reply(c, xcb_query_tree(c, m_x.root()), nullptr));
    if (!tree)
        return out;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    int n = xcb_query_tree_children_length(tree.get());
    std::vector<xcb_get_window_attributes_cookie_t> attributes;
    std::vector<xcb_get_geometry_cookie_t> geometries;
    for (int i = 0; i < n; ++i) {
        attributes.push_back(xcb_get_window_attributes(c, children[i]));
        geometries.push_back(xcb_get_geometry(c, children[i]));
    }
    for (int i = 0; i < n; ++i) {
        auto a = reply(xcb_get_window_attributes_reply(c, attributes[std::size_t(i)], nullptr));
        auto g = reply(xcb_get_geometry_reply(c, geometries[std::size_t(i)], nullptr));
        if (!a || !g || a->_class == XCB_WINDOW_CLASS_INPUT_ONLY || m_own.isOurs(children[i]))
            continue;
        out.push_back(Seen { children[i], g->x, g->y, g->width + 2 * g->border_width, g->height + 2 * g->border_width,
            g->border_width, a->map_state == XCB_MAP_STATE_VIEWABLE, a->override_redirect != 0 });
    }
    return out;
}

// The client in a window manager's frame is the window with WM_STATE; a
// manager that has put the client in but not marked it yet leaves it known
// by the class it names (the frame's own class does not count: i3 names
// its frames).
xcb_window_t ForeignTable::clientOf(xcb_window_t frame, int depth) const
{
    if (xcb_window_t found = marked(frame, depth, m_x.atoms().wmState, true))
        return found;
    return marked(frame, depth, m_x.atoms().wmClass, false);
}

xcb_window_t ForeignTable::marked(xcb_window_t window, int depth, xcb_atom_t property, bool self) const
{
    xcb_connection_t* c = m_x.get();
    auto has = [&](xcb_get_property_cookie_t cookie) {
        auto prop = reply(xcb_get_property_reply(c, cookie, nullptr));
        return prop && prop->type != XCB_ATOM_NONE;
    };
    if (self && has(xcb_get_property(c, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 0)))
        return window;
    if (depth == 0)
        return 0;
    auto tree = reply(xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr));
    if (!tree)
        return 0;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    int n = xcb_query_tree_children_length(tree.get());
    std::vector<xcb_get_property_cookie_t> cookies;
    for (int i = 0; i < n; ++i)
        cookies.push_back(xcb_get_property(c, 0, children[i], property, XCB_GET_PROPERTY_TYPE_ANY, 0, 0));
    xcb_window_t found = 0;
    for (int i = n - 1; i >= 0; --i)
        if (has(cookies[std::size_t(i)]) && !found)
            found = children[i];
    if (found)
        return found;
    for (int i = n - 1; i >= 0 && depth > 1; --i)
        if (xcb_window_t deeper = marked(children[i], depth - 1, property, false))
            return deeper;
    return 0;
}

xcb_get_property_cookie_t ForeignTable::askClass(xcb_window_t client) const
{
    return xcb_get_property(m_x.get(), 0, client, m_x.atoms().wmClass, XCB_ATOM_STRING, 0, 256);
}

// WM_CLASS is "instance\0class\0"; the class names the application.
std::string ForeignTable::classNamed(xcb_get_property_cookie_t asked) const
{
    auto prop = reply(xcb_get_property_reply(m_x.get(), asked, nullptr));
    std::string value;
    if (prop)
        value.assign(static_cast<const char*>(xcb_get_property_value(prop.get())),
            std::size_t(xcb_get_property_value_length(prop.get())));
    std::size_t first = value.find('\0');
    std::string cls = first == std::string::npos ? "" : value.substr(first + 1);
    if (!cls.empty() && cls.back() == '\0')
        cls.pop_back();
    return cls.empty() ? std::string(kUnnamed) : "x11:" + cls;
}

void ForeignTable::place(ForeignWindow& w, const Seen& seen, const FramePlace& frame)
{
    w.x = frame.outer.x;
    w.y = frame.outer.y;
    w.width = frame.outer.width;
    w.height = frame.outer.height;
    w.border = seen.border;
    w.clientLeft = frame.clientLeft;
    w.clientTop = frame.clientTop;
    w.overrideRedirect = seen.overrideRedirect;
}

// A new window's client, and the requests for its class and frame. The
// client's property changes are followed from now on, before its frame is
// read, so that no change of the extents is missed.
void ForeignTable::describe(Step& s)
{
    xcb_window_t client = clientOf(s.seen->window, 2);
    ForeignWindow& w = s.fresh;
    w.frame = s.seen->window;
    w.client = client ? client : s.seen->window;
    w.resolved = client != 0;
    s.className = askClass(w.client);
    if (s.seen->overrideRedirect && !client)
        return;
    std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(m_x.get(), w.client, XCB_CW_EVENT_MASK, &mask);
    s.frame = std::make_unique<FrameRead>(m_x, w.frame, w.client);
}

// A known window keeps its host window, unless it has just shown with a
// client or a class it did not have: a manager makes its frame before it
// puts the client in, and a client names its class after it made its window.
ForeignTable::Step ForeignTable::step(const Seen& seen, std::vector<HWND>& replaced)
{
    Step s;
    s.seen = &seen;
    xcb_window_t client = 0;
    bool unresolved = false;
    std::string className;
    bool overrideRedirect = false;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        auto known = m_windows.find(seen.window);
        if (known != m_windows.end()) {
            s.hwnd = known->second.hwnd;
            client = known->second.client;
            unresolved = !known->second.resolved;
            className = known->second.className;
            overrideRedirect = seen.overrideRedirect && client == seen.window;
        }
    }
    if (s.hwnd && (unresolved || className == kUnnamed) && seen.mapped
        && (clientOf(seen.window, 2) || classOf(seen.window) != className)) {
        replaced.push_back(s.hwnd);
        s.hwnd = 0;
    }
    if (!s.hwnd)
        describe(s);
    else if (!overrideRedirect)
        s.frame = std::make_unique<FrameRead>(m_x, seen.window, client);
    return s;
}

// Makes or updates the host window once the batch's replies are in.
void ForeignTable::finish(Step& s)
{
    const Seen& seen = *s.seen;
    FrameRect held { seen.x, seen.y, seen.width, seen.height };
    FramePlace frame = s.frame ? s.frame->take(held) : FramePlace { held, 0, 0 };
    RECTL outer = m_x.toHost(frame.outer.x, frame.outer.y, frame.outer.width, frame.outer.height);
    if (s.hwnd) {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            auto known = m_windows.find(seen.window);
            if (known != m_windows.end())
                place(known->second, seen, frame);
        }
        updateForeignWindow(s.hwnd, outer, seen.mapped);
        return;
    }
    ForeignWindow& w = s.fresh;
    place(w, seen, frame);
    w.className = classNamed(s.className);
    w.hwnd = createForeignWindow(w.className, m_ops, outer, seen.mapped);
    s.hwnd = w.hwnd;
    if (!w.hwnd)
        return;
    std::lock_guard<std::mutex> guard(m_lock);
    m_windows[seen.window] = w;
}

// Every frame's requests go out before any reply is waited for.
void ForeignTable::resync()
{
    std::vector<Seen> tree = readTree();
    std::set<xcb_window_t> present;
    std::vector<HWND> replaced;
    std::vector<Step> steps;
    steps.reserve(tree.size());
    for (auto it = tree.rbegin(); it != tree.rend(); ++it) {
        present.insert(it->window);
        steps.push_back(step(*it, replaced));
    }
    std::vector<HWND> topFirst;
    for (Step& s : steps) {
        finish(s);
        if (s.hwnd)
            topFirst.push_back(s.hwnd);
    }
    std::vector<HWND> gone = replaced;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        for (auto it = m_windows.begin(); it != m_windows.end();) {
            if (present.count(it->first)) {
                ++it;
                continue;
            }
            gone.push_back(it->second.hwnd);
            it = m_windows.erase(it);
        }
    }
    for (HWND hwnd : gone)
        WinDestroyWindow(hwnd);
    restackDesktop(topFirst);
}

std::optional<ForeignWindow> ForeignTable::find(HWND hwnd) const
{
    // The map is keyed by X window, so a handle needs a scan. The copy returned outlives the entry
    // but may be out of date by the next resync.
    std::lock_guard<std::mutex> guard(m_lock);
    for (const auto& [window, w] : m_windows)
        if (w.hwnd == hwnd)
            return w;
    return std::nullopt;
}

std::vector<ForeignWindow> ForeignTable::all() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    std::vector<ForeignWindow> out;
    for (const auto& [window, w] : m_windows)
        out.push_back(w);
    return out;
}

} // namespace hx::x11
