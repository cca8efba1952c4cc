// File calls of the Halvix host.
//
// Paths have the host's form X:\DIR\FILE.EXT. Each drive letter is a
// directory of the prefix (drives/<LETTER>/); Z: maps the Linux root. Path
// components are found case-insensitively and created with the case given.
// Handles 0, 1 and 2 are standard input, output and error. Device names
// ("MOUSE$", "COM1" to "COM9") open host devices (see devices.h).
#pragma once

#include <halvix/errors.h>
#include <halvix/types.h>

// Packed date and time, local time: date bits 0-4 day, 5-8 month, 9-15 year
// minus 1980; time bits 0-4 seconds/2, 5-10 minutes, 11-15 hours.
using FDATE = USHORT;
using FTIME = USHORT;

// File attributes.
inline constexpr ULONG FILE_NORMAL = 0x0000;
inline constexpr ULONG FILE_READONLY = 0x0001;
inline constexpr ULONG FILE_HIDDEN = 0x0002;
inline constexpr ULONG FILE_SYSTEM = 0x0004;
inline constexpr ULONG FILE_DIRECTORY = 0x0010;
inline constexpr ULONG FILE_ARCHIVED = 0x0020;

// DosOpen open flags (what to do when the file exists / does not exist).
inline constexpr ULONG OPEN_ACTION_FAIL_IF_EXISTS = 0x0000;
inline constexpr ULONG OPEN_ACTION_OPEN_IF_EXISTS = 0x0001;
inline constexpr ULONG OPEN_ACTION_REPLACE_IF_EXISTS = 0x0002;
inline constexpr ULONG OPEN_ACTION_FAIL_IF_NEW = 0x0000;
inline constexpr ULONG OPEN_ACTION_CREATE_IF_NEW = 0x0010;

// DosOpen open mode.
inline constexpr ULONG OPEN_ACCESS_READONLY = 0x0000;
inline constexpr ULONG OPEN_ACCESS_WRITEONLY = 0x0001;
inline constexpr ULONG OPEN_ACCESS_READWRITE = 0x0002;
inline constexpr ULONG OPEN_SHARE_DENYREADWRITE = 0x0010;
inline constexpr ULONG OPEN_SHARE_DENYWRITE = 0x0020;
inline constexpr ULONG OPEN_SHARE_DENYREAD = 0x0030;
inline constexpr ULONG OPEN_SHARE_DENYNONE = 0x0040;
inline constexpr ULONG OPEN_FLAGS_NOINHERIT = 0x0080;
inline constexpr ULONG OPEN_FLAGS_SEQUENTIAL = 0x0100;
inline constexpr ULONG OPEN_FLAGS_RANDOM = 0x0200;
inline constexpr ULONG OPEN_FLAGS_NO_CACHE = 0x1000;
inline constexpr ULONG OPEN_FLAGS_FAIL_ON_ERROR = 0x2000;
inline constexpr ULONG OPEN_FLAGS_WRITE_THROUGH = 0x4000;

// DosOpen action taken.
inline constexpr ULONG FILE_EXISTED = 1;
inline constexpr ULONG FILE_CREATED = 2;
inline constexpr ULONG FILE_TRUNCATED = 3;

APIRET DosOpen(
    PCSZ name, HFILE* phf, ULONG* action, ULONG size, ULONG attribute, ULONG openFlags, ULONG openMode, PVOID eas);
APIRET DosRead(HFILE hf, PVOID buf, ULONG cbRead, ULONG* actual);
APIRET DosWrite(HFILE hf, const void* buf, ULONG cbWrite, ULONG* actual);
APIRET DosClose(HFILE hf);

inline constexpr ULONG FILE_BEGIN = 0;
inline constexpr ULONG FILE_CURRENT = 1;
inline constexpr ULONG FILE_END = 2;
// DosSetFilePtr: a position before the start; a handle that cannot seek.
inline constexpr APIRET ERROR_NEGATIVE_SEEK = 131;
inline constexpr APIRET ERROR_SEEK_ON_DEVICE = 132;
APIRET DosSetFilePtr(HFILE hf, LONG offset, ULONG method, ULONG* newPos);

// DosQueryFileInfo / DosFindFirst level.
inline constexpr ULONG FIL_STANDARD = 1;
// DosQueryPathInfo only: the full host path, in the case on disk, as a
// NUL-terminated text into buf.
inline constexpr ULONG FIL_QUERYFULLNAME = 5;

