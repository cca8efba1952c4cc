// halvix sem: posts a named event semaphore of the prefix, the way a
// settings program tells a running server that its settings changed
// ("\SEM32\PELVOR\MAIN").
#include "Command.h"

#include <halvix/errors.h>
#include <halvix/kernel.h>
#include <halvix/host/WarningText.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr const char* s_usage = "sem post NAME               posts the named event semaphore NAME of the prefix\n"
                                "    e.g. '\\SEM32\\PELVOR\\MAIN': a running velmar reloads its settings";

int runSem(const std::vector<std::string>& args)
{
    if (args.size() != 2 || args[0] != "post") {
        std::fprintf(stderr, "halvix sem: usage: halvix sem post NAME\n");
        return 2;
    }
    HEV hev = 0;
    APIRET rc = DosOpenEventSem(args[1].c_str(), &hev);
    if (rc != NO_ERROR) {
        std::fprintf(stderr, "halvix sem: cannot open the event semaphore '%s' (rc=%u)\n",
            hx::printableText(args[1]).c_str(), rc);
        return 1;
    }
    rc = DosPostEventSem(hev);
    DosCloseEventSem(hev);
    // Posted before and not reset yet: the waiter sees the post all the same.
    if (rc != NO_ERROR && rc != ERROR_ALREADY_POSTED) {
        std::fprintf(stderr, "halvix sem: cannot post '%s' (rc=%u)\n", hx::printableText(args[1]).c_str(), rc);
        return 1;
    }
    return 0;
}

} // namespace

HALVIX_COMMAND(sem, "sem", s_usage, runSem);
