/*
 * Works out how many times a scroll command goes to a window, from the rule for its class.
 * Commands that are neither line nor page steps, and windows without a rule, get one unchanged
 * delivery. Otherwise the command may be reversed in place, and the fractional remainder waits in
 * a map under a lock.
 */
#include "actions/AppScrollDelivery.h"

#include "settings/AppRules.h"

#include <cmath>
#include <string>

AppScrollDelivery& AppScrollDelivery::shared()
{
    // Not deleted here, so the reference stays valid during static destruction.
    static AppScrollDelivery* delivery = new AppScrollDelivery;
    return *delivery;
}

namespace {

std::string classOf(HWND hwnd)
{
    char name[256] = {};
    return WinQueryClassName(hwnd, sizeof name, name) > 0 ? std::string(name) : std::string();
}

// Commands 1 and 2 are lines, 3 and 4 pages; reversing swaps each pair.
USHORT reversed(USHORT command)
{
    switch (command) {
    case SB_LINEUP:
        return SB_LINEDOWN;
    case SB_LINEDOWN:
        return SB_LINEUP;
    case SB_PAGEUP:
        return SB_PAGEDOWN;
    case SB_PAGEDOWN:
        return SB_PAGEUP;
    default:
        return command;
    }
}

// Windows gone since they were scrolled leave their carry behind; it is
// dropped once there are this many.
constexpr std::size_t kCarriesKept = 64;

} // namespace

std::string AppScrollDelivery::ruledClass(HWND hwnd)
{
    std::string own = classOf(hwnd);
    if (AppRules::shared().find(own))
        return own;
    HWND top = hwnd;
    for (HWND parent; (parent = WinQueryWindow(top, QW_PARENT)) != 0 && parent != HWND_DESKTOP;)
        top = parent;
    std::string topClass = top != hwnd ? classOf(top) : own;
    return AppRules::shared().find(topClass) ? topClass : own;
}

int AppScrollDelivery::deliveries(HWND hwnd, ULONG, USHORT& command)
{
    bool line = command == SB_LINEUP || command == SB_LINEDOWN;
    bool page = command == SB_PAGEUP || command == SB_PAGEDOWN;
    if (!line && !page)
        return 1;
    std::optional<AppRule> rule = AppRules::shared().find(ruledClass(hwnd));
    if (!rule)
        return 1;
    if (rule->invert)
        command = reversed(command);
    std::lock_guard<std::mutex> guard(m_lock);
    // Live windows keep their carry, so the map can stay above the limit.
    if (m_carry.size() > kCarriesKept)
        std::erase_if(m_carry, [](const auto& entry) { return !WinIsWindow(0, entry.first); });
    Carry& carry = m_carry[hwnd];
    double& kept = line ? carry.line : carry.page;
    kept += line ? rule->scroll : rule->page;
    // With a factor of 1.5 the first command gives 1 and keeps 0.5, the next gives 2 and keeps 0.
    // The 1e-9 absorbs rounding: ten additions of 0.1 end just below 1.
    double times = std::floor(kept + 1e-9);
    kept -= times;
    return int(times);
}
