/*
 * Fills the client with a header strip above two text panes and routes their messages.
 * createContents stores the client handle before it makes the panes, because createPane reads it
 * back as their parent. message then tells the windows apart by the stored handles, and what no
 * pane finishes goes on to the header and client paint or to SampleApp.
 */
#include "SplitViewer.h"

#include "SamplePaint.h"

#include <halvix/graphics.h>

#include <algorithm>

namespace hx {

bool SplitViewer::createContents(HWND, HWND client)
{
    m_client.store(client, std::memory_order_relaxed);
    RECTL rect;
    if (!WinQueryWindowRect(client, &rect))
        return false;
    // The minimums leave each pane at least one pixel wide and high.
    LONG cx = std::max<LONG>(2, rect.xRight - rect.xLeft);
    LONG cy = std::max<LONG>(kHeaderHeight + 1, rect.yTop - rect.yBottom);
    LONG paneCy = cy - kHeaderHeight;
    HWND header = WinCreateWindow(client, SAMPLE_HEADER_CLASS, "", WS_VISIBLE, 0, paneCy, cx, kHeaderHeight, client,
        HWND_TOP, 1, nullptr, nullptr);
    m_header.store(header, std::memory_order_relaxed);
    // An odd pixel goes to the right pane: a width of 301 gives 150 and 151.
    LONG half = cx / 2;
    bool ok = header && createPane(0, 0, half, paneCy) && createPane(1, half, cx - half, paneCy);
    WinInvalidateRect(client, nullptr, TRUE);
    return ok;
}

bool SplitViewer::createPane(std::size_t index, LONG x, LONG cx, LONG cy)
{
    HWND client = m_client.load(std::memory_order_relaxed);
    TextPane& pane = m_panes[index];
    if (!pane.create(client, x, 0, cx, cy, static_cast<ULONG>(10 + index)))
        return false;
    // The bar lies inside the pane, over its right edge. The pane is also its owner, so the scroll
    // commands reach the pane directly.
    LONG bar = std::min(SAMPLE_BAR_SIZE, cx);
    HWND vScroll = WinCreateWindow(pane.window(), WC_SCROLLBAR, "", WS_VISIBLE | SBS_VERT, cx - bar, 0, bar, cy,
        pane.window(), HWND_TOP, FID_VERTSCROLL, nullptr, nullptr);
    pane.setBars(vScroll, 0);
    return vScroll != 0;
}

MRESULT SplitViewer::message(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    for (TextPane& pane : m_panes) {
        if (hwnd == pane.window() && pane.handle(msg, mp2))
            return 0;
    }
    HWND header = m_header.load(std::memory_order_relaxed);
    if (msg == WM_PAINT && (hwnd == header || hwnd == m_client.load(std::memory_order_relaxed))) {
        paintFilled(hwnd, hwnd == header ? CLR_PALEGRAY : CLR_WHITE);
        return 0;
    }
    return SampleApp::message(hwnd, msg, mp1, mp2);
}

} // namespace hx
