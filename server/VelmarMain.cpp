#include "server/VelmarMain.h"

#include "lite/LiteWindowResources.h"
#include "lite/MessageLoop.h"
#include "server/ControlWindow.h"
#include "server/ServerThread.h"
#include "server/SharedInstanceBlock.h"
#include "settings/Settings.h"

#include <halvix/kernel.h>
#include <halvix/shell.h>
#include <halvix/window.h>

#include <cstdio>
#include <cstdlib>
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

void stopRunningServer()
{
    HWND control = SharedInstanceBlock::instance().controlWindow();
    if (WinIsWindow(0, control))
        WinPostMsg(control, WM_STOPSERVER, 0, 0);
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

    if (!firstArgumentIs(argc, argv, "-h"))
        handOffToDesktopObject();

    g_settings.buildTuningTables();
    g_settings.load();

    if (firstArgumentIs(argc, argv, "-i")) {
        argv[1] = s_emptyArgument;
        g_settings.deleteApplication();
        g_settings.load();
        g_settings.buildTuningTables();
        stopRunningServer();
        return 0;
    }
    if (firstArgumentIs(argc, argv, "-q")) {
        argv[1] = s_emptyArgument;
        stopRunningServer();
        return 0;
    }
    if (firstArgumentIs(argc, argv, "-h"))
        argv[1] = s_emptyArgument;

    if (serverIsRunning())
        return 0;

    saveServerArguments(argc, argv);
    LiteWindowResources::threadInit(false);
    auto* control = new ControlWindow;
    TID serverThread = 0;
    DosCreateThread(&serverThread, serverThreadMain, 0, 0, 20480);
    messageLoop();

    if (g_settings.stopRequested == 0) {
        g_settings.stopRequested = 1;
        g_settings.requestStopReader();
        DosSleep(1000);
    }
    g_settings.save();
    delete control;
    LiteWindowResources::threadTerm();
    endProcess(serverThread);
    return 0;
}
