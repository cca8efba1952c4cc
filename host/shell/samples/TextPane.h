// A window showing a long text from a first visible line and column, moved
// by the scroll-bar commands of WM_VSCROLL and WM_HSCROLL as an ordinary
// application's text view is.
#pragma once

#include <halvix/graphics.h>
#include <halvix/host/Scene.h>
#include <halvix/window.h>

#include <atomic>
#include <string>
#include <vector>

namespace hx {

class TextPane {
public:
    // Glyph cell of the text, in pixels.
    static constexpr LONG kLineHeight = 10;
    static constexpr LONG kCharWidth = HX_CHAR_WIDTH;

    TextPane() = default;

    // Creates the pane's window as a child of parent; its scroll bars are
    // attached later with setBars.
    bool create(HWND parent, LONG x, LONG y, LONG cx, LONG cy, ULONG id);
    // Makes an existing window (a frame's client) the pane.
    void attach(HWND window);
    void setBars(HWND vScroll, HWND hScroll);

    HWND window() const { return m_window.load(std::memory_order_relaxed); }
    PaneState state() const;

    // A message of the pane's window; false when the pane leaves it to the
    // default window procedure.
    bool handle(ULONG msg, MPARAM mp2);

    // The sample text: many lines, most longer than any pane is wide.
    static const std::vector<std::string>& text();

private:
    void scroll(bool vertical, USHORT command, MPARAM mp2);
    // Tells the bars where the view stands in the text, for their sliders.
    void updateBars() const;
    void paint() const;
    LONG pageLines() const;
    LONG pageColumns() const;
    LONG lastFirstLine() const;
    LONG lastFirstColumn() const;
    static LONG apply(LONG value, USHORT command, MPARAM mp2, LONG page, LONG last);

    std::atomic<HWND> m_window { 0 };
    std::atomic<HWND> m_vScroll { 0 };
    std::atomic<HWND> m_hScroll { 0 };
    std::atomic<LONG> m_cx { 0 };
    std::atomic<LONG> m_cy { 0 };
    std::atomic<LONG> m_firstLine { 0 };
    std::atomic<LONG> m_firstColumn { 0 };
};

} // namespace hx
