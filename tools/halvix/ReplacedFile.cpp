#include "ReplacedFile.h"

#include <halvix/host/Descriptor.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>

namespace halvix {

namespace {

std::string failure(const char* what)
{
    return std::string(what) + ": " + std::strerror(errno);
}

} // namespace

bool ReplacedFile::write(const std::string& path, const void* data, std::size_t size, std::string* reason)
{
    struct stat st { };
    // Where the name leads: something that is no regular file is written
    // as it stands; a regular file, a link to one, a dangling link or
    // nothing is replaced.
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
        switch (writeInPlace(path, data, size, reason)) {
        case InPlace::Written:
            return true;
        case InPlace::Failed:
            return false;
        case InPlace::RegularFile:
            break;
        }
    }
    return writeBeside(path, data, size, reason);
}

ReplacedFile::InPlace ReplacedFile::writeInPlace(
    const std::string& path, const void* data, std::size_t size, std::string* reason)
{
    hx::Descriptor fd(::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC));
    struct stat st { };
    if (!fd.ok() || ::fstat(fd.get(), &st) != 0) {
        *reason = failure("cannot open it");
        return InPlace::Failed;
    }
    // Swapped for a regular file since we looked: never written through.
    if (S_ISREG(st.st_mode))
        return InPlace::RegularFile;
    if (!hx::writeAll(fd.get(), data, size)) {
        *reason = failure("cannot write it");
        return InPlace::Failed;
    }
    return InPlace::Written;
}

bool ReplacedFile::writeBeside(const std::string& path, const void* data, std::size_t size, std::string* reason)
{
    std::filesystem::path target(path);
    std::filesystem::path dir = target.parent_path().empty() ? "." : target.parent_path();
    // A name nobody can foresee, made only when it does not exist: a file
    // or link planted under it makes the open fail, never followed.
    std::random_device random;
    std::string name;
    int made = -1;
    for (int attempt = 0; attempt < 16 && made < 0; ++attempt) {
        name = (dir / ("." + target.filename().string() + ".new-" + std::to_string(random()))).string();
        made = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (made < 0 && errno != EEXIST)
            break;
    }
    hx::Descriptor fd(made);
    if (!fd.ok()) {
        *reason = failure("cannot make a file beside it");
        return false;
    }
    bool written = hx::writeAll(fd.get(), data, size) && ::fsync(fd.get()) == 0;
    if (!written)
        *reason = failure("cannot write it");
    if (::close(fd.release()) != 0 && written) {
        written = false;
        *reason = failure("cannot write it");
    }
    if (written && ::rename(name.c_str(), path.c_str()) != 0) {
        written = false;
        *reason = failure("cannot put it in place");
    }
    if (!written)
        ::unlink(name.c_str());
    return written;
}

} // namespace halvix
