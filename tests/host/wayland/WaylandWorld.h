// For the Wayland display-side tests: one private headless sway for the
// whole test program (the display side of a process is installed once), the
// Wayland display side of this process on it, and the recorder clients the
// tests run, floating where a test puts them.
#pragma once

#include "tests/support/Eventually.h"
#include "tests/support/FileLines.h"
#include "tests/support/SwayServer.h"
#include "tests/support/TemporaryDirectory.h"

#include <halvix/host/DisplaySide.h>
#include <halvix/host/WaylandDisplay.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace wltest {

struct Rect {
    int x = 0, y = 0, width = 0, height = 0;
};

class WaylandWorld {
public:
    static constexpr int Width = 1024;
    static constexpr int Height = 768;

    static WaylandWorld& instance()
    {
        static WaylandWorld world;
        return world;
    }
    bool ready() const { return m_ready; }
    const std::string& reason() const { return m_reason; }
    hx::test::SwayServer& sway() { return m_sway; }

    // A floating recorder (WaylandRecorder.cpp) of the size with its
    // top-left corner at the layout point; its log, once it is there.
    std::filesystem::path startRecorder(int x, int y, int w, int h, const char* colour)
    {
        std::string appId = "rec" + std::to_string(++m_recorders);
        std::filesystem::path log = m_logDir.path() / (appId + ".log");
        std::ofstream(log, std::ios::trunc).flush();
        m_sway.startClient({ HX_WL_RECORDER, appId, colour, std::to_string(w), std::to_string(h), log.string() });
        EXPECT_TRUE(m_sway.waitForAppId(appId));
        std::string move
            = "[app_id=" + appId + "] move absolute position " + std::to_string(x) + " " + std::to_string(y);
        hx::test::eventually([&] {
            m_sway.swaymsg({ move });
            std::optional<Rect> r = rectOf(appId);
            return r && r->x == x && r->y == y && r->width == w && r->height == h;
        });
        return log;
    }
    // A view's rectangle in sway's tree.
    std::optional<Rect> rectOf(const std::string& appId)
    {
        std::string tree = m_sway.swaymsg({ "-t", "get_tree" });
        std::size_t at = tree.find("\"app_id\": \"" + appId + "\"");
        if (at == std::string::npos)
            return std::nullopt;
        std::size_t rect = tree.rfind("\"rect\": {", at);
        if (rect == std::string::npos)
            return std::nullopt;
        auto field = [&](const char* name) {
            std::size_t f = tree.find(std::string("\"") + name + "\": ", rect);
            return std::atoi(tree.c_str() + f + std::strlen(name) + 4);
        };
        return Rect { field("x"), field("y"), field("width"), field("height") };
    }
    static std::vector<std::string> lines(const std::filesystem::path& log) { return hx::test::fileLines(log); }

    // A host point from a layout one (one output at the origin).
    static POINTL host(int x, int y) { return POINTL { x, Height - 1 - y }; }

private:
    WaylandWorld()
        : m_sway(hx::test::SwayServer::Options { Width, Height, 240,
            { "for_window [app_id=\"^rec\"] floating enable, border none", "default_border none",
                "default_floating_border none", "focus_follows_mouse no" } })
    {
        if (!m_sway.running()) {
            m_reason = m_sway.reason();
            return;
        }
        ::setenv("XDG_RUNTIME_DIR", m_sway.runtimeDir().c_str(), 1);
        ::setenv("WAYLAND_DISPLAY", m_sway.waylandDisplay().c_str(), 1);
        std::unique_ptr<hx::DisplaySide> side = hx::openWaylandDisplay(m_reason);
        if (!side)
            return;
        hx::setDisplaySide(std::move(side));
        m_ready = true;
    }

    // Outlives sway, which stops the recorders writing into it.
    hx::test::TemporaryDirectory m_logDir { "hx-wl-recorder" };
    hx::test::SwayServer m_sway;
    bool m_ready = false;
    std::string m_reason;
    int m_recorders = 0;
};

} // namespace wltest
