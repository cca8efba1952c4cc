// halvix prefix: where the prefix is, and the content of a new prefix for
// one made before that content existed (or with parts of it removed).
#include "Command.h"

#include <halvix/host/Prefix.h>
#include <halvix/host/PrefixContent.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr const char* s_usage = "prefix [path]               the prefix's directory\n"
                                "prefix init                 adds what a new prefix has and this one lacks: drive C's\n"
                                "    \\HALVIX tree and CONFIG.SYS, a system.ini showing every key, user.ini;\n"
                                "    nothing that exists is replaced";

int runPrefix(const std::vector<std::string>& args)
{
    const hx::Prefix& prefix = hx::Prefix::current();
    if (args.empty() || (args.size() == 1 && args[0] == "path")) {
        std::printf("%s\n", prefix.root().c_str());
        return 0;
    }
    if (args.size() != 1 || args[0] != "init") {
        std::fprintf(stderr, "halvix prefix: usage: halvix prefix [path|init]\n");
        return 2;
    }
    std::vector<std::string> made = hx::PrefixContent(prefix.directoryFd()).complete();
    for (const std::string& name : made)
        std::printf("made %s\n", (prefix.root() / name).c_str());
    if (made.empty())
        std::printf("%s has everything a new prefix has\n", prefix.root().c_str());
    return 0;
}

} // namespace

HALVIX_COMMAND(prefix, "prefix", s_usage, runPrefix);
