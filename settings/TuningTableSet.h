// The seven byte tables that translate the speed, touch and pace levels into
// the driver's parameters. A set is immutable once built, so that a thread
// reading it never sees a rebuild half-done: a rebuild makes a new set.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

class TuningTableSet {
public:
    static constexpr int TableCount = 7;

    explicit TuningTableSet(std::array<std::vector<std::uint8_t>, TableCount> tables)
        : m_tables(std::move(tables))
    {
    }

    const std::vector<std::uint8_t>& table(int number) const { return m_tables[static_cast<std::size_t>(number)]; }

    // An index outside the table takes the nearest entry; an empty table,
    // or a table number outside 0 to 6, gives 0.
    std::uint8_t value(int number, std::int32_t index) const;

    // The bytes of a profile value: one per word, from the word's first two
    // hexadecimal digits; a word that does not begin with one gives 0.
    static std::vector<std::uint8_t> parseBytes(const char* value);

private:
    std::array<std::vector<std::uint8_t>, TableCount> m_tables;
};
