#include "LensKeys.h"

#include <halvix/host/Trace.h>

namespace hx::x11 {

namespace {

constexpr xcb_keysym_t kEscape = 0xFF1B;
constexpr xcb_keysym_t kEnd = 0xFF57;

} // namespace

LensKeys::LensKeys(const XConnection& x)
    : m_x(x)
{
    xcb_connection_t* c = m_x.get();
    const xcb_setup_t* setup = xcb_get_setup(c);
    std::uint8_t count = std::uint8_t(setup->max_keycode - setup->min_keycode + 1);
    auto map
        = reply(xcb_get_keyboard_mapping_reply(c, xcb_get_keyboard_mapping(c, setup->min_keycode, count), nullptr));
    if (!map)
        return;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map.get());
    int perCode = map->keysyms_per_keycode;
    for (int i = 0; i < count; ++i) {
        // The key's own symbol, without shift.
        xcb_keysym_t sym = perCode > 0 ? syms[i * perCode] : 0;
        xcb_keycode_t code = xcb_keycode_t(setup->min_keycode + i);
        if (sym == kEscape)
            m_keys.push_back({ code, VK_ESC, "Escape" });
        if (sym == kEnd)
            m_keys.push_back({ code, VK_END, "End" });
    }
}

void LensKeys::entered(HWND over)
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_over)
        grab();
    m_over = over;
}

void LensKeys::left(HWND over)
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_over != over)
        return;
    ungrab();
    m_over = 0;
}

// Another client's grab of the same key (a window manager's binding) wins;
// the key then stays where that client has it.
void LensKeys::grab()
{
    xcb_connection_t* c = m_x.get();
    std::vector<xcb_void_cookie_t> cookies;
    for (const Key& k : m_keys)
        cookies.push_back(
            xcb_grab_key_checked(c, 1, m_x.root(), XCB_MOD_MASK_ANY, k.code, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    for (std::size_t i = 0; i < cookies.size(); ++i) {
        if (xcb_generic_error_t* error = xcb_request_check(c, cookies[i])) {
            hx::trace("x11-key-grab", "%s refused, error %u", m_keys[i].name, unsigned(error->error_code));
            std::free(error);
        }
    }
}

void LensKeys::ungrab()
{
    for (const Key& k : m_keys)
        xcb_ungrab_key(m_x.get(), k.code, m_x.root(), XCB_MOD_MASK_ANY);
    xcb_flush(m_x.get());
}

bool LensKeys::key(xcb_keycode_t code, bool down)
{
    HWND over;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        over = m_over;
    }
    for (const Key& k : m_keys) {
        if (k.code != code)
            continue;
        if (!over || !WinIsWindow(0, over))
            return true;
        HWND client = WinWindowFromID(over, FID_CLIENT);
        USHORT flags = USHORT(KC_VIRTUALKEY | (down ? 0 : KC_KEYUP));
        WinPostMsg(client ? client : over, WM_CHAR, MPFROM2SHORT(flags, 1), MPFROM2SHORT(0, k.vk));
        return true;
    }
    return false;
}

} // namespace hx::x11
