// The process's profile state: open handles and the files behind them.
//
// One mutex guards everything, so that a settings load on one thread and a
// write on another never see a profile half-updated. Handles of the same
// file share one ProfileFile, so a write through one is seen through all.
#pragma once

#include "ProfileFile.h"

#include <halvix/host/HandleTable.h>
#include <halvix/types.h>

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace hx {

class ProfileRegistry {
public:
    static ProfileRegistry& instance();

    // 0 when the path cannot be a profile file (its directory is missing,
    // or it names a directory).
    HINI open(const std::filesystem::path& path);
    bool close(HINI handle);

    // Runs `use` on the file of a handle, under the registry's mutex; false
    // (without calling it) for a bad handle.
    template <typename Use> bool withFile(HINI handle, Use&& use)
    {
        std::lock_guard guard(m_mutex);
        std::shared_ptr<ProfileFile> file = resolve(handle);
        if (!file)
            return false;
        return use(*file);
    }

private:
    ProfileRegistry() = default;

    std::shared_ptr<ProfileFile> resolve(HINI handle);
    std::shared_ptr<ProfileFile> fileFor(const std::filesystem::path& path);

    std::mutex m_mutex;
    // The kind tag of profile handles among the host's handle tables.
    static constexpr std::uint32_t HandleTag = 11;

    HandleTable<ProfileFile> m_handles { HandleTag };
    std::map<std::string, std::weak_ptr<ProfileFile>> m_files;
    std::shared_ptr<ProfileFile> m_userProfile;
};

} // namespace hx
