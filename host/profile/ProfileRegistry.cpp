/*
 * Hands out handles to profile files so that handles to one file share one ProfileFile, however
 * its path was spelled. open() goes through fileFor(), which looks the file up by its canonical
 * path where one can be made; withFile() goes through resolve(), which also accepts
 * HINI_USERPROFILE without an earlier open(). Neither helper locks anything, so their callers must
 * hold m_mutex.
 */
#include "ProfileRegistry.h"

#include <halvix/host/Prefix.h>
#include <halvix/profile.h>

#include <system_error>

namespace hx {

ProfileRegistry& ProfileRegistry::instance()
{
    static ProfileRegistry registry;
    return registry;
}

std::shared_ptr<ProfileFile> ProfileRegistry::fileFor(const std::filesystem::path& path)
{
    std::error_code error;
    std::filesystem::path const absolute = std::filesystem::weakly_canonical(path, error);
    std::string const key = (error ? path : absolute).string();
    // A path not seen before and one whose last owner has let go both give a null lock() and get a
    // new ProfileFile; the weak entry keeps no file alive.
    auto& slot = m_files[key];
    std::shared_ptr<ProfileFile> file = slot.lock();
    if (!file) {
        file = std::make_shared<ProfileFile>(error ? path : absolute);
        slot = file;
    }
    return file;
}

std::shared_ptr<ProfileFile> ProfileRegistry::resolve(HINI handle)
{
    if (handle == HINI_USERPROFILE) {
        if (!m_userProfile) {
            // Reached through the checked prefix directory, never by the
            // prefix's path again; a handle opened by its path shares it.
            const Prefix& prefix = Prefix::current();
            m_userProfile = std::make_shared<ProfileFile>(prefix.entryPath("user.ini"), ProfileFile::Kind::Private);
            std::error_code error;
            m_files[std::filesystem::weakly_canonical(prefix.userIni(), error).string()] = m_userProfile;
        }
        return m_userProfile;
    }
    return m_handles.get(handle);
}

HINI ProfileRegistry::open(const std::filesystem::path& path)
{
    std::error_code error;
    if (path.empty() || std::filesystem::is_directory(path, error))
        return 0;
    std::filesystem::path const dir = path.parent_path().empty() ? "." : path.parent_path();
    if (!std::filesystem::is_directory(dir, error))
        return 0;
    std::lock_guard guard(m_mutex);
    return m_handles.add(fileFor(path));
}

bool ProfileRegistry::close(HINI handle)
{
    std::lock_guard guard(m_mutex);
    return m_handles.remove(handle) != nullptr;
}

} // namespace hx
