// The request records of the window socket, sent to this process's own
// socket as another process of the prefix would: whatever the bytes, the
// answer is one result word (or, for input, the result and the pointer),
// posts reach only windows of this process, and the socket stays up.
#include "FuzzSocket.h"

#include <halvix/host/Prefix.h>
#include <halvix/window.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

HAB g_hab = 0;
HWND g_window = 0;

MRESULT quietProc(HWND, ULONG, MPARAM, MPARAM)
{
    return 0;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::usePrivatePrefix();
    g_hab = WinInitialize(0);
    FUZZ_CHECK(WinCreateMsgQueue(g_hab, 0) != 0);
    FUZZ_CHECK(WinRegisterClass(g_hab, "FuzzTarget", quietProc, 0, 0));
    g_window = WinCreateWindow(HWND_OBJECT, "FuzzTarget", "", 0, 0, 0, 0, 0, 0, HWND_TOP, 0, nullptr, nullptr);
    FUZZ_CHECK(g_window != 0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const std::string path
        = hx::Prefix::current().runtimePath("window-" + std::to_string(g_window >> 24) + ".sock").string();
    // With bit 0 of the reserved word set the record names our window, so
    // that posts and look-ups reach a real one.
    std::vector<std::uint8_t> record(data, data + size);
    if (record.size() >= 16 && (record[12] & 1)) {
        std::uint32_t const hwnd = g_window;
        std::memcpy(record.data() + 4, &hwnd, sizeof hwnd);
    }
    const std::string answer = fuzz::askService(path, record.data(), record.size());
    // One result word, or the input answer.
    FUZZ_CHECK(answer.size() == 4 || answer.size() == 12);
    if (record.size() < 32)
        FUZZ_CHECK(answer == std::string(4, '\0'));

    // What was posted to our window is taken off its queue again.
    QMSG message;
    while (WinPeekMsg(g_hab, &message, 0, 0, 0, PM_REMOVE))
        ;
    return 0;
}
