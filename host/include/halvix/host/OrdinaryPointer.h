// The ordinary pointer of this process's desktop, for the families that lie
// below the window system: the second device, while it is an ordinary mouse,
// moves it. The window family registers it when the host is put together;
// until then there is no pointer to move.
#pragma once

#include <halvix/types.h>

namespace hx {

class OrdinaryPointer {
public:
    // Moves the pointer by dx, dy in screen coordinates (y grows upward),
    // as the window system's own pointer moves do.
    virtual void moveBy(LONG dx, LONG dy) = 0;

protected:
    // Never destroyed through this interface; pointers live as long as the
    // process.
    ~OrdinaryPointer() = default;
};

// The pointer must outlive every caller (the window family's lives as long
// as the process); null takes it away.
void setOrdinaryPointer(OrdinaryPointer* pointer);
// Null while none is registered.
OrdinaryPointer* ordinaryPointer();

} // namespace hx
