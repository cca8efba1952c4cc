// The message box of the embedded desktop: there is nobody to click it, so
// it shows itself on standard error and answers at once.
#include <halvix/host/Trace.h>
#include <halvix/window.h>

#include <cstdio>
#include <string>

namespace {

struct Buttons {
    const char* labels;
    ULONG answer;
};

// The answer is that of the box's Cancel button, or of the button that
// stands for it when there is none.
Buttons buttonsOf(ULONG style)
{
    switch (style & 0xF) {
    case MB_OK:
        return { "OK", MBID_OK };
    case MB_OKCANCEL:
        return { "OK Cancel", MBID_CANCEL };
    case MB_RETRYCANCEL:
        return { "Retry Cancel", MBID_CANCEL };
    case MB_ABORTRETRYIGNORE:
        return { "Abort Retry Ignore", MBID_ABORT };
    case MB_YESNO:
        return { "Yes No", MBID_NO };
    case MB_YESNOCANCEL:
        return { "Yes No Cancel", MBID_CANCEL };
    case MB_CANCEL:
        return { "Cancel", MBID_CANCEL };
    case MB_ENTER:
        return { "Enter", MBID_ENTER };
    default:
        return { "", MBID_ERROR };
    }
}

} // namespace

ULONG WinMessageBox(HWND, HWND, PCSZ text, PCSZ title, ULONG id, ULONG style)
{
    Buttons b = buttonsOf(style);
    std::string t = title ? title : "";
    std::string body = text ? text : "";
    std::fprintf(stderr, "[%s]\n%s\n[%s]\n", t.c_str(), body.c_str(), b.labels);
    std::fflush(stderr);
    if (hx::traceEnabled())
        hx::trace("msgbox", "%u %u \"%s\"", id, b.answer, t.c_str());
    return b.answer;
}
