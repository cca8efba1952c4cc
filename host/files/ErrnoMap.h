// Return codes for failed Linux calls.
#pragma once

#include <halvix/errors.h>

namespace hx {

// notFound is what ENOENT means where the call failed: ERROR_FILE_NOT_FOUND
// for the last component of a path, ERROR_PATH_NOT_FOUND for a directory.
APIRET apiretFromErrno(int error, APIRET notFound = ERROR_FILE_NOT_FOUND);

} // namespace hx
