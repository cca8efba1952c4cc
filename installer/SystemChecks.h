// The host the installer runs on: boot drive, version and revision.
#pragma once

#include <cstdint>

namespace pelvor {

struct Session;

class SystemChecks {
public:
    explicit SystemChecks(Session& session)
        : m_session(session)
    {
    }

    // Fills boot drive, version and revision; false after a report.
    bool querySystem();
    // Runs "ver /r" through the command interpreter with its output in a
    // pipe, and reads the revision from that output (0 when there is none).
    std::uint32_t queryRevision();

private:
    Session& m_session;
};

} // namespace pelvor
