/*
 * Turns a failed call into one line on both output streams and, when fatal, a message box and the
 * end of the process. The window and application variants only choose the category and code, then
 * go through reportError. A fatal report ends in DosExit, so callers have no failure path after
 * it.
 */
#include "lite/ErrorReport.h"

#include <halvix/kernel.h>
#include <halvix/window.h>

#include <cstdio>

namespace {

// Indexed by ErrorCategory, so the order must follow the enumerators' values.
constexpr const char* categoryTexts[] = {
    "Base OS Error",
    "Lumenar Error",
    "Windowing System Error",
    "Application Error",
};

void writeLine(
    std::FILE* stream, const char* category, const char* callName, LONG rc, const char* procedure, LONG parameter)
{
    // The code appears in decimal and hex: 4102 prints as RC=4102/0x1006.
    std::fprintf(stream, "Error: %s in function %s RC=%d/0x%x in procedure %s Parm=%d\n", category, callName, rc,
        static_cast<ULONG>(rc), procedure, parameter);
    std::fflush(stream);
}

} // namespace

const char* errorCategoryText(ErrorCategory category)
{
    if (category < ErrorBaseOs || category > ErrorApplication)
        return nullptr;
    return categoryTexts[category];
}

void reportError(const char* category, bool fatal, const char* callName, LONG rc, const char* procedure, LONG parameter)
{
    // errorCategoryText gives null for an unknown category, and %s must not receive a null
    // pointer.
    category = category ? category : "";
    callName = callName ? callName : "";
    procedure = procedure ? procedure : "";
    writeLine(stderr, category, callName, rc, procedure, parameter);
    writeLine(stdout, category, callName, rc, procedure, parameter);
    DosBeep(500, 100);
    if (!fatal)
        return;
    // The box text is cut to what fits beside its terminator.
    char text[200];
    std::snprintf(text, sizeof text, "Error: %s in function %s RC=%d/0x%x\nin procedure %s Parm=%d", category, callName,
        rc, static_cast<ULONG>(rc), procedure, parameter);
    WinMessageBox(HWND_DESKTOP, 0, text, "Fatal Error", 0, MB_CANCEL);
    DosExit(EXIT_PROCESS, static_cast<ULONG>(rc));
}

void reportWinError(bool fatal, const char* callName, const char* procedure, LONG parameter)
{
    // Taken first, before the report's own window calls can change it.
    LONG rc = static_cast<LONG>(WinGetLastError(0));
    reportError(categoryTexts[ErrorLumenar], fatal, callName, rc, procedure, parameter);
}

void reportAppError(bool fatal, const char* message, LONG code, const char* procedure)
{
    reportError(categoryTexts[ErrorApplication], fatal, message, code, procedure, 0);
}
