// For the X11 display-side tests: one private X server for the whole test
// program (the display side of a process is installed once), the X11
// display side of this process on it, a connection of the test's own to
// look at the server directly, and the X clients the tests run.
#pragma once

#include "tests/support/Eventually.h"
#include "tests/support/FileLines.h"
#include "tests/support/TemporaryDirectory.h"
#include "tests/support/XvfbServer.h"

#include <halvix/host/DisplaySide.h>
#include <halvix/host/X11Display.h>
#include <halvix/window.h>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace x11test {

class X11World {
public:
    // The program's world (the first call chooses the window manager);
    // not ready(), with a reason(), when no X server could be used here.
    static X11World& instance(bool withWindowManager = false)
    {
        static X11World world(withWindowManager);
        return world;
    }
    bool ready() const { return m_ready; }
    const std::string& reason() const { return m_reason; }

    hx::test::XvfbServer& server() { return m_server; }
    xcb_connection_t* x() { return m_c; }
    xcb_window_t root() const { return m_root; }
    int height() const { return m_height; }

    // A recorder client (EventRecorder.cpp) at the X place; its log file.
    std::filesystem::path startRecorder(int x, int y, int w, int h, const char* colour)
    {
        std::filesystem::path log = m_logDir.path() / ("recorder-" + std::to_string(++m_recorders) + ".log");
        std::ofstream(log, std::ios::trunc).flush();
        m_server.startClient({ HX_RECORDER, std::to_string(x), std::to_string(y), std::to_string(w), std::to_string(h),
            colour, log.string() });
        return log;
    }
    static std::vector<std::string> lines(const std::filesystem::path& log) { return hx::test::fileLines(log); }

    // The host window of the class, once the display side has made it.
    static HWND foreignWindow(const std::string& className)
    {
        HWND found = 0;
        hx::test::eventually([&] {
            HENUM e = WinBeginEnumWindows(HWND_DESKTOP);
            while (HWND h = WinGetNextWindow(e)) {
                char name[64] = {};
                WinQueryClassName(h, sizeof name, name);
                if (className == name && WinIsWindowVisible(h))
                    found = h;
            }
            WinEndEnumWindows(e);
            return found != 0;
        });
        return found;
    }
    // Whether the host has a window whose class starts so: a stopped
    // client is gone for the host once it has none.
    static bool hostHasWindowOf(const std::string& classPrefix)
    {
        bool found = false;
        HENUM e = WinBeginEnumWindows(HWND_DESKTOP);
        while (HWND h = WinGetNextWindow(e)) {
            char name[64] = {};
            WinQueryClassName(h, sizeof name, name);
            found = found || std::string(name).rfind(classPrefix, 0) == 0;
        }
        WinEndEnumWindows(e);
        return found;
    }
    // The X window whose WM_CLASS names the class, down to `depth` levels
    // below `parent` (the root by default): a client in its manager's frame.
    xcb_window_t windowOfClass(const std::string& cls, xcb_window_t parent = 0, int depth = 3)
    {
        xcb_query_tree_reply_t* tree
            = xcb_query_tree_reply(m_c, xcb_query_tree(m_c, parent ? parent : m_root), nullptr);
        xcb_window_t found = 0;
        for (int i = 0; tree && i < xcb_query_tree_children_length(tree) && !found; ++i) {
            xcb_window_t w = xcb_query_tree_children(tree)[i];
            xcb_get_property_reply_t* p = xcb_get_property_reply(
                m_c, xcb_get_property(m_c, 0, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 64), nullptr);
            std::string value = p
                ? std::string(static_cast<const char*>(xcb_get_property_value(p)), xcb_get_property_value_length(p))
                : "";
            std::free(p);
            if (value.find(cls) != std::string::npos)
                found = w;
            else if (depth > 0)
                found = windowOfClass(cls, w, depth - 1);
        }
        std::free(tree);
        return found;
    }
    static RECTL hostRect(HWND hwnd)
    {
        SWP swp {};
        WinQueryWindowPos(hwnd, &swp);
        return RECTL { swp.x, swp.y, swp.x + swp.cx, swp.y + swp.cy };
    }

