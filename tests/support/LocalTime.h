// A local date and time as the file system keeps it, for tests of file
// dates (daylight saving time as the local zone has it on that day).
#pragma once

#include <ctime>

namespace hx::test {

std::time_t localTime(int year, int month, int day, int hours, int minutes, int seconds);

} // namespace hx::test
