// How the sample applications paint: a colour fill, and lines of text in
// the host's built-in font over a white background.
#pragma once

#include <halvix/window.h>

#include <string>
#include <vector>

namespace hx {

void paintFilled(HWND hwnd, LONG color);
// Draws lines[first...] from column `column`, top line at the window's top.
void paintText(HWND hwnd, const std::vector<std::string>& lines, LONG first, LONG column, LONG lineHeight);

} // namespace hx
