/*
 * Compares what the chosen action needs with what the display reports, and prints one sentence on
 * standard error when something is lacking. The sentence is built without side effects from a list
 * of lacks and one outcome; the printing step adds the once-per-load check through a process-wide
 * atomic.
 */
#include "actions/DisplayShortfall.h"

#include "settings/BesideSettings.h"
#include "settings/Settings.h"

#include <atomic>
#include <cstdio>
#include <vector>

namespace {

using Can = hx::DisplaySide::Capabilities;

// Three entries a, b, c become "a, b and c"; two become "a and b".
std::string joined(const std::vector<const char*>& missing)
{
    std::string out;
    for (std::size_t i = 0; i < missing.size(); ++i) {
        if (i > 0)
            out += i + 1 == missing.size() ? " and " : ", ";
        out += missing[i];
    }
    return out;
}

} // namespace

std::string DisplayShortfall::line(int func, const std::string& display, const Can& can)
{
    std::vector<const char*> missing;
    const char* outcome = nullptr;
    bool pointerUnknown = can.pointerPosition == Can::PointerPosition::Never;
    switch (func) {
    case Settings::FuncNone:
    case Settings::FuncScroll:
        if (pointerUnknown) {
            missing.push_back("does not tell where the pointer is");
            outcome = "the window under it cannot be scrolled";
        }
        break;
    case Settings::FuncMagnifier:
        if (!can.readsScreen)
            missing.push_back("gives no pixels of the screen");
        if (!can.placesOwnWindows)
            missing.push_back("cannot place our own windows");
        if (!missing.empty()) {
            // Unknown buttons matter only once the magnifier can be shown, so this lesser lack is
            // not listed beside the fatal ones.
            outcome = "the magnifier cannot be shown";
        } else if (!can.buttonsHeld) {
            missing.push_back("does not tell which buttons are held");
            outcome = "clicks through the magnifier are passed on at once";
        }
        break;
    case Settings::FuncMoveWindows:
        // Without geometry the question of moving does not arise, so at most one of these two is
        // named.
        if (!can.listsWindows)
            missing.push_back("has no window geometry");
        else if (!can.movesWindows)
            missing.push_back("cannot move other clients' windows");
        if (pointerUnknown)
            missing.push_back("does not tell where the pointer is");
        if (!missing.empty())
            outcome = "windows cannot be moved";
        break;
    default:
        break;
    }
    // Each case that adds a lack also sets the outcome, so the list is not empty below.
    if (!outcome)
        return {};
    return "velmar: the " + display + " display " + joined(missing) + " here; " + outcome;
}

void DisplayShortfall::sayOnce(int func)
{
    // The load that was said last; 0 before the first load is said.
    static std::atomic<unsigned> said { 0 };
    // Adding 1 keeps a load count of 0 distinct from the initial 0 in said.
    unsigned load = BesideSettings::loads() + 1;
    // The exchange lets just one of several simultaneous callers go on. The load is marked even if
    // the line turns out empty, so a later call in the same load stays silent whatever its func.
    if (said.exchange(load, std::memory_order_relaxed) == load)
        return;
    hx::DisplaySide& display = hx::displaySide();
    std::string text = line(func, display.name(), display.capabilities());
    if (text.empty())
        return;
    std::fprintf(stderr, "%s\n", text.c_str());
    std::fflush(stderr);
}
