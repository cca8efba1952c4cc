// Two text panes side by side under a header strip, inside one frame's
// client. Each pane keeps its own vertical scroll bar as a child; the header
// has none, so a search for the bars of the window under the pointer that
// starts at the header has to look into its siblings.
#pragma once

#include "SampleApp.h"
#include "SampleClasses.h"
#include "TextPane.h"

#include <array>

namespace hx {

class SplitViewer final : public SampleApp {
public:
    static constexpr LONG kHeaderHeight = 20;

    explicit SplitViewer(SceneItem item)
        : SampleApp(std::move(item))
    {
    }
    ~SplitViewer() override { quit(); }

    std::size_t paneCount() const override { return m_panes.size(); }
    const TextPane* paneAt(std::size_t index) const override
    {
        return index < m_panes.size() ? &m_panes[index] : nullptr;
    }

protected:
    ULONG frameFlags() const override { return FCF_TITLEBAR | FCF_BORDER; }
    PCSZ clientClass() const override { return SAMPLE_SPLIT_CLASS; }
    bool createContents(HWND frame, HWND client) override;
    MRESULT message(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) override;
    HWND controlWindow() const override { return m_client.load(std::memory_order_relaxed); }

private:
    bool createPane(std::size_t index, LONG x, LONG cx, LONG cy);

    std::atomic<HWND> m_client { 0 };
    std::atomic<HWND> m_header { 0 };
    std::array<TextPane, 2> m_panes;
};

} // namespace hx
