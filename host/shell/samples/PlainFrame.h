// A plain frame of a given place, size and colour: something to move, or to
// find no scroll bar in.
#pragma once

#include "SampleApp.h"
#include "SampleClasses.h"

#include <atomic>

namespace hx {

class PlainFrame final : public SampleApp {
public:
    explicit PlainFrame(SceneItem item)
        : SampleApp(std::move(item))
    {
    }
    ~PlainFrame() override { quit(); }

protected:
    ULONG frameFlags() const override { return FCF_BORDER; }
    PCSZ clientClass() const override { return SAMPLE_COLOR_CLASS; }
    bool createContents(HWND frame, HWND client) override;
    MRESULT message(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) override;
    HWND controlWindow() const override { return m_client.load(std::memory_order_relaxed); }

private:
    std::atomic<HWND> m_client { 0 };
};

} // namespace hx
