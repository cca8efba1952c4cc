/*
 * Supplies what the plan works with: the payload table with its one fixed date, the date
 * comparison and the backup names. fromPacked() turns the host's packed dates into the form that
 * payloadReplaces() compares.
 */
#include "installer/Payload.h"

#include "installer/TextUtil.h"

#include <tuple>

namespace pelvor {

FileDate FileDate::fromPacked(std::uint16_t date, std::uint16_t time)
{
    // Date 0x2C6F gives day 15, month 3 and year 22 + 1980 = 2002; time 0x6000 gives 12:00:00.
    FileDate d;
    d.day = date & 0x1F;
    d.month = (date >> 5) & 0x0F;
    d.year = static_cast<std::uint16_t>(((date >> 9) & 0x7F) + 1980);
    d.hours = (time >> 11) & 0x1F;
    d.minutes = (time >> 5) & 0x3F;
    d.seconds = static_cast<std::uint16_t>((time & 0x1F) * 2);
    return d;
}

bool payloadReplaces(const FileDate& payload, const FileDate& installed)
{
    auto minute = [](const FileDate& d) { return std::tie(d.year, d.month, d.day, d.hours, d.minutes); };
    if (minute(payload) != minute(installed))
        return minute(payload) > minute(installed);
    // Equal dates also replace, so installing the same payload again overwrites it.
    return payload.seconds >= installed.seconds;
}

PayloadTable makePayloadTable()
{
    constexpr FileDate tableDate { 15, 3, 2002, 12, 0, 0 };
    PayloadTable table;
    for (std::size_t i = 0; i < table.size(); ++i) {
        table[i].name = PayloadRows[i].name;
        table[i].target = PayloadRows[i].target;
        table[i].flags = PayloadRows[i].flags;
        table[i].date = tableDate;
    }
    return table;
}

std::size_t extensionPos(std::string_view path)
{
    std::size_t dot = path.rfind('.');
    return dot == std::string_view::npos ? path.size() : dot;
}

std::string backupPath(std::string_view target, unsigned number)
{
    // "C:\A.SYS" with number 7 gives "C:\A.007"; the modulo keeps the number at three digits.
    return std::string(target.substr(0, extensionPos(target))) + format(".%03u", number % 1000u);
}

} // namespace pelvor
