// How a posted WM_VSCROLL or WM_HSCROLL reaches the window it is posted to.
// A program may have the host deliver a scroll command more or less often
// than it was posted, or reversed, window by window (velmar's
// per-application rules); without one every post is delivered once, as
// posted. A foreign window turns each delivery into its wheel clicks.
#pragma once

#include <halvix/window.h>

namespace hx {

class ScrollDelivery {
public:
    virtual ~ScrollDelivery() = default;
    // How many times the command posted to `hwnd` with `msg` is delivered
    // (0 or more), and in `command` the command delivered. Called on the
    // posting thread with no host lock held.
    virtual int deliveries(HWND hwnd, ULONG msg, USHORT& command) = 0;
};

// Null: every post delivered once, as posted.
void setScrollDelivery(ScrollDelivery* delivery);

} // namespace hx
