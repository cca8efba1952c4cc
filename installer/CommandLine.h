// The process's command line and the source path (the current directory).
#pragma once

#include "installer/KeySpec.h"

#include <span>

namespace pelvor {

struct Session;

class CommandLine {
public:
    explicit CommandLine(Session& session)
        : m_session(session)
    {
    }

    // Applies the arguments to the table and sets the source path; false
    // after a report.
    bool parseCommandLine(std::span<const KeySpec> table);

private:
    bool querySourcePath();

    Session& m_session;
};

} // namespace pelvor
