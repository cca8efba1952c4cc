#include "SplitViewer.h"

#include "SampleClasses.h"
#include "SamplePaint.h"

#include <halvix/graphics.h>

#include <algorithm>

namespace hx {

bool SplitViewer::createContents(HWND frame, LONG cx, LONG cy)
{
    HWND client = WinCreateWindow(frame, SAMPLE_SPLIT_CLASS, "", WS_VISIBLE, 0, 0, cx, cy, frame, HWND_TOP,
        FID_CLIENT, nullptr, nullptr);
    m_client.store(client, std::memory_order_relaxed);
    if (!client)
        return false;
    LONG paneCy = std::max<LONG>(1, cy - kHeaderHeight);
    HWND header = WinCreateWindow(client, SAMPLE_HEADER_CLASS, "", WS_VISIBLE, 0, paneCy, cx, kHeaderHeight,
        client, HWND_TOP, 1, nullptr, nullptr);
    m_header.store(header, std::memory_order_relaxed);
    LONG half = std::max<LONG>(1, cx / 2);
    return header && createPane(0, 0, half, paneCy) && createPane(1, half, std::max<LONG>(1, cx - half), paneCy);
}

bool SplitViewer::createPane(std::size_t index, LONG x, LONG cx, LONG cy)
{
    HWND client = m_client.load(std::memory_order_relaxed);
    TextPane& pane = m_panes[index];
    if (!pane.create(client, x, 0, cx, cy, static_cast<ULONG>(10 + index)))
        return false;
    LONG bar = std::min(SAMPLE_BAR_SIZE, cx);
    HWND vScroll = WinCreateWindow(pane.window(), WC_SCROLLBAR, "", WS_VISIBLE | SBS_VERT, cx - bar, 0, bar, cy,
        pane.window(), HWND_TOP, FID_VERTSCROLL, nullptr, nullptr);
    pane.setBars(vScroll, 0);
    return vScroll != 0;
}

MRESULT SplitViewer::message(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    for (TextPane& pane : m_panes) {
        if (hwnd != pane.window())
            continue;
        if (pane.handleScroll(msg, mp2))
            return 0;
        if (msg == WM_PAINT) {
            pane.paint(hwnd);
            return 0;
        }
    }
    if (msg == WM_PAINT && (hwnd == m_header.load(std::memory_order_relaxed)
            || hwnd == m_client.load(std::memory_order_relaxed))) {
        paintFilled(hwnd, hwnd == m_header.load(std::memory_order_relaxed) ? CLR_PALEGRAY : CLR_WHITE);
        return 0;
    }
    return SampleApp::message(hwnd, msg, mp1, mp2);
}

} // namespace hx
