// Starting /bin/sh for the command interpreter and for desktop objects,
// without fork() in a threaded process.
#pragma once

#include <string>
#include <vector>

namespace hx {

class ChildProcess {
public:
    // Runs argv (argv[0] is the program path) with the process's own
    // handles 0, 1 and 2 and waits for it: its exit status, 128 plus the
    // signal number when a signal ended it, -1 when it could not be started.
    static int run(const std::vector<std::string>& argv);

    // Starts argv in a session of its own with 0, 1 and 2 on /dev/null and
    // waits only for that start; false when it could not be started.
    static bool startDetached(const std::vector<std::string>& argv);
};

} // namespace hx
