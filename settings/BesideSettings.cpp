/*
 * Reloads the shared application rules, then raises an atomic count that other threads may read.
 */
#include "settings/BesideSettings.h"

#include "settings/AppRules.h"

#include <atomic>

namespace {

std::atomic<unsigned> s_loads { 0 };

} // namespace

void BesideSettings::load()
{
    AppRules::shared().load();
    s_loads.fetch_add(1, std::memory_order_relaxed);
}

unsigned BesideSettings::loads()
{
    return s_loads.load(std::memory_order_relaxed);
}
