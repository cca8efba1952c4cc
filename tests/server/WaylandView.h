// For the tests of velmar on Wayland: the test's own view of the compositor,
// on a connection of its own beside velmar's: the screen's pixels read with
// screencopy (top row first, layout coordinates), the cursor moved by a
// virtual pointer of the test's own, and the magnifier's lens found on the
// screen, brought somewhere by the second device and checked against the
// screen below it.
#pragma once

#include "host/wayland/Outputs.h"
#include "host/wayland/ScreenCopy.h"
#include "host/wayland/VirtualPointer.h"
#include "host/wayland/WaylandConnection.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace velmar::test {

struct Rect {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const Rect&) const = default;
};

class WaylandView {
public:
    // On the compositor that WAYLAND_DISPLAY and XDG_RUNTIME_DIR name.
    WaylandView();
    ~WaylandView();
    WaylandView(const WaylandView&) = delete;
    WaylandView& operator=(const WaylandView&) = delete;

    bool ready() const { return m_copy != nullptr; }
    int width() const { return m_outputs.layout().width; }
    int height() const { return m_outputs.layout().height; }
    Rect screen() const { return Rect { 0, 0, width(), height() }; }

    // The rectangle's pixels, top row first; empty when the capture failed.
    std::vector<std::uint32_t> pixels(const Rect& r);
    // Once two captures a frame apart are the same (within a limit).
    std::vector<std::uint32_t> steady(const Rect& r);
    // Once it has not changed for longer than a pause of a loaded machine
    // (a client may still be drawing what it read), showing more than one
    // colour; empty when it did not within a limit.
    std::vector<std::uint32_t> settled(const Rect& r);
    // The cursor to a layout point, by the test's own virtual pointer (made
    // at the first move: the compositor's seat gets a pointer with it).
    void cursorTo(int x, int y);

    // The lens: the smallest rectangle inside `within` where the screen now
    // differs from `before` (a capture of the whole screen).
    std::optional<Rect> lens(const std::vector<std::uint32_t>& before, const Rect& within);
    // Feeds the device (`move(dx, dy)`) until the lens of size x size has its
    // top-left corner within `corner` (x, y the least, width and height the
    // range), then waits until it has kept still for longer than the reader's
    // idle poll; where it rests, or nullopt when it did not get there within
    // the limit.
    std::optional<Rect> bringLens(const std::vector<std::uint32_t>& before, const Rect& within, int size,
        const Rect& corner, const std::function<void(int, int)>& move);
    // Whether the lens of size x size at `at` shows the screen `before`
    // enlarged twice, lens row r showing screen row sourceRow(at, r) and
    // column c the screen's at.x + size / 4 + c / 2 (the one-pixel edge
    // aside).
    bool lensShows(const std::vector<std::uint32_t>& before, const Rect& at, int size,
        const std::function<int(const Rect&, int)>& sourceRow);

private:
    std::unique_ptr<hx::wayland::WaylandConnection> m_c;
    hx::wayland::Outputs m_outputs;
    std::unique_ptr<hx::wayland::ScreenCopy> m_copy;
    std::unique_ptr<hx::wayland::VirtualPointer> m_pointer;
};

} // namespace velmar::test