    // The root's children as the server has them (bottom first).
    std::vector<xcb_window_t> rootChildren()
    {
        std::vector<xcb_window_t> out;
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(m_c, xcb_query_tree(m_c, m_root), nullptr);
        if (!tree)
            return out;
        xcb_window_t* children = xcb_query_tree_children(tree);
        out.assign(children, children + xcb_query_tree_children_length(tree));
        std::free(tree);
        return out;
    }
    void pointer(std::int32_t* x, std::int32_t* y)
    {
        xcb_query_pointer_reply_t* p = xcb_query_pointer_reply(m_c, xcb_query_pointer(m_c, m_root), nullptr);
        *x = p ? p->root_x : -1;
        *y = p ? p->root_y : -1;
        std::free(p);
    }
    std::uint32_t rootPixel(int x, int y)
    {
        xcb_get_image_reply_t* image = xcb_get_image_reply(m_c,
            xcb_get_image(m_c, XCB_IMAGE_FORMAT_Z_PIXMAP, m_root, std::int16_t(x), std::int16_t(y), 1, 1, ~0u),
            nullptr);
        std::uint32_t value = 0xFFFFFFFF;
        if (image && xcb_get_image_data_length(image) >= 4)
            value = *reinterpret_cast<const std::uint32_t*>(xcb_get_image_data(image)) & 0xFFFFFF;
        std::free(image);
        return value;
    }

    // The key code whose own symbol (without shift) is sym; 0 when none.
    xcb_keycode_t keycodeOf(xcb_keysym_t sym)
    {
        const xcb_setup_t* setup = xcb_get_setup(m_c);
        std::uint8_t count = std::uint8_t(setup->max_keycode - setup->min_keycode + 1);
        auto* map
            = xcb_get_keyboard_mapping_reply(m_c, xcb_get_keyboard_mapping(m_c, setup->min_keycode, count), nullptr);
        xcb_keycode_t found = 0;
        const xcb_keysym_t* syms = map ? xcb_get_keyboard_mapping_keysyms(map) : nullptr;
        for (int i = 0; map && i < count && !found; ++i)
            if (syms[i * map->keysyms_per_keycode] == sym)
                found = xcb_keycode_t(setup->min_keycode + i);
        std::free(map);
        return found;
    }
    // The display side handles the server's events in their order: once it
    // has made a host window for a window made now, it has handled
    // everything before (the pointer's crossings among them).
    bool displaySideCaughtUp()
    {
        xcb_window_t marker = xcb_generate_id(m_c);
        std::uint32_t overrideRedirect = 1;
        xcb_create_window(m_c, XCB_COPY_FROM_PARENT, marker, m_root, 795, 595, 3, 3, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
            XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT, &overrideRedirect);
        xcb_flush(m_c);
        auto markerShown = [] {
            bool found = false;
            HENUM e = WinBeginEnumWindows(HWND_DESKTOP);
            while (HWND h = WinGetNextWindow(e))
                found = found || hostRect(h).xLeft == 795;
            WinEndEnumWindows(e);
            return found;
        };
        bool shown = hx::test::eventually(markerShown);
        xcb_destroy_window(m_c, marker);
        xcb_flush(m_c);
        return shown && hx::test::eventually([&] { return !markerShown(); });
    }

    ~X11World()
    {
        if (m_c)
            xcb_disconnect(m_c);
    }

private:
    explicit X11World(bool withWindowManager)
        : m_server(hx::test::XvfbServer::Options { 800, 600, 24, withWindowManager })
    {
        if (!m_server.running()) {
            m_reason = m_server.reason();
            return;
        }
        ::setenv("DISPLAY", m_server.display().c_str(), 1);
        m_c = xcb_connect(m_server.display().c_str(), nullptr);
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root;
        m_height = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->height_in_pixels;
        std::unique_ptr<hx::DisplaySide> side = hx::openX11Display(m_reason);
        if (!side)
            return;
        hx::setDisplaySide(std::move(side));
        m_ready = true;
    }

    // Outlives the server, which stops the recorders writing into it.
    hx::test::TemporaryDirectory m_logDir { "hx-recorder" };
    hx::test::XvfbServer m_server;
    xcb_connection_t* m_c = nullptr;
    xcb_window_t m_root = 0;
    int m_height = 0;
    bool m_ready = false;
    std::string m_reason;
    int m_recorders = 0;
};

} // namespace x11test
