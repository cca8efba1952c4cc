// One application (a named group of keys) of a profile file: the user
// profile, or a profile file opened by name. It refuses to touch the
// profile without a usable handle or without a key name, and reports only
// the boolean result of the profile call (0 when it makes no call).
#pragma once

#include "base/String.h"

#include <halvix/types.h>

class ProfileSection {
public:
    // Without a file name the section lives in the user profile, which is
    // never closed. A null or empty application name, or a file that cannot
    // be opened, leaves the section unusable.
    explicit ProfileSection(const char* appName, const char* fileName = nullptr);
    virtual ~ProfileSection();

    ProfileSection(const ProfileSection&) = delete;
    ProfileSection& operator=(const ProfileSection&) = delete;

    const char* applicationName() const { return appName; }
    HINI profileHandle() const { return profile; }
    bool isUsable() const { return profile != 0; }

    BOOL readString(const char* key, String& out, const char* defaultValue);
    BOOL writeString(const char* key, const char* value);
    BOOL writeString(const char* key, const String& value);
    BOOL writeData(const char* key, const void* data, ULONG length);
    BOOL writeInt(const char* key, LONG value);
    BOOL writeInt(const char* key, ULONG value);
    BOOL deleteKey(const char* key);
    BOOL deleteApplication();
    BOOL readData(const char* key, void* buffer, ULONG* size, ULONG bufferSize);
    BOOL querySize(const char* key, ULONG* size);

protected:
    static constexpr int AppNameSize = 512;

    char appName[AppNameSize] = {};
    HINI profile = 0;
    LONG ownsProfile = 0;

private:
    bool canWrite(const char* key) const { return profile != 0 && key && *key; }
};
