// The serial mouse's byte stream through Track's decoding and the event
// delivery. A fake port behind COM1 serves the input read by read: each
// read takes one control byte (low four bits: 0 a read time-out, 15 a read
// error, else that many following bytes; high four bits: 40 ms steps of
// the clock before the read) and the bytes it names.
#include "FuzzSupport.h"

#include "tests/input/FakeSerialDevice.h"

#include "input/DeviceMessages.h"
#include "input/SecondMouse.h"
#include "lite/LiteWindow.h"
#include "settings/Settings.h"

#include <halvix/devices.h>
#include <halvix/errors.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <memory>
#include <string_view>

namespace {

std::string_view g_input;
bool g_fuzzing = false;
std::uint32_t g_now = 1;

std::uint32_t fuzzClock()
{
    return g_now;
}

// The tests' fake port answers the identification and keeps the read
// time-out; the fuzz input takes the place of its chunks.
class FuzzPort : public FakeSerialDevice {
public:
    explicit FuzzPort(std::shared_ptr<FakeSerialLog> log)
        : FakeSerialDevice("M", {}, log)
        , m_log(std::move(log))
    {
    }

    APIRET read(void* buf, ULONG cb, ULONG* actual) override
    {
        APIRET rc = FakeSerialDevice::read(buf, cb, actual);
        const int timeout = m_log->readTimeouts.back();
        m_log->readTimeouts.clear();
        m_log->requests.clear();
        if (!g_fuzzing || rc != 0 || *actual != 0 || g_input.empty())
            return rc;
        auto control = static_cast<std::uint8_t>(g_input.front());
        g_input.remove_prefix(1);
        g_now += 40u * (control >> 4);
        unsigned count = control & 0x0F;
        if (count == 15)
            return ERROR_READ_FAULT;
        if (count == 0) {
            g_now += 10u * static_cast<std::uint32_t>(std::max(timeout, 0));
            return 0;
        }
        std::size_t n = std::min<std::size_t>({ count, g_input.size(), cb });
        std::memcpy(buf, g_input.data(), n);
        g_input.remove_prefix(n);
        *actual = static_cast<ULONG>(n);
        return 0;
    }

private:
    std::shared_ptr<FakeSerialLog> m_log;
};

class NullWindow : public LiteWindow {
public:
    MRESULT wndProc(HWND, ULONG, MPARAM, MPARAM) override { return 0; }
};

// Checks every event that Track delivers, and ends Track once the input is
// used up.
class CheckedMouse : public SecondMouse {
public:
    using SecondMouse::SecondMouse;

    int Perform() override
    {
        checkEventBits();
        m_motionPosts = m_buttonPosts = 0;
        int result = SecondMouse::Perform();
        FUZZ_CHECK(ptrX >= minX && ptrX <= maxX);
        FUZZ_CHECK(ptrY >= minY && ptrY <= maxY);
        FUZZ_CHECK(m_buttonPosts <= 1);
        FUZZ_CHECK(m_motionPosts == ((state & STATE_MOTION) && !(state & STATE_CHORD) ? 1 : 0));
        if (g_input.empty())
            return 0;
        return result;
    }

protected:
    bool PostTo(LiteWindow*, ULONG msg, MPARAM mp1, MPARAM mp2) override
    {
        if (msg == UM_DEVICE_MOTION) {
            FUZZ_CHECK(m_buttonPosts == 0);
            ++m_motionPosts;
            FUZZ_CHECK(static_cast<std::int16_t>(mp1 & 0xFFFF) == static_cast<std::int16_t>(dx));
            FUZZ_CHECK(static_cast<std::int32_t>(mp2 & 0xFFFF) == ptrX);
            FUZZ_CHECK(static_cast<std::int32_t>((mp2 >> 16) & 0xFFFF) == ptrY);
        } else {
            FUZZ_CHECK(msg == UM_DEVICE_BUTTON);
            ++m_buttonPosts;
            FUZZ_CHECK(
                mp1 == WM_BUTTON1CLICK || mp1 == WM_BUTTON2CLICK || mp1 == WM_BUTTON1DBLCLK || mp1 == WM_BUTTON2DBLCLK);
            FUZZ_CHECK(mp2 == 0);
        }
        return true;
    }

private:
    // The event bits agree with the buttons and the motion they describe.
    void checkEventBits() const
    {
        FUZZ_CHECK(((state & STATE_MOTION) != 0) == (dx != 0 || dy != 0));
        const std::int32_t down[2] = { left, right };
        for (int i = 0; i < 2; ++i) {
            if (state & stateBit(i, 0))
                FUZZ_CHECK(down[i]);
            if (state & stateBit(i, 1))
                FUZZ_CHECK(!down[i]);
            if (state & stateBit(i, 2))
                FUZZ_CHECK(state & stateBit(i, 1));
            if (state & stateBit(i, 3))
                FUZZ_CHECK(state & stateBit(i, 0));
        }
        FUZZ_CHECK((state & 0x0F00) == 0);
        if (state & STATE_CHORD)
            FUZZ_CHECK(left && right);
    }

    int m_motionPosts = 0;
    int m_buttonPosts = 0;
};

NullWindow* g_window = nullptr;
CheckedMouse* g_mouse = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::usePrivatePrefix();
    std::ofstream(std::string(std::getenv("HALVIX_PREFIX")) + "/system.ini", std::ios::trunc)
        << "[System]\nBootDrive=C\n[Devices]\nCOM1=mouse\n";
    hx::setDeviceOverride("COM1", [](APIRET* rc) {
        *rc = 0;
        return std::make_unique<FuzzPort>(std::make_shared<FakeSerialLog>());
    });
    SerialMouse::setClock(&fuzzClock);
    static const char* const argv[] = { "velmar", "/C1", "/Q", nullptr };
    g_mouse = new CheckedMouse(argv);
    if (!g_mouse->DetectPort()) {
        std::fprintf(stderr, "serial_fuzz: the fake mouse on COM1 was not detected\n");
        std::abort();
    }
    g_window = new NullWindow();
    g_mouse->AttachWindows(g_window, nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    SerialMouse::resetClassState();
    g_now = 1;
    g_mouse->x = g_mouse->y = g_mouse->left = g_mouse->right = 0;
    g_mouse->ptrX = g_mouse->maxX / 2;
    g_mouse->ptrY = g_mouse->maxY / 2;
    g_settings.stopReader = 0;
    g_input = std::string_view(reinterpret_cast<const char*>(data), size);
    g_fuzzing = true;
    g_mouse->Track();
    g_fuzzing = false;
    return 0;
}
