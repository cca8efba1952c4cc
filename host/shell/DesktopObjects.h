// Desktop objects registered in [Objects] of system.ini: the key is the
// object's identifier ("<DKPAIR_MOUSE>"), the value the command line that
// opens its default view. An object handle stands for an identifier; the
// command is read again when the object is opened.
#pragma once

#include <halvix/types.h>

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace hx {

class DesktopObjects {
public:
    static DesktopObjects& instance();

    // 0 when no object has that identifier.
    HOBJECT query(const std::string& id);
    // The identifier of a handle given out by query().
    std::optional<std::string> idOf(HOBJECT object) const;
    // The command of an identifier; empty when it is not registered (any more).
    static std::string command(const std::string& id);

private:
    DesktopObjects() = default;
    static std::string upper(const std::string& s);

    static constexpr HOBJECT HandleBase = 0x0B000000;
    mutable std::mutex m_mutex;
    std::vector<std::string> m_ids;
    std::map<std::string, HOBJECT> m_handles;
};

} // namespace hx
