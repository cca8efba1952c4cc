// The event semaphore handles of the process, private and named alike.
#pragma once

#include "EventSem.h"

#include <halvix/host/HandleTable.h>

namespace hx {

class EventSems {
public:
    static EventSems& instance();

    APIRET create(PCSZ name, HEV* handle, bool posted);
    APIRET open(PCSZ name, HEV* handle);
    APIRET close(HEV handle);
    std::shared_ptr<EventSem> get(HEV handle) const { return m_table.get(handle); }

    // "\SEM32\" followed by at least one character, at most 255 in all.
    static APIRET checkName(PCSZ name);

private:
    EventSems() = default;
    APIRET add(std::shared_ptr<EventSem> sem, HEV* handle);

    HandleTable<EventSem> m_table { 2 };
};

} // namespace hx
