// The host's command interpreter. "ver" prints the host's version line and
// "ver /r" adds the revision line; every other command line goes to
// /bin/sh -c with the process's own handles 0, 1 and 2.
#pragma once

#include <string>

namespace hx {

class CommandInterpreter {
public:
    // The exit status, or -1 when the command could not be run.
    static int run(const std::string& commandLine);

    // What "ver" (revision false) or "ver /r" prints.
    static std::string versionText(bool revision);

private:
    static int runBuiltinVer(const std::string& arguments);
};

} // namespace hx
