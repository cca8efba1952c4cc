// The drives of the prefix: letter to Linux directory and back.
#pragma once

#include <halvix/types.h>

#include <array>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace hx {

class DriveMap {
public:
    static DriveMap& instance();

    // The Linux directory of a drive letter (either case); empty when the
    // drive does not exist.
    std::filesystem::path dir(char letter);
    // Bit 0 for A: and so on, set for each drive that exists.
    ULONG logicalMap();
    // The drive whose directory holds an absolute, canonical Linux path
    // (the innermost when drives nest; Z: when none does), and the path's
    // components below that directory.
    char driveOf(const std::filesystem::path& canonicalPath, std::vector<std::string>* parts);

    static char upper(char letter);

private:
    DriveMap() = default;
    std::filesystem::path canonicalDir(int index);

    std::mutex m_mutex;
    // Only drives found are remembered: a drive made later is seen at once,
    // and one removed later fails on its own when its files are used.
    std::array<std::filesystem::path, 26> m_dirs;
    std::array<std::filesystem::path, 26> m_canonical;
};

} // namespace hx
