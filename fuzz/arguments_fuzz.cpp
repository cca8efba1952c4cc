// pelvor's command line: any argument text splits into tokens without
// blanks outside quotes and applies to the option table, every value cut
// to its field, no switch set to anything but 0 or 1.
#include "FuzzSupport.h"

#include "installer/Arguments.h"
#include "installer/KeySpec.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace {

constexpr std::uint16_t TextOption = pelvor::OPT_VALUE | pelvor::OPT_TEXT;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::size_t joined = 0;
    for (const std::string& token : pelvor::tokenizeArguments(text)) {
        FUZZ_CHECK(!token.empty());
        joined += token.size();
        bool quoted = false;
        for (char c : token) {
            if (c == '"')
                quoted = !quoted;
            FUZZ_CHECK(c != ' ' || quoted);
        }
    }
    FUZZ_CHECK(joined <= text.size());

    int remote = 0, install = 0, restore = 0;
    std::string response, log, list, drive;
    const pelvor::KeySpec table[] = {
        { "/x", 0, &remote, nullptr, 0 },
        { "/a:i", 0, &install, nullptr, 0 },
        { "/a:d", 0, &restore, nullptr, 0 },
        { "/r:", TextOption, nullptr, &response, 512 },
        { "/l:", TextOption, nullptr, &log, 512 },
        { "/s:", TextOption, nullptr, &list, 512 },
        { "/d:", TextOption, nullptr, &drive, 128 },
    };
    pelvor::applyArguments(text, table);
    for (int flag : { remote, install, restore })
        FUZZ_CHECK(flag == 0 || flag == 1);
    for (const std::string* value : { &response, &log, &list })
        FUZZ_CHECK(value->size() < 512 && value->find('"') == std::string::npos);
    FUZZ_CHECK(drive.size() < 128 && drive.find('"') == std::string::npos);
    return 0;
}
