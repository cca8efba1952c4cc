// A read blocked on a real port ends when its thread is killed.
#include "DevicePrefix.h"

#include "tests/support/BlockingComPort.h"

#include <halvix/devices.h>
#include <halvix/files.h>
#include <halvix/kernel.h>

#include <atomic>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

namespace {

// Set by the test before the thread is created and not changed while the thread runs; the thread
// function has no other way to receive the port.
HFILE g_port = 0;
std::atomic<int> g_started { 0 };
std::atomic<int> g_returned { 0 };

void blockedReader(ULONG)
{
    g_started = 1;
    char buf[8];
    ULONG got = 0;
    // Nothing is written to the other side of the line, so a return from this call would mean that
    // something other than the kill ended it.
    DosRead(g_port, buf, sizeof buf, &got);
    g_returned = 1;
}

} // namespace

TEST(SerialKillTest, KillEndsABlockedRead)
{
    int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    DevicePrefix::instance().setDevices(std::string("COM1=") + ::ptsname(master));
    // Only the kill can end its read.
    ASSERT_EQ(hx::test::openBlockingComPort("COM1", &g_port), 0u);
    TID tid = 0;
    ASSERT_EQ(DosCreateThread(&tid, blockedReader, 0, 0, 65536), 0u);
    // The kill must find a running thread, not one that has yet to begin.
    while (!g_started)
        DosSleep(1);
    EXPECT_EQ(DosKillThread(tid), 0u);
    // Waiting for the thread's end comes before the check of g_returned and before the port it
    // reads is closed.
    DosWaitThread(&tid, DCWW_WAIT);
    EXPECT_EQ(g_returned, 0) << "the read was ended by the kill, not by data or its time-out";
    EXPECT_EQ(DosClose(g_port), 0u);
    ::close(master);
}
