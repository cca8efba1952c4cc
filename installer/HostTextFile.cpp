/*
 * Reads a file chunk by chunk into one string until end of file, a read error or the size limit,
 * then closes the handle whichever of these ended the loop.
 */
#include "installer/HostTextFile.h"

#include <halvix/files.h>

namespace pelvor {

APIRET HostTextFile::read(const std::string& path, std::string& contents)
{
    contents.clear();
    HFILE handle = 0;
    ULONG action = 0;
    APIRET rc = DosOpen(path.c_str(), &handle, &action, 0, FILE_NORMAL, OPEN_ACTION_OPEN_IF_EXISTS,
        OPEN_FLAGS_NOINHERIT | OPEN_FLAGS_SEQUENTIAL | OPEN_SHARE_DENYNONE | OPEN_ACCESS_READONLY, nullptr);
    if (rc != NO_ERROR)
        return rc;
    char chunk[65536];
    for (;;) {
        ULONG got = 0;
        rc = DosRead(handle, chunk, sizeof chunk, &got);
        if (rc != NO_ERROR || got == 0)
            break;
        // Checked before appending, so the string never grows past MaxSize; on refusal it still
        // holds the chunks read so far.
        if (contents.size() + got > MaxSize) {
            rc = ERROR_NOT_ENOUGH_MEMORY;
            break;
        }
        contents.append(chunk, got);
    }
    DosClose(handle);
    return rc;
}

} // namespace pelvor
