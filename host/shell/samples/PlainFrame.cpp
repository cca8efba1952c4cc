#include "PlainFrame.h"

#include "SampleClasses.h"
#include "SamplePaint.h"

namespace hx {

bool PlainFrame::createContents(HWND frame, LONG cx, LONG cy)
{
    HWND client = WinCreateWindow(frame, SAMPLE_COLOR_CLASS, "", WS_VISIBLE, 0, 0, cx, cy, frame, HWND_TOP,
        FID_CLIENT, nullptr, nullptr);
    m_client.store(client, std::memory_order_relaxed);
    return client != 0;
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
