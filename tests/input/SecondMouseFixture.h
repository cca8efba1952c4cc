// A SecondMouse whose posts are recorded instead of sent and whose pauses
// between polls feed the next step's events to the driver, so that a
// driver reader loop runs deterministically on the test thread.
#pragma once

#include "input/DeviceMessages.h"
#include "input/SecondMouse.h"
#include "lite/LiteWindow.h"
#include "settings/Settings.h"
#include "tests/host/devices/DevicePrefix.h"
#include "tests/support/PointerWords.h"

#include <functional>
#include <string>
#include <vector>

class NullWindow : public LiteWindow {
public:
    MRESULT wndProc(HWND, ULONG, MPARAM, MPARAM) override { return 0; }
};

class RecordingSecondMouse : public SecondMouse {
public:
    using SecondMouse::SecondMouse;

    LiteWindow* action = nullptr;
    LiteWindow* scroll = nullptr;
    std::vector<std::string> posts; // "A 1065 00050003 01000200" ...
    std::vector<ULONG> sleeps;
    std::vector<std::function<void()>> steps; // one per pause, then a stop request
    std::size_t nextStep = 0;

protected:
    bool PostTo(LiteWindow* window, ULONG msg, MPARAM mp1, MPARAM mp2) override
    {
        char line[64];
        std::snprintf(line, sizeof line, "%s %04X %08X %08X",
            window == scroll       ? "S"
                : window == action ? "A"
                                   : "?",
            static_cast<unsigned>(msg), static_cast<unsigned>(mp1), static_cast<unsigned>(mp2));
        posts.push_back(line);
        return true;
    }
    void PollSleep(ULONG ms) override
    {
        sleeps.push_back(ms);
        if (nextStep < steps.size())
            steps[nextStep++]();
        else
            g_settings.requestStopReader();
    }
};

inline std::string hexBytes(const std::uint8_t* bytes, std::size_t n)
{
    std::string out;
    char two[4];
    for (std::size_t i = 0; i < n; ++i) {
        std::snprintf(two, sizeof two, "%02X", bytes[i]);
        out += two;
    }
    return out;
}

class SecondMouseTest : public DevicePrefixTest {
protected:
    void SetUp() override
    {
        // Reads return at once, so that a loop runs its polls on the test
        // thread without waiting for news that the steps bring between them.
        useDevices("SecondPointer=feed\nReadWait=0");
        selectSource(1, 2, 3);
        g_settings.stopRequested = 0;
        g_settings.stopReader = 0;
        g_settings.useLMScroll = 0;
    }
    void TearDown() override
    {
        g_settings.stopRequested = 0;
        g_settings.stopReader = 0;
    }
    static void selectSource(int twoEnabled, int func, int source)
    {
        g_settings.twoEnabled = twoEnabled;
        g_settings.func = static_cast<std::uint8_t>(func);
        g_settings.source = static_cast<std::uint8_t>(source);
    }
    static constexpr const char* ARGV[] = { "velmar", nullptr };
};
