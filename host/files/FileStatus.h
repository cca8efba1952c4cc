// File status in the host's form: packed local date and time, attributes.
#pragma once

#include <halvix/files.h>

#include <sys/stat.h>

#include <ctime>
#include <string_view>

namespace hx {

class FileStatus {
public:
    // Local time, two-second resolution; clamped to 1980-01-01 00:00:00 ..
    // 2107-12-31 23:59:58, the range the packed form holds.
    static void packTime(std::time_t when, FDATE* date, FTIME* time);
    // FILE_DIRECTORY for directories, FILE_READONLY when the owner may not
    // write, FILE_HIDDEN for names that start with '.', FILE_SYSTEM for
    // anything that is neither a regular file nor a directory.
    static ULONG attributes(const struct stat& st, std::string_view name);
    // Creation date and time are the last-write ones: Linux keeps none.
    static void fill(const struct stat& st, std::string_view name, FILESTATUS3& out);
    static void fill(const struct stat& st, std::string_view name, FILEFINDBUF3& out);
    static ULONG size32(off_t size);
};

} // namespace hx
