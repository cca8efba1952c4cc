#include "installer/SystemChecks.h"

#include "installer/HostVersion.h"
#include "installer/Session.h"

#include <halvix/files.h>
#include <halvix/kernel.h>
#include <halvix/shell.h>

#include <algorithm>
#include <cstdio>

namespace pelvor {

bool SystemChecks::querySystem()
{
    RunState& state = m_session.state;
    struct Query {
        ULONG index;
        std::uint32_t* target;
    };
    const Query queries[3] = {
        { QSV_BOOT_DRIVE, &state.bootDrive },
        { QSV_VERSION_MAJOR, &state.versionMajor },
        { QSV_VERSION_MINOR, &state.versionMinor },
    };
    for (const Query& query : queries) {
        ULONG value = 0;
        APIRET rc = DosQuerySysInfo(query.index, query.index, &value, sizeof value);
        if (rc != NO_ERROR) {
            m_session.messages.report(MessageNumber::HostCallFailed, "DosQuerySysInfo", rc);
            return false;
        }
        *query.target = value;
    }
    state.revision = queryRevision();
    return true;
}

std::uint32_t SystemChecks::queryRevision()
{
    // Whatever stdio holds for the console must reach it before the
    // console's handles are swapped for the pipe.
    std::fflush(stdout);
    std::fflush(stderr);

    HFILE saved[3] = { HF_NEW, HF_NEW, HF_NEW };
    for (HFILE h = 0; h < 3; ++h) {
        if (DosDupHandle(h, &saved[h]) == NO_ERROR)
            continue;
        // Without a copy of every console handle the console could not be
        // put back: leave it alone and report no revision.
        for (HFILE s = 0; s < h; ++s)
            DosClose(saved[s]);
        return 0;
    }
    for (HFILE h = 0; h < 3; ++h)
        DosClose(h);

    HFILE readEnd = 0;
    HFILE writeEnd = 0;
    char output[256] = {};
    if (DosCreatePipe(&readEnd, &writeEnd, 4096) == NO_ERROR) {
        HFILE target[3] = { 0, 1, 2 };
        DosDupHandle(readEnd, &target[0]);
        DosDupHandle(writeEnd, &target[1]);
        DosDupHandle(writeEnd, &target[2]);
        HxSystem("ver /r");
        // With every write end closed, a command that printed nothing gives
        // an empty read instead of one that waits for ever.
        DosClose(1);
        DosClose(2);
        DosClose(writeEnd);
        ULONG got = 0;
        if (DosRead(readEnd, output, 255, &got) == NO_ERROR)
            output[std::min<ULONG>(got, 255)] = '\0';
        DosClose(readEnd);
    }

    for (HFILE h = 0; h < 3; ++h) {
        DosClose(h);
        HFILE onto = h;
        DosDupHandle(saved[h], &onto);
        DosClose(saved[h]);
    }
    return parseRevision(output);
}

} // namespace pelvor
