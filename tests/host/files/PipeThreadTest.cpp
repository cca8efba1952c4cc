// Pipes between threads: a reader blocked in DosRead gets what another
// thread writes, and DosKillThread ends it there.
#include "tests/support/Eventually.h"
#include "FilesPrefix.h"

#include <halvix/kernel.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

// Runs a second thread that reads once from an empty pipe, then either feeds it or kills it. The
// fixture creates the pipe and publishes its state through a global before a test starts the
// thread. The reader marks its progress in atomics that the test polls, while the plain data
// buffer is read only after DosWaitThread. Each test must wait for its thread, since the state
// dies with the fixture.
struct ReaderState {
    HFILE readEnd = 0;
    std::atomic<bool> entered { false };
    std::atomic<bool> returned { false };
    std::atomic<ULONG> bytes { 0 };
    char data[16] = {};
};

ReaderState* g_reader = nullptr;

void readerThread(ULONG)
{
    ReaderState& state = *g_reader;
    // Set before the read, so it tells that the thread is running, not that it already blocks. A
    // write that comes first simply waits in the pipe.
    state.entered.store(true);
    ULONG n = 0;
    if (DosRead(state.readEnd, state.data, sizeof state.data, &n) == NO_ERROR)
        state.bytes.store(n);
    // Reached whether the read succeeds or fails; only a thread that ends inside DosRead leaves
    // this false.
    state.returned.store(true);
}

class PipeThreadTest : public FilesTest {
protected:
    void SetUp() override
    {
        FilesTest::SetUp();
        ASSERT_EQ(DosCreatePipe(&m_read, &m_write, 0), NO_ERROR);
        m_state.readEnd = m_read;
        g_reader = &m_state;
    }
    void TearDown() override
    {
        DosClose(m_read);
        DosClose(m_write);
        g_reader = nullptr;
        FilesTest::TearDown();
    }
    HFILE m_read = 0, m_write = 0;
    ReaderState m_state;
};

TEST_F(PipeThreadTest, BlockedReaderGetsWhatAnotherThreadWrites)
{
    TID tid = 0;
    ASSERT_EQ(DosCreateThread(&tid, readerThread, 0, CREATE_READY, 65536), NO_ERROR);
    ASSERT_TRUE(hx::test::eventually([&] { return m_state.entered.load(); }));
    ULONG n = 0;
    ASSERT_EQ(DosWrite(m_write, "ping", 4, &n), NO_ERROR);
    ASSERT_EQ(DosWaitThread(&tid, DCWW_WAIT), NO_ERROR);
    EXPECT_TRUE(m_state.returned.load());
    EXPECT_EQ(m_state.bytes.load(), 4u);
    EXPECT_EQ(std::string(m_state.data, 4), "ping");
}

TEST_F(PipeThreadTest, KillEndsAReaderBlockedInDosRead)
{
    TID tid = 0;
    ASSERT_EQ(DosCreateThread(&tid, readerThread, 0, CREATE_READY, 65536), NO_ERROR);
    ASSERT_TRUE(hx::test::eventually([&] { return m_state.entered.load(); }));
    ASSERT_EQ(DosKillThread(tid), NO_ERROR);
    ASSERT_EQ(DosWaitThread(&tid, DCWW_WAIT), NO_ERROR);
    EXPECT_FALSE(m_state.returned.load()) << "the read never returned: the thread ended inside it";
    // The pipe is still whole for the living.
    ULONG n = 0;
    char buf[8];
    // Had the killed reader still been taking data, these five bytes would be gone and the read
    // below would find none.
    ASSERT_EQ(DosWrite(m_write, "after", 5, &n), NO_ERROR);
    ASSERT_EQ(DosRead(m_read, buf, sizeof buf, &n), NO_ERROR);
    EXPECT_EQ(std::string(buf, n), "after");
}

} // namespace
