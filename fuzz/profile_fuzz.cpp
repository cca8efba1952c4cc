// The profile file: parsed, written back and parsed again. Whatever the
// file holds, writing it back is stable (a second round changes nothing),
// and a value set with any application, key and bytes reads back as set.
// The input is the file, then optionally 0x1E and an application name,
// 0x1E and a key, 0x1E and the value bytes.
#include "FuzzSupport.h"

#include "host/profile/ProfileData.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

std::vector<std::string> split(std::string_view input, std::size_t most)
{
    std::vector<std::string> parts;
    while (parts.size() + 1 < most) {
        std::size_t cut = input.find('\x1e');
        if (cut == std::string_view::npos)
            break;
        parts.emplace_back(input.substr(0, cut));
        input.remove_prefix(cut + 1);
    }
    parts.emplace_back(input);
    return parts;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::vector<std::string> parts = split(std::string_view(reinterpret_cast<const char*>(data), size), 4);
    std::size_t warnings = 0;
    auto countWarnings = [&](std::size_t line, std::string_view) {
        FUZZ_CHECK(line >= 1);
        ++warnings;
    };
    hx::ProfileData first = hx::ProfileData::parse(parts[0], countWarnings);
    const std::string written = first.serialize();
    const std::size_t firstWarnings = warnings;
    warnings = 0;
    hx::ProfileData second = hx::ProfileData::parse(written, countWarnings);
    FUZZ_CHECK(second.serialize() == written);
    // Lines that could not be read are kept, and read no better the next time.
    FUZZ_CHECK(warnings <= firstWarnings);
    FUZZ_CHECK(second.applicationList() == first.applicationList());

    if (parts.size() == 4) {
        const std::string& app = parts[1];
        const std::string& key = parts[2];
        const std::string& value = parts[3];
        second.set(app, key, value);
        hx::ProfileData third = hx::ProfileData::parse(second.serialize(), nullptr);
        const std::string* back = third.find(app, key);
        FUZZ_CHECK(back != nullptr);
        FUZZ_CHECK(*back == value);
        FUZZ_CHECK(third.hasApplication(app));
    }
    return 0;
}
