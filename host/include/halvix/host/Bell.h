// Where an audible beep sounds ([System] Beep=audible): the kernel family
// plays DosBeep, but a display the process shows its windows on may have a
// bell of its own that can play the beep's pitch and duration, so that
// beeps can be told apart. The assembly registers the window family's
// display bell; without a bell, or when it cannot ring, the beep goes to
// the terminal as a BEL.
#pragma once

#include <halvix/types.h>

namespace hx {

// Plays a beep of `frequency` Hz for `duration` ms; false when there is no
// bell to play it on.
using BellRinger = bool (*)(ULONG frequency, ULONG duration);

// Null takes the bell away.
void setBellRinger(BellRinger ringer);
// Rings the registered bell; false when none is registered or it did not
// ring.
bool ringBell(ULONG frequency, ULONG duration);

} // namespace hx
