// Numbered messages of the message file "pelvor.msg", and reports: a
// message with at most one insertion, on the console and in the log.
#pragma once

#include "installer/Log.h"
#include "installer/MessageNumber.h"

#include <halvix/types.h>

#include <string>

namespace pelvor {

class Messages {
public:
    static constexpr const char* FileName = "pelvor.msg";
    static constexpr ULONG BufferSize = 512;

    explicit Messages(Log& log)
        : m_log(log)
    {
    }

    // The message text with the insertion (or none) in place; at most
    // size - 1 characters. On failure prints "DosGetMessage failed: %d"
    // and leaves the text empty.
    bool getMessage(MessageNumber number, const char* insertion, std::string& text, ULONG size = BufferSize);
    // The message on the console and, when the log is open, in the log,
    // each with a line end. The insertion is the text, followed by " RC=n"
    // when rc is not 0.
    void report(MessageNumber number, const char* text = nullptr, APIRET rc = 0);
    // The message on the console as it stands, without a line end.
    void printAsIs(MessageNumber number);

private:
    Log& m_log;
};

} // namespace pelvor
