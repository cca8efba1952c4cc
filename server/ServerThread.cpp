#include "server/ServerThread.h"

#include "input/SecondMouse.h"
#include "lite/LiteWindowResources.h"
#include "actions/ActionTurn.h"
#include "server/ControlWindow.h"
#include "server/SharedInstanceBlock.h"
#include "settings/Settings.h"

#include <halvix/kernel.h>
#include <halvix/window.h>

#include <cstdio>

namespace {

int s_argc = 0;
char** s_argv = nullptr;

struct DeviceFailure {
    ULONG frequency;
    ULONG duration;
    ULONG pause;
    const char* message;
};

constexpr DeviceFailure SerialFailure { 1500, 400, 1500, "Not Secondmouse OK - Serial" };
constexpr DeviceFailure DriverFailure { 500, 1000, 1000, "Not SecondMouse->Ok" };

// The stop came before the first turn: the device is still made and
// destroyed once, so that the driver ends up configured as the settings say.
void touchDevice(char** argv)
{
    auto* device = new SecondMouse(argv);
    secondMouse = device;
    device->StopReader();
    delete device;
    secondMouse = nullptr;
}

// One turn; false when the device failed its check and the server gives up.
bool runTurn(char** argv)
{
    auto* device = new SecondMouse(argv);
    secondMouse = device;
    bool serial = g_settings.effectiveSource() == Settings::SerialSource;
    if (!device->Ok()) {
        DeviceFailure const& failure = serial ? SerialFailure : DriverFailure;
        DosBeep(failure.frequency, failure.duration);
        DosSleep(failure.pause);
        std::printf("%s\n", failure.message);
        std::fflush(stdout);
        // Destroyed before giving up, so that the driver is put back.
        delete device;
        secondMouse = nullptr;
        return false;
    }
    device->StartReader(serial ? SecondMouse::SerialReaderThread : SecondMouse::DriverReaderThread);
    if (device->Ok())
        ActionTurn(*device).run();
    DosSetPriority(PRTYS_THREAD, PRTYC_REGULAR, 0, 0);
    device->StopReader();
    delete device;
    secondMouse = nullptr;
    return true;
}

} // namespace

void saveServerArguments(int argc, char** argv)
{
    s_argc = argc;
    s_argv = argv;
}

void serverThreadMain(ULONG)
{
    runServer(s_argc, s_argv);
    WinPostMsg(SharedInstanceBlock::instance().controlWindow(), WM_STOPSERVER, 0, 0);
}

int runServer(int, char** argv)
{
    if (SharedInstanceBlock::instance().incrementServerLoops() != 0)
        return -1;
    std::printf("Velmar Mouse Driver Server for Halvix\n\n");
    std::fflush(stdout);
    LiteWindowResources::threadInit(true);
    if (g_settings.stopRequested != 0) {
        touchDevice(argv);
    } else {
        while (g_settings.stopRequested == 0) {
            if (!runTurn(argv))
                return -1;
        }
    }
    LiteWindowResources::threadTerm();
    return 0;
}
