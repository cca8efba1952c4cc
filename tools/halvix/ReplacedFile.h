// A file the command writes for the user, such as a screenshot, often in a
// shared directory: the new bytes go to a temporary file beside the target
// (made exclusively, following no link) and are renamed over it only once
// whole, so that a link planted at the name is replaced, not followed, and
// a failed write (a full disk) leaves the old file as it was. A target
// that is neither a regular file nor a link to one (a terminal, a FIFO,
// /dev/stdout) is written in place: it cannot be replaced.
#pragma once

#include <cstddef>
#include <string>

namespace halvix {

class ReplacedFile {
public:
    // False with the reason (strerror's words) when the bytes are not all
    // in place.
    static bool write(const std::string& path, const void* data, std::size_t size, std::string* reason);

private:
    enum class InPlace { Written, Failed, RegularFile };
    static InPlace writeInPlace(const std::string& path, const void* data, std::size_t size, std::string* reason);
    static bool writeBeside(const std::string& path, const void* data, std::size_t size, std::string* reason);
};

} // namespace halvix
