#include "VirtualPointer.h"

#include <wlprotocols/virtual-pointer.h>

#include <linux/input-event-codes.h>

#include <chrono>
#include <cstdlib>

namespace hx::wayland {

namespace {

// The axis value of one wheel click, as libinput gives a mouse wheel's.
constexpr int kClickValue = 15;

std::uint32_t buttonCode(int hostButton)
{
    return hostButton == 2 ? BTN_RIGHT : hostButton == 3 ? BTN_MIDDLE : BTN_LEFT;
}

} // namespace

VirtualPointer::VirtualPointer(const WaylandConnection& c, const Outputs& outputs)
    : m_c(c)
    , m_outputs(outputs)
    // No seat yet: the compositor's own (it may make one for this device).
    , m_device(zwlr_virtual_pointer_manager_v1_create_virtual_pointer(c.globals().virtualPointers, c.globals().seat))
{
    c.flush();
}

VirtualPointer::~VirtualPointer()
{
    zwlr_virtual_pointer_v1_destroy(m_device);
}

std::uint32_t VirtualPointer::now() const
{
    using namespace std::chrono;
    return std::uint32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void VirtualPointer::moveTo(int x, int y)
{
    const Layout& l = m_outputs.layout();
    std::lock_guard<std::mutex> guard(m_lock);
    zwlr_virtual_pointer_v1_motion_absolute(m_device, now(), std::uint32_t(x - l.x), std::uint32_t(y - l.y),
        std::uint32_t(l.width), std::uint32_t(l.height));
    zwlr_virtual_pointer_v1_frame(m_device);
    m_c.flush();
}

void VirtualPointer::nudge()
{
    std::lock_guard<std::mutex> guard(m_lock);
    zwlr_virtual_pointer_v1_motion(m_device, now(), 0, 0);
    zwlr_virtual_pointer_v1_frame(m_device);
    m_c.flush();
}

void VirtualPointer::press(int button, bool down)
{
    std::lock_guard<std::mutex> guard(m_lock);
    zwlr_virtual_pointer_v1_button(
        m_device, now(), buttonCode(button), down ? WL_POINTER_BUTTON_STATE_PRESSED : WL_POINTER_BUTTON_STATE_RELEASED);
    zwlr_virtual_pointer_v1_frame(m_device);
    m_c.flush();
}

// Wayland's wheel runs the other way up: a click up is -1 (and left is
// -1, as the host's).
void VirtualPointer::wheel(DisplaySide::WheelAxis axis, int clicks)
{
    bool vertical = axis == DisplaySide::WheelAxis::Vertical;
    std::uint32_t which = vertical ? WL_POINTER_AXIS_VERTICAL_SCROLL : WL_POINTER_AXIS_HORIZONTAL_SCROLL;
    int step = (clicks > 0) == vertical ? -1 : 1;
    std::lock_guard<std::mutex> guard(m_lock);
    for (int i = 0; i < std::abs(clicks); ++i) {
        zwlr_virtual_pointer_v1_axis_discrete(m_device, now(), which, wl_fixed_from_int(step * kClickValue), step);
        // The compositor applies a source to the axis event before it.
        zwlr_virtual_pointer_v1_axis_source(m_device, WL_POINTER_AXIS_SOURCE_WHEEL);
        zwlr_virtual_pointer_v1_frame(m_device);
    }
    m_c.flush();
}

} // namespace hx::wayland
