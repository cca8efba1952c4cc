// The driver's packets through PollDriver's event building and the event
// delivery. A fake driver behind MOUSE$ answers the status query and serves
// one packet per read from the input, six bytes each: scroll command,
// buttons, vertical motion (2 bytes), horizontal motion (2 bytes). Once the
// input is used up, reads fail (the previous packet stays) and the next
// pause asks the loop to stop.
#include "FuzzSupport.h"

#include "input/DeviceMessages.h"
#include "input/SecondMouse.h"
#include "lite/LiteWindow.h"
#include "settings/Settings.h"

#include <halvix/devices.h>
#include <halvix/errors.h>
#include <halvix/host/Device.h>
#include <halvix/host/DeviceOverride.h>
#include <halvix/mousedriver.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

namespace {

// Runs the second mouse's driver loop on scripted packets and aborts when a state, a pointer
// position or a posted message breaks a rule. Setup installs the fake device and builds one mouse
// and two windows, which then serve every input. For each input the entry point resets the globals
// and the mouse and calls PollDriver. FuzzDriver::ioctl takes packets off the front of g_input,
// while CheckedMouse overrides Perform, PostTo and PollSleep to check what comes out and to
// request the stop.
constexpr std::size_t PacketBytes = 6;
std::string_view g_input;
// True only around PollDriver. At other times a packet read gets zeros and leaves g_input alone,
// which may then view a buffer the fuzzer has already taken back.
bool g_polling = false;
DriverPacket g_lastServed {};

// Holds no state of its own: the override makes a new object per open, and all of them serve the
// same global input.
class FuzzDriver : public hx::Device {
public:
    APIRET read(void*, ULONG, ULONG* actual) override
    {
        *actual = 0;
        return ERROR_INVALID_FUNCTION;
    }
    APIRET write(const void*, ULONG, ULONG* actual) override
    {
        *actual = 0;
        return ERROR_INVALID_FUNCTION;
    }
    APIRET ioctl(ULONG category, ULONG function, void*, ULONG, ULONG*, void* data, ULONG dataLenMax, ULONG*) override
    {
        if (category != IOCTL_POINTINGDEVICE)
            return ERROR_INVALID_FUNCTION;
        if (function == PNT_READPACKET) {
            if (!data || dataLenMax < sizeof(DriverPacket))
                return ERROR_INVALID_PARAMETER;
            if (!g_polling) {
                std::memset(data, 0, sizeof(DriverPacket));
                return 0;
            }
            // A tail shorter than a packet is never served: 14 bytes give two packets and leave 2.
            // The caller's buffer stays untouched here, which is what keeps the previous packet in
            // place.
            if (g_input.size() < PacketBytes)
                return ERROR_GEN_FAILURE;
            DriverPacket p {};
            p.length = sizeof p;
            p.mode = 1;
            p.scroll = static_cast<BYTE>(g_input[0]);
            p.buttons = static_cast<BYTE>(g_input[1]);
            // Copied bytewise because the input has no alignment; the order is the host's, so 05
            // 00 reads as 5 on a little-endian machine.
            std::memcpy(&p.vertical, g_input.data() + 2, 2);
            std::memcpy(&p.horizontal, g_input.data() + 4, 2);
            g_input.remove_prefix(PacketBytes);
            std::memcpy(data, &p, sizeof p);
            // Kept so that PostTo can trace a scroll message back to the packet behind it.
            g_lastServed = p;
            return 0;
        }
        if (function == PNT_DRIVERWORD && data && dataLenMax >= sizeof(DriverWord)) {
            auto* word = static_cast<DriverWord*>(data);
            if (word->subCode == DRIVERWORD_STATUS)
                word->value = 1;
        }
        return 0;
    }
};

// Only its address matters: PostTo tells the two windows apart by pointer.
class NullWindow : public LiteWindow {
public:
    MRESULT wndProc(HWND, ULONG, MPARAM, MPARAM) override { return 0; }
};

NullWindow* g_action = nullptr;
NullWindow* g_scroll = nullptr;

class CheckedMouse : public SecondMouse {
public:
    using SecondMouse::SecondMouse;

