// The X server's keyboard bell, rung with a beep's own pitch and duration:
// the bell's settings are the keyboard control's, so they are set for the
// one ring and given back afterwards.
#pragma once

#include "XConnection.h"

#include <halvix/types.h>

#include <mutex>

namespace hx::x11 {

class XBell {
public:
    explicit XBell(const XConnection& x)
        : m_x(x)
    {
    }
    // False when the server did not give the bell's settings.
    bool ring(ULONG frequency, ULONG duration) const;

private:
    const XConnection& m_x;
    // Two beeps at once must not take each other's pitch for the one to
    // give back.
    mutable std::mutex m_lock;
};

} // namespace hx::x11
