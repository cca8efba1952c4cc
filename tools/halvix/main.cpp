// halvix: works with a host prefix from the command line (profiles,
// semaphores, devices, screenshots), the way a user, a script or a test does
// without writing code.
#include "Command.h"

#include <halvix/host/StandardOptions.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace halvix {

static std::map<std::string, Command>& commands()
{
    // Function-local so that registration from other files' static objects
    // never runs before the table exists.
    static std::map<std::string, Command> table;
    return table;
}

bool registerCommand(const Command& command)
{
    commands()[command.name] = command;
    return true;
}

static std::string usage()
{
    std::string text = "usage: halvix COMMAND [ARGS...]\n"
                       "Works with the host prefix named by HALVIX_PREFIX (default ~/.halvix).\n"
                       "help, -h, --help: this text; --version: the version.\n\n";
    for (auto const& [name, command] : commands())
        text += std::string(command.usage) + "\n";
    return text;
}

} // namespace halvix

int main(int argc, char** argv)
{
    using namespace halvix;
    if (hx::answerStandardOption(argc, argv, "halvix", usage().c_str()))
        return 0;
    if (argc < 2 || !std::strcmp(argv[1], "help") || !std::strcmp(argv[1], "-h")) {
        std::fputs(usage().c_str(), argc < 2 ? stderr : stdout);
        return argc < 2 ? 2 : 0;
    }
    auto it = commands().find(argv[1]);
    if (it == commands().end()) {
        std::fprintf(stderr, "halvix: unknown command '%s' (see 'halvix help')\n", argv[1]);
        return 2;
    }
    std::vector<std::string> args(argv + 2, argv + argc);
    return it->second.run(args);
}
