// What velmar makes of one value of its settings (application "Velmar" of
// the user profile), found by velmar's own settings code: a user who types
// a value velmar cannot take ("Func Q", "ScrollSens abc") is told what
// velmar reads instead, though the value is stored as typed (the profile
// is the application's, and another program may mean it).
#pragma once

#include <string>

namespace halvix {

struct VelmarReading {
    enum class Kind {
        Setting, // one of the settings keys: read holds velmar's value
        Table, // a tuning table key, read as hexadecimal bytes
        Unknown, // velmar reads no such key
        NotFound, // the reading could not be made
    };
    Kind kind = Kind::NotFound;
    // The value as velmar reads it, in the form velmar writes it back.
    std::string read;

    static VelmarReading of(const std::string& key, const std::string& value);
};

} // namespace halvix
