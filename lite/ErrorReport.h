// The window layer's error reporter: one fixed line on standard error and
// standard output, a beep, and for a fatal report a message box and the end
// of the process with the failing call's return code.
#pragma once

#include <halvix/types.h>

enum ErrorCategory {
    ErrorBaseOs = 0,
    ErrorLumenar = 1,
    ErrorWindowingSystem = 2,
    ErrorApplication = 3,
};

// The category's text ("Base OS Error", ...); null for an unknown index.
const char* errorCategoryText(ErrorCategory category);

void reportError(
    const char* category, bool fatal, const char* callName, LONG rc, const char* procedure, LONG parameter);
// The return code is the calling thread's window-system error.
void reportWinError(bool fatal, const char* callName, const char* procedure, LONG parameter);
void reportAppError(bool fatal, const char* message, LONG code, const char* procedure);
