// The host-path helpers of halvix/host/HostPath.h.
#include <halvix/host/HostPath.h>

#include "DriveMap.h"
#include "PathResolver.h"

namespace hx {

namespace fs = std::filesystem;

APIRET resolveHostPath(std::string_view hostPath, fs::path* out)
{
    ResolvedPath resolved;
    APIRET rc = PathResolver::resolve(hostPath, resolved);
    if (rc != NO_ERROR)
        return rc;
    // The path is stored even when the file is missing; the overload with forCreate relies on
    // that.
    if (out)
        *out = resolved.linuxPath;
    return resolved.exists ? NO_ERROR : ERROR_FILE_NOT_FOUND;
}

std::optional<fs::path> resolveHostPath(std::string_view hostPath, bool forCreate)
{
    fs::path path;
    APIRET rc = resolveHostPath(hostPath, &path);
    // Only a missing last component is accepted for creation; a missing directory still gives
    // nullopt.
    if (rc == NO_ERROR || (rc == ERROR_FILE_NOT_FOUND && forCreate))
        return path;
    return std::nullopt;
}

std::string toHostPath(const fs::path& linuxPath)
{
    std::error_code ec;
    fs::path absolute = fs::absolute(linuxPath, ec);
    if (ec)
        absolute = linuxPath;
    // Resolves links in the part that exists and accepts a missing tail, so files yet to be
    // created can be converted too. On failure the path is only tidied as text.
    fs::path canonical = fs::weakly_canonical(absolute, ec);
    if (ec)
        canonical = absolute.lexically_normal();
    std::vector<std::string> parts;
    char drive = DriveMap::instance().driveOf(canonical, &parts);
    return joinHostPath(drive, parts);
}

} // namespace hx
