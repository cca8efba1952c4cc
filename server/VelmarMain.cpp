#include "server/VelmarMain.h"

#include "lite/LiteWindowResources.h"
#include "lite/MessageLoop.h"
#include "server/ControlWindow.h"
#include "server/ServerThread.h"
#include "server/SharedInstanceBlock.h"
#include "settings/BesideSettings.h"
#include "settings/Settings.h"

#include <halvix/host/Fault.h>
#include <halvix/host/RuntimeLock.h>
#include <halvix/kernel.h>
#include <halvix/shell.h>
#include <halvix/window.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <strings.h>

namespace {

// The option's place in argv: the device's parser skips empty arguments.
char s_emptyArgument[1] = "";

bool firstArgumentIs(int argc, char** argv, const char* option)
{
    return argc > 1 && argv[1] && strcasecmp(argv[1], option) == 0;
}

void handOffToDesktopObject()
{
    for (const char* id : { "<DKPAIR_MOUSE>", "<DK_MOUSE>" }) {
        if (HOBJECT object = WinQueryObject(id)) {
            WinOpenObject(object, 0, TRUE);
            std::exit(0);
        }
    }
}

// A starting server holds this lock from before it loads anything until
// its control window exists: a stop that finds it held knows a server is
// on its way, though it has no window to post to yet.
constexpr const char* StartLock = "velmar-start";
// Held alone from the instance check until the control window is in the
// instance block: of two starts at once the second waits here, then finds
// the first complete. Without it both would find no server and the
// second's window would take the first's place, leaving a server that no
// stop reaches.
constexpr const char* InstanceLock = "velmar-instance";
constexpr auto StartWait = std::chrono::seconds(15);
// How long "-i" waits for a stopped server to save and go.
constexpr auto StopWait = std::chrono::seconds(10);

// Posts the stop to the running server, or to one that is starting, once
// its control window exists; returns the window posted to (0: none).
HWND stopRunningServer()
{
    hx::RuntimeLock::waitUntilFree(StartLock, StartWait);
    HWND control = SharedInstanceBlock::instance().controlWindow();
    if (!WinIsWindow(0, control))
        return 0;
    WinPostMsg(control, WM_STOPSERVER, 0, 0);
    return control;
}

// A stopped server saves its settings on the way out: a reset made before
// that save would be written over by the old values. The control window
// goes after the save.
void waitForServerToGo(HWND control)
{
    auto deadline = std::chrono::steady_clock::now() + StopWait;
    while (control && WinIsWindow(0, control) && std::chrono::steady_clock::now() < deadline)
        DosSleep(20);
}

bool serverIsRunning()
{
    return WinIsWindow(0, SharedInstanceBlock::instance().controlWindow()) != FALSE;
}

// The server thread gets the second of the stop handling to finish; a
// thread that is still in its turn after that must not meet the process's
// static objects being destroyed, so the process then ends without them
// (DosExit still lets the host give back the device it holds).
void endProcess(TID serverThread)
{
    for (int i = 0; i < 40; ++i) {
        TID tid = serverThread;
        if (DosWaitThread(&tid, DCWW_NOWAIT) != ERROR_THREAD_NOT_TERMINATED)
            return;
        DosSleep(50);
    }
    DosExit(EXIT_PROCESS, 0);
}

} // namespace

int velmarMain(int argc, char** argv)
{
    // The console lines are a running server's diagnostics: a log file or
    // pipe should see each line when it happens.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);

    bool const control = firstArgumentIs(argc, argv, "-q") || firstArgumentIs(argc, argv, "-i");
    std::unique_ptr<hx::RuntimeLock> starting;
    if (!control)
        starting = hx::RuntimeLock::holdShared(StartLock);

    if (!firstArgumentIs(argc, argv, "-h"))
        handOffToDesktopObject();

    g_settings.buildTuningTables();
    g_settings.load();
    BesideSettings::load();

    if (firstArgumentIs(argc, argv, "-i")) {
        argv[1] = s_emptyArgument;
        waitForServerToGo(stopRunningServer());
        g_settings.deleteApplication();
        g_settings.load();
        g_settings.buildTuningTables();
        return 0;
    }
    if (firstArgumentIs(argc, argv, "-q")) {
        argv[1] = s_emptyArgument;
        stopRunningServer();
        return 0;
    }
    if (firstArgumentIs(argc, argv, "-h"))
        argv[1] = s_emptyArgument;

    std::unique_ptr<hx::RuntimeLock> alone = hx::RuntimeLock::holdExclusive(InstanceLock, StartWait);
    if (!alone) {
        std::fprintf(stderr, "velmar: another server has been starting for %lld s; this one does not start\n",
            static_cast<long long>(StartWait.count()));
        return 0;
    }
    if (serverIsRunning())
        return 0;
    hx::pausePoint(InstanceLock);

    saveServerArguments(argc, argv);
    LiteWindowResources::threadInit(false);
    auto* controlWindow = new ControlWindow;
    alone.reset();
    starting.reset();
    TID serverThread = 0;
    DosCreateThread(&serverThread, serverThreadMain, 0, 0, 20480);
    messageLoop();

    if (g_settings.stopRequested == 0) {
        g_settings.stopRequested = 1;
        g_settings.requestStopReader();
        DosSleep(1000);
    }
    g_settings.save();
    delete controlWindow;
    LiteWindowResources::threadTerm();
    endProcess(serverThread);
    return 0;
}
