// The desktop scene file: every line is an application, a comment or a
// bad line reported with its number; good lines give items within the
// documented ranges.
#include "FuzzSupport.h"

#include <halvix/graphics.h>
#include <halvix/host/SceneFile.h>

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const hx::SceneParse scene = hx::parseScene(text);

    // The count starts at 1, so text without a newline is still one line; "a\n" gives 2, counting
    // the empty line after the newline.
    std::size_t lines = 1;
    for (char c : text)
        lines += c == '\n';
    // This is an upper bound, not an equality: a comment line gives neither an item nor a warning.
    FUZZ_CHECK(scene.items.size() + scene.warnings.size() <= lines);
    // Starting from 0 with a strict comparison demands line numbers from 1 upward in ascending
    // order, with at most one warning for a line.
    int previous = 0;
    for (const hx::SceneWarning& warning : scene.warnings) {
        FUZZ_CHECK(warning.line > previous && static_cast<std::size_t>(warning.line) <= lines);
        previous = warning.line;
        FUZZ_CHECK(!warning.reason.empty());
        FUZZ_CHECK(!hx::formatSceneWarning("fuzz.scene", warning).empty());
    }
    for (const hx::SceneItem& item : scene.items) {
        FUZZ_CHECK(item.x >= -32768 && item.x <= 32767);
        FUZZ_CHECK(item.y >= -32768 && item.y <= 32767);
        FUZZ_CHECK(item.cx == hx::SCENE_SIZE_SCREEN || (item.cx >= 1 && item.cx <= 32767));
        FUZZ_CHECK(item.cy == hx::SCENE_SIZE_SCREEN || (item.cy >= 1 && item.cy <= 32767));
        FUZZ_CHECK(item.color >= CLR_WHITE && item.color <= 15);
        FUZZ_CHECK(item.title.size() <= 255);
        // Read as unsigned char, bytes from 0x80 up pass; as signed char they would be negative
        // and fail the test.
        for (unsigned char c : item.title)
            FUZZ_CHECK(c >= 0x20 || c == '\t');
    }
    return 0;
}
