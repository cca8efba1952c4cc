// Where a message file is found: a name with a directory part is taken as
// it is (a host path such as C:\HALVIX\PELVOR.MSG or a Linux path); a bare
// name is looked for next to the running program and then in each directory
// of [System] MessagePath (separated by ';', Linux or host paths), in that
// order, whatever the case of the name on disk.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace hx {

class MessageLocator {
public:
    static std::optional<std::filesystem::path> locate(const std::string& fileName);

    // The directories a bare name is looked for in, in order.
    static std::vector<std::filesystem::path> searchDirectories();
};

} // namespace hx
