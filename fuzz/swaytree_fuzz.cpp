// sway's IPC replies: the strict JSON reader either reads a document or
// names the byte where it stopped, never past the end; a document that is a
// tree gives views with sizes that are never negative and class names of
// the two kinds.
#include "FuzzSupport.h"

#include "host/wayland/JsonValue.h"
#include "host/wayland/SwayTree.h"

#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string error;
    auto doc = hx::wayland::JsonValue::parse(text, &error);
    if (!doc) {
        auto at = error.rfind(" at byte ");
        FUZZ_CHECK(at != std::string::npos);
        FUZZ_CHECK(std::stoull(error.substr(at + 9)) <= size);
        return 0;
    }
    FUZZ_CHECK(error.empty());
    auto views = hx::wayland::SwayTree::views(*doc);
    if (!views)
        return 0;
    for (const auto& v : *views) {
        FUZZ_CHECK(v.width >= 0 && v.height >= 0);
        FUZZ_CHECK(v.className.rfind("wayland:", 0) == 0 || v.className.rfind("x11:", 0) == 0);
        FUZZ_CHECK(v.className.size() > v.className.find(':') + 1);
    }
    return 0;
}
