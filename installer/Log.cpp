/*
 * Keeps one host file handle for the log and appends formatted text through it. open() drops an
 * earlier handle, opens the file and moves to its end; print() formats and hands over to write().
 * Handle 0 stands for a closed log, so writing before open() or after close() succeeds without
 * output.
 */
#include "installer/Log.h"

#include "installer/TextUtil.h"

#include <halvix/files.h>

namespace pelvor {

APIRET Log::openForWrite(const std::string& path, HFILE& handle)
{
    ULONG action = 0;
    HFILE h = 0;
    APIRET rc = DosOpen(path.c_str(), &h, &action, 0, FILE_NORMAL,
        OPEN_ACTION_CREATE_IF_NEW | OPEN_ACTION_OPEN_IF_EXISTS,
        OPEN_FLAGS_WRITE_THROUGH | OPEN_FLAGS_NOINHERIT | OPEN_SHARE_DENYREADWRITE | OPEN_ACCESS_READWRITE, nullptr);
    handle = rc == NO_ERROR ? h : 0;
    return rc;
}

APIRET Log::open(const std::string& path, const char*& failedCall)
{
    close();
    failedCall = "DosOpen";
    APIRET rc = openForWrite(path, m_handle);
    if (rc != NO_ERROR)
        return rc;
    // The open does not truncate, so without this move new text would overwrite the log from its
    // start.
    ULONG position = 0;
    rc = DosSetFilePtr(m_handle, 0, FILE_END, &position);
    if (rc != NO_ERROR) {
        failedCall = "DosSetFilePtr";
        close();
    }
    return rc;
}

void Log::close()
{
    if (m_handle != 0)
        DosClose(m_handle);
    m_handle = 0;
}

bool Log::print(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    std::string text = formatV(fmt, args);
    va_end(args);
    return write(text);
}

bool Log::write(std::string_view text)
{
    if (m_handle == 0)
        return true;
    ULONG written = 0;
    APIRET rc = DosWrite(m_handle, text.data(), static_cast<ULONG>(text.size()), &written);
    // A short write counts as a failure even when the host returns NO_ERROR.
    return rc == NO_ERROR && written == text.size();
}

} // namespace pelvor
