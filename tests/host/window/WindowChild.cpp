// A second process of the window tests' prefix (named by HALVIX_PREFIX):
//   post HWND      post UM_REMOTE (1234, 5678) to the window (hex handle);
//                  exit code bit 0 "is a window", bit 1 "posted"
//   make FILE      make an object window, write its handle (hex) to FILE,
//                  end without destroying it; exit 0 when it was made
//   scene FILE     start with FILE as the configured scene; exit 0 when a
//                  window appears on the desktop
#include "tests/host/window/WindowChild.h"
#include "tests/support/Eventually.h"

#include <halvix/window.h>

#include <stdlib.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace {

MRESULT plainProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

int post(const std::string& handle)
{
    HWND target = HWND(std::stoul(handle, nullptr, 16));
    return (WinIsWindow(0, target) ? 1 : 0)
        | (WinPostMsg(target, wintest::UM_REMOTE, wintest::RemoteMp1, wintest::RemoteMp2) ? 2 : 0);
}

int make(const std::string& file)
{
    HAB hab = WinInitialize(0);
    WinCreateMsgQueue(hab, 0);
    WinRegisterClass(hab, "Plain", plainProc, 0, 0);
    HWND w = WinCreateWindow(HWND_OBJECT, "Plain", "", 0, 0, 0, 0, 0, 0, HWND_TOP, 0, nullptr, nullptr);
    std::ofstream(file) << std::hex << w << "\n";
    return w ? 0 : 1;
}

int scene(const std::string& file)
{
    ::setenv("HALVIX_SCENE", file.c_str(), 1);
    HAB hab = WinInitialize(0);
    WinCreateMsgQueue(hab, 0);
    return hx::test::eventually([] { return WinQueryWindow(HWND_DESKTOP, QW_TOP) != 0; }) ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
        return 99;
    int code = 99;
    if (std::strcmp(argv[1], "post") == 0)
        code = post(argv[2]);
    else if (std::strcmp(argv[1], "make") == 0)
        code = make(argv[2]);
    else if (std::strcmp(argv[1], "scene") == 0)
        code = scene(argv[2]);
    // Without the process's clean-up, so that a window made here is left
    // behind as a crashed process leaves it.
    std::_Exit(code);
}
