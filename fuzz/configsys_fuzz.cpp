// The boot configuration file as the installer scans it: the DEVICE= lines
// that load a payload file, and the value of SET PATH. The first input byte
// picks the payload file looked for; the rest is the file.
#include "FuzzSupport.h"

#include "installer/ConfigText.h"
#include "installer/TextUtil.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace {

constexpr const char* Names[] = { "PNTDD.SYS", "PNTDD2.SYS", "USBPNTDD.SYS", "DKSETUP.DLL", "DKSETRES.DLL",
    "DKPAIRPG.DLL", "DKPAIRRS.DLL", "PELVOR.HLP", "GEMEL.EXE" };

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::string_view name = Names[data[0] % (sizeof Names / sizeof Names[0])];
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

    const std::string pattern = "\\" + std::string(name);
    int calls = 0;
    pelvor::forEachDevicePath(text, name, [&](const std::string& path) {
        ++calls;
        // A path runs to the first blank of an upper-cased DEVICE= line
        // that holds the pattern; it may end in the line's LF only.
        FUZZ_CHECK(path.find(' ') == std::string::npos);
        FUZZ_CHECK(path.find('\n') == std::string::npos || path.find('\n') == path.size() - 1);
        for (char c : path)
            FUZZ_CHECK(c < 'a' || c > 'z');
        std::string place = pelvor::onDrive(path.substr(0, path.find('\n')), 'E');
        FUZZ_CHECK(place.size() >= 2 && place[1] == ':');
        return calls < 4;
    });

    std::string upper(text);
    pelvor::toUpperAscii(upper);
    std::string value;
    if (pelvor::findSetValue(value, upper, "PATH", 4095)) {
        FUZZ_CHECK(value.size() <= 4095);
        FUZZ_CHECK(value.find_first_of("\r\n") == std::string::npos);
        FUZZ_CHECK(upper.find(value) != std::string::npos);
    }
    return 0;
}
