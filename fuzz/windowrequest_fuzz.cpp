// The request records of the window socket, sent to this process's own
// socket as another process of the prefix would: whatever the bytes, the
// answer is the one its request has (a result word for most),
// posts reach only windows of this process, and the socket stays up.
#include "FuzzSocket.h"

#include <halvix/host/Prefix.h>
#include <halvix/window.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The requests whose answer is not one result word.
constexpr std::uint32_t OpInput = 3;
constexpr std::uint32_t OpWindows = 4;
constexpr std::uint32_t OpWindowAt = 5;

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
    // By the record's first word: the input answer (the result and the
    // pointer), the desktop's list (its length, then as many bytes), the
    // window at a point (two handles and two class names of 256 bytes), or
    // else one result word.
    std::uint32_t op = 0;
    if (record.size() >= sizeof op)
        std::memcpy(&op, record.data(), sizeof op);
    if (record.size() < 32) {
        FUZZ_CHECK(answer == std::string(4, '\0'));
    } else if (op == OpInput) {
        FUZZ_CHECK(answer.size() == 12);
    } else if (op == OpWindows) {
        std::uint32_t length = 0;
        FUZZ_CHECK(answer.size() >= sizeof length);
        std::memcpy(&length, answer.data(), sizeof length);
        FUZZ_CHECK(answer.size() == sizeof length + length);
    } else if (op == OpWindowAt) {
        FUZZ_CHECK(answer.size() == 4 + 4 + 256 + 256);
    } else {
        FUZZ_CHECK(answer.size() == 4);
    }

    // What was posted to our window is taken off its queue again.
    QMSG message;
    while (WinPeekMsg(g_hab, &message, 0, 0, 0, PM_REMOVE))
        ;
    return 0;
}
