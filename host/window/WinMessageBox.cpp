// The message box of the embedded desktop: there is nobody to click it, so
// it shows itself on standard error and answers at once.
#include <halvix/host/Trace.h>
#include <halvix/window.h>

#include <halvix/host/WarningText.h>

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
    // A message may name files, values or windows of anybody's making:
    // each of its lines is quoted, the lines themselves kept.
    std::string t = hx::printableText(title ? title : "");
    std::string body;
    std::string_view rest = text ? text : "";
    for (std::size_t end; (end = rest.find('\n')) != std::string_view::npos; rest.remove_prefix(end + 1)) {
        bool const crlf = end > 0 && rest[end - 1] == '\r';
        body += hx::printableText(rest.substr(0, crlf ? end - 1 : end)) + (crlf ? "\r\n" : "\n");
    }
    body += hx::printableText(rest);
    std::fprintf(stderr, "[%s]\n%s\n[%s]\n", t.c_str(), body.c_str(), b.labels);
    std::fflush(stderr);
    if (hx::traceEnabled())
        hx::trace("msgbox", "%u %u \"%s\"", id, b.answer, t.c_str());
    return b.answer;
}
