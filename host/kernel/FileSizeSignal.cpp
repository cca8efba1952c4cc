/*
 * Makes writes past the file size limit fail with EFBIG instead of ending the process.
 */
#include <halvix/host/FileSizeSignal.h>

#include <csignal>

namespace hx {

void ignoreFileSizeSignal()
{
    // The static initialiser runs once, however often this is called.
    static const bool ignored = std::signal(SIGXFSZ, SIG_IGN) != SIG_ERR;
    (void)ignored;
}

} // namespace hx
