// Host paths to Linux paths, whatever the case of the entries on disk.
#pragma once

#include <halvix/errors.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace hx {

// A parsed host path: drive letter and normalised components ("." and ".."
// applied), as the caller wrote them.
struct HostLocation {
    char drive = 0;
    std::vector<std::string> parts;
};

struct ResolvedPath {
    char drive = 0;
    // Components in their case on disk; a missing last one as given.
    std::vector<std::string> parts;
    std::filesystem::path linuxPath;
    bool exists = false;
    struct stat st { };

    bool isRoot() const { return parts.empty(); }
    // "X:\DIR\FILE" in the case on disk; "X:\" for the root.
    std::string hostPath() const;
};

// "X:\A\B" from a drive letter and components.
std::string joinHostPath(char drive, const std::vector<std::string>& parts);

class PathResolver {
public:
    // ERROR_INVALID_DRIVE for a drive that does not exist,
    // ERROR_PATH_NOT_FOUND for an empty path or ".." above the root,
    // ERROR_FILENAME_EXCED_RANGE for a component longer than 255 bytes,
    // ERROR_INVALID_NAME for '*' or '?' anywhere but, when allowed, in the
    // last component (a find pattern): no file may be made that a pattern
    // could not name alone.
    static APIRET parse(std::string_view hostPath, HostLocation& out, bool patternInLast = false);

    // The Linux path with every component as given: the fast path, right
    // whenever the caller used the case on disk.
    static std::filesystem::path exactPath(const HostLocation& where);
    // The same as text, without building a path object on the hot path.
    static std::string exactText(const HostLocation& where);

    // NO_ERROR when every component but possibly the last exists (exists
    // tells which); ERROR_PATH_NOT_FOUND when a directory on the way is
    // missing or is not a directory; other codes for Linux failures.
    static APIRET resolve(const HostLocation& where, ResolvedPath& out);
    static APIRET resolve(std::string_view hostPath, ResolvedPath& out);

    // The name of the entry of dir equal to name ignoring ASCII case (the
    // smallest in byte order when several are); empty when there is none.
    static std::string findEntry(const std::filesystem::path& dir, std::string_view name);
};

} // namespace hx
