// The response file reader with its INCLUDE lines. The input holds one or
// more files separated by the byte 0x1E; the first is the response file,
// and an included name stands for one of them (picked by the name, so that
// a file may include itself) or for a missing file.
#include "FuzzSupport.h"

#include "installer/KeySpec.h"
#include "installer/ResponseText.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace {

std::vector<std::string_view> splitFiles(std::string_view input)
{
    std::vector<std::string_view> files;
    for (;;) {
        std::size_t cut = input.find('\x1e');
        files.push_back(input.substr(0, cut));
        if (cut == std::string_view::npos)
            return files;
        input.remove_prefix(cut + 1);
    }
}

// What a value taken from a response line looks like, whatever the line.
void checkValue(const std::string& value, std::size_t capacity)
{
    FUZZ_CHECK(value.size() < capacity);
    if (value.empty())
        return;
    FUZZ_CHECK(value.front() != ' ' && value.front() != '\t');
    // A value cut to its field may end in a blank that stood inside it.
    if (value.size() + 1 < capacity)
        FUZZ_CHECK(value.back() != ' ' && value.back() != '\t');
    for (char c : value) {
        FUZZ_CHECK(c < 'a' || c > 'z');
        FUZZ_CHECK(c != '\n' && c != '\0');
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::vector<std::string_view> files = splitFiles(input);

    std::string drive;
    std::string overwrite;
    const pelvor::KeySpec keys[] = {
        { "DRIVE", pelvor::KEY_TEXT, nullptr, &drive, 128 },
        { "OVERWRITE", pelvor::KEY_TEXT, nullptr, &overwrite, 128 },
    };
    int includes = 0;
    int limits = 0;
    pelvor::ResponseText reader(
        keys,
        [&](const std::string& name, pelvor::ResponseText& self, int depth) {
            ++includes;
            FUZZ_CHECK(depth <= pelvor::ResponseText::MaxDepth);
            std::size_t pick = std::hash<std::string> {}(name) % (files.size() + 1);
            if (pick < files.size())
                self.parse(files[pick], depth);
        },
        [&](const std::string&) { ++limits; });
    reader.admitFile("FUZZ.RSP", 0);
    reader.parse(files[0], 0);

    // The bounds hold however the files include each other.
    FUZZ_CHECK(includes < pelvor::ResponseText::MaxFiles);
    FUZZ_CHECK(limits <= 1);
    checkValue(drive, 128);
    checkValue(overwrite, 128);
    return 0;
}
