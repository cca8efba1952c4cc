#include "server/VelmarMain.h"

#include "actions/AppScrollDelivery.h"
#include "lite/LiteWindowResources.h"
#include "lite/MessageLoop.h"
#include "server/ControlWindow.h"
#include "server/ServerThread.h"
#include "server/SharedInstanceBlock.h"
#include "settings/BesideSettings.h"
#include "settings/Settings.h"

#include <halvix/host/DesktopInput.h>
#include <halvix/host/Fault.h>
#include <halvix/host/RuntimeLock.h>
#include <halvix/host/ScrollDelivery.h>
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

// The server that a stop is for: none, one that took the stop, or one
// whose window lock is held but that does not answer (stopped or hung): it
// is running, and has not been stopped.
struct StopResult {
    // A start that outlasts the wait may still come up, and save its own
    // values over a reset: the stop did not reach it.
    bool stillStarting = false;
    hx::WindowOwner owner = hx::WindowOwner::HasNot;
    HWND control = 0;
    PID pid = 0;
};

void sayNotAnswering(PID pid, const char* more)
{
    std::fprintf(stderr, "velmar: the server (process %d) is not answering and has not been stopped%s\n",
        static_cast<int>(pid), more);
}

void sayStillStarting(const char* more)
{
    std::fprintf(
        stderr, "velmar: a server has been starting for %lld s%s\n", static_cast<long long>(StartWait.count()), more);
}

// Posts the stop to the running server, or to one that is starting, once
// its control window exists. A server that does not answer is asked again
// for up to StopWait.
StopResult stopRunningServer()
{
    StopResult stop;
    stop.stillStarting = !hx::RuntimeLock::waitUntilFree(StartLock, StartWait);
    stop.control = SharedInstanceBlock::instance().controlWindow();
    auto deadline = std::chrono::steady_clock::now() + StopWait;
    do
        stop.owner = hx::askPostMsg(stop.control, WM_STOPSERVER, 0, 0, &stop.pid);
    while (stop.owner == hx::WindowOwner::Silent && std::chrono::steady_clock::now() < deadline);
    return stop;
}

// A stopped server saves its settings on the way out: a reset made before
// that save would be written over by the old values. The control window
// goes after the save: HasNot once it has, else what the last look found.
hx::WindowOwner waitForServerToGo(HWND control, PID* pid)
{
    auto deadline = std::chrono::steady_clock::now() + StopWait;
    for (;;) {
        hx::WindowOwner owner = hx::askIsWindow(control, pid);
        if (owner != hx::WindowOwner::Has || std::chrono::steady_clock::now() >= deadline)
            return owner;
        DosSleep(20);
    }
}

// A server that does not answer is running all the same: a second one
// beside it would take its place in the instance block.
bool serverIsRunning()
{
    PID pid = 0;
    hx::WindowOwner owner = hx::askIsWindow(SharedInstanceBlock::instance().controlWindow(), &pid);
    if (owner == hx::WindowOwner::Silent)
        std::fprintf(
            stderr, "velmar: the server (process %d) is not answering; no second one starts\n", static_cast<int>(pid));
    return owner != hx::WindowOwner::HasNot;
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
        // Nothing is reset while the server may still save its own values.
        StopResult stop = stopRunningServer();
        if (stop.stillStarting) {
            sayStillStarting("; the settings were not reset");
            return 0;
        }
        if (stop.owner == hx::WindowOwner::Silent) {
            sayNotAnswering(stop.pid, "; the settings were not reset");
            return 0;
        }
        PID pid = stop.pid;
        hx::WindowOwner left
            = stop.owner == hx::WindowOwner::Has ? waitForServerToGo(stop.control, &pid) : hx::WindowOwner::HasNot;
        if (left == hx::WindowOwner::Silent) {
            sayNotAnswering(pid, "; the settings were not reset");
            return 0;
        }
        if (left == hx::WindowOwner::Has) {
            std::fprintf(stderr,
                "velmar: the server (process %d) has not ended within %lld s; the settings were not reset\n",
                static_cast<int>(pid), static_cast<long long>(StopWait.count()));
            return 0;
        }
        g_settings.deleteApplication();
        g_settings.load();
        g_settings.buildTuningTables();
        return 0;
    }
    if (firstArgumentIs(argc, argv, "-q")) {
        argv[1] = s_emptyArgument;
        StopResult stop = stopRunningServer();
        if (stop.stillStarting && stop.owner == hx::WindowOwner::HasNot)
            sayStillStarting(" and has not been stopped");
        if (stop.owner == hx::WindowOwner::Silent)
            sayNotAnswering(stop.pid, "");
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
    // The per-application rules apply where the host delivers the scroll
    // commands the server posts.
    hx::setScrollDelivery(&AppScrollDelivery::shared());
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
