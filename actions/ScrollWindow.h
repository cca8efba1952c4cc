// The scrolling action: the second device's motion, added up, scrolls the
// window under the ordinary pointer through that window's own scroll bars,
// with more steps for larger accumulated motion.
#pragma once

#include "actions/ScrollBarSearch.h"
#include "lite/LiteWindow.h"

#include <cstdint>

class ScrollWindow : public LiteWindow {
public:
    ScrollWindow();
    ~ScrollWindow() override;

    MRESULT wndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) override;

    // Turns the accumulations into scroll messages for window w; sx and sy
    // are the newest motion, which chooses between line and page steps.
    void scroll(HWND w, std::int32_t sx, std::int32_t sy);

    // Motion added up and not yet scrolled, kept for the whole process.
    static std::int32_t accumulatedX();
    static std::int32_t accumulatedY();
    // A fresh process's scrolling state (accumulations and pointer cache),
    // for tests that run many turns in one process.
    static void resetProcessState();

    std::int32_t lineThreshold = 100;
    std::int32_t pageThreshold = 2400;

private:
    // One axis of `scroll`: the step count and command for `accum`, which
    // it reduces by the steps taken.
    struct Steps {
        std::int32_t count;
        USHORT command;
    };
    Steps takeSteps(std::int32_t& accum, std::int32_t newest, USHORT towardPositive, USHORT towardPositivePage,
        USHORT towardNegative, USHORT towardNegativePage) const;

    ScrollBarSearch m_bars;
};