struct FILESTATUS3 {
    FDATE fdateCreation = 0;
    FTIME ftimeCreation = 0;
    FDATE fdateLastAccess = 0;
    FTIME ftimeLastAccess = 0;
    FDATE fdateLastWrite = 0;
    FTIME ftimeLastWrite = 0;
    ULONG cbFile = 0;
    ULONG cbFileAlloc = 0;
    ULONG attrFile = 0;
};

APIRET DosQueryFileInfo(HFILE hf, ULONG level, PVOID buf, ULONG cbBuf);
APIRET DosQueryPathInfo(PCSZ path, ULONG level, PVOID buf, ULONG cbBuf);

struct FILEFINDBUF3 {
    ULONG oNextEntryOffset = 0;
    FDATE fdateCreation = 0;
    FTIME ftimeCreation = 0;
    FDATE fdateLastAccess = 0;
    FTIME ftimeLastAccess = 0;
    FDATE fdateLastWrite = 0;
    FTIME ftimeLastWrite = 0;
    ULONG cbFile = 0;
    ULONG cbFileAlloc = 0;
    ULONG attrFile = 0;
    UCHAR cchName = 0;
    CHAR achName[256] = {};
};

inline constexpr HDIR HDIR_SYSTEM = 1;
inline constexpr HDIR HDIR_CREATE = 0xFFFFFFFFu;

// attribute: FILE_NORMAL matches normal files only; each of HIDDEN, SYSTEM,
// DIRECTORY added lets such entries match too. Wildcards * and ? in the last
// component.
APIRET DosFindFirst(PCSZ spec, HDIR* phdir, ULONG attribute, PVOID buf, ULONG cbBuf, ULONG* count, ULONG level);
APIRET DosFindNext(HDIR hdir, PVOID buf, ULONG cbBuf, ULONG* count);
APIRET DosFindClose(HDIR hdir);

APIRET DosDelete(PCSZ path);
APIRET DosCreateDir(PCSZ path, PVOID eas);
APIRET DosDeleteDir(PCSZ path);

inline constexpr ULONG DCPY_EXISTING = 1;
inline constexpr ULONG DCPY_APPEND = 2;
// Keeps the source's last-write time. The target appears whole or not at all.
APIRET DosCopy(PCSZ source, PCSZ target, ULONG option);
// Renames within one drive.
APIRET DosMove(PCSZ oldPath, PCSZ newPath);
// Puts newModule's contents in place of oldModule while it may be open:
// processes that hold the old file keep reading its old contents; with a
// backup name the old contents stay under that name. backup may be null.
APIRET DosReplaceModule(PCSZ oldModule, PCSZ newModule, PCSZ backup);

inline constexpr ULONG SEARCH_PATH = 0x0000;
inline constexpr ULONG SEARCH_CUR_DIRECTORY = 0x0001;
inline constexpr ULONG SEARCH_ENVIRONMENT = 0x0002;
inline constexpr ULONG SEARCH_IGNORENETERRS = 0x0004;
// Without SEARCH_ENVIRONMENT, pathOrVar is a literal list of directories
// separated by ';'. The full path of the first match goes to buf.
APIRET DosSearchPath(ULONG control, PCSZ pathOrVar, PCSZ filename, PSZ buf, ULONG cbBuf);

// Drive 1 is A:. logicalMap has bit 0 for A: set when the drive exists.
APIRET DosQueryCurrentDisk(ULONG* drive, ULONG* logicalMap);
APIRET DosSetDefaultDisk(ULONG drive);
// drive 0 is the current drive. The directory comes without drive and
// without leading backslash ("" at the root).
APIRET DosQueryCurrentDir(ULONG drive, PSZ buf, ULONG* cbBuf);
APIRET DosSetCurrentDir(PCSZ dir);

APIRET DosCreatePipe(HFILE* readEnd, HFILE* writeEnd, ULONG size);
// *newHandle 0xFFFFFFFF asks for a new handle; any other value duplicates
// onto that handle (closing it first), also 0, 1 and 2.
inline constexpr HFILE HF_NEW = 0xFFFFFFFFu;
APIRET DosDupHandle(HFILE old, HFILE* newHandle);
