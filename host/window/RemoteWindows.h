// Windows of other processes of the same prefix. Each process claims a slot
// (1..250) in the prefix's runtime directory, held by an flock for as long
// as it lives; the slot is the high byte of its window handles. Beside the
// slot's lock file the process listens on a Unix stream socket, where a
// host thread answers "is this a window" and queues posted messages, and
// says whether it did.
#pragma once

#include <halvix/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace hx::win {

class RemoteWindows {
public:
    static RemoteWindows& instance();

    // This process's slot; claims it on the first call. A process that
    // cannot claim one (no runtime directory, every slot taken) gets
    // LocalOnlySlot: its windows are then not reachable from outside.
    std::uint8_t slot();
    static constexpr std::uint8_t LocalOnlySlot = 251;
    static constexpr std::uint8_t MaxSlot = 250;

    // How the owner of another process's window took a request: it
    // answered; nobody listens for the window's slot (its process is gone);
    // or its process listens but gave no answer within the time limit
    // (stopped or hung: running, not gone). *owner is then its pid.
    enum class Reply { Answered, Gone, Silent };
    Reply askIsWindow(HWND hwnd, BOOL* result, PID* owner);
    Reply askPost(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2, BOOL* taken, PID* owner);

    BOOL isWindow(HWND hwnd);
    // The process that owns a window of another process; 0 when that
    // process does not answer or has no such window.
    PID processOf(HWND hwnd);
    BOOL post(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
    // Input for the desktop of the process in a slot.
    bool input(std::uint8_t slot, std::uint32_t kind, std::int64_t a, std::int64_t b, LONG* x, LONG* y);
    // The visible top-level windows of the process in a slot, as text.
    bool windows(std::uint8_t slot, std::string* text);
    // The deepest window at a screen point of the process in a slot, and
    // its top-level window, with their classes.
    bool windowAt(std::uint8_t slot, POINTL point, HWND* hwnd, std::string* cls, HWND* top, std::string* topCls);
    std::vector<std::uint8_t> liveSlots();

private:
    RemoteWindows() = default;
    void claim();
    void serve(int listener);
    void answer(int connection);
    bool applyInput(std::uint32_t kind, std::int64_t a, std::int64_t b);
    int connectTo(std::uint8_t slot);
    Reply request(HWND hwnd, std::uint32_t op, ULONG msg, MPARAM mp1, MPARAM mp2, std::uint32_t* result, PID* owner);
    static std::string socketPath(std::uint8_t slot);

    std::uint8_t m_slot = 0;
    int m_lockFd = -1;
};

} // namespace hx::win
