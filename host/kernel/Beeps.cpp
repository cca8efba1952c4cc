/*
 * Keeps the process's latest beeps in one mutex-guarded queue, which the free functions reach
 * through the single log and read as a copy.
 */
#include <halvix/host/Beeps.h>

#include "BeepLog.h"

namespace hx {

BeepLog& BeepLog::instance()
{
    // Never deleted, so threads still running during process exit can use it.
    static BeepLog* log = new BeepLog;
    return *log;
}

void BeepLog::add(Beep beep)
{
    std::lock_guard lock(m_mutex);
    m_beeps.push_back(beep);
    if (m_beeps.size() > MaxKept)
        m_beeps.pop_front();
}

std::vector<Beep> BeepLog::all() const
{
    std::lock_guard lock(m_mutex);
    return { m_beeps.begin(), m_beeps.end() };
}

void BeepLog::clear()
{
    std::lock_guard lock(m_mutex);
    m_beeps.clear();
}

std::vector<Beep> recentBeeps()
{
    return BeepLog::instance().all();
}

void clearBeeps()
{
    BeepLog::instance().clear();
}

} // namespace hx
