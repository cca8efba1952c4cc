// The installer's log file on the system drive: opened for appending once
// per run, every text written as formatted.
#pragma once

#include <halvix/types.h>

#include <string>
#include <string_view>

namespace pelvor {

class Log {
public:
    Log() = default;
    Log(const Log&) = delete;
    Log& operator=(const Log&) = delete;
    ~Log() { close(); }

    // Creates the file when it is missing and opens it otherwise, without
    // truncating: exclusive, read-write, write-through. 0 with an open
    // handle, or the host's return code with the handle 0.
    static APIRET openForWrite(const std::string& path, HFILE& handle);

    // Opens the log at its end. On failure `failedCall` names the call
    // ("DosOpen" or "DosSetFilePtr") and the log stays closed.
    APIRET open(const std::string& path, const char*& failedCall);
    void close();
    bool isOpen() const { return m_handle != 0; }

    // True when written, or when the log is not open. A text of any length
    // is written whole.
    bool print(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
    bool write(std::string_view text);

private:
    HFILE m_handle = 0;
};

} // namespace pelvor
