// halvix: works with a host prefix from the command line (profiles,
// semaphores, devices, screenshots), the way a user, a script or a test does
// without writing code.
#include "Command.h"

#include <halvix/host/StandardOptions.h>
#include <halvix/host/WarningText.h>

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
                       "help, -h, --help: this text; help COMMAND, COMMAND --help: that command's;\n"
                       "--version: the version; --: the end of options, what follows is taken as it stands.\n\n";
    for (auto const& [name, command] : commands())
        text += std::string(command.usage) + "\n";
    return text;
}

// One command's lines of the usage, each form with the program's name.
static std::string commandUsage(const Command& command)
{
    std::string text = "usage:\n";
    std::string const lines = command.usage;
    for (std::size_t at = 0; at < lines.size();) {
        std::size_t end = lines.find('\n', at);
        if (end == std::string::npos)
            end = lines.size();
        std::string const line = lines.substr(at, end - at);
        text += (line.starts_with(" ") ? "  " : "  halvix ") + line + "\n";
        at = end + 1;
    }
    return text;
}

} // namespace halvix

int main(int argc, char** argv)
{
    using namespace halvix;
    // Standard options count only before "--", and a command's --help is
    // that command's.
    int options = 1;
    while (options < argc && std::strcmp(argv[options], "--") != 0)
        ++options;
    hx::StandardOption const asked = hx::findStandardOption(options, argv);
    auto const named = argc > 1 ? commands().find(argv[1]) : commands().end();
    if (asked == hx::StandardOption::Help && named != commands().end()) {
        hx::answerStandardOption(options, argv, "halvix", commandUsage(named->second).c_str());
        return 0;
    }
    if (hx::answerStandardOption(options, argv, "halvix", usage().c_str()))
        return 0;
    if (argc < 2 || !std::strcmp(argv[1], "help") || !std::strcmp(argv[1], "-h")) {
        if (argc == 3 && commands().count(argv[2])) {
            std::fputs(commandUsage(commands()[argv[2]]).c_str(), stdout);
            return 0;
        }
        std::fputs(usage().c_str(), argc < 2 ? stderr : stdout);
        return argc < 2 ? 2 : 0;
    }
    if (named == commands().end()) {
        std::fprintf(stderr, "halvix: unknown command '%s' (see 'halvix help')\n", hx::printableText(argv[1]).c_str());
        return 2;
    }
    std::vector<std::string> args(argv + 2, argv + argc);
    if (!named->second.ownOptions) {
        for (auto it = args.begin(); it != args.end(); ++it) {
            if (*it == "--") {
                args.erase(it);
                break;
            }
        }
    }
    return named->second.run(args);
}
