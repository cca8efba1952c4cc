// What can be seen of the prefix's velmar server from another process:
// whether its control window exists and whose it is, whether one is
// starting, and the display it works on. Nothing is joined or changed, so
// that looking never stands in the way of a server that starts meanwhile.
#pragma once

#include <sys/types.h>

#include <string>

namespace halvix {

struct ServerLook {
    // The server's process; 0 when no server runs.
    pid_t pid = 0;
    // A velmar process holds the start lock: it has not made its control
    // window yet.
    bool starting = false;
    // The display backend of the running server, else the one a server
    // started now would use; "x11 on :N" with its display.
    std::string display;

    static ServerLook now();
};

} // namespace halvix
