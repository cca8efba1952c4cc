// Copies that appear whole or not at all: the data goes into a temporary
// file in the target's directory, is flushed to disk, and is renamed onto
// the target. A copy killed half-way leaves at most a temporary whose name
// starts with TempPrefix: hidden, never found by DosFindFirst, and removed
// by the next copy into that directory (LeftTemporaries.h).
#pragma once

#include <halvix/types.h>

#include <filesystem>
#include <string_view>

namespace hx {

class FileCopier {
public:
    static constexpr std::string_view TempPrefix = ".~hx";

    // append: the target's present contents come first, and the target
    // gets the time of the copy; otherwise it gets the source's times and
    // permissions.
    static APIRET copy(const std::filesystem::path& source, const std::filesystem::path& target, bool append);

    // Gives the file at source a second name, target (replacing whatever was
    // there), without touching its contents: a hard link where the file
    // system allows one, else a copy.
    static APIRET linkOrCopy(const std::filesystem::path& source, const std::filesystem::path& target);

private:
    // An exclusive new file in dir; -1 with errno on failure.
    static int createTemp(const std::filesystem::path& dir, std::filesystem::path* tempPath);
    static APIRET copyData(int from, int to);
    static void syncDirectory(const std::filesystem::path& dir);
};

} // namespace hx
