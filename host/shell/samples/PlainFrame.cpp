/*
 * Shows a frame whose client area is painted in the scene item's colour, leaving other messages to
 * SampleApp.
 */
#include "PlainFrame.h"

#include "SamplePaint.h"

namespace hx {

bool PlainFrame::createContents(HWND, HWND client)
{
    // Stored before invalidating, since message() paints only the window it finds here.
    m_client.store(client, std::memory_order_relaxed);
    WinInvalidateRect(client, nullptr, FALSE);
    return true;
}

MRESULT PlainFrame::message(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    if (msg == WM_PAINT && hwnd == m_client.load(std::memory_order_relaxed)) {
        paintFilled(hwnd, item().color);
        return 0;
    }
    return SampleApp::message(hwnd, msg, mp1, mp2);
}

} // namespace hx
