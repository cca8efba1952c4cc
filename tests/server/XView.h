// For the tests of velmar on X: the test's own view of the X server, beside
// velmar's connection: the pointer moved and clicked with XTEST, the mapped
// windows and the root's pixels read back, and a window of velmar's watched
// for any change of its place or mapping.
#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace velmar::test {

struct Geometry {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const Geometry&) const = default;
};

class XView {
public:
    explicit XView(const std::string& display);
    ~XView();
    XView(const XView&) = delete;
    XView& operator=(const XView&) = delete;

    void movePointer(int x, int y);
    void click(int button);
    std::pair<int, int> pointer();
    // The mapped root children (bottom first) and their geometry, border
    // included.
    std::vector<std::pair<xcb_window_t, Geometry>> mapped(bool overrideRedirect);
    // The root's pixels of a rectangle, top row first.
    std::vector<std::uint32_t> pixels(const Geometry& r);
    void sync();
    xcb_connection_t* connection() const { return m_c; }

    // From now on every move, resize, restack, map or unmap of the window
    // is seen by changed().
    void watch(xcb_window_t window);
    // Whether the watched window changed since the last call (after a
    // round trip, so what the server did before the call is seen).
    bool changed();

private:
    xcb_connection_t* m_c;
    xcb_window_t m_root;
};

} // namespace velmar::test
