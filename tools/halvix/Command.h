// The halvix command's sub-commands register themselves here, one source
// file per command family, so that families are added without touching a
// central table.
#pragma once

#include <string>
#include <vector>

namespace halvix {

struct Command {
    const char* name; // first word on the command line, e.g. "prf"
    const char* usage; // lines shown by "halvix help"
    // args excludes "halvix" and the command name; returns the exit code.
    int (*run)(const std::vector<std::string>& args);
    // The command reads options of its own and takes "--" as their end;
    // for the others "--" is dropped, as nothing after it is an option.
    bool ownOptions = false;
};

// Registers a command; called from a static object in each family's file.
bool registerCommand(const Command& command);

} // namespace halvix

#define HALVIX_COMMAND(ident, ...)                                                                                     \
    static const bool ident##_registered = ::halvix::registerCommand(::halvix::Command { __VA_ARGS__ })
