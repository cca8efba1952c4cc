// The backend's one virtual pointer device (zwlr_virtual_pointer_v1),
// made at start and kept: the seat has no pointer at all before a virtual
// pointer exists, and a new device's first events are lost while the
// compositor sets it up. Motion goes over the whole layout (absolute), the
// wheel as discrete clicks, buttons as Linux button codes. Requests only:
// any thread, one at a time.
#pragma once

#include "Outputs.h"
#include "WaylandConnection.h"

#include <halvix/host/DisplaySide.h>

#include <mutex>

struct zwlr_virtual_pointer_v1;

namespace hx::wayland {

class VirtualPointer {
public:
    VirtualPointer(const WaylandConnection& c, const Outputs& outputs);
    ~VirtualPointer();
    VirtualPointer(const VirtualPointer&) = delete;
    VirtualPointer& operator=(const VirtualPointer&) = delete;

    // The cursor to the layout point.
    void moveTo(int x, int y);
    // A motion by nothing: the compositor looks again what is under the
    // cursor and gives it the pointer focus.
    void nudge();
    // Host button 1 (left), 2 (right) or 3 (middle).
    void press(int button, bool down);
    // Wheel clicks in the host's sign (positive up or right), each a frame
    // of its own, as a wheel sends them.
    void wheel(DisplaySide::WheelAxis axis, int clicks);

private:
    std::uint32_t now() const;

    const WaylandConnection& m_c;
    const Outputs& m_outputs;
    std::mutex m_lock;
    zwlr_virtual_pointer_v1* m_device;
};

} // namespace hx::wayland
