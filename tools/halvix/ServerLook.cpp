#include "ServerLook.h"

#include <halvix/host/DesktopInput.h>
#include <halvix/host/Prefix.h>
#include <halvix/host/RuntimeLock.h>
#include <halvix/host/SharedMemoryLook.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>

namespace halvix {

namespace {

// velmar's shared instance block: 32 bytes, the control window's handle in
// the word at offset 0; the start lock a starting server holds until that
// window exists.
constexpr const char* InstanceBlock = "\\SHAREMEM\\VELMAR\\INSTANCE";
constexpr std::size_t InstanceBlockSize = 32;
constexpr const char* StartLock = "velmar-start";

// The entries of a process's environment that the display depends on.
std::map<std::string, std::string> displayEnvironment(pid_t pid)
{
    std::map<std::string, std::string> found;
    std::ifstream in("/proc/" + std::to_string(pid) + "/environ", std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find('\0', at);
        if (end == std::string::npos)
            end = text.size();
        std::string entry = text.substr(at, end - at);
        for (const char* name : { "HALVIX_DISPLAY", "DISPLAY" })
            if (entry.rfind(std::string(name) + "=", 0) == 0)
                found[name] = entry.substr(std::strlen(name) + 1);
        at = end + 1;
    }
    return found;
}

std::string ourEnvironment(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

// As the host chooses it: HALVIX_DISPLAY wins over [Display] Backend.
std::string describeDisplay(pid_t server)
{
    std::string backend, display;
    if (server) {
        auto env = displayEnvironment(server);
        backend = env["HALVIX_DISPLAY"];
        display = env["DISPLAY"];
    } else {
        backend = ourEnvironment("HALVIX_DISPLAY");
        display = ourEnvironment("DISPLAY");
    }
    if (backend.empty())
        backend = hx::Prefix::current().setting("Display", "Backend", "embedded");
    if (backend == "x11")
        backend += display.empty() ? " (DISPLAY is not set)" : " on " + display;
    return backend;
}

} // namespace

ServerLook ServerLook::now()
{
    ServerLook look;
    std::uint32_t block[InstanceBlockSize / sizeof(std::uint32_t)] = {};
    if (hx::lookAtSharedProgramMem(InstanceBlock, block, sizeof block) && block[0])
        look.pid = static_cast<pid_t>(hx::windowProcess(block[0]));
    look.starting = !look.pid && hx::RuntimeLock::heldNow(StartLock);
    look.display = describeDisplay(look.pid);
    return look;
}

} // namespace halvix
