#include "LensKeys.h"

#include <halvix/host/Trace.h>

namespace hx::x11 {

namespace {

constexpr xcb_keysym_t kEscape = 0xFF1B;
constexpr xcb_keysym_t kEnd = 0xFF57;
constexpr xcb_keysym_t kNumLock = 0xFF7F;

} // namespace

LensKeys::LensKeys(const XConnection& x)
    : m_x(x)
{
    xcb_connection_t* c = m_x.get();
    const xcb_setup_t* setup = xcb_get_setup(c);
    std::uint8_t count = std::uint8_t(setup->max_keycode - setup->min_keycode + 1);
    xcb_get_keyboard_mapping_cookie_t keyboard = xcb_get_keyboard_mapping(c, setup->min_keycode, count);
    xcb_get_modifier_mapping_cookie_t modifiers = xcb_get_modifier_mapping(c);
    auto map = reply(xcb_get_keyboard_mapping_reply(c, keyboard, nullptr));
    auto modifierMap = reply(xcb_get_modifier_mapping_reply(c, modifiers, nullptr));
    if (!map)
        return;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map.get());
    int perCode = map->keysyms_per_keycode;
    xcb_keycode_t numLock = 0;
    for (int i = 0; i < count; ++i) {
        // The key's own symbol, without shift.
        xcb_keysym_t sym = perCode > 0 ? syms[i * perCode] : 0;
        xcb_keycode_t code = xcb_keycode_t(setup->min_keycode + i);
        if (sym == kEscape)
            m_keys.push_back({ code, VK_ESC, "Escape" });
        if (sym == kEnd)
            m_keys.push_back({ code, VK_END, "End" });
        if (sym == kNumLock)
            numLock = code;
    }
    if (modifierMap && numLock)
        m_numLockMask = maskOf(*modifierMap, numLock);
}

// Modifier k (Shift, Lock, Control, Mod1 to Mod5) has keycodes_per_modifier
// slots of the map.
std::uint16_t LensKeys::maskOf(const xcb_get_modifier_mapping_reply_t& map, xcb_keycode_t code)
{
    const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(&map);
    int perModifier = map.keycodes_per_modifier;
    for (int k = 0; k < 8; ++k)
        for (int i = 0; i < perModifier; ++i)
            if (codes[k * perModifier + i] == code)
                return std::uint16_t(1u << k);
    return 0;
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

// The plain key, also with Caps Lock or Num Lock on, which change nothing
// about it; a key with any other modifier is another binding (a window
// manager's Alt+Escape), and a grab of every modifier would be refused for
// that manager's one. Another client's grab of the plain key wins; the key
// then stays where that client has it.
void LensKeys::grab()
{
    xcb_connection_t* c = m_x.get();
    const std::uint16_t locks[]
        = { 0, XCB_MOD_MASK_LOCK, m_numLockMask, std::uint16_t(XCB_MOD_MASK_LOCK | m_numLockMask) };
    const std::size_t combinations = m_numLockMask ? 4 : 2;
    std::vector<xcb_void_cookie_t> cookies;
    for (const Key& k : m_keys)
        for (std::size_t i = 0; i < combinations; ++i)
            cookies.push_back(
                xcb_grab_key_checked(c, 1, m_x.root(), locks[i], k.code, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    for (std::size_t key = 0; key < m_keys.size(); ++key) {
        unsigned refused = 0;
        for (std::size_t i = 0; i < combinations; ++i) {
            if (xcb_generic_error_t* error = xcb_request_check(c, cookies[key * combinations + i])) {
                refused = refused ? refused : error->error_code;
                std::free(error);
            }
        }
        if (refused)
            hx::trace("x11-key-grab", "%s refused, error %u", m_keys[key].name, refused);
    }
}

// Every modifier: all of our own grabs of the key, and no other client's.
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
