// halvix screenshot: the screen of a running process of the prefix as a
// PNG file.
#include "Command.h"
#include "ReplacedFile.h"

#include <halvix/host/Screenshot.h>
#include <halvix/host/WarningText.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Fetches the screen of a process as PNG bytes and stores them under the given name. runScreenshot
// accepts the file and --pid in either order, with parsePid checking the number. The whole image
// is in memory before ReplacedFile::write starts, so a failed request leaves an existing file
// untouched. A wrong command line returns 2, a failed request or write 1.
bool parsePid(const std::string& text, pid_t& pid)
{
    char* end = nullptr;
    long value = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || value <= 0)
        return false;
    pid = static_cast<pid_t>(value);
    return true;
}

int runScreenshot(const std::vector<std::string>& args)
{
    std::string file;
    // Stays 0 when no --pid is given; parsePid refuses a typed 0.
    pid_t pid = 0;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--pid") {
            if (i + 1 >= args.size() || !parsePid(args[i + 1], pid)) {
                std::fprintf(stderr, "halvix screenshot: --pid needs a process id\n");
                return 2;
            }
            // Steps over the number, which would otherwise be taken for the file name.
            ++i;
        } else if (file.empty()) {
            file = args[i];
        } else {
            std::fprintf(stderr, "halvix screenshot: one file only\n");
            return 2;
        }
    }
    if (file.empty()) {
        std::fprintf(stderr, "usage: halvix screenshot FILE [--pid PID]\n");
        return 2;
    }
    std::vector<unsigned char> png;
    std::string error;
    if (!hx::requestScreenshot(pid, png, error)) {
        std::fprintf(stderr, "halvix screenshot: %s\n", error.c_str());
        return 1;
    }
    if (!halvix::ReplacedFile::write(file, png.data(), png.size(), &error)) {
        std::fprintf(stderr, "halvix screenshot: %s: %s\n", hx::printableText(file).c_str(), error.c_str());
        return 1;
    }
    return 0;
}

} // namespace

HALVIX_COMMAND(screenshot, "screenshot",
    "screenshot FILE [--pid PID] the screen of a running process of the prefix as a PNG\n"
    "                            file (--pid chooses among several)",
    &runScreenshot);
