// The X input devices that a driver of this prefix floated off their
// master and has not given back yet: run/x11-floated, one line
// "DISPLAY ID MASTER" each. A velmar killed before it could reattach its
// device leaves the line behind, and the next start gives the device back.
#pragma once

#include <string>
#include <vector>

namespace hx {

class FloatedX11Devices {
public:
    struct Entry {
        std::string display;
        int id = 0;
        int master = 0;
    };
    static std::vector<Entry> load();
    static void add(const Entry& entry);
    static void remove(const std::string& display, int id);
    // ":1", ":1.0" and "unix:1" name the same server.
    static std::string serverOf(const std::string& display);

private:
    static bool save(const std::vector<Entry>& entries);
};

} // namespace hx
