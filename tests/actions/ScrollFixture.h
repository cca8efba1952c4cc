// A desktop of sample applications for the action windows to work on: a
// text viewer, split panes and a plain frame, each on its own thread; the
// action window under test runs on the test thread, which drives its queue.
#pragma once

#include "tests/host/samples/TestPrefix.h"

#include "input/DeviceMessages.h"
#include "lite/LiteWindow.h"

#include <halvix/host/Beeps.h>
#include <halvix/host/DesktopInput.h>
#include <halvix/host/Scene.h>
#include <halvix/window.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

class ScrollFixture : public testing::Test {
protected:
    static constexpr std::size_t kViewer = 0;
    static constexpr std::size_t kSplit = 1;
    static constexpr std::size_t kPlain = 2;
    static constexpr LONG kStart = 50; // first line and column before each case

    void SetUp() override;
    void TearDown() override { scene.reset(); }

    // Puts the ordinary pointer on the middle of a window.
    static void pointAt(HWND window);
    // Sets a pane's first line and column, as its scroll bar's slider would.
    void place(std::size_t app, std::size_t pane, LONG line, LONG column);
    // Posts messages to the action window as the device's reader thread
    // does, then runs the test thread's queue dry and waits until the
    // applications have handled what the action posted.
    void deliver(const LiteWindow& window, ULONG msg, MPARAM mp1, MPARAM mp2, int times = 1);
    hx::PaneState pane(std::size_t app, std::size_t index = 0) const { return scene->pane(app, index); }

    std::unique_ptr<hx::Scene> scene;
};
