// The payload files the package carries, with where they are looked for
// and where they go by default; and the dates the plan compares.
#pragma once

#include <array>
#include <cstddef>
#include <iterator>
#include <cstdint>
#include <string>
#include <string_view>

namespace pelvor {

inline constexpr std::uint16_t SEARCH_ROOT = 0x0001;
inline constexpr std::uint16_t SEARCH_DEVICE = 0x0002;
inline constexpr std::uint16_t SEARCH_PATH = 0x0004;
inline constexpr std::uint16_t SEARCH_DLL = 0x0008;
inline constexpr std::uint16_t DEFAULT_IF_NONE = 0x0100;
inline constexpr std::uint16_t DEFAULT_ALWAYS = 0x0200;

inline constexpr std::uint16_t NO_BACKUP = 0xFFFF;

struct FileDate {
    std::uint16_t day = 0;
    std::uint16_t month = 0;
    std::uint16_t year = 0;
    std::uint16_t hours = 0;
    std::uint16_t minutes = 0;
    std::uint16_t seconds = 0;

    // From the host's packed last-write date and time.
    static FileDate fromPacked(std::uint16_t date, std::uint16_t time);
};

// True when a payload file of date `payload` replaces an installed file of
// date `installed`: the payload is newer, or of the same minute and not
// older in its seconds.
bool payloadReplaces(const FileDate& payload, const FileDate& installed);

struct FileEntry {
    static constexpr std::size_t NameField = 20;
    static constexpr std::size_t TargetField = 512;

    std::string name;
    std::string target;
    FileDate date;
    std::uint16_t skip = 0;
    std::uint16_t flags = 0;
    std::uint16_t backupNumber = NO_BACKUP;
};

// One row of the table as built into the installer.
struct PayloadRow {
    const char* name;
    const char* target;
    std::uint16_t flags;
};

// The drivers are updated wherever CONFIG.SYS loads them or the root holds
// them, else installed into BOOT; the set-up libraries go into the DLL
// directory in any case, the pairing libraries only where they already
// are; the help file and the program are updated in every PATH directory
// that holds them and always installed at their default target.
inline constexpr PayloadRow PayloadRows[] = {
    { "PNTDD.SYS", "?:\\HALVIX\\BOOT\\PNTDD.SYS", SEARCH_ROOT | SEARCH_DEVICE | DEFAULT_IF_NONE },
    { "PNTDD2.SYS", "?:\\HALVIX\\BOOT\\PNTDD2.SYS", SEARCH_ROOT | SEARCH_DEVICE | DEFAULT_IF_NONE },
    { "USBPNTDD.SYS", "?:\\HALVIX\\BOOT\\USBPNTDD.SYS", SEARCH_ROOT | SEARCH_DEVICE | DEFAULT_IF_NONE },
    { "DKSETUP.DLL", "?:\\HALVIX\\DLL\\DKSETUP.DLL", SEARCH_DLL | DEFAULT_IF_NONE },
    { "DKSETRES.DLL", "?:\\HALVIX\\DLL\\DKSETRES.DLL", SEARCH_DLL | DEFAULT_IF_NONE },
    { "DKPAIRPG.DLL", "?:\\HALVIX\\DLL\\DKPAIRPG.DLL", SEARCH_DLL },
    { "DKPAIRRS.DLL", "?:\\HALVIX\\DLL\\DKPAIRRS.DLL", SEARCH_DLL },
    { "PELVOR.HLP", "?:\\HALVIX\\HELP\\PELVOR.HLP", SEARCH_PATH | DEFAULT_ALWAYS },
    { "GEMEL.EXE", "?:\\HALVIX\\GEMEL.EXE", SEARCH_PATH | DEFAULT_ALWAYS },
};
inline constexpr std::size_t PayloadCount = std::size(PayloadRows);

using PayloadTable = std::array<FileEntry, PayloadCount>;

// The table as built into the installer: every date 15-03-2002 12:00:00.
PayloadTable makePayloadTable();

// The target path with ".NNN" in place of its extension (from its last
// "."), or appended when it has none.
std::string backupPath(std::string_view target, unsigned number);
// Where the extension of a path begins: its last ".", or its end.
std::size_t extensionPos(std::string_view path);

} // namespace pelvor
