// DosOpen: open actions, flags, share modes and the action taken.
#pragma once

#include "PathResolver.h"

#include <halvix/files.h>

#include <string>

namespace hx {

class FileOpener {
public:
    FileOpener(ULONG size, ULONG attribute, ULONG openFlags, ULONG openMode)
        : m_size(size)
        , m_attribute(attribute)
        , m_openFlags(openFlags)
        , m_openMode(openMode)
    {
    }

    APIRET open(const char* name, HFILE* phf, ULONG* action);

    // Moves a new descriptor to 3 or above: 0, 1 and 2 only ever become
    // handles on purpose (DosDupHandle), never because they were closed.
    static int aboveStandard(int fd);

private:
    APIRET checkArguments() const;
    APIRET openDevice(const std::string& name, HFILE* phf, ULONG* action);
    APIRET openPath(const char* name, HFILE* phf, ULONG* action);
    int linuxFlags() const;
    // Opens the file the resolution found, or creates it.
    APIRET openResolved(const ResolvedPath& resolved, int* fd, bool* created) const;
    APIRET finish(int fd, bool created, const std::string& hostPath, HFILE* phf, ULONG* action);

    bool replacing() const { return (m_openFlags & 0x0F) == OPEN_ACTION_REPLACE_IF_EXISTS; }
    bool failIfExists() const { return (m_openFlags & 0x0F) == OPEN_ACTION_FAIL_IF_EXISTS; }
    bool createIfNew() const { return (m_openFlags & 0xF0) == OPEN_ACTION_CREATE_IF_NEW; }

    ULONG m_size;
    ULONG m_attribute;
    ULONG m_openFlags;
    ULONG m_openMode;
};

} // namespace hx
