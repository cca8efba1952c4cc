// The temporaries of copies that a killed run left behind. A copy's
// temporary is named TempPrefix<pid>.<n>.<random> (FileCopier.h); a run
// killed half-way leaves it beside the target, hidden. They are this
// layer's own: the first copy of a process into a directory removes those
// whose process is gone, and touches nothing else (not the files of a
// living process, not another name, not another directory).
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string_view>

namespace hx {

class LeftTemporaries {
public:
    // Once per process and directory; later calls for it do nothing.
    static void removeOnce(const std::filesystem::path& dir);
    // The pid a temporary's name carries; 0 for any other name.
    static pid_t ownerOf(std::string_view name);
};

} // namespace hx
