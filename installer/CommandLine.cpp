/*
 * Works out where the installer was started from and applies the command line to the option table.
 * The source path is stored in the session before the arguments are applied, so a row's action
 * finds it set. A failing host call is reported and ends the work with false.
 */
#include "installer/CommandLine.h"

#include "installer/Arguments.h"
#include "installer/Session.h"

#include <halvix/files.h>
#include <halvix/kernel.h>

#include <cstring>

namespace pelvor {

bool CommandLine::parseCommandLine(std::span<const KeySpec> table)
{
    PIB* pib = nullptr;
    APIRET rc = DosGetInfoBlocks(nullptr, &pib);
    // Success with a null block is also a failure, reported under a substitute code because rc
    // holds none.
    if (rc != NO_ERROR || pib == nullptr) {
        m_session.messages.report(
            MessageNumber::HostCallFailed, "DosGetInfoBlocks", rc != NO_ERROR ? rc : ERROR_INVALID_PARAMETER);
        return false;
    }
    if (!querySourcePath())
        return false;
    if (pib->pib_pchcmd == nullptr)
        return true;
    // The host's command line: program name, NUL, argument text, NUL.
    const char* arguments = pib->pib_pchcmd + std::strlen(pib->pib_pchcmd) + 1;
    applyArguments(arguments, table);
    return true;
}

bool CommandLine::querySourcePath()
{
    ULONG drive = 0;
    ULONG map = 0;
    APIRET rc = DosQueryCurrentDisk(&drive, &map);
    if (rc != NO_ERROR || drive < 1 || drive > 26) {
        m_session.messages.report(
            MessageNumber::HostCallFailed, "DosQueryCurrentDisk", rc != NO_ERROR ? rc : ERROR_INVALID_DRIVE);
        return false;
    }
    char directory[253] = {};
    ULONG size = sizeof directory;
    rc = DosQueryCurrentDir(0, directory, &size);
    if (rc != NO_ERROR) {
        m_session.messages.report(MessageNumber::HostCallFailed, "DosQueryCurrentDir", rc);
        return false;
    }
    directory[sizeof directory - 1] = '\0';
    std::string& source = m_session.state.sourcePath;
    source.assign(1, static_cast<char>('A' + drive - 1));
    source += ":\\";
    source += directory;
    if (source.back() != '\\')
        source += '\\';
    return true;
}

} // namespace pelvor
