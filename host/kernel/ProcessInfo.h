// The process information block, built once: the command line in the
// host's form (program name, NUL, the arguments joined by blanks with an
// argument that holds a blank or tab in double quotes, NUL) and the
// environment block ("NAME=value" strings, each ended by NUL, then NUL).
#pragma once

#include <halvix/kernel.h>

#include <string>
#include <vector>

namespace hx {

class ProcessInfo {
public:
    static ProcessInfo& instance();

    PIB* pib() { return &m_pib; }

    // The host form of a command line from its Linux arguments (argv[0] first).
    static std::string hostCommandLine(const std::vector<std::string>& args);

private:
    ProcessInfo();

    std::string m_commandLine;
    std::string m_environment;
    PIB m_pib;
};

} // namespace hx
