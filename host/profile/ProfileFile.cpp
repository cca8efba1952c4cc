#include "ProfileFile.h"

#include <halvix/host/Descriptor.h>
#include <halvix/host/Fault.h>
#include <halvix/host/WarningText.h>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <unistd.h>

namespace hx {

namespace {

bool readAll(int fd, std::string& text)
{
    text.clear();
    char buffer[65536];
    for (;;) {
        ssize_t const n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        text.append(buffer, static_cast<std::size_t>(n));
    }
}

bool sameTime(const timespec& a, const timespec& b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

} // namespace

bool ProfileFile::Stamp::operator==(const Stamp& other) const
{
    return exists == other.exists && device == other.device && inode == other.inode && size == other.size
        && sameTime(modified, other.modified) && sameTime(changed, other.changed);
}

ProfileFile::ProfileFile(std::filesystem::path path, Kind kind)
    : m_path(std::move(path))
    , m_kind(kind)
{
}

ProfileFile::Stamp ProfileFile::stampNow() const
{
    Stamp stamp;
    struct stat info { };
    if (::stat(m_path.c_str(), &info) != 0)
        return stamp;
    stamp.exists = true;
    stamp.device = info.st_dev;
    stamp.inode = info.st_ino;
    stamp.size = info.st_size;
    stamp.modified = info.st_mtim;
    stamp.changed = info.st_ctim;
    return stamp;
}

bool ProfileFile::reread()
{
    // The stamp is taken before reading: a change that lands while we read
    // then shows as a difference next time instead of being missed.
    Stamp const stamp = stampNow();
    std::string text;
    if (stamp.exists) {
        int const noFollow = m_kind == Kind::Private ? O_NOFOLLOW : 0;
        Descriptor fd(::open(m_path.c_str(), O_RDONLY | O_CLOEXEC | noFollow));
        if (!fd.ok() || !readAll(fd.get(), text)) {
            if (errno != ENOENT)
                return false;
            text.clear();
        }
    }
    // Re-reading text already read (as every write does) warns no more.
    std::size_t const hash = std::hash<std::string> {}(text);
    bool const warn = !m_loaded || hash != m_textHash;
    std::string const label = printableText(m_path.filename().string());
    WarningBudget budget;
    m_data = ProfileData::parse(text, [&](std::size_t line, std::string_view content) {
        if (warn && budget.take())
            std::fprintf(stderr, "%s: %s:%zu: cannot read this line, kept as it stands: %s\n", hx::programName(),
                label.c_str(), line, printableText(content).c_str());
    });
    if (warn && budget.passedOver() > 0)
        std::fprintf(stderr, "%s: %s: %zu more lines that cannot be read, kept as they stand\n", hx::programName(),
            label.c_str(), budget.passedOver());
    m_stamp = stamp;
    m_textHash = hash;
    m_loaded = true;
    return true;
}

const ProfileData& ProfileFile::data()
{
    if (!m_loaded || !(stampNow() == m_stamp))
        reread();
    return m_data;
}

bool ProfileFile::replaceWith(const std::string& text)
{
    std::filesystem::path const temporary = m_path.string() + ".tmp";
    struct stat old { };
    bool const existed = ::stat(m_path.c_str(), &old) == 0;
    // Writers hold the lock, so a temporary file found here is what a
    // killed writer left: its text is unfinished and its mode may be
    // another's choice. It goes, and the new one is made afresh.
    ::unlink(temporary.c_str());
    // A new shared profile gets what the user's umask gives new files, a
    // new private one 0600; a rewrite keeps the mode the file had (until
    // the rename the text is private).
    bool const isPrivate = m_kind == Kind::Private;
    Descriptor fd(::open(
        temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, existed || isPrivate ? 0600 : 0666));
    if (!fd.ok())
        return false;
    mode_t const mode = existed ? old.st_mode & 07777 : 0600;
    bool written = writeAll(fd.get(), text) && (!(existed || isPrivate) || ::fchmod(fd.get(), mode) == 0)
        && ::fsync(fd.get()) == 0;
    if (::close(fd.release()) != 0)
        written = false;
    // The tests' kill point: the whole new text is on disk, not yet in place.
    APIRET injected = 0;
    if (written && injectedFault("PrfReplace", &injected))
        written = false;
    if (!written || ::rename(temporary.c_str(), m_path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    // The rename itself reaches the disk only with the directory.
    Descriptor dir(
        ::open(m_path.parent_path().empty() ? "." : m_path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.ok())
        ::fsync(dir.get());
    return true;
}

bool ProfileFile::modify(const std::function<bool(ProfileData&)>& change)
{
    std::filesystem::path const lockPath = m_path.string() + ".lock";
    Descriptor lock(::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!lock.ok())
        return false;
    while (::flock(lock.get(), LOCK_EX) != 0) {
        if (errno != EINTR)
            return false;
    }
    // Always re-read under the lock: a stamp can miss a change that reused
    // the inode within one clock tick, and a missed change would be lost.
    if (!reread())
        return false;
    if (!change(m_data))
        return true;
    std::string const text = m_data.serialize();
    bool const ok = replaceWith(text);
    // Either way the next query looks at the disk again.
    if (ok) {
        m_stamp = stampNow();
        m_textHash = std::hash<std::string> {}(text);
    } else {
        m_loaded = false;
    }
    return ok;
}

} // namespace hx
