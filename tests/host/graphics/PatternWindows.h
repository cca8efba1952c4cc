// Test windows that paint themselves in one colour, kept in window word 0,
// or, with kPattern there, in a pattern that tells every screen pixel
// apart; the clicks they receive; a thread that runs them; and a private
// prefix for the process, so that the desktop under test holds only what
// the test puts there.
#pragma once

#include "tests/support/Eventually.h"
#include "tests/support/TemporaryPrefix.h"

#include <halvix/graphics.h>
#include <halvix/window.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace pattern {

inline constexpr PCSZ kClass = "HxTestPattern";
inline constexpr ULONG kPattern = 0xFFFFFFFF;

// The pattern's colour at a screen point (for points up to 4095).
constexpr uint32_t at(int x, int y)
{
    return (static_cast<uint32_t>(x & 0xFFF) << 12) | static_cast<uint32_t>(y & 0xFFF);
}

// The last mouse message a test window received.
struct Received {
    std::atomic<HWND> hwnd { 0 };
    std::atomic<ULONG> msg { 0 };
    std::atomic<MPARAM> mp1 { 0 };
    std::atomic<MPARAM> mp2 { 0 };
};
inline Received& received()
{
    static Received r;
    return r;
}

inline void paintPattern(HWND hwnd, HPS hps, const RECTL& rect)
{
    POINTL origin { 0, 0 };
    WinMapWindowPoints(hwnd, HWND_DESKTOP, &origin, 1);
    int cx = rect.xRight, cy = rect.yTop;
    std::vector<uint32_t> bits(static_cast<size_t>(cx) * cy);
    for (int y = 0; y < cy; ++y)
        for (int x = 0; x < cx; ++x)
            bits[static_cast<size_t>(y) * cx + x] = at(origin.x + x, origin.y + y);
    HDC hdc = DevOpenDC(0, OD_MEMORY, "*", 0, nullptr, 0);
    HPS memory = GpiCreatePS(0, hdc, nullptr, PU_PELS | GPIT_MICRO | GPIA_ASSOC);
    BITMAPINFOHEADER2 header;
    header.cx = static_cast<ULONG>(cx);
    header.cy = static_cast<ULONG>(cy);
    header.cPlanes = 1;
    header.cBitCount = 32;
    HBITMAP hbm = GpiCreateBitmap(memory, &header, CBM_INIT, reinterpret_cast<const BYTE*>(bits.data()), nullptr);
    GpiSetBitmap(memory, hbm);
    POINTL points[3] = { { 0, 0 }, { cx, cy }, { 0, 0 } };
    GpiBitBlt(hps, memory, 3, points, ROP_SRCCOPY, BBO_IGNORE);
    GpiSetBitmap(memory, 0);
    GpiDeleteBitmap(hbm);
    GpiDestroyPS(memory);
    DevCloseDC(hdc);
}

inline MRESULT windowProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    if (msg == WM_PAINT) {
        RECTL rect;
        HPS hps = WinBeginPaint(hwnd, 0, &rect);
        ULONG colour = WinQueryWindowULong(hwnd, 0);
        if (colour == kPattern)
            paintPattern(hwnd, hps, rect);
        else
            WinFillRect(hps, &rect, RGB_COLOR(colour));
        WinEndPaint(hps);
        return 0;
    }
    if ((msg >= WM_BUTTON1DOWN && msg <= WM_BUTTON2DBLCLK) || (msg >= WM_CHORD && msg <= WM_CONTEXTMENU)) {
        Received& r = received();
        r.mp1 = mp1;
        r.mp2 = mp2;
        r.msg = msg;
        r.hwnd = hwnd;
        return 1;
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

// The process's own prefix, made on the first call: call before the first
// host call of the process.
inline hx::test::TemporaryPrefix& usePrivatePrefix()
{
    static hx::test::TemporaryPrefix prefix("hx-graphics");
    return prefix;
}

// The calling thread's anchor block and queue, made once.
struct ThreadQueue {
    HAB hab = 0;
    HMQ hmq = 0;
};
inline ThreadQueue threadQueue()
{
    thread_local ThreadQueue queue = [] {
        ThreadQueue made;
        made.hab = WinInitialize(0);
        made.hmq = WinCreateMsgQueue(made.hab, 0);
        WinRegisterClass(made.hab, kClass, windowProc, 0, 4);
        return made;
    }();
    return queue;
}

inline HWND create(HWND parent, ULONG rgb, LONG x, LONG y, LONG cx, LONG cy)
{
    threadQueue();
    HWND hwnd = WinCreateWindow(parent, kClass, "", 0, x, y, cx, cy, 0, HWND_TOP, 0, nullptr, nullptr);
    WinSetWindowULong(hwnd, 0, rgb);
    WinShowWindow(hwnd, TRUE);
    WinInvalidateRect(hwnd, nullptr, FALSE);
    return hwnd;
}

// Dispatches what the calling thread's queue holds, paints included.
inline void pump()
{
    HAB hab = threadQueue().hab;
    QMSG qmsg;
    while (WinPeekMsg(hab, &qmsg, 0, 0, 0, PM_REMOVE))
        WinDispatchMsg(hab, &qmsg);
}

// A thread that makes test windows and runs their messages until stopped.
class PainterThread {
public:
    explicit PainterThread(std::function<void()> makeWindows)
        : m_thread([this, makeWindows] {
            ThreadQueue queue = threadQueue();
            makeWindows();
            m_hmq = queue.hmq;
            QMSG qmsg;
            while (WinGetMsg(queue.hab, &qmsg, 0, 0, 0))
                WinDispatchMsg(queue.hab, &qmsg);
        })
    {
        hx::test::eventually([this] { return m_hmq.load() != 0; });
    }
    ~PainterThread()
    {
        WinPostQueueMsg(m_hmq, WM_QUIT, 0, 0);
        m_thread.join();
    }

private:
    std::atomic<HMQ> m_hmq { 0 };
    std::thread m_thread;
};

} // namespace pattern
