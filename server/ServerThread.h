// The server thread: one turn after another, each with a new device object,
// its reader thread and the action that the settings choose, until the
// server is stopping.
#pragma once

#include <halvix/types.h>

// The command line that main saves for the server thread; the device's
// option parser sees all of it.
void saveServerArguments(int argc, char** argv);

void serverThreadMain(ULONG param);
int runServer(int argc, char** argv);
