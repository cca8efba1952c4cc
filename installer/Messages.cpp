/*
 * Fetches numbered texts from the message file and puts them on the console, and for reports also
 * in an open log. report() and printAsIs() both go through getMessage() and ignore its result.
 * After a failure the text is empty, so report() still writes a bare line end.
 */
#include "installer/Messages.h"

#include "installer/TextUtil.h"

#include <halvix/messages.h>

#include <cstdio>
#include <vector>

namespace pelvor {

bool Messages::getMessage(MessageNumber number, const char* insertion, std::string& text, ULONG size)
{
    text.clear();
    // Size 1 leaves room for the terminator alone, and with size 0 the unsigned size - 1 below
    // would wrap around.
    if (size < 2)
        return false;
    // One byte stays free for the terminator the text would need.
    std::vector<char> buffer(size);
    PCSZ table[1] = { insertion };
    ULONG length = 0;
    APIRET rc = DosGetMessage(insertion ? table : nullptr, insertion ? 1 : 0, buffer.data(), size - 1,
        static_cast<ULONG>(number), FileName, &length);
    if (rc != NO_ERROR) {
        std::printf("DosGetMessage failed: %d\n", static_cast<int>(rc));
        return false;
    }
    text.assign(buffer.data(), std::min<ULONG>(length, size - 1));
    return true;
}

void Messages::report(MessageNumber number, const char* text, APIRET rc)
{
    std::string insertion;
    if (text != nullptr)
        insertion = rc != 0 ? format("%s RC=%d", text, static_cast<int>(rc)) : std::string(text);
    // The insertion is cut to its 512-byte buffer.
    insertion.resize(std::min<std::size_t>(insertion.size(), BufferSize - 1));
    std::string message;
    getMessage(number, text != nullptr ? insertion.c_str() : nullptr, message);
    // The message goes in as an argument, so a "%" in an inserted path is not taken as a format.
    std::printf("%s\n", message.c_str());
    if (m_log.isOpen())
        m_log.print("%s\n", message.c_str());
}

void Messages::printAsIs(MessageNumber number)
{
    std::string message;
    getMessage(number, nullptr, message);
    std::printf("%s", message.c_str());
}

} // namespace pelvor
