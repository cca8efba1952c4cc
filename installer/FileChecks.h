// Questions about one file on the target drive, asked through the host's
// file calls.
#pragma once

#include "installer/Payload.h"

#include <string>

namespace pelvor {

class Messages;

class FileChecks {
public:
    // A normal file (no directory, hidden or system file) matches the path,
    // or the look-up failed otherwise than by the file's absence.
    static bool fileExists(const std::string& path);
    // A new file could be created there; it is deleted again at once.
    static bool canCreate(const std::string& path);
    // The existing file cannot be opened for exclusive read-write use.
    static bool isLocked(const std::string& path);
    // The first backup number 0-999 free for the path (changed in place to
    // it), or NO_BACKUP when the path does not exist or all are taken.
    static std::uint16_t nextFreeNumber(std::string& path);
    // The file's last-write date; all zeros and false after a report.
    static bool readFileDate(const std::string& path, FileDate& date, Messages& messages);
};

} // namespace pelvor
