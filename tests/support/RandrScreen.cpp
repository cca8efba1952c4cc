/*
 * Changes the size of a live X screen through RandR and puts it back at the end. The constructor
 * records the root window, its size and the CRTCs that have a mode; resize() then works from that
 * record, switching CRTCs off or on around the size change and asking the server for the result.
 * The CRTC list and the current size are shared state, updated only after the server accepts a
 * step. A step that fails ends the resize and leaves its message in m_reason.
 */
#include "tests/support/RandrScreen.h"

#include "tests/support/XcbReply.h"

#include <xcb/randr.h>

#include <cstdlib>
#include <memory>

namespace hx::test {

RandrScreen::RandrScreen(xcb_connection_t* c)
    : m_c(c)
{
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    m_root = screen->root;
    m_startWidth = m_width = screen->width_in_pixels;
    m_startHeight = m_height = screen->height_in_pixels;
    auto version = reply(xcb_randr_query_version_reply(c, xcb_randr_query_version(c, 1, 2), nullptr));
    // Major and minor are compared together: 1.1 is turned away, while 1.2 and 2.0 pass.
    if (!version || version->major_version < 1 || (version->major_version == 1 && version->minor_version < 2)) {
        m_reason = "the X server has no RandR 1.2";
        return;
    }
    auto resources = reply(
        xcb_randr_get_screen_resources_current_reply(c, xcb_randr_get_screen_resources_current(c, m_root), nullptr));
    if (!resources) {
        m_reason = "RandR gives no screen resources";
        return;
    }
    // The CRTCs' questions in a batch, the answers after.
    const xcb_randr_crtc_t* ids = xcb_randr_get_screen_resources_current_crtcs(resources.get());
    int count = xcb_randr_get_screen_resources_current_crtcs_length(resources.get());
    std::vector<xcb_randr_get_crtc_info_cookie_t> asked;
    // Each call only queues a request and returns a cookie, so the replies collected below cost
    // about one round trip together, not one per CRTC.
    for (int i = 0; i < count; ++i)
        asked.push_back(xcb_randr_get_crtc_info(c, ids[i], resources->config_timestamp));
    for (int i = 0; i < count; ++i) {
        auto info = reply(xcb_randr_get_crtc_info_reply(c, asked[std::size_t(i)], nullptr));
        // A CRTC without a mode was dark at the start; it is left out of the list, so resize()
        // never lights it.
        if (!info || info->mode == XCB_NONE)
            continue;
        const xcb_randr_output_t* outputs = xcb_randr_get_crtc_info_outputs(info.get());
        m_crtcs.push_back(Crtc { ids[i], info->mode, info->x, info->y, info->width, info->height, info->rotation,
            std::vector<std::uint32_t>(outputs, outputs + xcb_randr_get_crtc_info_outputs_length(info.get())), true });
    }
    // Set last, so each early return above leaves the object not usable, and the destructor then
    // sends nothing.
    m_usable = true;
}

RandrScreen::~RandrScreen()
{
    if (m_usable && (m_width != m_startWidth || m_height != m_startHeight))
        resize(m_startWidth, m_startHeight);
}

bool RandrScreen::resize(int width, int height)
{
    // xrandr's order: what the new size cannot hold goes dark first, the
    // size changes, then what it holds again is lit.
    for (Crtc& crtc : m_crtcs) {
        // The CRTC's far edges are compared with the new size. One of 1024 x 768 at 0,0 does not
        // fit 800 x 600 and goes dark; back at 1024 x 768 it fits exactly and is lit again.
        bool fits = crtc.x + crtc.width <= width && crtc.y + crtc.height <= height;
        if (crtc.lit && !fits && !setCrtc(crtc, false))
            return false;
    }
    if (!setScreenSize(width, height))
        return false;
    for (Crtc& crtc : m_crtcs) {
        bool fits = crtc.x + crtc.width <= width && crtc.y + crtc.height <= height;
        if (!crtc.lit && fits && !setCrtc(crtc, true))
            return false;
    }
    return rootIs(width, height);
}

bool RandrScreen::setCrtc(Crtc& crtc, bool lit)
{
    // Fetched anew for each change, since RandR refuses a configuration whose timestamp is out of
    // date, and earlier steps may have moved it on.
    auto resources = reply(xcb_randr_get_screen_resources_current_reply(
        m_c, xcb_randr_get_screen_resources_current(m_c, m_root), nullptr));
    xcb_generic_error_t* error = nullptr;
    auto set = reply(xcb_randr_set_crtc_config_reply(m_c,
        xcb_randr_set_crtc_config(m_c, crtc.id, XCB_CURRENT_TIME, resources ? resources->config_timestamp : 0,
            std::int16_t(crtc.x), std::int16_t(crtc.y), lit ? crtc.mode : XCB_NONE, crtc.rotation,
            lit ? std::uint32_t(crtc.outputs.size()) : 0, lit ? crtc.outputs.data() : nullptr),
        &error));
    // A reply can arrive and still carry a refusal in its status; the message then shows X error
    // 0, as no error was sent.
    bool done = set && set->status == XCB_RANDR_SET_CONFIG_SUCCESS;
    if (!done)
        m_reason = "RandR refused to " + std::string(lit ? "light" : "switch off") + " a CRTC (X error "
            + std::to_string(error ? error->error_code : 0) + ")";
    std::free(error);
    // On failure the flag keeps its old value, so a later resize() still sees the CRTC as it was.
    crtc.lit = done ? lit : crtc.lit;
    return done;
}

bool RandrScreen::setScreenSize(int width, int height)
{
    // The screen keeps its pixels' physical size.
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data;
    // Scales from the starting size, not the last one, so rounding does not add up over several
    // resizes. With 1024 pixels over 270 mm at the start, 512 pixels give 512 * 270 / 1024 = 135
    // mm.
    auto mm = [](int pixels, int startPixels, int startMm) {
        return std::uint32_t(startPixels > 0 ? pixels * startMm / startPixels : 0);
    };
    // This request has no reply of its own; the check waits until the server has handled it and
    // gives null on success.
    xcb_generic_error_t* error = xcb_request_check(m_c,
        xcb_randr_set_screen_size_checked(m_c, m_root, std::uint16_t(width), std::uint16_t(height),
            mm(width, m_startWidth, screen->width_in_millimeters),
            mm(height, m_startHeight, screen->height_in_millimeters)));
    if (error) {
        m_reason = "RandR refused the size " + std::to_string(width) + " x " + std::to_string(height) + " (X error "
            + std::to_string(error->error_code) + ")";
        std::free(error);
        return false;
    }
    m_width = width;
    m_height = height;
    return true;
}

bool RandrScreen::rootIs(int width, int height)
{
    auto geometry = reply(xcb_get_geometry_reply(m_c, xcb_get_geometry(m_c, m_root), nullptr));
    bool is = geometry && geometry->width == width && geometry->height == height;
    if (!is)
        m_reason = "the root window did not take the size " + std::to_string(width) + " x " + std::to_string(height);
    return is;
}

} // namespace hx::test
