/*
 * Wraps the Prf calls for one application name. The constructor settles the name and the handle,
 * and the other methods test that handle first, so a section that failed to open answers FALSE
 * instead of calling the profile.
 */
#include "settings/ProfileSection.h"

#include <halvix/profile.h>

#include <cstring>

// Names longer than 511 characters are cut to fit the array.
ProfileSection::ProfileSection(const char* name, const char* fileName)
{
    if (!name || !*name)
        return;
    // The array is zero already; the last character stays the terminator.
    std::strncpy(appName, name, AppNameSize - 1);
    if (fileName) {
        profile = PrfOpenProfile(0, fileName);
        ownsProfile = profile != 0 ? 1 : 0;
    } else {
        profile = HINI_USERPROFILE;
    }
}

ProfileSection::~ProfileSection()
{
    if (ownsProfile == 1)
        PrfCloseProfile(profile);
    profile = 0;
}

// A missing key yields the default and FALSE, while an unusable section or empty key leaves out as
// it was.
BOOL ProfileSection::readString(const char* key, String& out, const char* defaultValue)
{
    if (!canWrite(key))
        return FALSE;
    ULONG size = 0;
    if (!PrfQueryProfileSize(profile, appName, key, &size)) {
        out.assign(defaultValue);
        return FALSE;
    }
    // Terminated even when the value was stored as data without a NUL.
    *out.charRef(size + 1) = 0;
    ULONG read = size;
    // Positions count from 1: a value of five bytes fills 1 to 5, and the NUL set above sits at 6.
    return PrfQueryProfileData(profile, appName, key, out.charRef(std::uint32_t(1)), &read);
}

BOOL ProfileSection::writeString(const char* key, const char* value)
{
    if (!canWrite(key))
        return FALSE;
    return PrfWriteProfileString(profile, appName, key, value);
}

BOOL ProfileSection::writeString(const char* key, const String& value)
{
    return writeString(key, value.text());
}

BOOL ProfileSection::writeData(const char* key, const void* data, ULONG length)
{
    if (!canWrite(key))
        return FALSE;
    return PrfWriteProfileData(profile, appName, key, data, length);
}

// Stores the raw bytes of the number, not its digits, so readString does not give it back as
// readable text.
BOOL ProfileSection::writeInt(const char* key, LONG value)
{
    return writeData(key, &value, sizeof value);
}

BOOL ProfileSection::writeInt(const char* key, ULONG value)
{
    return writeData(key, &value, sizeof value);
}

// Null data of length 0 is the profile call's way to remove a key.
BOOL ProfileSection::deleteKey(const char* key)
{
    return writeData(key, nullptr, 0);
}

BOOL ProfileSection::deleteApplication()
{
    if (profile == 0)
        return FALSE;
    // Called directly because canWrite would refuse the null key that stands for the whole
    // application.
    return PrfWriteProfileData(profile, appName, nullptr, nullptr, 0);
}

// size is overwritten with the buffer's capacity before the call, so what the caller put there is
// ignored.
BOOL ProfileSection::readData(const char* key, void* buffer, ULONG* size, ULONG bufferSize)
{
    if (profile == 0 || !size)
        return FALSE;
    *size = bufferSize;
    return PrfQueryProfileData(profile, appName, key, buffer, size);
}

BOOL ProfileSection::querySize(const char* key, ULONG* size)
{
    if (profile == 0 || !size)
        return FALSE;
    *size = 0;
    return PrfQueryProfileSize(profile, appName, key, size);
}
