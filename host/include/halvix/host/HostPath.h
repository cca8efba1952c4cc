// Host paths for the other host families, the tools and the tests.
//
// A host path has the form X:\DIR\FILE.EXT (forward slashes work too). It
// resolves inside the drive's directory (drives/<LETTER>/ of the prefix; Z:
// is the Linux root), component by component and whatever the case of the
// entries on disk. A relative path starts at the current drive and
// directory. ".." never leaves the drive: above the root it is an error.
#pragma once

#include <halvix/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace hx {

// The Linux path of a host path: existing components in their case on disk.
// When forCreate is true a missing last component is allowed and keeps the
// case given (its directory must exist). Null when the path cannot be
// resolved (bad drive, missing directory, ".." above the root, or a missing
// last component without forCreate).
std::optional<std::filesystem::path> resolveHostPath(std::string_view hostPath, bool forCreate);

// The same with the host's return code: NO_ERROR, ERROR_FILE_NOT_FOUND (only
// the last component is missing; *out names it as given), ERROR_PATH_NOT_FOUND,
// ERROR_INVALID_DRIVE or ERROR_INVALID_NAME.
APIRET resolveHostPath(std::string_view hostPath, std::filesystem::path* out);

// The host path of a Linux path: the drive whose directory holds it (the
// innermost one when drives nest), else Z:. Example: "C:\HALVIX\DLL".
std::string toHostPath(const std::filesystem::path& linuxPath);

} // namespace hx
