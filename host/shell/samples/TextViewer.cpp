#include "TextViewer.h"

#include "SampleClasses.h"

#include <algorithm>

namespace hx {

bool TextViewer::createContents(HWND frame, LONG cx, LONG cy)
{
    const LONG bar = SAMPLE_BAR_SIZE;
    LONG textCx = std::max<LONG>(1, cx - bar);
    LONG textCy = std::max<LONG>(1, cy - bar);
    if (!m_pane.create(frame, 0, bar, textCx, textCy, FID_CLIENT))
        return false;
    HWND client = m_pane.window();
    HWND vScroll = WinCreateWindow(frame, WC_SCROLLBAR, "", WS_VISIBLE | SBS_VERT, textCx, bar, bar, textCy,
        client, HWND_TOP, FID_VERTSCROLL, nullptr, nullptr);
    HWND hScroll = WinCreateWindow(frame, WC_SCROLLBAR, "", WS_VISIBLE | SBS_HORZ, 0, 0, textCx, bar,
        client, HWND_TOP, FID_HORZSCROLL, nullptr, nullptr);
    m_pane.setBars(vScroll, hScroll);
    return vScroll && hScroll;
}

MRESULT TextViewer::message(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    if (hwnd == m_pane.window()) {
        if (m_pane.handleScroll(msg, mp2))
            return 0;
        if (msg == WM_PAINT) {
            m_pane.paint(hwnd);
            return 0;
        }
    }
    return SampleApp::message(hwnd, msg, mp1, mp2);
}

} // namespace hx
