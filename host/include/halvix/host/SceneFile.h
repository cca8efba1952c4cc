// The scene file: which sample applications a desktop scene starts.
//
// One application per line, fields separated by blanks or tabs:
//   viewer X Y CX CY [TITLE...]       text viewer with both scroll bars
//   split  X Y CX CY [TITLE...]       two text panes under a header strip
//   frame  X Y CX CY COLOR [TITLE...] plain frame filled with a colour
// X and Y place the frame's lower-left corner on the screen; CX and CY are
// its size, or "max" for the screen's width or height. COLOR is a colour
// name (blue, red, pink, green, cyan, yellow, neutral, darkgray, darkblue,
// darkred, darkpink, darkgreen, darkcyan, brown, palegray, white, black,
// background) or a table index 0 to 15. Blank lines and lines starting with
// '#' are ignored. A scene file is outside input: a bad line is reported and
// skipped, never fatal.
#pragma once

#include <halvix/types.h>

#include <string>
#include <string_view>
#include <vector>

namespace hx {

enum class SceneKind { Viewer, Split, Frame };

// A size field of "max" stands for the screen's extent on that axis.
inline constexpr LONG SCENE_SIZE_SCREEN = -1;

// The most applications one scene runs, each on a thread of its own; the
// lines after the one that would pass it are not read.
inline constexpr std::size_t SCENE_MAX_APPLICATIONS = 1000;

struct SceneItem {
    SceneKind kind = SceneKind::Frame;
    LONG x = 0;
    LONG y = 0;
    LONG cx = 0; // SCENE_SIZE_SCREEN: the screen width
    LONG cy = 0; // SCENE_SIZE_SCREEN: the screen height
    LONG color = 0; // frames only: a colour of the default table
    std::string title;
    int line = 0; // 1-based line number in the text
};

struct SceneWarning {
    int line = 0; // 1-based line number in the text
    std::string reason; // e.g. "bad number \"12x\" for CX"
};

struct SceneParse {
    std::vector<SceneItem> items;
    std::vector<SceneWarning> warnings;
    // The line of the application beyond SCENE_MAX_APPLICATIONS, where the
    // scene stops; 0 when it holds them all.
    int stoppedAt = 0;
};

// Parses a scene text; never fails as a whole: bad lines become warnings.
SceneParse parseScene(std::string_view text);

// The warning line printed on standard error for a bad line of `source`.
std::string formatSceneWarning(std::string_view source, const SceneWarning& warning);

} // namespace hx
