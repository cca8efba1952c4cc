// The Prf* calls: profile files of applications and keys (see ProfileFile
// for the file format and the write discipline).
#include "ProfileRegistry.h"

#include <halvix/host/HostPath.h>
#include <halvix/host/Trace.h>
#include <halvix/profile.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>

using hx::ProfileData;
using hx::ProfileFile;
using hx::ProfileRegistry;

namespace {

// A host path (C:\DIR\FILE.INI, or relative to the current drive and
// directory); an absolute Linux path is taken as it stands, for tools and
// tests that work outside the drives.
std::optional<std::filesystem::path> profilePath(PCSZ fileName)
{
    // No path comes out of a null or empty name, which PrfOpenProfile answers with 0.
    if (!fileName || !*fileName)
        return std::nullopt;
    if (fileName[0] == '/')
        return std::filesystem::path(fileName);
    return hx::resolveHostPath(fileName, true);
}

// The value of a key, or the name list asked for with a null app or key.
std::optional<std::string> lookup(HINI hini, PCSZ app, PCSZ key)
{
    // The value is copied while withFile() holds the mutex. The pointer from find() leads into
    // data that the next re-read replaces, so it must not leave the lambda.
    std::optional<std::string> result;
    ProfileRegistry::instance().withFile(hini, [&](ProfileFile& file) {
        ProfileData const& data = file.data();
        if (!app)
            result = data.applicationList();
        else if (!key) {
            // An unknown application leaves result empty instead of giving an empty list, so
            // PrfQueryProfileSize can report FALSE for it. The application list has a value even
            // when it names nothing: the single NUL.
            if (data.hasApplication(app))
                result = data.keyList(app);
        } else if (const std::string* value = data.find(app, key)) {
            result = *value;
        }
        // Nobody looks at this result: a bad handle leaves result empty, just as a missing key
        // does.
        return true;
    });
    return result;
}

bool isList(PCSZ app, PCSZ key)
{
    return !app || !key;
}

} // namespace

HINI PrfOpenProfile(HAB, PCSZ fileName)
{
    std::optional<std::filesystem::path> const path = profilePath(fileName);
    return path ? ProfileRegistry::instance().open(*path) : 0;
}

BOOL PrfCloseProfile(HINI hini)
{
    return ProfileRegistry::instance().close(hini) ? TRUE : FALSE;
}

ULONG PrfQueryProfileString(HINI hini, PCSZ app, PCSZ key, PCSZ defaultValue, PVOID buf, ULONG cbBuf)
{
    if (!buf || cbBuf == 0)
        return 0;
    auto* out = static_cast<char*>(buf);
    std::optional<std::string> value = lookup(hini, app, key);
    if (isList(app, key)) {
        // Nothing found is treated as the empty list, so both give an empty string in buf and a
        // return of 0.
        std::string const list = value ? *value : std::string(1, '\0');
        if (list.size() <= 1) {
            out[0] = 0;
            return 0;
        }
        // A list cut short still ends with the two NULs.
        ULONG const n = std::min<ULONG>(static_cast<ULONG>(list.size()), cbBuf);
        // "A", "B" make the five bytes A 0 B 0 0. With cbBuf 4 the copy is A 0 B 0, and zeroing
        // the last two bytes leaves A 0 0 0: the name that was cut is shortened. With cbBuf 1
        // there is room for one NUL only.
        std::memcpy(out, list.data(), n);
        out[n - 1] = 0;
        if (n >= 2)
            out[n - 2] = 0;
        return n;
    }
    if (!value) {
        if (!defaultValue) {
            out[0] = 0;
            return 0;
        }
        // The default takes the same way as a stored value, so it is cut to the buffer too.
        value = std::string(defaultValue);
    }
    // Up to the first NUL of the value, always terminated.
    std::size_t const text = std::min(std::strlen(value->c_str()), std::size_t(cbBuf - 1));
    // "abcdef" with cbBuf 4 copies min(6, 3) = 3 bytes and returns 4, as the NUL is counted. cbBuf
    // is at least 1 here, so the subtraction cannot wrap.
    std::memcpy(out, value->data(), text);
    out[text] = 0;
    return static_cast<ULONG>(text + 1);
}