    int Perform() override
    {
        // The driver channel builds motion, chord and click bits only, and
        // at most one of chord and the two clicks.
        FUZZ_CHECK((state & ~(STATE_MOTION | STATE_CHORD | STATE_BUTTON1_CLICK | STATE_BUTTON2_CLICK)) == 0);
        // Each !! turns a mask into 0 or 1, so a chord together with a click sums to 2 and fails.
        int events = !!(state & STATE_CHORD) + !!(state & STATE_BUTTON1_CLICK) + !!(state & STATE_BUTTON2_CLICK);
        FUZZ_CHECK(events <= 1);
        if (!(state & STATE_MOTION))
            FUZZ_CHECK(dx == 0 && dy == 0);
        // The counts are per call; PostTo raises them while the base Perform runs.
        m_motionPosts = m_buttonPosts = 0;
        int result = SecondMouse::Perform();
        FUZZ_CHECK(ptrX >= minX && ptrX <= maxX);
        FUZZ_CHECK(ptrY >= minY && ptrY <= maxY);
        FUZZ_CHECK(m_buttonPosts <= 1);
        // A zero result leaves the number of motion posts unchecked.
        if (result != 0)
            FUZZ_CHECK(m_motionPosts == ((state & STATE_MOTION) ? 1 : 0));
        return result;
    }

protected:
    bool PostTo(LiteWindow* window, ULONG msg, MPARAM mp1, MPARAM mp2) override
    {
        if (window == g_scroll) {
            FUZZ_CHECK(msg == UM_DEVICE_BUTTON && mp2 == 0);
            FUZZ_CHECK(mp1 >= SCROLLCMD_LEFT && mp1 <= SCROLLCMD_DOWN);
            FUZZ_CHECK(g_lastServed.scroll >= 1 && g_lastServed.scroll <= 4);
            return true;
        }
        FUZZ_CHECK(window == g_action);
        if (msg == UM_DEVICE_MOTION) {
            // Motion has to be posted before the button event of the same call.
            FUZZ_CHECK(m_buttonPosts == 0);
            ++m_motionPosts;
            FUZZ_CHECK(SHORT1FROMMP(mp1) == static_cast<SHORT>(dx));
            // The vertical sign flips on the way out: dx 3 and dy 5 are posted as 3 and -5.
            FUZZ_CHECK(SHORT2FROMMP(mp1) == static_cast<SHORT>(-dy));
            FUZZ_CHECK(USHORT1FROMMP(mp2) == static_cast<USHORT>(ptrX));
            FUZZ_CHECK(USHORT2FROMMP(mp2) == static_cast<USHORT>(ptrY));
        } else {
            FUZZ_CHECK(msg == UM_DEVICE_BUTTON);
            ++m_buttonPosts;
            FUZZ_CHECK(mp1 == WM_BUTTON1CLICK || mp1 == WM_BUTTON2CLICK);
        }
        return true;
    }
    void PollSleep(ULONG ms) override
    {
        FUZZ_CHECK(ms == 30 || ms == 500);
        if (g_input.size() < PacketBytes)
            g_settings.requestStopReader();
    }

private:
    int m_motionPosts = 0;
    int m_buttonPosts = 0;
};

CheckedMouse* g_mouse = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::usePrivatePrefix();
    hx::setDeviceOverride("MOUSE$", [](APIRET* rc) {
        *rc = 0;
        return std::make_unique<FuzzDriver>();
    });
    // The override and these settings must be in place before the mouse is built and asked Ok().
    g_settings.twoEnabled = 1;
    g_settings.source = Settings::SourceDriverA;
    static const char* const argv[] = { "velmar", nullptr };
    g_mouse = new CheckedMouse(argv);
    if (!g_mouse->Ok()) {
        std::fprintf(stderr, "driver_fuzz: the fake driver was not taken\n");
        std::abort();
    }
    g_action = new NullWindow();
    g_scroll = new NullWindow();
    g_mouse->AttachWindows(g_action, g_scroll);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    g_input = std::string_view(reinterpret_cast<const char*>(data), size);
    // The mouse outlives each input, so packet, position and stop request are reset to make a run
    // depend on its own bytes alone.
    g_mouse->packet = DriverPacket {};
    g_lastServed = DriverPacket {};
    g_mouse->ptrX = g_mouse->maxX / 2;
    g_mouse->ptrY = g_mouse->maxY / 2;
    g_settings.stopReader = 0;
    g_polling = true;
    g_mouse->PollDriver();
    g_polling = false;
    // The loop ends only by its stop request or a chord, and consumes the
    // request it ends on.
    FUZZ_CHECK(g_settings.stopReader == 0);
    return 0;
}
