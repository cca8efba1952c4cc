// The sources that the driver behind MOUSE$ can give its second device
// ([Devices] SecondPointer), each with a way for a test to make the device
// do what a line of event words says, so that a test can run the reader's
// cases over every source the machine allows.
#pragma once

#include <memory>
#include <string>
#include <vector>

class DriverSource {
public:
    virtual ~DriverSource() = default;
    virtual std::string name() const = 0;
    // Empty when the source can be driven here, else why not.
    virtual std::string unavailable() const { return {}; }
    // The [Devices] lines that select it.
    virtual std::string devices() const = 0;
    // Makes the device do the events; true when they were all sent. They
    // have reached the driver's side when this returns.
    virtual bool perform(const std::string& words) = 0;
    // False for a source whose events never reach the reader.
    virtual bool delivers() const { return true; }

    // none, feed, script, evdev, x11.
    static std::vector<std::unique_ptr<DriverSource>> all();
};
