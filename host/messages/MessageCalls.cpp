// DosGetMessage.
#include <halvix/messages.h>

#include "MessageFile.h"
#include "MessageLocator.h"

#include <halvix/host/ThreadControl.h>
#include <halvix/host/Trace.h>

#include <algorithm>
#include <cstring>

namespace {

// insert() reads a single digit after the percent sign, so a tenth insertion could never be named.
constexpr ULONG MaxInsertions = 9;

} // namespace

APIRET DosGetMessage(PCSZ* insertions, ULONG count, PSZ buf, ULONG cbBuf, ULONG msgNumber, PCSZ fileName, ULONG* msgLen)
{
    if (!buf || !msgLen || !fileName || (count > 0 && !insertions))
        return ERROR_INVALID_PARAMETER;
    if (count > MaxInsertions)
        return ERROR_MR_INV_IVCOUNT;
    hx::hostCallGate();
    *msgLen = 0;
    auto path = hx::MessageLocator::locate(fileName);
    if (!path)
        return ERROR_FILE_NOT_FOUND;
    auto file = hx::MessageFile::load(*path);
    if (!file)
        return ERROR_MR_UN_ACC_MSGF;
    const std::string* text = file->find(msgNumber);
    if (!text) {
        if (hx::traceEnabled())
            hx::trace("message-missing", "%s %u", fileName, msgNumber);
        return ERROR_MR_MID_NOT_FOUND;
    }
    bool missing = false;
    std::string message = hx::MessageFile::insert(*text, insertions, count, &missing);
    // No NUL is added, so the caller has to go by *msgLen: a text of 100 bytes with cbBuf 80 puts
    // 80 bytes in buf and 80 in *msgLen.
    ULONG length = static_cast<ULONG>(std::min<size_t>(message.size(), cbBuf));
    std::memcpy(buf, message.data(), length);
    *msgLen = length;
    if (length < message.size())
        return ERROR_MR_MSG_TOO_LONG;
    // Either way the complete text is already in buf; a missing insertion is reported only when
    // the text was not cut short.
    return missing ? ERROR_MR_INV_IVCOUNT : NO_ERROR;
}
