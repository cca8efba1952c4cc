// One profile file on disk, shared by every handle of the process that
// opened it.
//
// Queries answer from the parsed index and re-read the file only when it
// changed on disk (device, inode, size, modification or change time). A
// write takes an flock on "<file>.lock", re-reads the file under it, applies
// the change and replaces the file atomically (a temporary file in the same
// directory, fsync, rename), so that two processes writing different keys
// lose neither and nobody ever sees a half-written file.
//
// Not thread-safe by itself: the profile registry serialises all calls.
#pragma once

#include "ProfileData.h"

#include <filesystem>
#include <functional>
#include <sys/stat.h>

namespace hx {

class ProfileFile {
public:
    // A new Shared file gets what the umask gives new files, as any file a
    // program makes for its user; a Private one (the prefix's user profile)
    // is made 0600 whatever the umask, and is read only when it is no link.
    enum class Kind { Shared, Private };
    explicit ProfileFile(std::filesystem::path path, Kind kind = Kind::Shared);

    const std::filesystem::path& path() const { return m_path; }

    // The contents as they are on disk now.
    const ProfileData& data();
    // Applies `change` (which returns whether it changed anything) to the
    // current contents under the lock and writes them back. False when the
    // file could not be locked, read or written.
    bool modify(const std::function<bool(ProfileData&)>& change);

private:
    struct Stamp {
        bool exists = false;
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = 0;
        timespec modified {};
        timespec changed {};
        bool operator==(const Stamp& other) const;
    };

    Stamp stampNow() const;
    bool reread();
    bool replaceWith(const std::string& text);

    std::filesystem::path m_path;
    Kind m_kind;
    ProfileData m_data;
    Stamp m_stamp;
    std::size_t m_textHash = 0;
    bool m_loaded = false;
};

} // namespace hx
