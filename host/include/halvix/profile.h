// Profile calls of the Halvix host: named applications of keys with string or
// binary values in a profile file. HINI_USERPROFILE is user.ini of the
// prefix. Profile files are text a person can read and edit; writes are
// atomic and serialised between processes.
#pragma once

#include <halvix/types.h>

inline constexpr HINI HINI_USERPROFILE = 0xFFFFFFFFu;

HINI PrfOpenProfile(HAB hab, PCSZ fileName);
BOOL PrfCloseProfile(HINI hini);

// With a null app the names of all applications, with a null key the names
// of the keys of app, come as a list of NUL-terminated names ended by a
// second NUL. Returns the length of what was written, terminator included.
ULONG PrfQueryProfileString(HINI hini, PCSZ app, PCSZ key, PCSZ defaultValue, PVOID buf, ULONG cbBuf);
BOOL PrfQueryProfileData(HINI hini, PCSZ app, PCSZ key, PVOID buf, ULONG* cbBuf);
BOOL PrfQueryProfileSize(HINI hini, PCSZ app, PCSZ key, ULONG* cbData);
LONG PrfQueryProfileInt(HINI hini, PCSZ app, PCSZ key, LONG defaultValue);

// A null value removes the key; a null key removes the whole application.
// The string is stored with its terminating NUL.
BOOL PrfWriteProfileString(HINI hini, PCSZ app, PCSZ key, PCSZ value);
// A null key removes the application; null data (or length 0 with null
// data) removes the key.
BOOL PrfWriteProfileData(HINI hini, PCSZ app, PCSZ key, const void* data, ULONG cbData);
