// Puts the host together. Each family knows only those below it; what a
// lower family needs from a higher one it asks for through an interface
// that the higher one registers here, before main runs, so that every
// program linking the host gets the same whole host.
#include <halvix/host/Bell.h>
#include <halvix/host/Device.h>
#include <halvix/host/DesktopPointer.h>
#include <halvix/host/DeviceNames.h>
#include <halvix/host/DisplaySide.h>
#include <halvix/host/FirstQueueHook.h>
#include <halvix/host/GraphicsPainter.h>
#include <halvix/host/OrdinaryPointer.h>
#include <halvix/host/Scene.h>
#include <halvix/host/Screenshot.h>
#include <halvix/host/WindowPainter.h>
#include <halvix/host/X11Display.h>
#ifdef HX_WAYLAND_BACKEND
#include <halvix/host/WaylandDisplay.h>
#endif

namespace {

struct HostAssembly {
    HostAssembly()
    {
        // Opens of "MOUSE$" and "COM1".."COM9" go to the device family.
        hx::registerDeviceNames();
        // The second device, as an ordinary mouse, moves the desktop's pointer.
        hx::setOrdinaryPointer(&hx::desktopPointer());
        // The window system's own classes are drawn by the graphics family.
        hx::setWindowPainter(&hx::graphicsPainter());
        // With the first message queue a program has a desktop: its screen
        // can be seen from outside (scene or none), and the configured
        // scene comes up.
        hx::addFirstQueueHook(&hx::startScreenService);
        hx::addFirstQueueHook(&hx::startConfiguredScene);
        // Audible beeps ring the display's own bell where it has one.
        hx::setBellRinger(&hx::ringDisplayBell);
        // [Display] Backend=x11 or HALVIX_DISPLAY=x11: a real X server.
        hx::registerDisplayBackend("x11", &hx::openX11Display);
#ifdef HX_WAYLAND_BACKEND
        // [Display] Backend=wayland or HALVIX_DISPLAY=wayland: a Wayland
        // compositor with the wlroots protocols.
        hx::registerDisplayBackend("wayland", &hx::openWaylandDisplay);
#endif
    }
};

const HostAssembly assembly;

} // namespace
