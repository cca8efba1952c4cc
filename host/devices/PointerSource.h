// Where the driver's second device gets its events from, chosen by
// [Devices] SecondPointer: "none", "feed" (the default), "script:FILE" or
// "evdev:DEVICE". A source lives as long as the MOUSE$ handle that made it.
#pragma once

#include <memory>
#include <string>

namespace hx {

class MouseDriver;

class PointerSource {
public:
    virtual ~PointerSource() = default;
    // The status query succeeds exactly when this is true.
    virtual bool usable() const = 0;
    // Moves what the source has into the driver; active is true while the
    // mode bits are not 0, scrollOn while the scroll mode is not 0.
    virtual void pump(MouseDriver&, bool /*active*/, bool /*scrollOn*/) { }
    // The server wrote a mode: a real device is grabbed or released now.
    virtual void modeChanged(bool /*active*/) { }
    // Feed and script sources move the ordinary pointer while inactive; a
    // real device is left to the system then.
    virtual bool drivesOrdinaryPointer() const { return true; }

    // Makes the source of a SecondPointer value; a source that cannot be
    // opened prints one line on standard error naming it and the reason.
    static std::unique_ptr<PointerSource> fromSetting(const std::string& value);
};

} // namespace hx
