// An older prefix's system.ini shows fewer keys than a new one: "halvix
// prefix init" adds the lines of every key a new system.ini shows and this
// one lacks, each with its comment and commented out (so that nothing
// changes but what the user can see and edit), at the end of its section,
// or in a section of its own at the end. Every line the user wrote stays
// as it is and where it is.
#pragma once

#include <string>

namespace hx {

class SystemIniCompletion {
public:
    // text with the missing keys added; *added says how many (0: the text
    // comes back as it is).
    static std::string completed(const std::string& text, int* added);
};

} // namespace hx