BOOL PrfQueryProfileData(HINI hini, PCSZ app, PCSZ key, PVOID buf, ULONG* cbBuf)
{
    // A null buf passes only with a size of 0; then only an empty value gives TRUE.
    if (!cbBuf || (!buf && *cbBuf != 0))
        return FALSE;
    std::optional<std::string> const value = lookup(hini, app, key);
    if (!value) {
        *cbBuf = 0;
        return FALSE;
    }
    // The bytes are copied with any NULs among them. A value that does not fit is still delivered
    // in part, with *cbBuf telling how much, but the call returns FALSE.
    ULONG const n = std::min<ULONG>(static_cast<ULONG>(value->size()), *cbBuf);
    if (n)
        std::memcpy(buf, value->data(), n);
    *cbBuf = n;
    return n == value->size() ? TRUE : FALSE;
}

BOOL PrfQueryProfileSize(HINI hini, PCSZ app, PCSZ key, ULONG* cbData)
{
    if (!cbData)
        return FALSE;
    std::optional<std::string> const value = lookup(hini, app, key);
    *cbData = value ? static_cast<ULONG>(value->size()) : 0;
    // The size counts stored bytes: "abc" written by PrfWriteProfileString counts 4, its NUL
    // included.
    return value ? TRUE : FALSE;
}

LONG PrfQueryProfileInt(HINI hini, PCSZ app, PCSZ key, LONG defaultValue)
{
    // Without this a null app or key would make lookup() return a name list, which would then be
    // read as a number.
    if (!app || !key)
        return defaultValue;
    std::optional<std::string> const value = lookup(hini, app, key);
    if (!value)
        return defaultValue;
    // Reading stops at the first character that does not fit: "12abc" gives 12 and "abc" gives 0,
    // not the default. 3000000000 is clamped to 2147483647.
    long long const number = std::strtoll(value->c_str(), nullptr, 10);
    return static_cast<LONG>(std::clamp<long long>(number, INT32_MIN, INT32_MAX));
}

// The null arguments choose the action: no key removes the whole application, no value removes one
// key, otherwise the value is set. A null app is refused before the file is locked.
static BOOL write(HINI hini, PCSZ app, PCSZ key, const std::string* value)
{
    if (!app)
        return FALSE;
    return ProfileRegistry::instance().withFile(hini,
               [&](ProfileFile& file) {
                   // ok tells whether the file could be handled, not whether anything changed:
                   // removing a key that is not there gives TRUE.
                   bool const ok = file.modify([&](ProfileData& data) {
                       if (!key)
                           return data.removeApplication(app);
                       if (!value)
                           return data.removeKey(app, key);
                       return data.set(app, key, *value);
                   });
                   if (hx::traceEnabled()) {
                       hx::trace(value ? "prf-write" : "prf-delete", "%s %s %s %s", file.path().filename().c_str(), app,
                           key ? key : "-", ok ? "ok" : "failed");
                   }
                   return ok;
               })
        ? TRUE
        : FALSE;
}

BOOL PrfWriteProfileString(HINI hini, PCSZ app, PCSZ key, PCSZ value)
{
    if (!value)
        return write(hini, app, key, nullptr);
    // The extra byte stores the terminating NUL as part of the value.
    std::string const bytes(value, std::strlen(value) + 1);
    return write(hini, app, key, &bytes);
}

BOOL PrfWriteProfileData(HINI hini, PCSZ app, PCSZ key, const void* data, ULONG cbData)
{
    if (!data)
        return write(hini, app, key, nullptr);
    // A non-null pointer with cbData 0 stores an empty value; only a null pointer deletes.
    std::string const bytes(static_cast<const char*>(data), cbData);
    return write(hini, app, key, &bytes);
}
