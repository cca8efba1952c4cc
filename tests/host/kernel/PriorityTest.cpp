/*
 * Checks DosSetPriority by reading the result back from the thread's own information block. The
 * recorded value holds the class in the bits above the low byte and the level in the low byte.
 * Since a thread reads its own block, the test of a second thread has that thread publish its
 * value through an atomic, which the main thread reads after waiting for it to end.
 */
#include <halvix/kernel.h>

#include <gtest/gtest.h>

namespace {

ULONG myPriority()
{
    TIB* tib = nullptr;
    DosGetInfoBlocks(&tib, nullptr);
    return tib->tib_ptib2->tib2_ulpri;
}

std::atomic<ULONG> g_seen { 0 };
void reportsItsPriority(ULONG)
{
    g_seen.store(myPriority());
}

TEST(Priority, ClassesAndDeltasAreRecordedPerThread)
{
    struct Case {
        ULONG priorityClass;
        LONG delta;
        ULONG expected; // class << 8 | level
    };
    // Applied one after the other to the calling thread.
    const Case cases[] = {
        { PRTYC_REGULAR, 0, 0x200 },
        { PRTYC_REGULAR, 10, 0x20A },
        { PRTYC_NOCHANGE, 5, 0x20F },
        { PRTYC_NOCHANGE, 31, 0x21F }, // clamped at the top level
        { PRTYC_TIMECRITICAL, -1, 0x300 }, // a new class starts at level 0
        { PRTYC_TIMECRITICAL, 3, 0x303 },
        { PRTYC_IDLETIME, 0, 0x100 },
        { PRTYC_REGULAR, 0, 0x200 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.priorityClass << "/" << c.delta);
        ASSERT_EQ(DosSetPriority(PRTYS_THREAD, c.priorityClass, c.delta, 0), NO_ERROR);
        EXPECT_EQ(myPriority(), c.expected);
    }
}

TEST(Priority, AnotherThreadIsReachedByItsId)
{
    TID tid = 0;
    // Created suspended so that its priority is set before it runs and reads it.
    ASSERT_EQ(DosCreateThread(&tid, reportsItsPriority, 0, CREATE_SUSPENDED, 65536), NO_ERROR);
    ASSERT_EQ(DosSetPriority(PRTYS_THREAD, PRTYC_TIMECRITICAL, 0, tid), NO_ERROR);
    ASSERT_EQ(DosResumeThread(tid), NO_ERROR);
    ASSERT_EQ(DosWaitThread(&tid, DCWW_WAIT), NO_ERROR);
    EXPECT_EQ(g_seen.load(), 0x300u);
    // The thread has ended and been waited for, so its id no longer names a thread.
    EXPECT_EQ(DosSetPriority(PRTYS_THREAD, PRTYC_REGULAR, 0, tid), ERROR_INVALID_THREADID);
}

TEST(Priority, BadArgumentsAreRefused)
{
    struct Case {
        ULONG scope;
        ULONG priorityClass;
        LONG delta;
        ULONG id;
        APIRET expected;
    };
    // Each row has one bad argument among valid ones. The deltas 32 and -32 lie just beyond the
    // largest step, 31, that the test above applies.
    const Case cases[] = {
        { 3, PRTYC_REGULAR, 0, 0, ERROR_INVALID_PARAMETER },
        { PRTYS_THREAD, 5, 0, 0, ERROR_INVALID_PARAMETER },
        { PRTYS_THREAD, PRTYC_REGULAR, 32, 0, ERROR_INVALID_PARAMETER },
        { PRTYS_THREAD, PRTYC_REGULAR, -32, 0, ERROR_INVALID_PARAMETER },
        { PRTYS_THREAD, PRTYC_REGULAR, 0, 9999, ERROR_INVALID_THREADID },
    };
    ULONG before = myPriority();
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.scope << " " << c.priorityClass << " " << c.delta << " " << c.id);
        EXPECT_EQ(DosSetPriority(c.scope, c.priorityClass, c.delta, c.id), c.expected);
    }
    // A refused call must leave the calling thread's priority untouched.
    EXPECT_EQ(myPriority(), before);
}

} // namespace
