/*
 * Hands out numeric handles for identifiers found in the profile's Objects section and maps them
 * back. query() checks the registration first, then reuses or adds an entry under the mutex;
 * idOf() reads the same list. Entries are not removed, so a handle keeps its meaning while the
 * process lasts.
 */
#include "DesktopObjects.h"

#include <halvix/host/Prefix.h>

#include <strings.h>

namespace hx {

DesktopObjects& DesktopObjects::instance()
{
    // Never deleted, so threads still running at exit can use it.
    static DesktopObjects* objects = new DesktopObjects;
    return *objects;
}

std::string DesktopObjects::upper(const std::string& s)
{
    std::string out = s;
    for (char& c : out) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

std::string DesktopObjects::command(const std::string& id)
{
    for (const auto& [key, value] : Prefix::current().section("Objects")) {
        if (strcasecmp(key.c_str(), id.c_str()) == 0)
            return value;
    }
    return {};
}

HOBJECT DesktopObjects::query(const std::string& id)
{
    if (id.empty() || command(id).empty())
        return 0;
    // The key ignores ASCII case, like the lookup in command(), so two spellings share one handle.
    std::string key = upper(id);
    std::lock_guard lock(m_mutex);
    if (auto it = m_handles.find(key); it != m_handles.end())
        return it->second;
    m_ids.push_back(id);
    HOBJECT handle = HandleBase + static_cast<HOBJECT>(m_ids.size());
    m_handles[key] = handle;
    return handle;
}

std::optional<std::string> DesktopObjects::idOf(HOBJECT object) const
{
    std::lock_guard lock(m_mutex);
    if (object <= HandleBase || object - HandleBase > m_ids.size())
        return std::nullopt;
    // The first identifier has handle HandleBase + 1 and index 0.
    return m_ids[object - HandleBase - 1];
}

} // namespace hx
