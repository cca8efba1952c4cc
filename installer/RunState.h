// Everything one installer run knows: its options, the host it runs on, its
// paths and its outcome.
#pragma once

#include "installer/KeySpec.h"

#include <array>
#include <cstdint>
#include <string>

namespace pelvor {

struct RunState {
    static constexpr std::size_t PathField = 512;
    static constexpr std::size_t ShortField = 128;

    int remoteInstall = 0;
    int restore = 0;
    int install = 0;
    std::string responseFileName = "pelvor.rsp";
    std::string logOptionText;
    std::string restoreListName;
    std::string driveText;
    std::string overwriteText;
    int overwritePolicy = 0;

    std::uint32_t bootDrive = 0;
    char systemDrive = 'C';
    std::uint32_t versionMajor = 0;
    std::uint32_t versionMinor = 0;
    std::uint32_t revision = 0;
    char targetDrive = 'C';

    std::string sourcePath;
    std::string sourceFilePath;
    std::size_t slot = 0;
    // Yes, yes, no, no, quit, quit: two letters each, from a 10-byte buffer.
    static constexpr std::uint32_t ResponseLettersBuffer = 10;
    std::string responseLetters;
    bool success = false;

    std::string logPath = "?:\\HALVIX\\pelvor.log";
    std::string configSys = "?:\\CONFIG.SYS";
    std::string dllDir = "?:\\HALVIX\\DLL\\";
    std::string rootDir = "?:\\";
    std::string listFileName = "?:\\HALVIX\\pelvlst.000";

    // The source file path names the payload file `name` in the source
    // directory, or the directory itself again.
    void putInSlot(std::string_view name);
    void cutSlot();

    std::array<KeySpec, 7> optionTable();
    std::array<KeySpec, 2> keyTable();
};

} // namespace pelvor
