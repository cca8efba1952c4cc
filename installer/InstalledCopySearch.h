// Finds where each payload file is installed on the target drive, or must
// go: DEVICE= lines and the SET PATH directories of its CONFIG.SYS, the
// system DLL directory and the root; every place found becomes a plan entry.
#pragma once

#include <string>

namespace pelvor {

struct Session;

class InstalledCopySearch {
public:
    explicit InstalledCopySearch(Session& session)
        : m_session(session)
    {
    }

    // True when all payload rows were searched; false when the scan stopped
    // (reported, or the user quit).
    bool scanPayload();

    bool searchDeviceLines(const std::string& name, int& count);
    bool searchPathDirs(const std::string& name, int& count);
    bool searchDir(const std::string& name, const std::string& directory, int& count);
    int addFoundPath(const std::string& path);
    // True when the file was read (value empty when the variable is not
    // set); false after a report.
    bool readSetValue(std::string& value, const std::string& file, const std::string& variable);

private:
    // Adds a found place; false when the scan must stop.
    bool countFound(const std::string& path, int& count);

    Session& m_session;
};

} // namespace pelvor
