// The tuning-table and number values that velmar reads from the profile:
// any text gives a table of one byte per word and a number, and a lookup
// at any index gives one of the table's bytes (or 0 for an empty table).
#include "FuzzSupport.h"

#include "base/String.h"
#include "settings/TuningTableSet.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The profile hands over a C string: up to the first NUL.
    const std::string value(reinterpret_cast<const char*>(data), size);
    const char* text = value.c_str();

    const std::vector<std::uint8_t> bytes = TuningTableSet::parseBytes(text);
    // One byte per word, as the string type counts words: walking the words
    // ends, and meets each once.
    FUZZ_CHECK(bytes.size() == static_cast<std::size_t>(String(text).wordCount()));

    std::array<std::vector<std::uint8_t>, TuningTableSet::TableCount> tables;
    tables[0] = bytes;
    const TuningTableSet set(std::move(tables));
    for (std::int32_t index : { INT32_MIN, -1, 0, 1, 8, 255, INT32_MAX }) {
        std::uint8_t const got = set.value(0, index);
        if (bytes.empty())
            FUZZ_CHECK(got == 0);
        else
            FUZZ_CHECK(std::find(bytes.begin(), bytes.end(), got) != bytes.end());
        FUZZ_CHECK(set.value(1, index) == 0);
        FUZZ_CHECK(set.value(-1, index) == 0 && set.value(7, index) == 0);
    }

    // A number setting: whatever the text, a number comes out, the same
    // each time, and a part of the text never reads past its end.
    const String number(text);
    std::int32_t const whole = number.toInt(1, -1);
    FUZZ_CHECK(number.toInt(1, -1) == whole);
    (void)number.toInt(2, 3);
    (void)number.toInt(static_cast<std::int32_t>(value.size()) + 5, -1);
    return 0;
}
