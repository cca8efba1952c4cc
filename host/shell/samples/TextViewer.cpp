#include "TextViewer.h"

namespace hx {

bool TextViewer::createContents(HWND frame, HWND client)
{
    HWND vScroll = WinWindowFromID(frame, FID_VERTSCROLL);
    HWND hScroll = WinWindowFromID(frame, FID_HORZSCROLL);
    m_pane.attach(client);
    m_pane.setBars(vScroll, hScroll);
    WinInvalidateRect(client, nullptr, FALSE);
    return vScroll && hScroll;
}

MRESULT TextViewer::message(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    // Messages before the pane knows its window (WM_CREATE, the first
    // layout) find no pane and go to the default procedure.
    if (hwnd == m_pane.window() && m_pane.handle(msg, mp2))
        return 0;
    return SampleApp::message(hwnd, msg, mp1, mp2);
}

} // namespace hx
