// This process's screen service: a host thread answering screenshot
// requests of other processes of the same user on a Unix socket in the
// prefix's runtime directory.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace hx::gfx {

class ScreenService {
public:
    static void ensureStarted();
    static std::filesystem::path socketPath(pid_t pid);
    // The processes whose service socket exists and that are alive.
    static std::vector<pid_t> servingProcesses();
    // Takes away the sockets that processes killed before their end left.
    static void removeSocketsOfEndedProcesses();

    // The request and the answer's first line.
    static constexpr const char* kRequest = "screenshot\n";

private:
    // The screen sockets of the prefix, by the pid in their names.
    static std::vector<std::pair<pid_t, std::filesystem::path>> sockets();
    static void serve(int listener);
    static void answer(int connection);
};

} // namespace hx::gfx
