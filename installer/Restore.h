// Restore mode: the backups named in a list file go back over their
// targets.
#pragma once

#include <string>

namespace pelvor {

struct Session;

class Restore {
public:
    explicit Restore(Session& session)
        : m_session(session)
    {
    }

    // The newest list file: the one before the first gap in the numbering.
    // False (the name ends in 000 or 999) when there is none.
    bool lastListFile();
    // True when every line was handled; false after a report or when the
    // user did not confirm.
    bool restoreFromList(const std::string& name);

private:
    Session& m_session;
};

} // namespace pelvor
