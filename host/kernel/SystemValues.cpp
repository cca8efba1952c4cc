/*
 * Answers system queries by index. value() dispatches to the other functions and packs what they
 * return into one ULONG: the boot drive, version and revision come from the prefix's [System]
 * settings, the millisecond count from the monotonic clock. Nothing is kept here between calls,
 * and a setting that does not parse gives way to a built-in default.
 */
#include <halvix/host/SystemValues.h>

#include <halvix/host/Prefix.h>
#include <halvix/kernel.h>

#include <time.h>

#include <string>

namespace hx {

namespace {

// A number of decimal digits only, at most 0xFFFF; false for anything
// else (a sign, blanks, too many digits), so that nothing wraps around.
bool parsePart(const std::string& text, ULONG* out)
{
    // Five digits make at most 99999, so the sum cannot overflow before the range check at the
    // end.
    if (text.empty() || text.size() > 5)
        return false;
    ULONG value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + static_cast<ULONG>(c - '0');
    }
    *out = value;
    // 70000 is stored in *out and still refused: use *out only after true.
    return value <= 0xFFFF;
}

// Splits at the first dot, so "20.45" gives 20 and 45. In "20.45.1" the low part is "45.1", which
// fails, and the whole fallback is returned, never a half-parsed pair. An unset key falls back
// without a warning.
VersionPair pairSetting(const char* key, VersionPair fallback, bool warn)
{
    std::string text = Prefix::current().setting("System", key);
    if (text.empty())
        return fallback;
    std::size_t dot = text.find('.');
    VersionPair pair;
    if (dot != std::string::npos && parsePart(text.substr(0, dot), &pair.high)
        && parsePart(text.substr(dot + 1), &pair.low))
        return pair;
    if (warn)
        Prefix::current().warnBadValue(
            "System", key, text, std::to_string(fallback.high) + "." + std::to_string(fallback.low));
    return fallback;
}

ULONG millisecondCount()
{
    timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    unsigned long long ms = static_cast<unsigned long long>(ts.tv_sec) * 1000ull
        + static_cast<unsigned long long>(ts.tv_nsec) / 1000000ull;
    return static_cast<ULONG>(ms); // wraps like the host's counter
}

} // namespace

ULONG SystemValues::bootDrive()
{
    std::string text = Prefix::current().setting("System", "BootDrive");
    if (text.size() >= 1 && (text.size() == 1 || (text.size() == 2 && text[1] == ':'))) {
        char c = text[0];
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        // Drives count from A as 1: "d:" gives 4, and the fallback 3 is C.
        if (c >= 'A' && c <= 'Z')
            return static_cast<ULONG>(c - 'A' + 1);
    }
    if (!text.empty())
        Prefix::current().warnBadValue("System", "BootDrive", text, "C");
    return 3;
}

VersionPair SystemValues::version(Warn warn)
{
    return pairSetting("Version", { 20, 45 }, warn == Warn::Yes);
}

VersionPair SystemValues::revision(Warn warn)
{
    return pairSetting("Revision", { 9, 29 }, warn == Warn::Yes);
}

ULONG SystemValues::value(ULONG index)
{
    switch (index) {
    case QSV_MAX_PATH_LENGTH:
        return 260;
    case QSV_BOOT_DRIVE:
        return bootDrive();
    case QSV_VERSION_MAJOR:
        return version().high;
    case QSV_VERSION_MINOR:
        return version().low;
    case QSV_VERSION_REVISION: {
        VersionPair r = revision();
        // 9.29 gives 9 * 65536 + 29 = 589853; parts of at most 0xFFFF cannot run into each other.
        return r.high * 65536 + r.low;
    }
    case QSV_MS_COUNT:
        return millisecondCount();
    default:
        return 0;
    }
}

} // namespace hx
