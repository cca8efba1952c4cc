// The current drive and directory of the process.
//
// The Linux current directory is the one truth for the current drive: the
// drive whose directory holds it is current (Z: when none does), so child
// processes start where the host says they are. The other drives remember
// their current directory here.
#pragma once

#include <halvix/types.h>

#include <array>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace hx {

class CurrentDirectory {
public:
    static CurrentDirectory& instance();

    char drive();
    // Components of the drive's current directory (empty at its root).
    std::vector<std::string> dir(char drive);

    APIRET setDrive(char drive);
    // linuxDir must be the existing directory that parts name on that drive.
    APIRET setDir(char drive, const std::vector<std::string>& parts, const std::filesystem::path& linuxDir);

private:
    CurrentDirectory() = default;
    char fromCwd(std::vector<std::string>* parts);

    std::mutex m_mutex;
    std::array<std::vector<std::string>, 26> m_saved;
};

} // namespace hx
