// The tuning tables of the settings record: built from the profile keys
// (with the defaults written when "SX_JKCUR" is missing) and looked up for
// the driver's parameter packet.
#include "settings/Settings.h"

#include <halvix/window.h>

#include <mutex>

namespace {

struct TableKey {
    const char* key;
    const char* defaultValue;
};

constexpr TableKey s_tableKeys[TuningTableSet::TableCount] = {
    { "SX_VALUE6", "19 2F 4F 72 9E" },
    { "SX_SNSTVTY", "80 90 A0 B0 C0 CF DF EF FF" },
    { "SX_THR", "0B 0B 0A 0A 09 08 08 07 07" },
    { "SX_UTHR", "0B 0B 0A 0A 09 08 08 07 07" },
    { "SX_MINDRAG", "20 1A 13 0E 0A 08 07 06 05" },
    { "SX_ZTC", "20 26 2C 32 38 40 46 4C 52" },
    { "SX_JKCUR", "5F 69 73 7D 87 91 9B A5 AF" },
};

} // namespace

// Every set ever built stays alive until the process ends: the reader thread
// may still be looking at a set while another thread publishes the next.
const TuningTableSet* Settings::keepForProcess(std::unique_ptr<const TuningTableSet> set)
{
    static std::mutex lock;
    static auto* kept = new std::vector<std::unique_ptr<const TuningTableSet>>;
    std::lock_guard guard(lock);
    kept->push_back(std::move(set));
    return kept->back().get();
}

void Settings::buildTuningTables()
{
    String value("?");
    readString("SX_JKCUR", value, "?");
    if (value.equals("?")) {
        for (auto const& table : s_tableKeys)
            writeString(table.key, table.defaultValue);
    }
    std::array<std::vector<std::uint8_t>, TuningTableSet::TableCount> tables;
    for (std::size_t i = 0; i < tables.size(); ++i) {
        String text("0");
        readString(s_tableKeys[i].key, text, "0");
        tables[i] = TuningTableSet::parseBytes(text.text());
    }
    tuningTables.store(
        keepForProcess(std::make_unique<const TuningTableSet>(std::move(tables))), std::memory_order_release);
}

std::uint32_t Settings::tuningValue(int table, std::int32_t index) const
{
    const TuningTableSet* set = tuningTables.load(std::memory_order_acquire);
    return set ? set->value(table, index) : 0;
}

std::int32_t Settings::speedLevelForWidth(std::int32_t width)
{
    if (width > 1280)
        return 4;
    if (width > 1100)
        return 3;
    if (width > 900)
        return 2;
    return 1;
}

std::int32_t Settings::screenWidth()
{
    return WinQuerySysValue(HWND_DESKTOP, SV_CXSCREEN);
}

std::int32_t Settings::speedLevel() const
{
    std::int32_t const level = speed;
    return level == -1 ? speedLevelForWidth(screenWidth()) : level;
}
