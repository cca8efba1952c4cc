// A small X client of the tests' own: one window of a given place, size and
// colour that writes every button press and release it gets to a file, one
// line each, "press|release BUTTON X Y" (window coordinates), so that a test
// sees exactly which clicks and wheel clicks arrived where; and every key,
// "key press|release KEYCODE". The X class is
// "HxRecorder" unless one is given (a window manager's rules can tell
// windows apart by it); after it, "dialog" makes the window a dialog
// (_NET_WM_WINDOW_TYPE), which the tiling managers float, and "border=N"
// gives it an X border of its own, as toolkits of old do.
//
//   hx_x11_recorder X Y WIDTH HEIGHT RRGGBB FILE [CLASS [dialog] [border=N]]
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void setClass(xcb_connection_t* c, xcb_window_t window, const std::string& className)
{
    std::string cls = std::string("recorder") + '\0' + className + '\0';
    xcb_change_property(
        c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, std::uint32_t(cls.size()), cls.data());
    const char* name = "recorder";
    xcb_change_property(
        c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, std::uint32_t(std::strlen(name)), name);
}

// Where the window manager should put it: the asked place (WM_NORMAL_HINTS
// with USPosition and USSize).
void setPlaceHints(xcb_connection_t* c, xcb_window_t window, int x, int y, int w, int h)
{
    std::uint32_t hints[18] = {};
    hints[0] = 1 | 2; // USPosition, USSize
    hints[1] = std::uint32_t(x);
    hints[2] = std::uint32_t(y);
    hints[3] = std::uint32_t(w);
    hints[4] = std::uint32_t(h);
    xcb_change_property(
        c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32, 18, hints);
}

xcb_atom_t intern(xcb_connection_t* c, const char* name)
{
    xcb_intern_atom_reply_t* r
        = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::uint16_t(std::strlen(name)), name), nullptr);
    xcb_atom_t atom = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(r);
    return atom;
}

void setDialogType(xcb_connection_t* c, xcb_window_t window)
{
    xcb_atom_t dialog = intern(c, "_NET_WM_WINDOW_TYPE_DIALOG");
    xcb_change_property(
        c, XCB_PROP_MODE_REPLACE, window, intern(c, "_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32, 1, &dialog);
}

} // namespace

int main(int argc, char** argv)
{
    bool dialog = false, usage = argc < 7;
    int border = 0;
    for (int i = 8; i < argc; ++i) {
        if (std::strcmp(argv[i], "dialog") == 0)
            dialog = true;
        else if (std::strncmp(argv[i], "border=", 7) == 0)
            border = std::atoi(argv[i] + 7);
        else
            usage = true;
    }
    if (usage) {
        std::fprintf(stderr, "usage: %s X Y WIDTH HEIGHT RRGGBB FILE [CLASS [dialog] [border=N]]\n", argv[0]);
        return 2;
    }
    int x = std::atoi(argv[1]), y = std::atoi(argv[2]), w = std::atoi(argv[3]), h = std::atoi(argv[4]);
    std::uint32_t colour = std::uint32_t(std::strtoul(argv[5], nullptr, 16));
    std::FILE* out = std::fopen(argv[6], "a");
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (!out || xcb_connection_has_error(c))
        return 1;
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    xcb_window_t window = xcb_generate_id(c);
    std::uint32_t values[] = { colour,
        XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_KEY_PRESS
            | XCB_EVENT_MASK_KEY_RELEASE };
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, std::int16_t(x), std::int16_t(y), std::uint16_t(w),
        std::uint16_t(h), std::uint16_t(border), XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
        XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
    setClass(c, window, argc >= 8 ? argv[7] : "HxRecorder");
    if (dialog)
        setDialogType(c, window);
    setPlaceHints(c, window, x, y, w, h);
    xcb_map_window(c, window);
    xcb_flush(c);
    while (xcb_generic_event_t* event = xcb_wait_for_event(c)) {
        std::uint8_t type = event->response_type & 0x7F;
        if (type == XCB_BUTTON_PRESS || type == XCB_BUTTON_RELEASE) {
            auto* b = reinterpret_cast<xcb_button_press_event_t*>(event);
            std::fprintf(out, "%s %d %d %d\n", type == XCB_BUTTON_PRESS ? "press" : "release", b->detail, b->event_x,
                b->event_y);
            std::fflush(out);
        }
        if (type == XCB_KEY_PRESS || type == XCB_KEY_RELEASE) {
            auto* k = reinterpret_cast<xcb_key_press_event_t*>(event);
            std::fprintf(out, "key %s %d\n", type == XCB_KEY_PRESS ? "press" : "release", k->detail);
            std::fflush(out);
        }
        std::free(event);
    }
    return 0;
}
