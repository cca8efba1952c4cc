/*
 * Translates a Linux stat into the packed times, 32-bit sizes and attribute bits of FILESTATUS3
 * and FILEFINDBUF3; years and sizes out of range are clamped rather than wrapped.
 */
#include "FileStatus.h"

#include <limits>

namespace hx {

// A date holds the years since 1980, month and day in 7, 4 and 5 bits; a time holds hour, minute
// and two-second units in 5, 6 and 5. Local time 13:45:30 gives 13 * 2048 + 45 * 32 + 15 = 28079.
void FileStatus::packTime(std::time_t when, FDATE* date, FTIME* time)
{
    std::tm local {};
    if (!::localtime_r(&when, &local)) {
        *date = static_cast<FDATE>((1 << 5) | 1);
        *time = 0;
        return;
    }
    int year = local.tm_year + 1900;
    if (year < 1980) {
        *date = static_cast<FDATE>((1 << 5) | 1);
        *time = 0;
        return;
    }
    // Seven bits of year end at 127, which is 2107; later times become the last moment that can be
    // expressed.
    if (year > 2107) {
        *date = static_cast<FDATE>((127 << 9) | (12 << 5) | 31);
        *time = static_cast<FTIME>((23 << 11) | (59 << 5) | 29);
        return;
    }
    int seconds = local.tm_sec > 59 ? 59 : local.tm_sec; // a leap second
    *date = static_cast<FDATE>(((year - 1980) << 9) | ((local.tm_mon + 1) << 5) | local.tm_mday);
    *time = static_cast<FTIME>((local.tm_hour << 11) | (local.tm_min << 5) | (seconds / 2));
}

ULONG FileStatus::attributes(const struct stat& st, std::string_view name)
{
    ULONG attr = FILE_NORMAL;
    if (S_ISDIR(st.st_mode))
        attr |= FILE_DIRECTORY;
    else if (!S_ISREG(st.st_mode))
        attr |= FILE_SYSTEM;
    // The owner's write bit alone counts, not whether this process may write.
    if (!(st.st_mode & S_IWUSR))
        attr |= FILE_READONLY;
    if (!name.empty() && name.front() == '.')
        attr |= FILE_HIDDEN;
    return attr;
}

ULONG FileStatus::size32(off_t size)
{
    if (size < 0)
        return 0;
    // 5000000000 becomes 4294967295; a plain cast would report 705032704.
    if (static_cast<unsigned long long>(size) > std::numeric_limits<ULONG>::max())
        return std::numeric_limits<ULONG>::max();
    return static_cast<ULONG>(size);
}

void FileStatus::fill(const struct stat& st, std::string_view name, FILESTATUS3& out)
{
    out = FILESTATUS3();
    packTime(st.st_mtim.tv_sec, &out.fdateLastWrite, &out.ftimeLastWrite);
    // The fields of struct stat include no creation time, so the last write stands in.
    out.fdateCreation = out.fdateLastWrite;
    out.ftimeCreation = out.ftimeLastWrite;
    packTime(st.st_atim.tv_sec, &out.fdateLastAccess, &out.ftimeLastAccess);
    bool dir = S_ISDIR(st.st_mode);
    out.cbFile = dir ? 0 : size32(st.st_size);
    // st_blocks counts units of 512 bytes: 8 blocks give 4096. A sparse file can have less
    // allocated than its size.
    out.cbFileAlloc = dir ? 0 : size32(static_cast<off_t>(st.st_blocks) * 512);
    out.attrFile = attributes(st, name);
}

// Goes through the other overload, so both structures report the same values. Fields of out not
// assigned here keep what the caller put there.
void FileStatus::fill(const struct stat& st, std::string_view name, FILEFINDBUF3& out)
{
    FILESTATUS3 status;
    fill(st, name, status);
    out.fdateCreation = status.fdateCreation;
    out.ftimeCreation = status.ftimeCreation;
    out.fdateLastAccess = status.fdateLastAccess;
    out.ftimeLastAccess = status.ftimeLastAccess;
    out.fdateLastWrite = status.fdateLastWrite;
    out.ftimeLastWrite = status.ftimeLastWrite;
    out.cbFile = status.cbFile;
    out.cbFileAlloc = status.cbFileAlloc;
    out.attrFile = status.attrFile;
}

} // namespace hx
