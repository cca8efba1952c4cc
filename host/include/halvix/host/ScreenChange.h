// A display side whose screen changed size while a program runs tells the
// program through this hook, so that the values a program reads once per
// turn (its screen size, its bounds) are read again. The display sides sit
// beneath the families that know how a running program is told of a
// change, so the assembly registers what to do; without a listener a
// change is only the display side's own.
#pragma once

namespace hx {

using ScreenChangeListener = void (*)();

// Null takes the listener away.
void setScreenChangeListener(ScreenChangeListener listener);
// Called by a display side after its new screen size is in place.
void announceScreenChange();

} // namespace hx
