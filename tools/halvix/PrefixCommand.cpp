// halvix prefix: where the prefix is, and the content of a new prefix for
// one made before that content existed (or with parts of it removed).
#include "Command.h"

#include <halvix/host/Prefix.h>
#include <halvix/host/PrefixContent.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr const char* s_usage
    = "prefix [path]               the prefix's directory\n"
      "prefix init [DIR]           adds what a new prefix has and the prefix (or DIR) lacks: drive C's\n"
      "    \\HALVIX tree and CONFIG.SYS, a system.ini showing every key (an older one gets the keys it\n"
      "    lacks, commented out), user.ini; nothing that exists is replaced. Makes a prefix of a\n"
      "    directory that holds other things too";

int runPrefix(const std::vector<std::string>& args)
{
    bool const init = !args.empty() && args.size() <= 2 && args[0] == "init";
    if (init) {
        // Asked for by name: a directory that holds other things is made a
        // prefix on purpose.
        if (args.size() == 2)
            ::setenv("HALVIX_PREFIX", args[1].c_str(), 1);
        hx::Prefix::adoptExistingDirectory();
    }
    const hx::Prefix& prefix = hx::Prefix::current();
    if (args.empty() || (args.size() == 1 && args[0] == "path")) {
        std::printf("%s\n", prefix.root().c_str());
        return 0;
    }
    if (!init) {
        std::fprintf(stderr, "halvix prefix: usage: halvix prefix [path | init [DIR]]\n");
        return 2;
    }
    hx::PrefixContent const content(prefix.directoryFd());
    std::vector<std::string> made = content.complete();
    for (const std::string& name : made)
        std::printf("made %s\n", (prefix.root() / name).c_str());
    int const added = content.completeSystemIni();
    if (added)
        std::printf("added %d keys to %s, commented out\n", added, prefix.systemIni().c_str());
    if (made.empty() && !added)
        std::printf("%s has everything a new prefix has\n", prefix.root().c_str());
    return 0;
}

} // namespace

HALVIX_COMMAND(prefix, "prefix", s_usage, runPrefix);
