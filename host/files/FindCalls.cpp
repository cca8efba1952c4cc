// DosFindFirst, DosFindNext and DosFindClose.
#include "FindSearch.h"

#include <halvix/files.h>
#include <halvix/host/Fault.h>
#include <halvix/host/HandleTable.h>

#include <mutex>

using hx::FindSearch;

namespace {

// The searches of the process: HDIR_SYSTEM has one fixed slot, the others
// are handles of the table.
class FindHandles {
public:
    // The instance is allocated once and never deleted, so searches can still be looked up while
    // static destructors run at process exit.
    static FindHandles& instance()
    {
        static FindHandles* handles = new FindHandles();
        return *handles;
    }

    // Returns a shared owner, so a search that one thread is reading stays alive when another
    // thread closes its handle. Callers take an empty pointer as an invalid handle.
    std::shared_ptr<FindSearch> get(HDIR hdir)
    {
        if (hdir == HDIR_SYSTEM) {
            std::lock_guard lock(m_mutex);
            return m_system;
        }
        return m_table.get(hdir);
    }
    HDIR add(std::shared_ptr<FindSearch> search) { return m_table.add(std::move(search)); }
    void setSystem(std::shared_ptr<FindSearch> search)
    {
        std::lock_guard lock(m_mutex);
        m_system = std::move(search);
    }
    bool remove(HDIR hdir)
    {
        if (hdir == HDIR_SYSTEM) {
            std::lock_guard lock(m_mutex);
            // Remembers whether the slot was in use, so closing HDIR_SYSTEM twice gives
            // ERROR_INVALID_HANDLE the second time.
            bool had = m_system != nullptr;
            m_system.reset();
            return had;
        }
        return m_table.remove(hdir) != nullptr;
    }

private:
    FindHandles() = default;
    // Guards m_system only; m_table is used without it.
    std::mutex m_mutex;
    std::shared_ptr<FindSearch> m_system;
    hx::HandleTable<FindSearch> m_table { 4 };
};

} // namespace

APIRET DosFindFirst(PCSZ spec, HDIR* phdir, ULONG attribute, PVOID buf, ULONG cbBuf, ULONG* count, ULONG level)
{
    APIRET rc = NO_ERROR;
    if (hx::injectedFault("DosFindFirst", &rc))
        return rc;
    if (!spec || !phdir || !buf || !count || *count == 0)
        return ERROR_INVALID_PARAMETER;
    if (level != FIL_STANDARD)
        return ERROR_INVALID_LEVEL;
    FindHandles& handles = FindHandles::instance();
    HDIR hdir = *phdir;
    std::shared_ptr<FindSearch> reused;
    // A handle passed in for reuse is looked up before *count is touched or the disk is read, so a
    // bad one fails without side effects.
    if (hdir != HDIR_CREATE && hdir != HDIR_SYSTEM) {
        reused = handles.get(hdir);
        if (!reused)
            return ERROR_INVALID_HANDLE;
    }
    std::vector<FindSearch::Entry> entries;
    // *count is both limit and result. The limit is saved and the result zeroed, so a failed
    // listing reports no entries; it is put back before next(), which reads it.
    ULONG wanted = *count;
    *count = 0;
    rc = FindSearch::list(spec, attribute, &entries);
    // list() gives NO_ERROR with an empty vector when nothing passes the filter; only here does
    // that become an error.
    if (rc == NO_ERROR && entries.empty())
        rc = ERROR_NO_MORE_FILES;
    if (rc != NO_ERROR) {
        // A handle given again for a search that finds nothing is closed.
        if (hdir != HDIR_CREATE)
            handles.remove(hdir);
        return rc;
    }
    if (reused) {
        // The caller's handle stays; the new results take the old ones' place.
        reused->reset(std::move(entries));
        *count = wanted;
        // If the first record does not fit, the handle stays open with the new results still at
        // their start, and DosFindNext can fetch them with a larger buffer.
        return reused->next(buf, cbBuf, count);
    }
    auto search = std::make_shared<FindSearch>(std::move(entries));
    *count = wanted;
    // The first batch is packed before the search is registered. A buffer that is too small
    // therefore leaves no new handle behind, and an earlier HDIR_SYSTEM search keeps its slot.
    rc = search->next(buf, cbBuf, count);
    if (rc != NO_ERROR)
        return rc;
    if (hdir == HDIR_SYSTEM) {
        handles.setSystem(std::move(search));
        return NO_ERROR;
    }
    HDIR fresh = handles.add(std::move(search));
    if (!fresh)
        return ERROR_TOO_MANY_HANDLES;
    *phdir = fresh;
    return NO_ERROR;
}

APIRET DosFindNext(HDIR hdir, PVOID buf, ULONG cbBuf, ULONG* count)
{
    APIRET rc = NO_ERROR;
    if (hx::injectedFault("DosFindNext", &rc))
        return rc;
    auto search = FindHandles::instance().get(hdir);
    if (!search)
        return ERROR_INVALID_HANDLE;
    if (!buf || !count || *count == 0)
        return ERROR_INVALID_PARAMETER;
    return search->next(buf, cbBuf, count);
}

APIRET DosFindClose(HDIR hdir)
{
    APIRET rc = NO_ERROR;
    if (hx::injectedFault("DosFindClose", &rc))
        return rc;
    return FindHandles::instance().remove(hdir) ? NO_ERROR : ERROR_INVALID_HANDLE;
}
