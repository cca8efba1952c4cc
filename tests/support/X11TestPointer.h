// For tests on a private X server: a second master pointer whose XTEST
// slave a test drives with device events (XI1 XTestFakeDevice*Event), so
// that a reader of that slave gets raw XI2 events from it while the core
// pointer stays put; and what the device hierarchy says about a device.
#pragma once

#include <optional>
#include <string>

struct _XDisplay;

namespace hx::test {

class X11TestPointer {
public:
    // Connects to display and adds the master "NAME"; ok() false when
    // either fails (why() says).
    X11TestPointer(const std::string& display, const std::string& name);
    ~X11TestPointer();
    X11TestPointer(const X11TestPointer&) = delete;
    X11TestPointer& operator=(const X11TestPointer&) = delete;

    bool ok() const { return m_device != nullptr; }
    const std::string& why() const { return m_why; }
    // "NAME XTEST pointer", as xinput list shows it.
    std::string slaveName() const { return m_name + " XTEST pointer"; }

    // Each returns once the X server has sent the events to every client.
    void move(int dx, int dy);
    void button(int button, bool press);
    void click(int button);

    // The core pointer's position on the root window.
    std::pair<int, int> corePointer();

private:
    void flush();

    _XDisplay* m_display = nullptr;
    void* m_device = nullptr; // XDevice, an unnamed struct of XInput.h
    std::string m_name;
    std::string m_why;
};

// What the hierarchy says about the device of that name: its master's id,
// 0 for a floating slave, nullopt when there is no such device.
std::optional<int> x11AttachmentOf(const std::string& display, const std::string& name);
// The device's id.
std::optional<int> x11DeviceId(const std::string& display, const std::string& name);

} // namespace hx::test
