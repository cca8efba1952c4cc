// What the window tests and their second process (window_child) agree on.
#pragma once

#include <halvix/window.h>

namespace wintest {

constexpr ULONG UM_REMOTE = WM_USER + 7;
constexpr MPARAM RemoteMp1 = 1234;
constexpr MPARAM RemoteMp2 = 5678;

} // namespace wintest
