/*
 * Fills a calendar structure and lets mktime convert it by the rules of the local zone.
 */
#include "tests/support/LocalTime.h"

namespace hx::test {

std::time_t localTime(int year, int month, int day, int hours, int minutes, int seconds)
{
    std::tm t {};
    // Years count from 1900 and months from 0, so March 2024 is stored as 124 and 2.
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hours;
    t.tm_min = minutes;
    t.tm_sec = seconds;
    t.tm_isdst = -1;
    return std::mktime(&t);
}

} // namespace hx::test
