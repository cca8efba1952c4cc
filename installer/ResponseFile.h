// The response file of a remote install, read through the host's file
// calls with its INCLUDE files.
#pragma once

#include "installer/KeySpec.h"

#include <span>
#include <string>

namespace pelvor {

struct Session;

class ResponseFile {
public:
    explicit ResponseFile(Session& session)
        : m_session(session)
    {
    }

    // False when the file cannot be opened (reported). A missing included
    // file is reported and reading goes on.
    bool readResponseFile(const std::string& name, std::span<const KeySpec> keys);

private:
    Session& m_session;
};

} // namespace pelvor
