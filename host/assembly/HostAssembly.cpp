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
#include <halvix/host/ScreenChange.h>
#include <halvix/host/Screenshot.h>
#include <halvix/host/WindowPainter.h>
#include <halvix/kernel.h>
#include <halvix/mousedriver.h>
#if HX_X11
#include <halvix/host/X11Display.h>
#endif
#if HX_WAYLAND
#include <halvix/host/WaylandDisplay.h>
#endif

namespace {

#if !HX_X11 || !HX_WAYLAND
// A backend this build leaves out is still a name a user may write: its
// start fails with one line, as an unusable display's does, instead of
// falling back to the embedded desktop unseen.
template <const char* Name> std::unique_ptr<hx::DisplaySide> leftOut(std::string& error)
{
    error = std::string("the ") + Name + " display side is not in this build";
    return nullptr;
}
#endif
// A running server reads its screen size once per turn; a settings change
// posted on the driver's semaphore starts its next turn, which reads the
// new size.
void postSettingsChanged()
{
    HEV changed = 0;
    if (DosOpenEventSem(DRIVER_EVENT_SEM_NAME, &changed) != NO_ERROR)
        return;
    DosPostEventSem(changed);
    DosCloseEventSem(changed);
}

#if !HX_X11
constexpr char kX11[] = "x11";
#endif
#if !HX_WAYLAND
constexpr char kWayland[] = "wayland";
#endif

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
        // A screen that changed size starts a running server's next turn.
        hx::setScreenChangeListener(&postSettingsChanged);
#if HX_X11
        // [Display] Backend=x11 or HALVIX_DISPLAY=x11: a real X server.
        hx::registerDisplayBackend("x11", &hx::openX11Display);
#else
        hx::registerDisplayBackend(kX11, &leftOut<kX11>);
#endif
#if HX_WAYLAND
        // [Display] Backend=wayland or HALVIX_DISPLAY=wayland: a Wayland
        // compositor with the wlroots protocols.
        hx::registerDisplayBackend("wayland", &hx::openWaylandDisplay);
#else
        hx::registerDisplayBackend(kWayland, &leftOut<kWayland>);
#endif
    }
};

const HostAssembly assembly;

} // namespace
