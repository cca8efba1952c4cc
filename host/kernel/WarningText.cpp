#include <halvix/host/WarningText.h>

#include <errno.h>

#include <cstdio>

namespace hx {

const char* programName()
{
    // Set by the C library from argv[0] before main: right in the static
    // constructors too, and without the program having to register itself.
    return program_invocation_short_name && *program_invocation_short_name ? program_invocation_short_name : "halvix";
}

std::string printableText(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    // Unsigned, so that byte 0xE9 gives E9 and is not sign-extended.
    for (unsigned char c : text) {
        if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    return out;
}

} // namespace hx
