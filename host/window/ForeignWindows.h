// The core's part of another client's window, for the window calls that
// treat such windows apart (ForeignWindows.cpp).
#pragma once

#include "Window.h"

#include <memory>

namespace hx::win {

// Null for the host's own windows and for no window.
std::shared_ptr<ForeignPart> foreignPartOf(HWND hwnd);

} // namespace hx::win
