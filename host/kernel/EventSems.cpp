/*
 * Maps this process's event semaphore handles to shared objects and picks the kind by name: a null
 * or empty name makes a PrivateEvent, while any other is checked and handed to SharedEvent. Both
 * kinds then go through the same table, so later calls need only the handle. The caller's handle
 * is written only once the table has accepted the object.
 */
#include "EventSems.h"

#include "PrivateEvent.h"
#include "SharedEvent.h"

#include <strings.h>

#include <cstring>

namespace hx {

namespace {
constexpr const char* NamePrefix = "\\SEM32\\";
constexpr size_t MaxNameLength = 255;
} // namespace

EventSems& EventSems::instance()
{
    // Allocated once and not destroyed, so threads still running while the process exits can use
    // the table.
    static EventSems* sems = new EventSems;
    return *sems;
}

APIRET EventSems::checkName(PCSZ name)
{
    size_t length = std::strlen(name);
    size_t prefix = std::strlen(NamePrefix);
    if (length > MaxNameLength)
        return ERROR_FILENAME_EXCED_RANGE;
    // The prefix has 7 characters, so a name needs at least 8; the prefix alone is refused. Its
    // case does not matter.
    if (length <= prefix || strncasecmp(name, NamePrefix, prefix) != 0)
        return ERROR_INVALID_NAME;
    return NO_ERROR;
}

APIRET EventSems::add(std::shared_ptr<EventSem> sem, HEV* handle)
{
    HEV h = m_table.add(std::move(sem));
    if (!h)
        return ERROR_TOO_MANY_HANDLES;
    *handle = h;
    return NO_ERROR;
}

APIRET EventSems::create(PCSZ name, HEV* handle, bool posted)
{
    if (!name || !*name)
        return add(std::make_shared<PrivateEvent>(posted), handle);
    if (APIRET rc = checkName(name))
        return rc;
    APIRET rc = NO_ERROR;
    auto sem = SharedEvent::create(name, posted, &rc);
    return sem ? add(std::move(sem), handle) : rc;
}

APIRET EventSems::open(PCSZ name, HEV* handle)
{
    if (!name || !*name) {
        // Opening by handle: valid handles of this process open as they are.
        return m_table.get(*handle) ? NO_ERROR : ERROR_INVALID_HANDLE;
    }
    if (APIRET rc = checkName(name))
        return rc;
    APIRET rc = NO_ERROR;
    auto sem = SharedEvent::open(name, &rc);
    return sem ? add(std::move(sem), handle) : rc;
}

APIRET EventSems::close(HEV handle)
{
    auto sem = m_table.get(handle);
    if (!sem)
        return ERROR_INVALID_HANDLE;
    // Only waiters of this process, on this object, hold up the close.
    if (sem->waiters.load() != 0)
        return ERROR_SEM_BUSY;
    return m_table.remove(handle) ? NO_ERROR : ERROR_INVALID_HANDLE;
}

} // namespace hx
