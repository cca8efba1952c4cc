/*
 * Adds a second master pointer to an X server and drives its XTEST slave through an XI1 device
 * handle, while the lookups go through XI2 device queries. The constructor stops at the first step
 * that fails and leaves the handle null, so ok() has to hold before move(), button() or click() is
 * called. The two free functions open a connection of their own for each query and share only
 * deviceNamed() with the class.
 */
#include "tests/support/X11TestPointer.h"

#include <X11/Xlib.h>
#include <X11/extensions/XInput.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>

#include <cstring>

namespace hx::test {

namespace {

// The result is a shallow copy: its name and classes pointers die with XIFreeDeviceInfo, so
// callers may read only plain fields such as deviceid, use and attachment. When several devices
// share the name, a later one replaces an earlier one unless it is a master pointer.
std::optional<XIDeviceInfo> deviceNamed(Display* display, const std::string& name)
{
    int count = 0;
    XIDeviceInfo* all = XIQueryDevice(display, XIAllDevices, &count);
    std::optional<XIDeviceInfo> found;
    for (int i = 0; i < count; ++i)
        if (name == all[i].name && (!found || all[i].use != XIMasterPointer))
            found = all[i];
    XIFreeDeviceInfo(all);
    return found;
}

} // namespace

X11TestPointer::X11TestPointer(const std::string& display, const std::string& name)
    : m_name(name)
{
    m_display = XOpenDisplay(display.c_str());
    if (!m_display) {
        m_why = "cannot open " + display;
        return;
    }
    int major = 2, minor = 2;
    if (XIQueryVersion(m_display, &major, &minor) != Success) {
        m_why = "no XInput 2";
        return;
    }
    // The server derives the device names from this one: "NAME pointer" for the master and "NAME
    // XTEST pointer" for the slave looked up below.
    XIAddMasterInfo add {};
    add.type = XIAddMaster;
    add.name = const_cast<char*>(name.c_str());
    add.send_core = True;
    add.enable = True;
    XIChangeHierarchy(m_display, reinterpret_cast<XIAnyHierarchyChangeInfo*>(&add), 1);
    XSync(m_display, False);
    std::optional<XIDeviceInfo> slave = deviceNamed(m_display, slaveName());
    if (!slave) {
        m_why = "no " + slaveName() + " after XIAddMaster";
        return;
    }
    m_device = XOpenDevice(m_display, static_cast<XID>(slave->deviceid));
    if (!m_device)
        m_why = "XOpenDevice of " + slaveName() + " failed";
}

X11TestPointer::~X11TestPointer()
{
    if (!m_display)
        return;
    if (m_device)
        XCloseDevice(m_display, static_cast<XDevice*>(m_device));
    // The master belongs to the server and would outlive this connection, so it is removed before
    // the display is closed.
    if (std::optional<XIDeviceInfo> master = deviceNamed(m_display, m_name + " pointer")) {
        XIRemoveMasterInfo remove {};
        remove.type = XIRemoveMaster;
        remove.deviceid = master->deviceid;
        remove.return_mode = XIFloating;
        XIChangeHierarchy(m_display, reinterpret_cast<XIAnyHierarchyChangeInfo*>(&remove), 1);
    }
    XCloseDisplay(m_display);
}

// A round trip after the one that made the events: the server has written
// them to every client by the time it answers a request sent after that.
void X11TestPointer::flush()
{
    XSync(m_display, False);
    XSync(m_display, False);
}

void X11TestPointer::move(int dx, int dy)
{
    // True below makes these values relative: { 3, -2 } moves three right and two up. They start
    // at axis 0 and go out without delay.
    int axes[2] = { dx, dy };
    XTestFakeDeviceMotionEvent(m_display, static_cast<XDevice*>(m_device), True, 0, axes, 2, 0);
    flush();
}

void X11TestPointer::button(int button, bool press)
{
    XTestFakeDeviceButtonEvent(
        m_display, static_cast<XDevice*>(m_device), static_cast<unsigned>(button), press, nullptr, 0, 0);
    flush();
}

void X11TestPointer::click(int b)
{
    button(b, true);
    button(b, false);
}

std::pair<int, int> X11TestPointer::corePointer()
{
    Window root = 0, child = 0;
    int x = 0, y = 0, wx = 0, wy = 0;
    unsigned mask = 0;
    XQueryPointer(m_display, DefaultRootWindow(m_display), &root, &child, &x, &y, &wx, &wy, &mask);
    return { x, y };
}

std::optional<int> x11AttachmentOf(const std::string& displayName, const std::string& name)
{
    Display* display = XOpenDisplay(displayName.c_str());
    if (!display)
        return std::nullopt;
    std::optional<XIDeviceInfo> d = deviceNamed(display, name);
    std::optional<int> result;
    // For an attached slave, attachment is the master's id; for a master it is the id of its
    // paired master.
    if (d)
        result = d->use == XIFloatingSlave ? 0 : d->attachment;
    XCloseDisplay(display);
    return result;
}

std::optional<int> x11DeviceId(const std::string& displayName, const std::string& name)
{
    Display* display = XOpenDisplay(displayName.c_str());
    if (!display)
        return std::nullopt;
    std::optional<XIDeviceInfo> d = deviceNamed(display, name);
    XCloseDisplay(display);
    return d ? std::optional<int>(d->deviceid) : std::nullopt;
}

} // namespace hx::test
