// velmar's entry: the desktop hand-off, "-i" and "-q", the single-instance
// rule, the control window and the main thread's message loop.
#pragma once

int velmarMain(int argc, char** argv);
