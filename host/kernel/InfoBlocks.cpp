// DosGetInfoBlocks and DosQuerySysInfo.
#include <halvix/kernel.h>

#include "ProcessInfo.h"
#include <halvix/host/SystemValues.h>
#include "ThreadRegistry.h"

APIRET DosGetInfoBlocks(TIB** pptib, PIB** pppib)
{
    if (pptib) {
        hx::ThreadRecord& self = hx::ThreadRegistry::instance().self();
        // The thread's priority is held apart from the block the program reads, so the copy is
        // brought up to date on each request.
        self.tib2.tib2_ulpri = self.priority.load();
        *pptib = &self.tib;
    }
    if (pppib)
        *pppib = hx::ProcessInfo::instance().pib();
    return NO_ERROR;
}

APIRET DosQuerySysInfo(ULONG first, ULONG last, PVOID buf, ULONG cbBuf)
{
    if (!buf || first < 1 || last > QSV_MAX || first > last)
        return ERROR_INVALID_PARAMETER;
    // Dividing the size avoids a product that could overflow. For first 5 and last 7 the buffer
    // must hold three whole values; nothing is written when it is too small.
    if (cbBuf / sizeof(ULONG) < last - first + 1)
        return ERROR_BUFFER_OVERFLOW;
    auto* out = static_cast<ULONG*>(buf);
    for (ULONG index = first; index <= last; ++index)
        *out++ = hx::SystemValues::value(index);
    return NO_ERROR;
}
