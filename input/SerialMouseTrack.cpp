// The serial mouse's reader loop and its event bits.
#include "input/ConsoleKeys.h"
#include "input/DeviceMessages.h"
#include "input/SerialMouse.h"

#include <chrono>
#include <cctype>
#include <cstdio>

namespace {

// Shared by every SerialMouse and surviving from one to the next, so that a
// button held across two cycles gives no second press.
struct ButtonHistory {
    std::int32_t lastX, lastY;
    std::int32_t pressX[3], pressY[3];
    std::uint32_t pressTime[3];
    std::uint32_t firstPressTime[3];
};
ButtonHistory s_history {};

std::uint32_t processMs()
{
    using namespace std::chrono;
    static const steady_clock::time_point start = steady_clock::now();
    return static_cast<std::uint32_t>(duration_cast<milliseconds>(steady_clock::now() - start).count());
}

SerialMouse::Clock s_clock = &processMs;

constexpr int ESCAPE = 27;

std::int32_t signed8(int v)
{
    return static_cast<std::int8_t>(static_cast<std::uint8_t>(v));
}

// The accumulated position runs on for as long as the server does: it wraps
// around instead of overflowing, and a difference across the wrap is still
// the motion made.
std::int32_t wrapped(std::uint32_t v)
{
    return static_cast<std::int32_t>(v);
}
std::int32_t wrappedSum(std::int32_t a, std::int32_t b)
{
    return wrapped(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}
std::int32_t wrappedDifference(std::int32_t a, std::int32_t b)
{
    return wrapped(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}

} // namespace

void SerialMouse::setClock(Clock clock)
{
    s_clock = clock ? clock : &processMs;
}

void SerialMouse::resetClassState()
{
    s_history = ButtonHistory {};
    resetReadBuffer();
}

int SerialMouse::Track()
{
    if (portStatus == -1)
        DetectPort();
    ConsoleKeys keys;
    BYTE packet[3] = {};
    int index = 0;
    for (;;) {
        BYTE b = 0;
        int result = ReadByte(&b, index == 0 ? 100 : 5);
        if (result < 0) {
            UpdateState();
            if (Perform() == 0)
                return 0;
        } else if (result > 0) {
            std::printf("SerialMouse::Track Error reading byte.  rc=%d\n", result);
            return result;
        } else {
            if (b & 0x40)
                index = 0;
            packet[index] = b;
            if (debugLevel > 1)
                std::printf("%d-%02X ", index, b);
            if (index == 2) {
                DecodePacket(packet);
                if (Perform() == 0)
                    return 0;
            }
            index = (index + 1) % 3;
        }
        if (ConsoleKey(keys))
            return 0;
    }
}

void SerialMouse::DecodePacket(const BYTE p[3])
{
    std::int32_t h = signed8(((p[0] & 0x03) << 6) | (p[1] & 0x3F));
    std::int32_t v = signed8(((p[0] & 0x0C) << 4) | (p[2] & 0x3F));
    left = (p[0] >> 5) & 1;
    right = (p[0] >> 4) & 1;
    x = wrappedSum(x, h);
    y = wrappedSum(y, v);
    UpdateState();
    if (debugLevel > 1)
        std::printf("  L:%1d R:%1d   xs:%1d x:%02X  ys:%1d y:%02X   x:%03d y:%03d State=%08X\n", left, right,
            (p[0] >> 1) & 1, ((p[0] & 0x01) << 6) | (p[1] & 0x3F), (p[0] >> 3) & 1,
            ((p[0] & 0x04) << 4) | (p[2] & 0x3F), h, v, state);
}

// True when Escape was the last key read.
bool SerialMouse::ConsoleKey(ConsoleKeys& keys)
{
    if (!keys.keyWaiting())
        return false;
    int key = keys.readKey();
    if (key == ' ' || std::tolower(key) == 's') {
        std::printf("Left:%1d  Right:%1d  Xpos:%d  Ypos=%d\n", left, right, x, y);
    } else {
        while (keys.keyWaiting())
            key = keys.readKey();
    }
    return key == ESCAPE;
}

void SerialMouse::UpdateButton(int i, std::int32_t down, std::uint32_t now)
{
    ButtonHistory& h = s_history;
    if (down && h.pressTime[i] == 0) {
        state |= stateBit(i, 0);
        h.pressX[i] = x;
        h.pressY[i] = y;
        h.pressTime[i] = now;
        // A first-press time of 0 means no open click sequence: without this
        // test a first press in the first half second of the process would
        // count as a double click.
        if (h.firstPressTime[i] != 0 && now - h.firstPressTime[i] <= static_cast<std::uint32_t>(doubleClickTime))
            state |= stateBit(i, 3);
        else
            h.firstPressTime[i] = now;
    } else if (!down && h.pressTime[i] != 0) {
        state |= stateBit(i, 1);
        if (x == h.pressX[i] && y == h.pressY[i]) {
            if (h.pressTime[i] == h.firstPressTime[i])
                state |= stateBit(i, 2);
            else
                h.firstPressTime[i] = 0;
        }
        h.pressTime[i] = 0;
    }
}

void SerialMouse::UpdateState()
{
    // The clock never gives 0 to a press, which would read as "button up".
    std::uint32_t now = s_clock();
    if (now == 0)
        now = 1;
    ButtonHistory& h = s_history;
    state = 0;
    if (x != h.lastX || y != h.lastY) {
        state |= STATE_MOTION;
        dx = wrappedDifference(x, h.lastX);
        dy = wrappedDifference(y, h.lastY);
        h.lastX = x;
        h.lastY = y;
    } else {
        dx = dy = 0;
    }
    const std::int32_t buttons[3] = { left, right, third };
    for (int i = 0; i < 3; ++i)
        UpdateButton(i, buttons[i], now);
    bool newDown = (state & (STATE_BUTTON1_DOWN | STATE_BUTTON2_DOWN)) != 0;
    if (left && right && newDown && h.pressTime[0] == h.firstPressTime[0] && h.pressTime[1] == h.firstPressTime[1]) {
        state |= STATE_CHORD;
        --h.firstPressTime[0];
        --h.firstPressTime[1];
    }
}
