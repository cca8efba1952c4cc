// What an action needs of its display and the display lacks: said once per
// settings load as one line on standard error, naming the display, before
// the action goes on with what the display offers (a move refused at the
// grab, a magnifier that cannot read the screen failing as its reads do).
#pragma once

#include <halvix/host/DisplaySide.h>

#include <string>

class DisplayShortfall {
public:
    // The line for the action `func` (Settings::Func...) on a display of
    // that name and capabilities; empty when the display serves it fully.
    static std::string line(int func, const std::string& display, const hx::DisplaySide::Capabilities& can);
    // Says the line for this process's display, once per settings load.
    static void sayOnce(int func);
};
