// One row of the command-line option table or of the response-file key
// table: a name and where its value goes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace pelvor {

inline constexpr std::uint16_t KEY_TEXT = 1;
inline constexpr std::uint16_t OPT_VALUE = 4;
inline constexpr std::uint16_t OPT_TEXT = 8;

struct KeySpec {
    static constexpr std::size_t NameField = 20;

    std::string_view name; // at most NameField - 1 characters
    std::uint16_t flags = 0;
    int* flag = nullptr; // target of a switch
    std::string* text = nullptr; // target of a text value
    std::size_t capacity = 0; // size of the text field, terminator included

    bool isText() const { return (flags & (OPT_TEXT | KEY_TEXT)) != 0 && text != nullptr; }
    // Sets the row's target: a switch to 1, a text field to the value (cut
    // to its field's size).
    void apply(std::string_view value) const;
};

} // namespace pelvor
