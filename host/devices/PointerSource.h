// Where the driver's second device gets its events from, chosen by
// [Devices] SecondPointer: "none", "feed" (the default), "script:FILE",
// "evdev:DEVICE" or "x11:NAME". A source lives as long as the MOUSE$ handle
// that made it.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

namespace hx {

class DescriptorNews;
class MouseDriver;

class PointerSource {
public:
    PointerSource();
    virtual ~PointerSource();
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
    // A word that changes when the source has new input for pump (see
    // NewsWait.h), or null when its events come through the driver state.
    virtual const std::uint32_t* newsWord() { return nullptr; }
    // When the source next has an event of its own without any input (a
    // script's next event), or the time_point's maximum.
    virtual std::chrono::steady_clock::time_point nextDue() const
    {
        return std::chrono::steady_clock::time_point::max();
    }

    // Makes the source of a SecondPointer value; a source that cannot be
    // opened prints one line on standard error naming it and the reason.
    static std::unique_ptr<PointerSource> fromSetting(const std::string& value);

protected:
    // newsWord() of a source that reads a descriptor; the watching thread
    // starts with the first wait.
    const std::uint32_t* descriptorNews(int fd);
    // Input was taken off the descriptor outside pump (by a reply read on
    // another thread): a waiting read must look again.
    void announceHiddenInput();

private:
    std::unique_ptr<DescriptorNews> m_descriptorNews;
};

} // namespace hx
