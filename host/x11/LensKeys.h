// Esc and End for the host's own window under the ordinary pointer (the
// magnifier ends its turn on them): while the pointer is over one of our
// windows, passive grabs on the root take those two keys (unmodified, or
// with a lock modifier on) from whatever application has the focus and hand
// them to our window as the WM_CHAR a window reads (virtual key, down and
// up). A grab lasts from the pointer's entering to its leaving, so the keys
// stay the focused application's everywhere else, and every other key
// always is.
#pragma once

#include "XConnection.h"

#include <halvix/window.h>

#include <mutex>
#include <vector>

namespace hx::x11 {

class LensKeys {
public:
    // Reads which key codes carry Escape and End.
    explicit LensKeys(const XConnection& x);

    // The pointer entered our host window `over`, or left it (or it went).
    void entered(HWND over);
    void left(HWND over);
    // A key event of the grabs; false when it is not one of the two keys.
    bool key(xcb_keycode_t code, bool down);

private:
    struct Key {
        xcb_keycode_t code;
        USHORT vk;
        const char* name;
    };
    void grab();
    void ungrab();
    // The modifier bit whose keys include the code; 0 when none.
    static std::uint16_t maskOf(const xcb_get_modifier_mapping_reply_t& map, xcb_keycode_t code);

    const XConnection& m_x;
    std::vector<Key> m_keys;
    // The modifier Num Lock sets (Mod2 on most servers); 0 when no key has it.
    std::uint16_t m_numLockMask = 0;
    std::mutex m_lock;
    HWND m_over = 0;
};

} // namespace hx::x11
