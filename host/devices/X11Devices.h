// The XInput2 device hierarchy of an X server as the second device's source
// needs it: finding a device by the name `xinput list` shows (or id=N),
// floating a slave off its master and attaching it again.
#pragma once

#include <xcb/xcb.h>

#include <optional>
#include <string>

namespace hx {

struct X11DeviceInfo {
    int id = 0;
    std::string name;
    int type = 0; // XCB_INPUT_DEVICE_TYPE_*
    int attachment = 0; // a slave's master; a floating slave's own id
    bool relative[2] = { true, true }; // valuators 0 (x) and 1 (y)
    bool master() const;
    bool floating() const;
};

class X11Devices {
public:
    explicit X11Devices(xcb_connection_t* connection)
        : m_connection(connection)
    {
    }
    // "NAME" or "id=N"; nullopt when there is no such device.
    std::optional<X11DeviceInfo> find(const std::string& spec) const;
    std::optional<X11DeviceInfo> query(int id) const;
    // False with the X error's code when the server refuses.
    bool detach(int id, int* error) const;
    bool attach(int id, int master, int* error) const;

private:
    std::optional<X11DeviceInfo> lookup(int id, const std::string* name) const;
    bool change(const void* request, int* error) const;
    xcb_connection_t* m_connection;
};

} // namespace hx
