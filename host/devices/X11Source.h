// An XInput2 slave device of the X server that DISPLAY names, as the second
// device ([Devices] SecondPointer=x11:NAME or x11:id=N): its raw events
// give relative motion, buttons 1 and 3 as the device's buttons 1 and 2,
// and wheel clicks (buttons 4 to 7) as scroll commands. While the mode bits
// are set the device is floated off its master, so that it no longer moves
// the ordinary pointer; it is attached to that master again when they
// return to 0, when the source closes, and by the next start after a run
// that could not do it (FloatedX11Devices).
#pragma once

#include "PointerSource.h"
#include "X11Devices.h"

#include <xcb/xcb.h>

#include <string>

namespace hx {

class X11Source : public PointerSource {
public:
    explicit X11Source(const std::string& spec);
    ~X11Source() override;

    bool usable() const override { return m_deviceId != 0; }
    void pump(MouseDriver& driver, bool active, bool scrollOn) override;
    void modeChanged(bool active) override;
    bool drivesOrdinaryPointer() const override { return false; }
    const std::uint32_t* newsWord() override;
    bool floated() const { return m_floated; }

private:
    bool connect(const std::string& spec);
    bool selectRawEvents();
    void giveBackEarlierRuns(const X11Devices& devices);
    void setFloating(bool on);
    void handle(const xcb_generic_event_t* event, MouseDriver& driver, bool active, bool scrollOn);
    void motion(const xcb_generic_event_t* event, MouseDriver& driver);
    int delta(int axis, double value);

    xcb_connection_t* m_connection = nullptr;
    std::string m_server; // DISPLAY without its screen
    std::string m_spec;
    int m_opcode = 0;
    int m_deviceId = 0;
    int m_master = 0;
    bool m_relative[2] = { true, true };
    bool m_floatable = true;
    bool m_floated = false;
    bool m_lost = false;
    // Absolute axes: the last value; relative ones: the fraction not yet
    // handed out.
    double m_last[2] = { 0, 0 };
    bool m_haveLast[2] = { false, false };
};

} // namespace hx
