/*
 * Drives an X server with synthetic input and reads back its pointer, windows and pixels, all over
 * one xcb connection. The input methods and watch() end with sync(), so the server has handled
 * their requests when they return. changed() reports on events that watch() has selected, so
 * watch() has to come first.
 */
#include "XView.h"

#include <xcb/xtest.h>

#include <cstdlib>

namespace velmar::test {

XView::XView(const std::string& display)
    : m_c(xcb_connect(display.c_str(), nullptr))
{
    // The root of the first screen, on which all the queries and pointer moves here work.
    m_root = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root;
}

XView::~XView()
{
    xcb_disconnect(m_c);
}

void XView::movePointer(int x, int y)
{
    // The detail of 0 makes the coordinates absolute rather than relative to the pointer.
    xcb_test_fake_input(m_c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, m_root, std::int16_t(x), std::int16_t(y), 0);
    sync();
}

void XView::click(int button)
{
    // The click lands wherever the pointer is, so movePointer() comes first.
    xcb_test_fake_input(m_c, XCB_BUTTON_PRESS, std::uint8_t(button), XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0, 0);
    xcb_test_fake_input(m_c, XCB_BUTTON_RELEASE, std::uint8_t(button), XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0, 0);
    sync();
}

std::pair<int, int> XView::pointer()
{
    auto* p = xcb_query_pointer_reply(m_c, xcb_query_pointer(m_c, m_root), nullptr);
    // No reply gives -1, -1.
    std::pair<int, int> at { p ? p->root_x : -1, p ? p->root_y : -1 };
    std::free(p);
    return at;
}

std::vector<std::pair<xcb_window_t, Geometry>> XView::mapped(bool overrideRedirect)
{
    std::vector<std::pair<xcb_window_t, Geometry>> out;
    auto* tree = xcb_query_tree_reply(m_c, xcb_query_tree(m_c, m_root), nullptr);
    if (!tree)
        return out;
    xcb_window_t* children = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
        auto* a = xcb_get_window_attributes_reply(m_c, xcb_get_window_attributes(m_c, children[i]), nullptr);
        auto* g = xcb_get_geometry_reply(m_c, xcb_get_geometry(m_c, children[i]), nullptr);
        // X reports the size without the border: width 100 with a border of 2 becomes 104. A
        // window that vanished since the tree was read has no replies and is left out.
        if (a && g && a->map_state == XCB_MAP_STATE_VIEWABLE && bool(a->override_redirect) == overrideRedirect)
            out.push_back({ children[i],
                Geometry { g->x, g->y, g->width + 2 * g->border_width, g->height + 2 * g->border_width } });
        std::free(a);
        std::free(g);
    }
    std::free(tree);
    return out;
}

std::vector<std::uint32_t> XView::pixels(const Geometry& r)
{
    std::vector<std::uint32_t> out;
    auto* image = xcb_get_image_reply(m_c,
        xcb_get_image(m_c, XCB_IMAGE_FORMAT_Z_PIXMAP, m_root, std::int16_t(r.x), std::int16_t(r.y),
            std::uint16_t(r.width), std::uint16_t(r.height), ~0u),
        nullptr);
    // Four bytes a pixel are expected; a missing or shorter image gives an empty result. The top
    // byte is masked off below, so that only the colour is compared.
    if (image && xcb_get_image_data_length(image) >= r.width * r.height * 4) {
        auto* data = reinterpret_cast<const std::uint32_t*>(xcb_get_image_data(image));
        for (int i = 0; i < r.width * r.height; ++i)
            out.push_back(data[i] & 0xFFFFFF);
    }
    std::free(image);
    return out;
}

void XView::sync()
{
    // The server handles a connection's requests in order, so this reply means that those sent
    // before it are done. The reply itself is of no interest.
    std::free(xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr));
}

void XView::watch(xcb_window_t window)
{
    std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(m_c, window, XCB_CW_EVENT_MASK, &mask);
    sync();
}

bool XView::changed()
{
    // Events caused by earlier requests arrive ahead of the reply, so they are queued here before
    // the poll.
    sync();
    bool any = false;
    // This connection selects events of the watched window alone.
    while (xcb_generic_event_t* e = xcb_poll_for_event(m_c)) {
        // The top bit only marks an event sent by another client and is dropped. The loop goes on
        // after a match, to leave nothing for the next call.
        switch (e->response_type & 0x7F) {
        case XCB_CONFIGURE_NOTIFY:
        case XCB_MAP_NOTIFY:
        case XCB_UNMAP_NOTIFY:
        case XCB_DESTROY_NOTIFY:
            any = true;
            break;
        default:
            break;
        }
        std::free(e);
    }
    return any;
}

} // namespace velmar::test
