// Puts one file in place of another: a new file is created by copying, an
// installed one is first moved to its backup name, one in use is replaced
// as a module. Serves installation and restore alike.
#pragma once

#include <string>

namespace pelvor {

struct Session;

class FileReplacer {
public:
    explicit FileReplacer(Session& session)
        : m_session(session)
    {
    }

    // True when done; false after a report. Whatever fails, the file that
    // was at the target is at the target again or under the backup name.
    bool replaceFile(const std::string& target, const std::string& source, const std::string* backup);

private:
    bool createNew(const std::string& target, const std::string& source);
    bool updateLocked(const std::string& target, const std::string& source, const std::string* backup);
    bool update(const std::string& target, const std::string& source, const std::string* backup);
    bool copyFailed(const char* call, unsigned long rc, const std::string& target);

    Session& m_session;
};

} // namespace pelvor
