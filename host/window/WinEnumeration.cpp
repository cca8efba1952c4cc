// Enumeration of a window's direct children, topmost first, as they stood
// when the enumeration began.
#include "HandleTable.h"
#include "WindowSystem.h"

#include <halvix/errors.h>
#include <halvix/window.h>

using hx::win::fail;
using hx::win::WindowSystem;

namespace {

struct Enumeration {
    std::vector<HWND> windows;
    std::size_t next = 0;
};

// Keeps the live enumerations by handle. The lock guards the table and also the cursor of each
// entry, since WinGetNextWindow advances it while holding that lock.
class Enumerations {
public:
    static Enumerations& instance()
    {
        // Allocated once and not deleted, so calls made while static objects are being destroyed
        // still find it.
        static Enumerations* all = new Enumerations;
        return *all;
    }
    std::mutex lock;
    hx::win::HandleTable<Enumeration> table { 0xFC };
};

} // namespace

HENUM WinBeginEnumWindows(HWND parent)
{
    auto e = std::make_shared<Enumeration>();
    {
        WindowSystem& ws = WindowSystem::instance();
        std::lock_guard<std::mutex> guard(ws.treeLock());
        hx::win::Window* w = ws.findLocked(parent);
        if (!w)
            return fail<HENUM>(PMERR_INVALID_HWND, 0);
        // A copy, so later creation or reordering of children does not disturb the walk. The tree
        // lock is released before the enumeration lock is taken.
        e->windows = w->children;
    }
    Enumerations& all = Enumerations::instance();
    std::lock_guard<std::mutex> guard(all.lock);
    return all.table.add(e);
}

HWND WinGetNextWindow(HENUM henum)
{
    Enumerations& all = Enumerations::instance();
    std::lock_guard<std::mutex> guard(all.lock);
    std::shared_ptr<Enumeration> e = all.table.find(henum);
    if (!e)
        return fail<HWND>(PMERR_INVALID_HWND, 0);
    // Windows destroyed since the snapshot are skipped.
    while (e->next < e->windows.size()) {
        // The cursor moves on before the check, so a vanished window is passed over once and for
        // all. Running off the end returns 0 without setting an error.
        HWND h = e->windows[e->next++];
        if (WinIsWindow(0, h))
            return h;
    }
    return 0;
}

BOOL WinEndEnumWindows(HENUM henum)
{
    Enumerations& all = Enumerations::instance();
    std::lock_guard<std::mutex> guard(all.lock);
    return all.table.remove(henum) ? TRUE : fail<BOOL>(PMERR_INVALID_HWND, FALSE);
}
