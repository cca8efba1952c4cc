/*
 * Shows part of a fixed text and moves the view by scroll commands. handle takes the window's
 * messages: a scroll command goes through scroll to apply, which steps and clamps the first line
 * or column; the result is stored, sent to the bars by updateBars and drawn at the next paint.
 * Sizes and positions are atomics read one by one, so state(), called while another thread
 * scrolls, may mix values from before and after a step.
 */
#include "TextPane.h"

#include "SampleClasses.h"
#include "SamplePaint.h"

#include <halvix/host/Trace.h>

#include <algorithm>
#include <cstdio>

namespace hx {

namespace {

constexpr int kTextLines = 200;

// Line i is a four-digit number and 20 to 42 words: i = 0 gives 20, i = 1 gives 27, i = 4 gives 20
// + 28 % 23 = 25. Steps of 3 through the 14 words visit each one before any repeats, so the first
// line begins "0001 pointer device second".
std::vector<std::string> makeText()
{
    static constexpr const char* kWords[] = { "pointer", "window", "scroll", "device", "frame", "desktop", "second",
        "mouse", "line", "column", "page", "motion", "owner", "client" };
    constexpr int kWordCount = static_cast<int>(sizeof kWords / sizeof kWords[0]);
    std::vector<std::string> lines;
    lines.reserve(kTextLines);
    for (int i = 0; i < kTextLines; ++i) {
        char number[16];
        std::snprintf(number, sizeof number, "%04d", i + 1);
        std::string line = number;
        // Lines differ in length, so the widest one sets the last column.
        int words = 20 + (i * 7) % 23;
        for (int w = 0; w < words; ++w) {
            line += ' ';
            line += kWords[(i + w * 3) % kWordCount];
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

LONG widestLine()
{
    std::size_t widest = 0;
    for (const std::string& line : TextPane::text())
        widest = std::max(widest, line.size());
    return static_cast<LONG>(widest);
}

} // namespace

// Built at the first call and then shared by all panes; concurrent first calls wait for the one
// that builds it.
const std::vector<std::string>& TextPane::text()
{
    static const std::vector<std::string> lines = makeText();
    return lines;
}

// The handle is stored only after WinCreateWindow returns, so messages sent during the creation do
// not match window() yet.
bool TextPane::create(HWND parent, LONG x, LONG y, LONG cx, LONG cy, ULONG id)
{
    m_cx.store(cx, std::memory_order_relaxed);
    m_cy.store(cy, std::memory_order_relaxed);
    HWND hwnd = WinCreateWindow(
        parent, SAMPLE_TEXT_CLASS, "", WS_VISIBLE, x, y, cx, cy, parent, HWND_TOP, id, nullptr, nullptr);
    m_window.store(hwnd, std::memory_order_relaxed);
    return hwnd != 0;
}

void TextPane::attach(HWND window)
{
    RECTL rect;
    if (WinQueryWindowRect(window, &rect)) {
        m_cx.store(rect.xRight - rect.xLeft, std::memory_order_relaxed);
        m_cy.store(rect.yTop - rect.yBottom, std::memory_order_relaxed);
    }
    m_window.store(window, std::memory_order_relaxed);
}

void TextPane::setBars(HWND vScroll, HWND hScroll)
{
    m_vScroll.store(vScroll, std::memory_order_relaxed);
    m_hScroll.store(hScroll, std::memory_order_relaxed);
    updateBars();
}

// A zero handle means the pane has no such bar. A pane 120 pixels high shows 12 of the 200 lines,
// so its vertical bar gets the range 0 to 188 and a thumb of 12 out of 200.
void TextPane::updateBars() const
{
    struct Bar {
        HWND hwnd;
        LONG first, last, page, whole;
    };
    const Bar bars[] = {
        { m_vScroll.load(std::memory_order_relaxed), m_firstLine.load(std::memory_order_relaxed), lastFirstLine(),
            pageLines(), static_cast<LONG>(text().size()) },
        { m_hScroll.load(std::memory_order_relaxed), m_firstColumn.load(std::memory_order_relaxed), lastFirstColumn(),
            pageColumns(), widestLine() },
    };
    for (const Bar& bar : bars) {
        if (!bar.hwnd)
            continue;
        WinSendMsg(bar.hwnd, SBM_SETSCROLLBAR, MPFROM2SHORT(static_cast<USHORT>(bar.first), 0),
            MPFROM2SHORT(0, static_cast<USHORT>(bar.last)));
        WinSendMsg(bar.hwnd, SBM_SETTHUMBSIZE,
            MPFROM2SHORT(static_cast<USHORT>(std::min(bar.page, bar.whole)), static_cast<USHORT>(bar.whole)), 0);
    }
}

PaneState TextPane::state() const
{
    PaneState s;
    s.window = window();
    s.vScroll = m_vScroll.load(std::memory_order_relaxed);
    s.hScroll = m_hScroll.load(std::memory_order_relaxed);
    s.firstLine = m_firstLine.load(std::memory_order_relaxed);
    s.firstColumn = m_firstColumn.load(std::memory_order_relaxed);
    s.pageLines = pageLines();
    s.pageColumns = pageColumns();
    s.lastFirstLine = lastFirstLine();
    s.lastFirstColumn = lastFirstColumn();
    return s;
}

// Counts whole lines only: 125 pixels at 10 each give 12. The minimum of 1 keeps the page commands
// moving even in a pane of no height.
LONG TextPane::pageLines() const
{
    return std::max<LONG>(1, m_cy.load(std::memory_order_relaxed) / kLineHeight);
}

LONG TextPane::pageColumns() const
{
    return std::max<LONG>(1, m_cx.load(std::memory_order_relaxed) / kCharWidth);
}

// The first line at which the text's end meets the bottom of the page: 200 - 12 = 188 for a page
// of 12 lines, and 0 when all the text fits.
LONG TextPane::lastFirstLine() const
{
    return std::max<LONG>(0, static_cast<LONG>(text().size()) - pageLines());
}

LONG TextPane::lastFirstColumn() const
{
    return std::max<LONG>(0, widestLine() - pageColumns());
}

// Serves both axes; the caller supplies the page and limit of the one that moves. The clamp
// follows the step: from 185, with a page of 12 and a last of 188, SB_PAGEDOWN reaches 197 and
// gives 188.
LONG TextPane::apply(LONG value, USHORT command, MPARAM mp2, LONG page, LONG last)
{
    switch (command) {
    case SB_LINEUP: // also SB_LINELEFT
        value -= 1;
        break;
    case SB_LINEDOWN: // also SB_LINERIGHT
        value += 1;
        break;
    case SB_PAGEUP:
        value -= page;
        break;
    case SB_PAGEDOWN:
        value += page;
        break;
    case SB_SLIDERPOSITION:
        value = SHORT1FROMMP(mp2);
        break;
    default:
        return value;
    }
    return std::clamp<LONG>(value, 0, last);
}

// True means the message is finished. WM_SIZE answers false after its work, so the callers still
// pass it to the default handling.
bool TextPane::handle(ULONG msg, MPARAM mp2)
{
    switch (msg) {
    case WM_VSCROLL:
    case WM_HSCROLL:
        // The high half of mp2 is the command; the low half is the slider position, which apply
        // reads for SB_SLIDERPOSITION.
        scroll(msg == WM_VSCROLL, USHORT2FROMMP(mp2), mp2);
        return true;
    case WM_SIZE:
        // The page follows the window: a frame lays out its client.
        m_cx.store(SHORT1FROMMP(mp2), std::memory_order_relaxed);
        m_cy.store(SHORT2FROMMP(mp2), std::memory_order_relaxed);
        updateBars();
        return false;
    case WM_PAINT:
        paint();
        return true;
    default:
        return false;
    }
}

void TextPane::scroll(bool vertical, USHORT command, MPARAM mp2)
{
    // SB_ENDSCROLL and unknown commands leave the view alone.
    if (command != SB_LINEUP && command != SB_LINEDOWN && command != SB_PAGEUP && command != SB_PAGEDOWN
        && command != SB_SLIDERPOSITION)
        return;
    LONG line = m_firstLine.load(std::memory_order_relaxed);
    LONG column = m_firstColumn.load(std::memory_order_relaxed);
    if (vertical)
        line = apply(line, command, mp2, pageLines(), lastFirstLine());
    else
        column = apply(column, command, mp2, pageColumns(), lastFirstColumn());
    // Stored before updateBars and the repaint, since both read the position back from these
    // members.
    m_firstLine.store(line, std::memory_order_relaxed);
    m_firstColumn.store(column, std::memory_order_relaxed);
    if (traceEnabled())
        trace("viewer-scroll", "0x%08x %c %u top=%d left=%d", static_cast<unsigned>(window()), vertical ? 'V' : 'H',
            static_cast<unsigned>(command), static_cast<int>(line), static_cast<int>(column));
    updateBars();
    WinInvalidateRect(window(), nullptr, FALSE);
}

void TextPane::paint() const
{
    paintText(window(), text(), m_firstLine.load(std::memory_order_relaxed),
        m_firstColumn.load(std::memory_order_relaxed), kLineHeight);
}

} // namespace hx
