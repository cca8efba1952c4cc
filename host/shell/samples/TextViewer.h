// The text viewer: a frame whose client is a text pane, with a vertical and
// a horizontal scroll bar kept by the frame beside the client and owned by
// the client.
#pragma once

#include "SampleApp.h"
#include "SampleClasses.h"
#include "TextPane.h"

namespace hx {

class TextViewer final : public SampleApp {
public:
    explicit TextViewer(SceneItem item)
        : SampleApp(std::move(item))
    {
    }
    ~TextViewer() override { quit(); }

    std::size_t paneCount() const override { return 1; }
    const TextPane* paneAt(std::size_t index) const override { return index == 0 ? &m_pane : nullptr; }

protected:
    ULONG frameFlags() const override { return FCF_TITLEBAR | FCF_BORDER | FCF_VERTSCROLL | FCF_HORZSCROLL; }
    PCSZ clientClass() const override { return SAMPLE_TEXT_CLASS; }
    bool createContents(HWND frame, HWND client) override;
    MRESULT message(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) override;
    HWND controlWindow() const override { return m_pane.window(); }

private:
    TextPane m_pane;
};

} // namespace hx
